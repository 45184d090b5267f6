#include "qzPageManager.h"

#include "PDImageDev.h"

#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"
#include "qzRenderingThread.h"
#include "qzWidgetManager.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

int32_t RotationDegrees(TqzRotationAngle A) {
    switch (A) {
    case TqzRotationAngle::ra0: return 0;
    case TqzRotationAngle::raCW90: return 90;
    case TqzRotationAngle::raCW180: return 180;
    case TqzRotationAngle::raCW270: return 270;
    case TqzRotationAngle::raACW90: return -90;
    case TqzRotationAngle::raACW180: return -180;
    case TqzRotationAngle::raACW270: return -270;
    }
    return 0;
}

int64_t NearEven(double V) {
    if (!std::isfinite(V)) return 0;
    V = std::clamp(V, -9.0e18, 9.0e18);
    return static_cast<int64_t>(std::nearbyint(V));  // the default rounding mode: ties to even
}

namespace {
// A page's surface is as many pixels as the picture drawn for it (a part
// pixel makes a whole one), so the picture is never squeezed into it.
int64_t SurfacePixels(double V) { return TqzPDImageDevice::FramePixels(V); }

int32_t ToInt(double V) { return static_cast<int32_t>(std::clamp<int64_t>(NearEven(V), INT32_MIN, INT32_MAX)); }

// Two decimals, halves away from zero.
double TwoDecimals(double V) { return std::round(V * 100) / 100; }

// Sets one of the manager's flags for a scope. A handler of the host
// called meanwhile may delete the viewer, and the manager with it: the
// flag is then left alone.
class TFlagScope {
public:
    TFlagScope(bool& AFlag, TqzPDFViewer& AViewer) : FFlag(AFlag), FViewer(&AViewer) { FFlag = true; }
    ~TFlagScope() {
        if (FViewer) FFlag = false;
    }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    QPointer<TqzPDFViewer> FViewer;
};
}  // namespace

TqzPageManager::TqzPageManager(TqzPDFViewer& AOwner)
    : FViewer(AOwner), FSearchHighlighter(std::make_unique<TqzHighlightWidget>()) {
    FSearchHighlighter->SetBrushColor(kSkyBlue);
    // A press on the hit reaches the page (and clears the hit).
    FSearchHighlighter->SetTakesMouse(false);
    RegisterViewerWidgetClasses();
}

TqzPageManager::~TqzPageManager() {
    // The threads end before the surfaces they draw for go.
    FRenderingPool.reset();
    DropAhead(0);
    FAhead.reset();
    // The surfaces go first: the hit's shape may lie on one of them.
    FVisiblePages.clear();
}

void TqzPageManager::WindowChanged() {
    if (FRenderingPool) FRenderingPool->UpdateVisiblePages();
}

bool TqzPageManager::Ready() const {
    return FViewer.GetActive() && FViewer.GetPDFDocument() && !FPageProps.empty();
}

bool TqzPageManager::QuarterTurned() const {
    const int32_t d = RotationDegrees(FRotationAngle);
    return d == 90 || d == -90 || d == 270 || d == -270;
}

void TqzPageManager::BuildPageProperties(bool AWhole) {
    FPageProps.clear();
    FActualMaxPageHeight = FActualMaxPageWidth = 0;
    FLayoutPending = false;
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    if (!doc) return;
    // A first layout reads the pages up to a little past the current one;
    // the others take the size of the last page read until the whole
    // layout follows.
    const int32_t count = AWhole ? doc->PageCount() : doc->PageCountHint();
    const int32_t exact =
        AWhole ? count : std::min<int64_t>(count, int64_t(std::max(FCurrentPageIndex, 1)) + kFirstLayoutPages);
    FPageProps.resize(static_cast<size_t>(std::max(count, 0)));
    for (int32_t n = 1; n <= count; ++n) {
        TqzPageProperties& p = FPageProps[static_cast<size_t>(n - 1)];
        if (n > exact) {
            p = FPageProps[static_cast<size_t>(std::max(exact, 1) - 1)];
            continue;
        }
        TqzPageSize size;
        try {
            size = doc->GetPageSize(n, muInches);
            p.FFrame = doc->GetPageFrame(n);
        } catch (const std::exception&) {
            // A page without a size is laid out empty.
        }
        p.FActualWidth = std::max(0.0, size.Width * 96);
        p.FActualHeight = std::max(0.0, size.Height * 96);
    }
    for (const TqzPageProperties& p : FPageProps) {
        FActualMaxPageWidth = std::max(FActualMaxPageWidth, p.FActualWidth);
        FActualMaxPageHeight = std::max(FActualMaxPageHeight, p.FActualHeight);
    }
    FLayoutPending = !AWhole;
    RecalcPageProperties();
}

