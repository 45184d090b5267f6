#include "qzPageSurface.h"

#include "PDDocument.h"
#include "PagePictureFile.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"

#include <QPaintEvent>
#include <QPainter>

#include <exception>

TqzPageSurface::TqzPageSurface(TqzPDFViewer& AViewer, QWidget* AParent, int32_t AConnectedPage)
    : QWidget(AParent), FViewer(AViewer), FConnectedPage(AConnectedPage) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

TqzPageSurface::~TqzPageSurface() = default;

void TqzPageSurface::SetRotation(int32_t ADegrees) {
    if (ADegrees == FRotation) return;
    FRotation = ADegrees;
    FRedraw = true;
    update();
}

void TqzPageSurface::SetSurfaceBounds(const QRect& ABounds) {
    if (ABounds == geometry()) return;
    // The picture is drawn in the surface's own pixels: a move alone keeps
    // the buffer.
    if (ABounds.size() != size()) FRedraw = true;
    setGeometry(ABounds);
}

void TqzPageSurface::RenderAgain() {
    FPageEMF.reset();
    FRenderAgain = true;
    FRedraw = true;
}

void TqzPageSurface::LoadPicture() {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    if (!doc) return;
    std::vector<bool>& flags = doc->NeedsRedraw();
    if (FConnectedPage >= 0 && static_cast<size_t>(FConnectedPage) < flags.size() && flags[FConnectedPage]) {
        flags[FConnectedPage] = false;
        RenderAgain();
    }
    if (FPageEMF) return;
    TqzPDFCacheManager* cache = FViewer.GetCaching() ? PDFCacheManager() : nullptr;
    try {
        // A page asked to be drawn again is not read back from the cache:
        // the stored picture is the stale one.
        if (cache && !FRenderAgain) {
            FPageEMF = cache->LookupPage(doc->GetDocumentHash(), FConnectedPage);
            FFromCache = FPageEMF.has_value();
            if (FPageEMF) return;
        }
        const TqzPageSize size = doc->GetPageSize(FConnectedPage, muPixels);
        const double dpi = GetScreenDPI();
        std::string bytes;
        doc->RenderToStream(bytes, FConnectedPage, size.Width, size.Height, dpi, dpi, 0, true, true);
        ++FRenderCount;
        FRenderAgain = false;
        FFromCache = false;
        FPageEMF = TqzPagePictureFile::Read(bytes);
        if (cache && FPageEMF) cache->Push(doc->GetDocumentHash(), FConnectedPage, bytes);
    } catch (const std::exception&) {
        // The page stays white; the others go on.
    }
}

void TqzPageSurface::paintEvent(QPaintEvent* Event) {
    try {
        PaintPage(Event);
    } catch (const std::exception&) {
        // A page that cannot be painted stays as it is; nothing leaves the
        // event loop.
    }
}

void TqzPageSurface::PaintPage(QPaintEvent* Event) {
    QPainter painter(this);
    // Only the part of the page in view is kept: a page at the size cap
    // would need gigabytes as a whole.
    const QRect visible = visibleRegion().boundingRect().intersected(rect());
    if (visible.isEmpty() && Event->rect().isEmpty()) return;
    LoadPicture();
    if (!FPageEMF) {
        painter.fillRect(Event->rect(), Qt::white);
        return;
    }
    if (!visible.contains(Event->rect())) {
        // Painted off screen (a grab of the whole page, say): the back
        // buffer stays for the part in view.
        painter.setClipRect(Event->rect());
        TqzPDDocument::PlayPicture(*FPageEMF, painter, static_cast<uint32_t>(width()), static_cast<uint32_t>(height()),
                                   FRotation);
        return;
    }
    if (FRedraw || !FBufferRect.contains(visible) || FBitmap.isNull()) {
        // The part in view and one view's height above and below it, so
        // that scrolling by less than a view reuses the pixels.
        const QRect band = visible.adjusted(0, -visible.height(), 0, visible.height()).intersected(rect());
        FRedraw = false;
        FBufferRect = band;
        FBitmap = QImage(band.size(), QImage::Format_RGB32);
        if (!FBitmap.isNull()) {
            FBitmap.fill(Qt::white);
            QPainter buffer(&FBitmap);
            buffer.setRenderHint(QPainter::Antialiasing);
            buffer.setRenderHint(QPainter::SmoothPixmapTransform);
            buffer.translate(-band.left(), -band.top());
            buffer.setClipRect(band);
            TqzPDDocument::PlayPicture(*FPageEMF, buffer, static_cast<uint32_t>(width()),
                                       static_cast<uint32_t>(height()), FRotation);
        }
    }
    if (FBitmap.isNull()) {
        painter.setClipRect(Event->rect());
        TqzPDDocument::PlayPicture(*FPageEMF, painter, static_cast<uint32_t>(width()), static_cast<uint32_t>(height()),
                                   FRotation);
        return;
    }
    const QRect part = Event->rect().intersected(FBufferRect);
    painter.drawImage(part.topLeft(), FBitmap, part.translated(-FBufferRect.topLeft()));
}
