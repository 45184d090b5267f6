#pragma once
// The layout of a document in the viewer: every page one below the other,
// at the view's zoom and rotation, with a gap of the border width around
// and between pages. The manager maps scroll positions to pages and back
// and keeps a page surface only for the pages in a small window around the
// current page; everything else is arithmetic on the page properties.
//
// Main thread only; its workers (qzPageAhead.h) only read the page cache
// and draw into memory handed to them.

#include "qzPageAhead.h"
#include "qzPageSurface.h"
#include "qzViewerWidgets.h"

#include "qzShownSpace.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TqzPDFViewer;
class TqzRenderingQueue;

enum class TqzRotationAngle { ra0, raCW90, raCW180, raCW270, raACW90, raACW180, raACW270 };
enum class TqzStdZoomType { sztActualSize, sztFitPage, sztFitWidth, sztCustom };

// Degrees of a rotation, clockwise positive.
int32_t RotationDegrees(TqzRotationAngle A);
// Nearest integer, ties to even.
int64_t NearEven(double V);

struct TqzPageProperties {
    double FActualWidth = 0, FActualHeight = 0;  // pixels at 96 per inch
    double FWidth = 0, FHeight = 0;              // displayed
    double FTop = 0;                             // from the top of the scroll area
    TqzPageFrame FFrame;                         // where the page's spaces lie
};

class TqzPageManager {
public:
    explicit TqzPageManager(TqzPDFViewer& AOwner);
    ~TqzPageManager();
    TqzPageManager(const TqzPageManager&) = delete;
    TqzPageManager& operator=(const TqzPageManager&) = delete;

    int32_t GetCurrentPageIndex() const { return FCurrentPageIndex; }
    void SetCurrentPageIndex(int32_t Value) { GoToPage(Value, 0, 0); }
    TqzRotationAngle GetRotationAngle() const { return FRotationAngle; }
    [[nodiscard]] bool SetRotationAngle(TqzRotationAngle Value);
    double GetZoom() const { return FZoom; }
    // The moves and layouts that raise the viewer's events (page, zoom, a
    // field's value handed over) answer false when a handler of the host
    // deleted the viewer, and this manager with it: the caller then returns
    // at once, touching neither.
    [[nodiscard]] bool SetZoom(double Value);
    TqzStdZoomType GetZoomType() const { return FZoomType; }
    [[nodiscard]] bool SetZoomType(TqzStdZoomType Value);
    bool SizingLocked() const { return FSizingLocked; }

    const std::vector<std::unique_ptr<TqzPageSurface>>& VisiblePages() const { return FVisiblePages; }
    const std::vector<TqzPageProperties>& PageProps() const { return FPageProps; }
    int32_t FirstPageIndex() const { return FFirstPageIndex; }
    int32_t LastPageIndex() const { return FLastPageIndex; }

    int32_t GoToPage(int32_t APageIndex, int32_t ATop, int32_t ALeft);
    [[nodiscard]] bool ScrollViewer(int32_t AScrollPos, int32_t APageCacheCount);
    int32_t PageScrollPos(int32_t APage) const;
    int32_t PageIndexFromScrollPos(int32_t APos) const;
    int32_t GetLastWindowPage(int32_t ACurrent, int32_t APos, int32_t AExtra) const;
    double GetStandardZoom(TqzStdZoomType AType) const;
    // Every placement on a page comes through one conversion: from the
    // page as shown at 100 % (the crop box turned by /Rotate, pixels at 96
    // per inch from its top-left corner) to the displayed page (zoom and
    // the view's turn), what TransformShownPoint does. The others bring
    // their spaces there first (qzShownSpace.h).
    //
    // A point of the document's page coordinates (search hits, text
    // regions, selections: pixels on the media box turned by /Rotate) on
    // the displayed page.
    QPoint TransformPoint(QPoint APoint, int32_t APage) const;
    // A point of the page as shown at 100 % on the displayed page.
    QPoint TransformShownPoint(QPointF APoint, int32_t APage) const;
    // A point of a field's or an annotation's rectangle as the component
    // gives it (pixels, y down from the shown box's height) on the
    // displayed page.
    QPoint TransformComponentPoint(QPointF APoint, int32_t APage) const;
    // A point of page space (points, as a /Rect holds it) on the displayed
    // page: where widgets of the page's annotations stand.
    QPoint TransformPagePoint(QPointF APoint, int32_t APage) const;
    // The inverse of TransformPoint: a point of the displayed page back to
    // the document's page coordinates.
    QPoint GetOriginalPoint(QPoint APoint, int32_t APage) const;
    // The inverse of TransformShownPoint: a point of the displayed page on
    // the page as shown at 100 % (what its picture holds).
    QPoint GetShownPoint(QPoint APoint, int32_t APage) const;
    // The shown rectangle of a rectangle of page coordinates: both corners
    // transformed, ordered.
    QRect TransformRect(const TqzIntRect& ARect, int32_t APage) const;
    // The surface of a page in the window, or null.
    TqzPageSurface* SurfaceOf(int32_t APage) const;