bool TqzPageManager::CompleteLayout() {
    if (FCommitting) return true;  // the layout completes at the next move
    if (!FLayoutPending || FFirstLayout) return true;
    FLayoutPending = false;
    if (!Ready()) return true;
    std::vector<std::pair<double, double>> before;
    before.reserve(FPageProps.size());
    for (const TqzPageProperties& p : FPageProps) before.emplace_back(p.FActualWidth, p.FActualHeight);
    BuildPageProperties(true);
    std::vector<std::pair<double, double>> after;
    after.reserve(FPageProps.size());
    for (const TqzPageProperties& p : FPageProps) after.emplace_back(p.FActualWidth, p.FActualHeight);
    if (after == before) return true;
    if (FPageProps.empty()) {
        if (!FreeSurfaces()) return false;
        SetRanges();
        return true;
    }
    // The pages up to the current one kept their places: the view stays
    // where it is, the range and the pages below take their sizes.
    FCurrentPageIndex = std::clamp<int32_t>(FCurrentPageIndex, 1, static_cast<int32_t>(FPageProps.size()));
    return Relayout();
}

void TqzPageManager::RecalcPageProperties() {
    FMaxPageHeight = FMaxPageWidth = 0;
    const double s = FZoom / 100 * FViewer.ResDPIEffective() / 96;
    const int32_t b = FViewer.GetBorderWidth();
    double top = b;
    for (TqzPageProperties& p : FPageProps) {
        if (QuarterTurned()) {
            p.FWidth = s * p.FActualHeight;
            p.FHeight = s * p.FActualWidth;
        } else {
            p.FWidth = s * p.FActualWidth;
            p.FHeight = s * p.FActualHeight;
        }
        p.FTop = top;
        top += static_cast<double>(SurfacePixels(p.FHeight)) + b;
        FMaxPageWidth = std::max(FMaxPageWidth, p.FWidth);
        FMaxPageHeight = std::max(FMaxPageHeight, p.FHeight);
    }
}

void TqzPageManager::SetRanges() {
    const int32_t b = FViewer.GetBorderWidth();
    if (FPageProps.empty()) {
        FViewer.VertScrollBar().SetRange(0);
        FViewer.HorzScrollBar().SetRange(0);
        return;
    }
    const TqzPageProperties& last = FPageProps.back();
    // SetRange holds the values to what an int holds.
    FViewer.VertScrollBar().SetRange(NearEven(last.FTop) + SurfacePixels(last.FHeight) + b);
    FViewer.HorzScrollBar().SetRange(SurfacePixels(FMaxPageWidth) + 2 * int64_t(b));
}

int32_t TqzPageManager::PageScrollPos(int32_t APage) const {
    if (FPageProps.empty()) return 0;
    APage = std::clamp<int32_t>(APage, 1, static_cast<int32_t>(FPageProps.size()));
    return ToInt(FPageProps[static_cast<size_t>(APage - 1)].FTop - FViewer.GetBorderWidth());
}

int32_t TqzPageManager::PageIndexFromScrollPos(int32_t APos) const {
    const int32_t count = static_cast<int32_t>(FPageProps.size());
    if (count == 0) return 1;
    int32_t i = count + 1;
    for (int32_t n = 1; n <= count; ++n) {
        const TqzPageProperties& p = FPageProps[static_cast<size_t>(n - 1)];
        if (p.FTop + p.FHeight > APos) {
            i = n;
            break;
        }
    }
    i = std::clamp(i, 1, count);
    const TqzPageProperties& p = FPageProps[static_cast<size_t>(i - 1)];
    const int64_t c = NearEven(p.FTop + p.FHeight - APos);
    const int64_t client = FViewer.viewport()->height();
    if (APos > p.FTop && i != count) return c < client - c - FViewer.GetBorderWidth() ? i + 1 : i;
    return i;
}

int32_t TqzPageManager::GetLastWindowPage(int32_t ACurrent, int32_t APos, int32_t AExtra) const {
    const int32_t count = static_cast<int32_t>(FPageProps.size());
    if (count == 0) return 0;
    int32_t k = std::clamp(ACurrent, 1, count);
    double x;
    if (k < count) {
        if (APos > FPageProps[static_cast<size_t>(k - 1)].FTop) ++k;
        x = FPageProps[static_cast<size_t>(k - 1)].FTop - APos;
    } else {
        x = APos;
    }
    const int32_t b = FViewer.GetBorderWidth();
    const double client = FViewer.viewport()->height();
    while (k <= count) {
        x += FPageProps[static_cast<size_t>(k - 1)].FHeight + b;
        if (x <= client)
            ++k;
        else
            break;
    }
    return std::min<int64_t>(count, int64_t(k) + AExtra);
}

bool TqzPageManager::UpdateVisibleWindow(int32_t APos, int32_t AExtra) {
    if (!Ready()) return true;
    FFirstPageIndex = std::max(1, FCurrentPageIndex - AExtra - 1);
    FLastPageIndex = GetLastWindowPage(FCurrentPageIndex, APos, AExtra);
    if (!SyncVisiblePages()) return false;
    if (FViewer.VertScrollBar().GetPosition() != APos) FViewer.VertScrollBar().SetPosition(APos);
    // With the surfaces where the view now has them.
    PrepareAhead();
    return true;
}

