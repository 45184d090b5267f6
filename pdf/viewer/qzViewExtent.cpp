// The picture of what the viewer shows: the part of every page in view, in
// page units (pixels of the unrotated page at 100 %), stacked with the
// border width between parts and centred across the widest part.

#include "qzExProPDFDoc.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <vector>

namespace {
struct ViewPart {
    int32_t Page = 0;
    QRect Part;   // the part in view, in page units
    QSize Whole;  // the whole page, in page units
};

QRect OriginalRect(const TqzPageManager& APages, const QRect& AR, int32_t APage) {
    // Corners as edges (right and bottom one past the last pixel), so that
    // a whole page maps to the whole page.
    const QPoint a = APages.GetShownPoint(AR.topLeft(), APage);
    const QPoint b = APages.GetShownPoint(AR.topLeft() + QPoint(AR.width(), AR.height()), APage);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

std::vector<ViewPart> PartsInView(const TqzPageManager& APages) {
    std::vector<ViewPart> parts;
    for (const auto& surface : APages.VisiblePages()) {
        if (!surface->isVisible()) continue;
        const QRect shown = surface->visibleRegion().boundingRect().intersected(surface->rect());
        if (shown.isEmpty()) continue;
        const int32_t page = surface->ConnectedPage();
        const QRect part = OriginalRect(APages, shown, page);
        const QRect whole = OriginalRect(APages, surface->rect(), page);
        if (part.isEmpty() || whole.isEmpty()) continue;
        parts.push_back({page, part, whole.size()});
    }
    return parts;
}
}  // namespace

QSize TqzPDFViewer::GetViewExtent() const {
    int64_t width = 0, height = 0;
    bool first = true;
    for (const ViewPart& p : PartsInView(*FPageManager)) {
        width = std::max<int64_t>(width, p.Part.width());
        height += p.Part.height() + (first ? 0 : FBorderWidth);
        first = false;
    }
    return {static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
            static_cast<int>(std::min<int64_t>(height, INT32_MAX))};
}

void TqzPDFViewer::DrawCurrentView(QPainter& ACanvas, QSize AExtent) {
    if (!FDocument) return;
    int64_t top = 0;
    for (const ViewPart& p : PartsInView(*FPageManager)) {
        const int left = (AExtent.width() - p.Part.width()) / 2;
        const QRect target(left, static_cast<int>(top), p.Part.width(), p.Part.height());
        ACanvas.save();
        ACanvas.setRenderHint(QPainter::Antialiasing);
        ACanvas.setRenderHint(QPainter::SmoothPixmapTransform);
        ACanvas.setClipRect(target);
        ACanvas.translate(target.left() - p.Part.left(), target.top() - p.Part.top());
        // Page units are screen pixels of the page at 100 %: the page is
        // drawn at the screen's density.
        FDocument->RenderToDC(ACanvas, static_cast<uint32_t>(p.Whole.width()),
                              static_cast<uint32_t>(p.Whole.height()), p.Page, GetScreenDPI(), GetScreenDPI(), 0,
                              true, false);
        ACanvas.restore();
        top += p.Part.height() + FBorderWidth;
    }
}

std::unique_ptr<QPicture> TqzPDFViewer::GetCurrentViewMetafile() {
    auto picture = std::make_unique<QPicture>();
    const QSize extent = GetViewExtent();
    {
        QPainter painter(picture.get());
        // A picture being recorded is only as large as what it holds so far;
        // a window and viewport of the extent keep the pages from being cut
        // to that.
        painter.setViewport(QRect(QPoint(0, 0), extent));
        painter.setWindow(QRect(QPoint(0, 0), extent));
        DrawCurrentView(painter, extent);
    }
    picture->setBoundingRect(QRect(QPoint(0, 0), extent));
    return picture;
}
