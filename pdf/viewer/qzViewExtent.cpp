// The picture of what the viewer shows: the part of every page in view, in
// page units (pixels of the unrotated page at 100 %), stacked with the
// border width between parts and centred across the widest part.

#include "qzExProPDFDoc.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {
struct ViewPart {
    int32_t Page = 0;
    QRect Part;   // the part in view, in page units
    QSize Whole;  // the whole page, in page units
};

// A point of a displayed page back on the unrotated page at 100 %.
QPoint OriginalPoint(const TqzPageManager& APages, int32_t ADPI, QPoint AP, int32_t APage) {
    double x = AP.x(), y = AP.y();
    const auto& props = APages.PageProps();
    if (APage >= 1 && static_cast<size_t>(APage) <= props.size()) {
        const TqzPageProperties& p = props[static_cast<size_t>(APage) - 1];
        const double dw = static_cast<double>(NearEven(p.FWidth)), dh = static_cast<double>(NearEven(p.FHeight));
        using R = TqzRotationAngle;
        switch (APages.GetRotationAngle()) {
        case R::raCW90:
        case R::raACW270: std::tie(x, y) = std::pair(y, dw - x); break;
        case R::raCW180:
        case R::raACW180: std::tie(x, y) = std::pair(dw - x, dh - y); break;
        case R::raCW270:
        case R::raACW90: std::tie(x, y) = std::pair(dh - y, x); break;
        case R::ra0: break;
        }
    }
    const double f = 100.0 / APages.GetZoom() / ADPI * GetScreenDPI();
    return {static_cast<int>(NearEven(x * f)), static_cast<int>(NearEven(y * f))};
}

QRect OriginalRect(const TqzPageManager& APages, int32_t ADPI, const QRect& AR, int32_t APage) {
    // Corners as edges (right and bottom one past the last pixel), so that
    // a whole page maps to the whole page.
    const QPoint a = OriginalPoint(APages, ADPI, AR.topLeft(), APage);
    const QPoint b = OriginalPoint(APages, ADPI, AR.topLeft() + QPoint(AR.width(), AR.height()), APage);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

std::vector<ViewPart> PartsInView(const TqzPDFViewer& AViewer, const TqzPageManager& APages) {
    std::vector<ViewPart> parts;
    for (const auto& surface : APages.VisiblePages()) {
        if (!surface->isVisible()) continue;
        const QRect shown = surface->visibleRegion().boundingRect().intersected(surface->rect());
        if (shown.isEmpty()) continue;
        const int32_t page = surface->ConnectedPage();
        const QRect part = OriginalRect(APages, AViewer.ResDPIEffective(), shown, page);
        const QRect whole = OriginalRect(APages, AViewer.ResDPIEffective(), surface->rect(), page);
        if (part.isEmpty() || whole.isEmpty()) continue;
        parts.push_back({page, part, whole.size()});
    }
    return parts;
}
}  // namespace

QSize TqzPDFViewer::GetViewExtent() const {
    int64_t width = 0, height = 0;
    bool first = true;
    for (const ViewPart& p : PartsInView(*this, *FPageManager)) {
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
    for (const ViewPart& p : PartsInView(*this, *FPageManager)) {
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