bool TqzPageManager::SyncVisiblePages() {
    // Text typed on the pages that go is their fields' before the list is
    // touched: the value event it raises reaches the host, whose scroll or
    // change of the document waits for the hand-over to end.
    bool pagesChanged = false;
    const auto goes = [this](const TqzPageSurface& s) {
        return s.ConnectedPage() < FFirstPageIndex || s.ConnectedPage() > FLastPageIndex;
    };
    if (!HandOver(goes, pagesChanged)) return false;
    auto& list = FVisiblePages;
    while (!list.empty() && list.front()->ConnectedPage() < FFirstPageIndex) {
        DropSurface(std::move(list.front()));
        list.erase(list.begin());
    }
    while (!list.empty() && list.back()->ConnectedPage() > FLastPageIndex) {
        DropSurface(std::move(list.back()));
        list.pop_back();
    }
    // The document may have changed under the hand-over (its new layout
    // follows from the event loop): no surface for a page it no longer has.
    int32_t last = FLastPageIndex;
    if (pagesChanged) {
        TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
        last = doc && FViewer.GetActive() ? std::min(last, std::max(doc->PageCount(), 0)) : 0;
    }
    if (!list.empty()) {
        for (int32_t n = list.front()->ConnectedPage() - 1; n >= FFirstPageIndex; --n)
            if (n <= last) list.insert(list.begin(), CreatePageSurface(n));
        for (int32_t n = list.back()->ConnectedPage() + 1; n <= last; ++n) list.push_back(CreatePageSurface(n));
    } else {
        for (int32_t n = FFirstPageIndex; n <= last; ++n) list.push_back(CreatePageSurface(n));
    }
    if (!PositionSurfaces()) return false;
    WindowChanged();
    return true;
}

namespace {

// The part of a page placed at ABounds (viewport pixels) that comes into
// view first from above (AFromTop) or below, in page pixels: the view's
// height of it, across what the view shows of its width.
QRect FirstSeenBand(const QRect& ABounds, QSize AView, bool AFromTop) {
    const int x0 = std::max(0, -ABounds.left()), x1 = std::min(ABounds.width(), AView.width() - ABounds.left());
    const int rows = std::min(ABounds.height(), AView.height());
    if (x1 <= x0 || rows <= 0) return {};
    return QRect(x0, AFromTop ? 0 : ABounds.height() - rows, x1 - x0, rows);
}

}  // namespace

void TqzPageManager::PrepareAhead() {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    TqzPDFCacheManager* cache = FViewer.GetCaching() ? PDFCacheManager() : nullptr;
    if (FRenderingPool || !doc || !cache || !Ready()) {
        DropAhead(0);
        return;
    }
    const int32_t pos = FViewer.VertScrollBar().GetPosition();
    const bool down = pos >= FAheadScrollPos;
    FAheadScrollPos = pos;
    const QRect view = FViewer.viewport()->rect();
    int32_t first = 0, last = 0;
    for (const auto& s : FVisiblePages) {
        if (!s->geometry().intersects(view)) continue;
        if (!first) first = s->ConnectedPage();
        last = s->ConnectedPage();
    }
    if (!first) return;
    const int workers = FAhead ? FAhead->Workers() : TqzPageAhead::WorkersForThisMachine();
    std::vector<int32_t> wanted;
    for (int i = 1; i <= workers; ++i) {
        const int64_t page = down ? int64_t(last) + i : int64_t(first) - i;
        if (page >= 1 && page <= static_cast<int64_t>(FPageProps.size())) wanted.push_back(static_cast<int32_t>(page));
    }
    // Pages come into view before they are painted: theirs stay.
    CancelAhead([&](int32_t page) {
        return (page < first || page > last) && std::find(wanted.begin(), wanted.end(), page) == wanted.end();
    });
    const int32_t rotation = RotationDegrees(FRotationAngle);
    for (const int32_t page : wanted) {
        if (std::any_of(FAheadRequests.begin(), FAheadRequests.end(),
                        [page](const TAheadRequest& r) { return r.Page == page; }))
            continue;
        if (const TqzPageSurface* s = SurfaceOf(page); s && s->HasPicture()) continue;
        try {
            const std::optional<uint32_t> key = PageCacheKey(FViewer, *doc, page);
            const std::optional<std::filesystem::path> file = key ? cache->CachedPageFile(*key, page) : std::nullopt;
            std::error_code error;
            if (!file || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*file, error))) continue;
            const QRect bounds = PageBounds(page);
            const QRect band = FirstSeenBand(bounds, FViewer.viewport()->size(), down);
            if (band.isEmpty()) continue;
            QImage pixels = SpareBuffer(band.size());
            if (pixels.isNull()) continue;
            const QSize size = bounds.size();
            if (!FAhead) FAhead = std::make_unique<TqzPageAhead>(workers);
            FAheadRequests.push_back(
                {page, *key, size, rotation, band, FAhead->Prepare({*file, size, rotation, band, std::move(pixels)})});
        } catch (const std::exception&) {
            // The page is read and drawn when it is painted.
        }
    }
}