    // The search hit: one shape, shown on its page's surface while the
    // flag is on.
    TqzHighlightWidget& SearchHighlighter() const { return *FSearchHighlighter; }
    bool ShowSearchRegion() const { return FShowSearchRegion; }
    void SetShowSearchRegion(bool Value) { FShowSearchRegion = Value; }
    // A surface handling one of its own events: should the window leave it
    // meanwhile, it is hidden and deleted once the event is over.
    void HoldSurface(TqzPageSurface* ASurface) { FHeld = ASurface; }
    TqzPageSurface* HeldSurface() const { return FHeld; }
    // Places a region's shape on the surface from its page rectangle,
    // corners ordered whatever the region.
    void PlaceRegionWidget(TqzViewerWidget& AWidget, TqzPageSurface& ASurface) const;

    // Lays out the pages up to a little past the current one at once, with
    // the page count the file claims, and every page once the events of
    // the first showing are handled; whatever moves or sizes the view
    // completes the layout first. Queries before that (PageScrollPos of a
    // page further on, say) answer from the first layout.
    [[nodiscard]] bool ActivateView();
    // The whole layout now, if only the first one was made.
    [[nodiscard]] bool CompleteLayout();
    bool LayoutPending() const { return FLayoutPending; }
    // Pages read exactly past the current one by the first layout.
    static constexpr int32_t kFirstLayoutPages = 8;
    void DeactivateView();
    [[nodiscard]] bool Relayout();
    // Places every surface again (after a horizontal scroll or a resize),
    // the layout completed first.
    [[nodiscard]] bool PositionSurfaces();
    // Every surface draws its page again.
    void RedrawSurfaces();
    // The editors in use on every surface hand their input to the fields.
    [[nodiscard]] bool CommitInputs();
    // Every surface's widgets show their fields' values as they are now.
    void ShowFieldValues();
    // The document's pages changed (added, removed, moved, turned, resized
    // or drawn over): the whole layout is built again from the document,
    // every surface made anew with its widgets, the view kept where it was
    // on the current page.
    void PagesChanged();
    bool Ready() const;
    // The queue of the rendering thread while the view is active with
    // background rendering; null otherwise.
    TqzRenderingQueue* RenderingPool() const { return FRenderingPool.get(); }

    // Back buffers for the surfaces: an RGB32 image of at least the size
    // (a kept one when one fits, else a new one; null when none can be
    // made), and the return of one no longer needed. Memory a page's size
    // takes longer to touch the first time than to paint, so buffers of
    // surfaces that went are kept, up to a few and a bound in bytes.
    QImage SpareBuffer(QSize ASize);
    void KeepBuffer(QImage ABuffer);

