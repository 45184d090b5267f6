#pragma once
// One page of the viewer on screen: a light child of the viewer's viewport
// that paints its page picture. The picture comes from memory, from the
// page cache on disk (read and partly drawn ahead by the page manager's
// workers when it could be), or from the document; with background
// rendering only from the rendering thread (the surface is white until it
// comes). The painted pixels are kept in a back buffer and reused until the
// surface is resized, turns or gets a new picture. The buffer first holds
// the part of the surface in view (or the part drawn ahead); when the view
// leaves it, it holds the part in view with a view's height above and
// below, and only what the old buffer did not hold is painted.

#include "PagePicture.h"
#include "qzPDFClasses.h"
#include "qzViewerWidget.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TqzExProPDFDocument;
class TqzPDFViewer;

// The key under which a surface of AViewer would now read the page's
// picture from the page cache; nothing when it would render the page
// instead (the page is marked to be drawn anew, or its fields changed since
// the file was read and the page shows them as printed).
std::optional<uint32_t> PageCacheKey(const TqzPDFViewer& AViewer, TqzExProPDFDocument& ADoc, int32_t APage);

class TqzPageSurface : public QWidget {
public:
    TqzPageSurface(TqzPDFViewer& AViewer, QWidget* AParent, int32_t AConnectedPage);
    ~TqzPageSurface() override;

    int32_t ConnectedPage() const { return FConnectedPage; }
    int32_t GetRotation() const { return FRotation; }
    // Degrees clockwise; a change redraws.
    void SetRotation(int32_t ADegrees);
    // Moves and sizes the surface; a change redraws.
    void SetSurfaceBounds(const QRect& ABounds);
    // Drops the picture: the page is rendered again (and its cache entry
    // replaced) at the next paint.
    void RenderAgain();
    // The document's page of this number changed (drawn over, moved, its
    // fields added or removed): drawn again, its widgets made anew from
    // its fields as they are now.
    void PageChanged();
    void MarkForRedraw() { FRedraw = true; }
    bool HasPicture() const { return FPageEMF.has_value(); }
    // With background rendering: the surface shows only what the rendering
    // thread delivers. It waits until a picture came or its rendering
    // failed (the page then stays white until the surface is made anew or
    // asked to render again).
    bool WaitsForPicture() const { return !FPageEMF && !FRenderFailed; }
    // A delivered picture (none: the rendering failed); repaints.
    void TakePicture(std::optional<TqzPagePicture> APicture);
    // How the last picture was obtained (for tests and the bench).
    bool PictureFromCache() const { return FFromCache; }
    // How often the surface rendered its page itself, failed tries included.
    int32_t RenderCount() const { return FRenderCount; }
    // The rectangle the back buffer holds, in surface pixels.
    QRect BufferRect() const { return FBufferRect; }
    // Hands over the back buffer's memory (for the next surfaces to paint
    // into); the surface paints afresh if it is shown again.
    QImage TakeBuffer();
    // Whether the back buffer came drawn ahead by a worker (for tests).
    bool BufferDrawnAhead() const { return FBufferDrawnAhead; }

    // The dotted rectangle of a marquee tool, drawn over the page (null:
    // none).
    QRect Marquee() const { return FMarquee; }
    void SetMarquee(const QRect& ARect);
    // The pop-up menu whose first five items mark the current tool; not
    // owned.
    QMenu* PopupMenu() const { return FPopupMenu; }
    // Lets go of the region shapes lying on the surface (they belong to
    // their regions), before the surface goes.
    void ReleaseShapes();
    // Lets go of the interactive widgets (the surface is about to go).
    void ReleaseWidgets();
    void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }

    // ---- interactive widgets ----
    // The image elements of the page (with the viewer's AllowImageCopy),
    // owned; null when not listed.
    TqzPDFPageElementList* PageElements() const { return FPageElements.get(); }
    void SetPageElements(std::unique_ptr<TqzPDFPageElementList> AList) { FPageElements = std::move(AList); }
    // Makes the widgets anew: one per page element, per annotation (with
    // InteractiveAnnots) and per shown form field (with InteractiveForms),
    // as the widget manager has classes for them. AListElements lists the
    // page's images again (with the viewer's AllowImageCopy; none without).
    void BuildWidgets(bool AListElements);
    const TqzViewerWidgetList& Widgets() const { return FWidgetList; }
    // Every widget's editor in use hands its input to its field (before the
    // widgets or the surface go, and before the document is saved or read
    // again).
    void CommitInputs();
    // Every widget shows its field's value as it is now (set by the host).
    void ShowFieldValues();
    TqzPDFViewerWidget* CurrentWidget() const { return FCurrentWidget; }
    void SetCurrentWidget(TqzPDFViewerWidget* AWidget) { FCurrentWidget = AWidget; }

    // Tab between the text fields (qzPageSurfaceFocus.cpp). Each makes the
    // field it reaches current and opens its editor; false when there was
    // none to reach.
    // Whether AWidget is a text field's widget that takes input.
    bool IsTextField(const TqzPDFViewerWidget* AWidget) const;
    // The page's first text field, its page scrolled so that the field's
    // top lies 100 pixels below the top of the view.
    bool FocusFirst();
    // The page's last widget that takes the focus: a text field, whose
    // editor opens, or a widget with its editor shown (a list or a combo
    // box), which gets the focus.
    bool FocusLast();
    // The text field after AWidget; past the page's last one the next
    // page's first (on the document's last page this page's first again).
    bool FocusNext(TqzPDFViewerWidget* AWidget);
    // The text field before AWidget; before the first one the previous
    // page's last widget that takes the focus.
    bool FocusPrior(TqzPDFViewerWidget* AWidget);
    // Whether the picture draws the fields' own appearances, as a printed
    // page does (false while there is no picture).
    bool PictureShowsFields() const { return FPageEMF.has_value() && FPictureWithFields; }
    // Whether the page is drawn that way with the viewer's settings as they
    // are (the picture may still come): without live field widgets, or by
    // the rendering thread, which draws every page as printed.
    bool DrawsFieldAppearances() const;
    // A widget wrote a new value to its field: a page drawn with the
    // fields' appearances is drawn again (the field's appearance was made
    // anew with the value).
    void FieldValueChanged();
    // ---- end of interactive widgets ----

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void LoadPicture();
    void PaintPage(QPaintEvent* Event);
    void UpdateBuffer(const QRect& AVisible);
    void PlayInto(QPainter& APainter);

    TqzPDFViewer& FViewer;
    int32_t FConnectedPage;
    std::optional<TqzPagePicture> FPageEMF;
    int32_t FRotation = 0;
    bool FRedraw = true;
    bool FRenderAgain = false;
    bool FRenderFailed = false;
    bool FFromCache = false;
    // The picture was made with the fields' appearances.
    bool FPictureWithFields = false;
    int32_t FRenderCount = 0;
    // The painted part in view: the top left of FBitmap holds FBufferRect
    // (the image may be larger, when it was another surface's).
    QImage FBitmap;
    QRect FBufferRect;
    bool FBufferDrawnAhead = false;
    QRect FMarquee;
    QPointer<QMenu> FPopupMenu;

    // Interactive widgets: declared last, so they go before the elements
    // they stand for.
    std::unique_ptr<TqzPDFPageElementList> FPageElements;
    std::vector<std::shared_ptr<TqzPDFFormField>> FFormList;
    bool FFormsListed = false;
    std::vector<std::shared_ptr<TqzPDFAnnotation>> FAnnotList;
    TqzViewerWidgetList FWidgetList;
    TqzPDFViewerWidget* FCurrentWidget = nullptr;
};