std::optional<TqzPageManager::TAheadPage> TqzPageManager::TakeAhead(int32_t APage, uint32_t AKey, QSize ASize,
                                                                    int32_t ARotation) {
    const auto it = std::find_if(FAheadRequests.begin(), FAheadRequests.end(),
                                 [APage](const TAheadRequest& r) { return r.Page == APage; });
    if (it == FAheadRequests.end()) return std::nullopt;
    const TAheadRequest request = std::move(*it);
    FAheadRequests.erase(it);
    std::optional<TqzPageAhead::TDrawn> drawn = FAhead->Take(*request.Job);
    if (!drawn) return std::nullopt;
    if (!drawn->Picture || request.Key != AKey) {
        KeepBuffer(std::move(drawn->Pixels));
        return std::nullopt;
    }
    TAheadPage page{std::move(drawn->Picture), QImage(), request.Band};
    if (drawn->Painted && request.Size == ASize && request.Rotation == ARotation)
        page.Pixels = std::move(drawn->Pixels);
    else
        KeepBuffer(std::move(drawn->Pixels));
    return page;
}

void TqzPageManager::DropAhead(int32_t APage) {
    CancelAhead([APage](int32_t page) { return APage == 0 || page == APage; });
}

void TqzPageManager::CancelAhead(const std::function<bool(int32_t)>& AGoes) {
    std::erase_if(FAheadRequests, [&](const TAheadRequest& r) {
        if (!AGoes(r.Page)) return false;
        KeepBuffer(FAhead->Cancel(*r.Job));
        return true;
    });
}

std::unique_ptr<TqzPageSurface> TqzPageManager::CreatePageSurface(int32_t APage) {
    auto surface = std::make_unique<TqzPageSurface>(FViewer, FViewer.viewport(), APage);
    PositionSurface(*surface);
    surface->show();
    // Interactive widgets of the page.
    surface->BuildWidgets(true);
    UpdateSurface(*surface);
    return surface;
}

bool TqzPageManager::PositionSurfaces() {
    if (!CompleteLayout()) return false;
    for (auto& s : FVisiblePages) PositionSurface(*s);
    return true;
}

QRect TqzPageManager::PageBounds(int32_t APage) const {
    const TqzPageProperties& p = FPageProps[static_cast<size_t>(APage - 1)];
    const int64_t w = SurfacePixels(p.FWidth), h = SurfacePixels(p.FHeight), t = NearEven(p.FTop);
    const int64_t total = std::max<int64_t>(SurfacePixels(FMaxPageWidth) + 2 * int64_t(FViewer.GetBorderWidth()),
                                            FViewer.viewport()->width());
    const int64_t left = (total - w) / 2;
    auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return QRect(clampInt(left - FViewer.HorzScrollBar().GetPosition()),
                 clampInt(t - FViewer.VertScrollBar().GetPosition()), clampInt(w), clampInt(h));
}

void TqzPageManager::PositionSurface(TqzPageSurface& ASurface) {
    const int32_t n = ASurface.ConnectedPage();
    if (n < 1 || n > static_cast<int32_t>(FPageProps.size())) return;
    ASurface.SetRotation(RotationDegrees(FRotationAngle));
    ASurface.SetSurfaceBounds(PageBounds(n));
    UpdateSurface(ASurface);
}

void TqzPageManager::UpdateSurface(TqzPageSurface& ASurface) {
    if (!FViewer.GetActive() || !FViewer.GetPDFDocument()) return;
    const int32_t page = ASurface.ConnectedPage();
    for (const auto& widget : ASurface.Widgets()) widget->UpdateWidget();
    if (QMenu* menu = FViewer.PopupMenu()) ASurface.SetPopupMenu(menu);
    if (FShowSearchRegion && FSearchHighlighter->PageIndex() == page)
        PlaceRegionWidget(*FSearchHighlighter, ASurface);
    for (const auto& r : FViewer.SelectedRegions())
        if (r->PageIndex() == page) PlaceRegionWidget(r->RegionHighlighter(), ASurface);
    for (const auto& r : FViewer.HighlightedRegions())
        if (r->PageIndex() == page) PlaceRegionWidget(r->RegionHighlighter(), ASurface);
}

QRect TqzPageManager::TransformRect(const TqzIntRect& ARect, int32_t APage) const {
    const QPoint a = TransformPoint(QPoint(ARect.Left, ARect.Top), APage);
    const QPoint b = TransformPoint(QPoint(ARect.Right, ARect.Bottom), APage);
    // Ordered whatever the region: a shape drawn from right to left or
    // turned with the page has a width and height all the same.
    auto side = [](int64_t u, int64_t v) { return static_cast<int>(std::min<int64_t>(std::abs(v - u), INT32_MAX / 2)); };
    return QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), side(a.x(), b.x()), side(a.y(), b.y()));
}

void TqzPageManager::PlaceRegionWidget(TqzViewerWidget& AWidget, TqzPageSurface& ASurface) const {
    // Moved only when something changed: this runs for every surface on
    // every scroll step.
    const QRect bounds = TransformRect(AWidget.ActualBoundsRect(), ASurface.ConnectedPage());
    if (AWidget.parentWidget() != &ASurface) {
        AWidget.Detach();
        AWidget.setParent(&ASurface);
        AWidget.setGeometry(bounds);
        AWidget.show();
        AWidget.raise();
    } else if (AWidget.geometry() != bounds) {
        AWidget.setGeometry(bounds);
    }
}

TqzPageSurface* TqzPageManager::SurfaceOf(int32_t APage) const {
    for (const auto& s : FVisiblePages)
        if (s->ConnectedPage() == APage) return s.get();
    return nullptr;
}