    // Pages drawn ahead (see qzPageAhead.h): after every change of the
    // window, the next pages past the view in the direction it moved, as
    // many as there are workers, are asked for when the page cache holds
    // them; requests for pages no longer next are dropped.
    struct TAheadPage {
        std::optional<TqzPagePicture> Picture;
        // The part of the page drawn (null when it is not to stand for the
        // surface's buffer) and where it lies, in page pixels.
        QImage Pixels;
        QRect Band;
    };
    // What was drawn ahead for APage under the cache key AKey, waiting for a
    // worker still on it; nothing when it was not asked for or came to
    // nothing. The pixels come only when the page is still shown at ASize
    // turned by ARotation.
    std::optional<TAheadPage> TakeAhead(int32_t APage, uint32_t AKey, QSize ASize, int32_t ARotation);
    // Drops what was asked ahead for a page (for every page: 0).
    void DropAhead(int32_t APage);
    // The workers, made at the first page asked for (for tests: null before).
    const TqzPageAhead* Ahead() const { return FAhead.get(); }
    static constexpr size_t kMaxSpareBuffers = 4;
    static constexpr qsizetype kMaxSpareBufferBytes = qsizetype(64) << 20;

private:
    bool QuarterTurned() const;
    // A point of the displayed page on the page as shown at 100 %.
    QPointF UnviewedPoint(QPoint APoint, int32_t APage) const;
    // The frame of a page of the layout, null outside it.
    const TqzPageFrame* FrameOf(int32_t APage) const;
    // Every page (AWhole), else the first layout.
    void BuildPageProperties(bool AWhole);
    void RecalcPageProperties();
    void SetRanges();
    [[nodiscard]] bool UpdateVisibleWindow(int32_t APos, int32_t AExtra);
    [[nodiscard]] bool SyncVisiblePages();
    std::unique_ptr<TqzPageSurface> CreatePageSurface(int32_t APage);
    // Where the page's surface stands in the viewport at the present layout
    // and scroll (coordinates kept within half the int range).
    QRect PageBounds(int32_t APage) const;
    void PositionSurface(TqzPageSurface& ASurface);
    void UpdateSurface(TqzPageSurface& ASurface);
    [[nodiscard]] bool FreeSurfaces();
    void DropSurface(std::unique_ptr<TqzPageSurface> ASurface);
    // The editors on the surfaces AWhich names hand their text to the
    // fields, under FCommitting; APagesChanged tells whether the host
    // changed the document's pages meanwhile (the new layout is on its
    // way). False when the host deleted the viewer.
    [[nodiscard]] bool HandOver(const std::function<bool(const TqzPageSurface&)>& AWhich, bool& APagesChanged);
    // Inside a hand-over: ACall waits for the event loop (true), else
    // nothing is done (false).
    bool DeferWhileCommitting(std::function<void()> ACall);
    // Tells the rendering thread, if any, that the window changed.
    void WindowChanged();
    void PrepareAhead();
    // Cancels the requests of the pages AGoes names, keeping their memory.
    void CancelAhead(const std::function<bool(int32_t)>& AGoes);

    TqzPDFViewer& FViewer;
    std::unique_ptr<TqzHighlightWidget> FSearchHighlighter;
    bool FShowSearchRegion = false;
    TqzPageSurface* FHeld = nullptr;
    std::vector<QImage> FSpareBuffers;
    std::vector<std::unique_ptr<TqzPageSurface>> FVisiblePages;  // ascending pages
    std::vector<TqzPageProperties> FPageProps;
    int32_t FCurrentPageIndex = 1;
    int32_t FFirstPageIndex = 0, FLastPageIndex = 0;
    double FActualMaxPageHeight = 0, FActualMaxPageWidth = 0;
    double FMaxPageHeight = 0, FMaxPageWidth = 0;
    TqzRotationAngle FRotationAngle = TqzRotationAngle::ra0;
    bool FSizingLocked = false;
    double FZoom = 100;
    TqzStdZoomType FZoomType = TqzStdZoomType::sztFitWidth;
    bool FZoomTypeLocked = false;
    bool FLayoutPending = false;
    bool FFirstLayout = false;  // inside ActivateView: nothing completes the layout
    bool FCommitting = false;   // inside HandOver
    bool FPagesChangeDeferred = false;  // PagesChanged asked for inside HandOver
    uint64_t FLayoutGeneration = 0;
    // Runs AStep from the event loop unless a later layout came first.
    template <typename R>
    void QueueLayoutStep(R (TqzPageManager::*AStep)());
    // Pages asked ahead: their requests as made (key, size, turn, part)
    // and the worker's job.
    struct TAheadRequest {
        int32_t Page;
        uint32_t Key;
        QSize Size;
        int32_t Rotation;
        QRect Band;
        std::shared_ptr<TqzPageAhead::TJob> Job;
    };
    std::vector<TAheadRequest> FAheadRequests;
    // The scroll position when pages were last asked ahead: the view moved
    // down from it, or up.
    int32_t FAheadScrollPos = 0;
    std::unique_ptr<TqzPageAhead> FAhead;
    // Declared last: goes first, so the thread ends before the surfaces.
    std::unique_ptr<TqzRenderingQueue> FRenderingPool;
};