QImage TqzPageManager::SpareBuffer(QSize ASize) {
    if (ASize.isEmpty()) return {};
    const qsizetype need = qsizetype(ASize.width()) * ASize.height();
    for (auto it = FSpareBuffers.begin(); it != FSpareBuffers.end(); ++it) {
        const QSize size = it->size();
        // One much larger would hold memory the surface does not use.
        if (size.width() >= ASize.width() && size.height() >= ASize.height() &&
            qsizetype(size.width()) * size.height() <= 2 * need) {
            QImage buffer = std::move(*it);
            FSpareBuffers.erase(it);
            return buffer;
        }
    }
    return QImage(ASize, QImage::Format_RGB32);
}

void TqzPageManager::KeepBuffer(QImage ABuffer) {
    // Only a buffer no one else holds: another holder would make the next
    // surface's painting copy it first.
    if (ABuffer.isNull() || ABuffer.format() != QImage::Format_RGB32 || !ABuffer.isDetached()) return;
    FSpareBuffers.insert(FSpareBuffers.begin(), std::move(ABuffer));
    qsizetype bytes = 0;
    size_t n = 0;
    while (n < FSpareBuffers.size() && n < kMaxSpareBuffers &&
           bytes + FSpareBuffers[n].sizeInBytes() <= kMaxSpareBufferBytes)
        bytes += FSpareBuffers[n++].sizeInBytes();
    FSpareBuffers.resize(n);
}

bool TqzPageManager::CommitInputs() {
    bool pagesChanged = false;
    return HandOver([](const TqzPageSurface&) { return true; }, pagesChanged);
}

void TqzPageManager::ShowFieldValues() {
    for (const auto& s : FVisiblePages) s->ShowFieldValues();
}

bool TqzPageManager::HandOver(const std::function<bool(const TqzPageSurface&)>& AWhich, bool& APagesChanged) {
    // A value written reaches the host, which may scroll or change the
    // document in turn: the layouts and scrolls asked for meanwhile wait
    // until the hand-over is done, so no surface goes while it hands over.
    APagesChanged = false;
    if (FCommitting) return true;
    const QPointer<TqzPDFViewer> viewer(&FViewer);
    FPagesChangeDeferred = false;
    const TFlagScope committing(FCommitting, FViewer);
    for (size_t i = 0; i < FVisiblePages.size(); ++i) {
        if (AWhich(*FVisiblePages[i])) FVisiblePages[i]->CommitInputs();
        if (!viewer) return false;
    }
    APagesChanged = FPagesChangeDeferred;
    return true;
}

bool TqzPageManager::DeferWhileCommitting(std::function<void()> ACall) {
    if (!FCommitting) return false;
    QMetaObject::invokeMethod(&FViewer, std::move(ACall), Qt::QueuedConnection);
    return true;
}

void TqzPageManager::DropSurface(std::unique_ptr<TqzPageSurface> ASurface) {
    // Whoever drops a surface handed its editors' text over first (see
    // HandOver): handing it here, with the surface already out of the
    // list, would let the host's value event reach a list half changed.
    KeepBuffer(ASurface->TakeBuffer());
    // Deleting a widget inside its own event handler would pull the ground
    // from under Qt: the surface waits, hidden, for the event loop. So does
    // one dropped while a widget's host call runs (the handler may have
    // reset or reloaded the document): that widget and its editor lie on
    // it.
    if (ASurface.get() != FHeld && !TqzHostCall::Running()) return;
    if (ASurface.get() == FHeld) FHeld = nullptr;
    // Widgets whose host call is under way find themselves let go.
    if (TqzHostCall::Running()) ASurface->ReleaseWidgets();
    ASurface->ReleaseShapes();
    ASurface->hide();
    ASurface.release()->deleteLater();
}

bool TqzPageManager::FreeSurfaces() {
    if (!CommitInputs()) return false;
    DropAhead(0);
    FSearchHighlighter->Detach();
    FShowSearchRegion = false;
    for (auto& s : FVisiblePages)
        if (s.get() == FHeld || TqzHostCall::Running()) DropSurface(std::move(s));
    FVisiblePages.clear();
    FFirstPageIndex = FLastPageIndex = 0;
    WindowChanged();
    return true;
}

void TqzPageManager::RedrawSurfaces() {
    for (auto& s : FVisiblePages) {
        s->RenderAgain();
        s->update();
    }
    WindowChanged();
}

const TqzPageFrame* TqzPageManager::FrameOf(int32_t APage) const {
    if (APage < 1 || APage > static_cast<int32_t>(FPageProps.size())) return nullptr;
    return &FPageProps[static_cast<size_t>(APage - 1)].FFrame;
}

QPoint TqzPageManager::TransformPoint(QPoint APoint, int32_t APage) const {
    const TqzPageFrame* frame = FrameOf(APage);
    return TransformShownPoint(frame ? frame->FromMedia(QPointF(APoint)) : QPointF(APoint), APage);
}

QPoint TqzPageManager::TransformComponentPoint(QPointF APoint, int32_t APage) const {
    const TqzPageFrame* frame = FrameOf(APage);
    return TransformShownPoint(frame ? frame->FromComponent(APoint) : APoint, APage);
}

QPoint TqzPageManager::TransformPagePoint(QPointF APoint, int32_t APage) const {
    constexpr double kPixelsPerPoint = 96.0 / 72;
    const TqzPageFrame* frame = FrameOf(APage);
    const QPointF shown = frame ? frame->FromPage(APoint.x(), APoint.y()) : APoint;
    return TransformShownPoint(shown * kPixelsPerPoint, APage);
}

QPoint TqzPageManager::TransformShownPoint(QPointF APoint, int32_t APage) const {
    double x = APoint.x(), y = APoint.y();
    if (APage >= 1 && APage <= static_cast<int32_t>(FPageProps.size())) {
        const TqzPageProperties& p = FPageProps[static_cast<size_t>(APage - 1)];
        const double bw = static_cast<double>(NearEven(p.FActualWidth));
        const double bh = static_cast<double>(NearEven(p.FActualHeight));
        const double ox = x, oy = y;
        switch (FRotationAngle) {
        case TqzRotationAngle::raCW90:
        case TqzRotationAngle::raACW270: x = bh - oy; y = ox; break;
        case TqzRotationAngle::raCW180:
        case TqzRotationAngle::raACW180: x = bw - ox; y = bh - oy; break;
        case TqzRotationAngle::raCW270:
        case TqzRotationAngle::raACW90: x = oy; y = bw - ox; break;
        case TqzRotationAngle::ra0: break;
        }
    }
    const double d = FViewer.ResDPIEffective(), screen = GetScreenDPI();
    return QPoint(ToInt(d * (x / 100 * FZoom / screen)), ToInt(d * (y / 100 * FZoom / screen)));
}

QPointF TqzPageManager::UnviewedPoint(QPoint APoint, int32_t APage) const {
    double x = APoint.x(), y = APoint.y();
    if (APage >= 1 && APage <= static_cast<int32_t>(FPageProps.size())) {
        const TqzPageProperties& p = FPageProps[static_cast<size_t>(APage - 1)];
        const double dw = static_cast<double>(SurfacePixels(p.FWidth));
        const double dh = static_cast<double>(SurfacePixels(p.FHeight));
        const double ox = x, oy = y;
        switch (FRotationAngle) {
        case TqzRotationAngle::raCW90:
        case TqzRotationAngle::raACW270: x = oy; y = dw - ox; break;
        case TqzRotationAngle::raCW180:
        case TqzRotationAngle::raACW180: x = dw - ox; y = dh - oy; break;
        case TqzRotationAngle::raCW270:
        case TqzRotationAngle::raACW90: x = dh - oy; y = ox; break;
        case TqzRotationAngle::ra0: break;
        }
    }
    const double d = FViewer.ResDPIEffective(), screen = GetScreenDPI();
    return QPointF(x / FZoom * 100 / d * screen, y / FZoom * 100 / d * screen);
}

QPoint TqzPageManager::GetOriginalPoint(QPoint APoint, int32_t APage) const {
    const QPointF shown = UnviewedPoint(APoint, APage);
    const TqzPageFrame* frame = FrameOf(APage);
    const QPointF page = frame ? frame->ToMedia(shown) : shown;
    return QPoint(ToInt(page.x()), ToInt(page.y()));
}

QPoint TqzPageManager::GetShownPoint(QPoint APoint, int32_t APage) const {
    const QPointF shown = UnviewedPoint(APoint, APage);
    return QPoint(ToInt(shown.x()), ToInt(shown.y()));
}

double TqzPageManager::GetStandardZoom(TqzStdZoomType AType) const {
    if (!Ready() || AType == TqzStdZoomType::sztCustom) return FZoom;
    if (AType == TqzStdZoomType::sztActualSize) return 100;
    const double r = FViewer.ResDPIEffective() / 96.0;
    const double b = FViewer.GetBorderWidth();
    const double cw = FViewer.viewport()->width() - 2 * b, ch = FViewer.viewport()->height() - 2 * b;
    const double across = QuarterTurned() ? FActualMaxPageHeight : FActualMaxPageWidth;
    const double down = QuarterTurned() ? FActualMaxPageWidth : FActualMaxPageHeight;
    if (across <= 0 || down <= 0) return FZoom;
    const double fitWidth = cw / (r * across) * 100;
    if (AType == TqzStdZoomType::sztFitWidth) return fitWidth;
    return std::min(fitWidth, ch / (r * down) * 100);
}

bool TqzPageManager::SetZoom(double Value) {
    if (!CompleteLayout()) return false;
    if (!FZoomTypeLocked) FZoomType = TqzStdZoomType::sztCustom;
    if (!std::isfinite(Value) || Value == FZoom) return true;
    const TFlagScope sizing(FSizingLocked, FViewer);
    const double old = FZoom;
    FZoom = TwoDecimals(std::clamp(Value, TqzPDFViewer::kMinZoom, TqzPDFViewer::kMaxZoom));
    if (!Ready()) return true;
    const int32_t a = PageScrollPos(FCurrentPageIndex);
    const int32_t v = FViewer.VertScrollBar().GetPosition();
    const int32_t hr = FViewer.HorzScrollBar().GetRange();
    const int64_t hp = hr > 0 ? NearEven(double(FViewer.HorzScrollBar().GetPosition()) / hr * 100) : 0;
    if (FZoom > old) {
        // No displayed page side may pass what a window coordinate holds.
        const double e = FZoom * std::max(FMaxPageWidth, FMaxPageHeight) / old;
        if (e > 32767) FZoom = TwoDecimals(32767 / (e / FZoom * 100) * 100);
    }
    RecalcPageProperties();
    SetRanges();
    int32_t x = ToInt(FViewer.HorzScrollBar().GetRange() / 100.0 * double(hp));
    int32_t y = v - a;
    if (FShowSearchRegion && FSearchHighlighter->PageIndex() == FCurrentPageIndex) {
        // The search hit stays in view: it comes to the top left.
        const TqzIntRect& hit = FSearchHighlighter->ActualBoundsRect();
        const QPoint at = TransformPoint(QPoint(hit.Left, hit.Top), FCurrentPageIndex);
        x = at.x();
        y = at.y();
    }
    FViewer.VertScrollBar().SetPosition(PageScrollPos(FCurrentPageIndex) + y - FViewer.GetBorderWidth());
    FViewer.HorzScrollBar().SetPosition(x);
    if (!ScrollViewer(FViewer.VertScrollBar().GetPosition(), 1)) return false;
    return FViewer.DoZoomChange();
}

bool TqzPageManager::SetZoomType(TqzStdZoomType Value) {
    FZoomType = Value;
    if (!Ready()) return true;
    const TFlagScope locked(FZoomTypeLocked, FViewer);
    return SetZoom(GetStandardZoom(Value));
}

bool TqzPageManager::SetRotationAngle(TqzRotationAngle Value) {
    if (!CompleteLayout()) return false;
    if (Value == FRotationAngle) return true;
    FRotationAngle = Value;
    return Relayout();
}

bool TqzPageManager::Relayout() {
    if (DeferWhileCommitting([this] { LastStep(Relayout()); })) return true;
    if (!CompleteLayout()) return false;
    if (!Ready()) return true;
    if (FZoomType == TqzStdZoomType::sztFitPage || FZoomType == TqzStdZoomType::sztFitWidth) {
        if (!SetZoomType(FZoomType)) return false;
        // The zoom may not have changed; the page shapes did.
    }
    const TFlagScope sizing(FSizingLocked, FViewer);
    const int32_t a = PageScrollPos(FCurrentPageIndex);
    const int32_t v = FViewer.VertScrollBar().GetPosition();
    RecalcPageProperties();
    SetRanges();
    FViewer.VertScrollBar().SetPosition(PageScrollPos(FCurrentPageIndex) + v - a);
    return ScrollViewer(FViewer.VertScrollBar().GetPosition(), 1);
}

bool TqzPageManager::ActivateView() {
    // A queue of an earlier activation goes before the surfaces it serves.
    FRenderingPool.reset();
    if (!FreeSurfaces()) return false;
    // The pages in view are laid out and shown first; the whole layout
    // follows once the events of this first showing are handled, or
    // before anything moves the view.
    const TFlagScope first(FFirstLayout, FViewer);
    BuildPageProperties(false);
    if (FLayoutPending) {
        QueueLayoutStep(&TqzPageManager::CompleteLayout);
    }
    if (FPageProps.empty()) return true;
    FCurrentPageIndex = std::clamp<int32_t>(FCurrentPageIndex, 1, static_cast<int32_t>(FPageProps.size()));
    const TFlagScope sizing(FSizingLocked, FViewer);
    SetRanges();
    if (FViewer.GetBackgroundRendering())
        FRenderingPool = std::make_unique<TqzRenderingQueue>(*FViewer.GetPDFDocument(), *this);
    FViewer.VertScrollBar().SetPosition(PageScrollPos(FCurrentPageIndex));
    const double before = FZoom;
    if ((FZoomType == TqzStdZoomType::sztFitPage || FZoomType == TqzStdZoomType::sztFitWidth) &&
        !SetZoomType(FZoomType))
        return false;
    if (FZoom == before) {
        if (!UpdateVisibleWindow(PageScrollPos(FCurrentPageIndex), 5)) return false;
        if (!FViewer.DoZoomChange()) return false;
    }
    return FViewer.DoPageChange();
}

template <typename R>
void TqzPageManager::QueueLayoutStep(R (TqzPageManager::*AStep)()) {
    const uint64_t generation = ++FLayoutGeneration;
    // Dropped with the viewer should it go first.
    QMetaObject::invokeMethod(
        &FViewer,
        [this, generation, AStep] {
            if (generation == FLayoutGeneration) (this->*AStep)();
        },
        Qt::QueuedConnection);
}

void TqzPageManager::PagesChanged() {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    if (!FViewer.GetActive() || !doc) return;
    if (FCommitting) {
        // Told from inside a hand-over of input (through the host's value
        // event): the surfaces in use stay until it is done.
        FPagesChangeDeferred = true;
        QueueLayoutStep(&TqzPageManager::PagesChanged);
        return;
    }
    // The editors hand their text over first, under the guard: the host's
    // value event may scroll or change the document again, and what it
    // asks for follows this layout instead of freeing a surface in the
    // middle of it.
    if (!CommitInputs()) return;
    if (!FViewer.GetActive() || FViewer.GetPDFDocument() != doc) return;
    // Where the view stands on the current page, under the old layout.
    const int32_t offset =
        FPageProps.empty() ? 0 : FViewer.VertScrollBar().GetPosition() - PageScrollPos(FCurrentPageIndex);
    const bool showHit = FShowSearchRegion;
    // A first layout still to be completed is made whole here.
    ++FLayoutGeneration;
    std::vector<std::pair<double, double>> before;
    before.reserve(FPageProps.size());
    for (const TqzPageProperties& p : FPageProps) before.emplace_back(p.FActualWidth, p.FActualHeight);
    BuildPageProperties(true);
    std::vector<std::pair<double, double>> after;
    after.reserve(FPageProps.size());
    for (const TqzPageProperties& p : FPageProps) after.emplace_back(p.FActualWidth, p.FActualHeight);
    if (after == before && !after.empty()) {
        // Every page keeps its place and shape (content drawn over, pages
        // of one shape moved): the surfaces stay, each draws its page
        // again and lists its fields and widgets anew.
        for (size_t i = 0; i < FVisiblePages.size(); ++i) FVisiblePages[i]->PageChanged();
        WindowChanged();
        LastStep(PositionSurfaces());
        return;
    }
    // The thread's pictures and the surfaces (their pictures, widgets and
    // fields' lists) all show the pages as they were.
    FRenderingPool.reset();
    if (!FreeSurfaces()) return;
    if (FPageProps.empty()) {
        SetRanges();
        return;
    }
    const int32_t current = FCurrentPageIndex;
    FCurrentPageIndex = std::clamp<int32_t>(FCurrentPageIndex, 1, static_cast<int32_t>(FPageProps.size()));
    if (FCurrentPageIndex != current && !FViewer.DoPageChange()) return;
    FShowSearchRegion =
        showHit && FSearchHighlighter->PageIndex() <= static_cast<int32_t>(FPageProps.size());
    if (FViewer.GetBackgroundRendering()) FRenderingPool = std::make_unique<TqzRenderingQueue>(*doc, *this);
    const double zoomBefore = FZoom;
    if (FZoomType == TqzStdZoomType::sztFitPage || FZoomType == TqzStdZoomType::sztFitWidth) {
        // The widest or tallest page may have changed: the fit follows.
        const TFlagScope locked(FZoomTypeLocked, FViewer);
        const double fit = GetStandardZoom(FZoomType);
        if (std::isfinite(fit)) FZoom = TwoDecimals(std::clamp(fit, TqzPDFViewer::kMinZoom, TqzPDFViewer::kMaxZoom));
    }
    const TFlagScope sizing(FSizingLocked, FViewer);
    RecalcPageProperties();
    SetRanges();
    const int64_t pos = int64_t(PageScrollPos(FCurrentPageIndex)) + offset;
    FViewer.VertScrollBar().SetPosition(static_cast<int32_t>(std::clamp<int64_t>(pos, 0, INT32_MAX)));
    if (!ScrollViewer(FViewer.VertScrollBar().GetPosition(), 1)) return;
    if (FZoom != zoomBefore) LastStep(FViewer.DoZoomChange());
}

void TqzPageManager::DeactivateView() {
    FLayoutPending = false;
    FRenderingPool.reset();
    FViewer.ClearAllRegions();
    if (!FreeSurfaces()) return;
    FViewer.VertScrollBar().SetRange(0);
    FViewer.HorzScrollBar().SetRange(0);
}

int32_t TqzPageManager::GoToPage(int32_t APageIndex, int32_t ATop, int32_t ALeft) {
    if (DeferWhileCommitting([this, APageIndex, ATop, ALeft] { GoToPage(APageIndex, ATop, ALeft); }))
        return FCurrentPageIndex;
    if (!CompleteLayout()) return APageIndex;
    if (!Ready()) {
        FCurrentPageIndex = APageIndex;
        return APageIndex;
    }
    const int32_t n = std::clamp<int32_t>(APageIndex, 1, static_cast<int32_t>(FPageProps.size()));
    int64_t pos = PageScrollPos(n);
    if (ATop != 0 || ALeft != 0) pos += TransformPoint(QPoint(ALeft, ATop), n).y() - FViewer.GetBorderWidth();
    FViewer.VertScrollBar().SetPosition(static_cast<int32_t>(std::clamp<int64_t>(pos, 0, INT32_MAX)));
    if (!ScrollViewer(FViewer.VertScrollBar().GetPosition(), 1)) return n;
    return FCurrentPageIndex;
}

bool TqzPageManager::ScrollViewer(int32_t AScrollPos, int32_t APageCacheCount) {
    if (DeferWhileCommitting([this, AScrollPos, APageCacheCount] { LastStep(ScrollViewer(AScrollPos, APageCacheCount)); }))
        return true;
    if (!CompleteLayout()) return false;
    if (!Ready()) return true;
    const int32_t page = PageIndexFromScrollPos(AScrollPos);
    if (page != FCurrentPageIndex) {
        FCurrentPageIndex = page;
        if (!FViewer.DoPageChange()) return false;
    }
    return UpdateVisibleWindow(AScrollPos, APageCacheCount);
}
