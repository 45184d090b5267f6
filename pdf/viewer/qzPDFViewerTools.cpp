// The viewer's mouse tools on the page surfaces (hand, select, snapshot,
// zoom and highlight), its regions and the search hit.
#include "qzExProPDFDoc.h"
#include "qzHostEvent.h"
#include "qzPDFViewer.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

// Builds a bit set, so Ctrl with the left button gives ssCtrl | ssLeft. Presses and releases pass
// the one button concerned, moves pass those held down.
TqzShiftState ShiftStateOf(Qt::KeyboardModifiers AKeys, Qt::MouseButtons AButtons) {
    TqzShiftState s = 0;
    if (AKeys & Qt::ShiftModifier) s |= ssShift;
    if (AKeys & Qt::AltModifier) s |= ssAlt;
    if (AKeys & Qt::ControlModifier) s |= ssCtrl;
    if (AButtons & Qt::LeftButton) s |= ssLeft;
    if (AButtons & Qt::RightButton) s |= ssRight;
    if (AButtons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

namespace {

// Puts the corners in order, whichever way the drag went: (10,20) to (4,25) gives left 4, top 20,
// width 6, height 5. Equal points give an empty rectangle.
QRect Spanned(QPoint A, QPoint B) {
    return QRect(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::abs(B.x() - A.x()), std::abs(B.y() - A.y()));
}

// Keeps the surface whose event runs alive until the handler is done. A
// handler may delete the viewer, and its page manager with it: then there
// is nothing left to let go of the surface.
class THold {
public:
    THold(TqzPDFViewer& AViewer, TqzPageSurface& ASurface) : FViewer(&AViewer), FSurface(&ASurface) {
        AViewer.PageManager().HoldSurface(FSurface);
    }
    ~THold() {
        // Lets go only if the manager still holds this surface, so a hold set by another event in
        // between is left alone. FSurface is compared here, not dereferenced.
        if (FViewer && FViewer->PageManager().HeldSurface() == FSurface) FViewer->PageManager().HoldSurface(nullptr);
    }
    // A copy would let go of the surface when it ends, while the first hold still needs it.
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

private:
    QPointer<TqzPDFViewer> FViewer;
    TqzPageSurface* FSurface;
};

bool MarqueeTool(TqzViewerMode M) {
    return M == TqzViewerMode::vmSelect || M == TqzViewerMode::vmSnapshot || M == TqzViewerMode::vmHighlight;
}

}  // namespace

QCursor TqzPDFViewer::ToolCursor(TqzViewerMode AMode) const {
    switch (AMode) {
    case TqzViewerMode::vmHand: return Cursor(TqzToolCursor::OpenHand);
    case TqzViewerMode::vmSelect: return QCursor(Qt::IBeamCursor);
    case TqzViewerMode::vmSnapshot: return QCursor(Qt::CrossCursor);
    case TqzViewerMode::vmZoom: return Cursor(TqzToolCursor::ZoomIn);
    case TqzViewerMode::vmHighlight: return QCursor(Qt::ArrowCursor);
    }
    // Reached only by a value outside the cases above.
    return QCursor(Qt::ArrowCursor);
}

// A drag under way is not ended here. FMarqueeDrawOn keeps its value, and SurfaceMouseMove checks
// it together with the new mode before it draws on.
void TqzPDFViewer::SetViewerMode(TqzViewerMode Value) {
    FViewerMode = Value;
    ApplyCursor(ToolCursor(Value));
    // The widgets on the pages follow the tool (last: a layout completed
    // on the way may raise the host's events).
    if (!FPageManager->PositionSurfaces()) return;
}

void TqzPDFViewer::ApplyCursor(const QCursor& ACursor) {
    viewport()->setCursor(ACursor);
    // A widget with a cursor of its own does not follow its parent's, so the shown surfaces are
    // set one by one.
    for (const auto& s : FPageManager->VisiblePages()) s->setCursor(ACursor);
}

QColor TqzPDFViewer::GetSearchHighlightColor() const { return FPageManager->SearchHighlighter().BrushColor(); }

void TqzPDFViewer::SetSearchHighlightColor(const QColor& Value) {
    FPageManager->SearchHighlighter().SetBrushColor(Value);
}

// Maps two opposite corners and does not sort them. On a turned page Left may come out greater
// than Right, or Top greater than Bottom.
TqzIntRect TqzPDFViewer::GetOriginalRect(const TqzIntRect& ATransformedRect, int32_t APageNum) const {
    const QPoint a = GetOriginalPoint(QPoint(ATransformedRect.Left, ATransformedRect.Top), APageNum);
    const QPoint b = GetOriginalPoint(QPoint(ATransformedRect.Right, ATransformedRect.Bottom), APageNum);
    return {a.x(), a.y(), b.x(), b.y()};
}

// Removes the highlight being drawn as well as both lists of finished regions. The search hit is
// separate and goes through ClearInternalHighlightRegions.
void TqzPDFViewer::ClearAllRegions() {
    delete FHighLighter.data();
    FSelectedRegions.Clear();
    FHighlightedRegions.Clear();
}

// Makes the widget, hands it to a new region and places it if the page has a surface now. ARect is
// in page units when APageCoordinates is true, otherwise in points of the surface, which are
// converted first. The caller owns the region and has to add it to a list.
template <class TRegion, class TWidget>
std::unique_ptr<TRegion> TqzPDFViewer::CreateRegion(TqzShapeType AShape, bool ATransparent, TqzObject* AAssociatedObj,
                                                    bool AInteractive, bool APageCoordinates, const QColor& AColor,
                                                    const QString& AHint, int32_t APage, const TqzIntRect& ARect) {
    auto widget = std::make_unique<TWidget>();
    widget->SetTransparent(ATransparent);
    widget->SetShape(AShape);
    widget->SetBrushColor(AColor);
    widget->SetHint(AHint);
    widget->SetTakesMouse(AInteractive);
    widget->OnMouse = [this](TqzViewerWidget& W, TqzViewerMouseActivity A, const QMouseEvent& E) {
        RegionMouse(W, A, E);
    };
    widget->SetAssociatedObj(AAssociatedObj);
    // The shape keeps the rectangle in page units; what it shows follows
    // from the layout whenever its surface is placed.
    TqzIntRect page = APageCoordinates ? ARect : GetOriginalRect(ARect, APage);
    // Only a region that takes no mouse gets its edges in order: Left 90 and Right 40 become 40
    // and 90. An interactive one keeps the corners as given or mapped, so code that reads its
    // bounds cannot count on Left being the smaller.
    if (!AInteractive) {
        if (page.Left > page.Right) std::swap(page.Left, page.Right);
        if (page.Top > page.Bottom) std::swap(page.Top, page.Bottom);
    }
    widget->SetActualBoundsRect(page);
    widget->SetPageIndex(APage);
    // Taken before the move below empties the pointer; the widget itself stays where it is in
    // memory.
    TWidget& shown = *widget;
    auto region = std::make_unique<TRegion>(std::move(widget), AInteractive, ATransparent);
    // A page without a surface is no error: the bounds and page index are already stored for the
    // time it gets one.
    if (TqzPageSurface* surface = FPageManager->SurfaceOf(APage))
        FPageManager->PlaceRegionWidget(shown, *surface);
    return region;
}

// Takes the rectangle in page units, unlike the marquee, which passes surface points. The result
// is what the list's Add returns.
int32_t TqzPDFViewer::HighlightRegion(const TqzIntRect& ARegion, int32_t APageIndex, const QString& AHint,
                                      const QColor& AHighlightColor, bool AInteractive, TqzObject* AAssociatedObj,
                                      bool ATransparent) {
    return FHighlightedRegions.Add(CreateRegion<TqzHighlightedRegion, TqzHighlightWidget>(
        TqzShapeType::stRectangle, ATransparent, AAssociatedObj, AInteractive, true, AHighlightColor, AHint,
        APageIndex, ARegion));
}

void TqzPDFViewer::InternalHighlightRegion(const TqzIntRect& ARegion, int32_t APageIndex, bool AGotoRegion) {
    FPageManager->SetShowSearchRegion(true);
    ClearSelectedRegions();
    // One widget serves all search hits, so a new hit replaces the one before.
    TqzHighlightWidget& hit = FPageManager->SearchHighlighter();
    hit.SetActualBoundsRect(ARegion);
    hit.SetPageIndex(APageIndex);
    if (TqzPageSurface* surface = FPageManager->SurfaceOf(APageIndex))
        FPageManager->PlaceRegionWidget(hit, *surface);
    else
        hit.Detach();
    // Comes after the hit has its page and bounds, so that surfaces placed by the jump find the
    // new values.
    if (AGotoRegion) GoToPage(APageIndex, ARegion.Top, ARegion.Left);
}

void TqzPDFViewer::ClearInternalHighlightRegions() {
    FPageManager->SearchHighlighter().Detach();
    FPageManager->SetShowSearchRegion(false);
}

void TqzPDFViewer::RegionMouse(TqzViewerWidget& AWidget, TqzViewerMouseActivity AActivity, const QMouseEvent& AEvent) {
    if (!OnRegionMouseActivity) return;
    const QPoint at = AEvent.position().toPoint();
    // On a release Qt's buttons() no longer contains the button let go, so button() is asked
    // instead.
    const Qt::MouseButtons buttons =
        AActivity == TqzViewerMouseActivity::vmaButtonUp ? AEvent.button() : AEvent.buttons();
    // The last thing the region's event does.
    if (!RaiseHostEvent(*this, OnRegionMouseActivity, *this, ShiftStateOf(AEvent.modifiers(), buttons), AActivity,
                        AWidget.PageIndex(), at.x(), at.y(), AWidget.AssociatedRgn(), AWidget.AssociatedObj()))
        return;
}

// Reports the current activity in page units. The position is the point where the drag began, not
// the top left corner, while the sizes are absolute: from (100,80) to (60,120) the host gets 100,
// 80, 40, 40. The shift state is the one of the last press. On false the caller must return
// without touching the viewer; no handler counts as true.
bool TqzPDFViewer::DoMouseActivity(TqzPageSurface& ASurface) {
    if (!OnMouseActivity) return true;
    const int32_t page = ASurface.ConnectedPage();
    const QPoint o = GetOriginalPoint(FMouseOrigin, page), d = GetOriginalPoint(FMouseDest, page);
    return RaiseHostEvent(*this, OnMouseActivity, *this, FPrevShift, FMouseActivity, page, o.x(), o.y(),
                          std::abs(d.x() - o.x()), std::abs(d.y() - o.y()));
}

void TqzPDFViewer::StartHandDrag(QPoint AGlobal, bool ADrags) {
    // Any button closes the hand; only the left one drags.
    FDragging = ADrags;
    // Global coordinates, because the surface moves under the pointer while it scrolls and a point
    // relative to it would jump.
    FDragPoint = AGlobal;
    ApplyCursor(Cursor(TqzToolCursor::ClosedHand));
}

void TqzPDFViewer::EndHandDrag() {
    FDragging = false;
    ApplyCursor(ToolCursor(FViewerMode));
}

// Scrolls by the distance since the last move. False means that the viewer may be gone, and the
// caller then stops.
bool TqzPDFViewer::HandDragTo(QPoint AGlobal) {
    // The page moves with the pointer.
    const QPoint d = AGlobal - FDragPoint;
    FDragPoint = AGlobal;
    // Moving the pointer 10 to the right lowers the scroll position by 10, so the page follows to
    // the right.
    HorzScrollBar().SetPosition(HorzScrollBar().GetPosition() - d.x());
    VertScrollBar().SetPosition(VertScrollBar().GetPosition() - d.y());
    return FPageManager->ScrollViewer(GetVScrollPos(), 1) && FPageManager->PositionSurfaces();
}

// Starts a gesture: it records the origin, the shift state and whether a marquee may be drawn,
// which the move and release handlers then rely on. The host is told last, as its handler may
// delete the viewer.
void TqzPDFViewer::SurfaceMouseDown(TqzPageSurface& ASurface, const QMouseEvent& AEvent) {
    const THold hold(*this, ASurface);
    try {
        setFocus(Qt::MouseFocusReason);
        FMouseActivity = TqzViewerMouseActivity::vmaButtonDown;
        // Both points start equal, so the press is reported with size zero.
        FMouseOrigin = FMouseDest = AEvent.position().toPoint();
        if (QMenu* menu = ASurface.PopupMenu()) {
            // Its first items stand for the tools.
            const QList<QAction*> actions = menu->actions();
            // Stops at the shorter of the two lists, since a host's menu may have fewer items than
            // there are tools.
            for (qsizetype i = 0; i < actions.size() && i < qsizetype(std::size(kMenuTools)); ++i) {
                actions[i]->setCheckable(true);
                actions[i]->setChecked(kMenuTools[i] == FViewerMode);
            }
        }
        ClearInternalHighlightRegions();
        // Kept until the next press, so the release handler still knows which button began the
        // gesture.
        FPrevShift = ShiftStateOf(AEvent.modifiers(), AEvent.button());
        // Ctrl adds to the selection instead of replacing it, and the highlight tool always adds.
        if (!(FPrevShift & ssCtrl) && FViewerMode != TqzViewerMode::vmHighlight) ClearSelectedRegions();
        // A marquee left over from a tool changed mid-drag does not carry on.
        FMarqueeDrawOn = MarqueeTool(FViewerMode);
        if (FViewerMode == TqzViewerMode::vmHand)
            StartHandDrag(AEvent.globalPosition().toPoint(), AEvent.button() == Qt::LeftButton);
        if (!DoMouseActivity(ASurface)) return;
    } catch (const std::exception&) {
        // Nothing leaves the event loop.
    }
}

void TqzPDFViewer::SurfaceMouseMove(TqzPageSurface& ASurface, const QMouseEvent& AEvent) {
    const THold hold(*this, ASurface);
    try {
        const QPoint at = AEvent.position().toPoint();
        // A held button alone is not enough: the gesture must have begun with a press here and not
        // have ended. With two buttons down, releasing one sets vmaButtonUp, and further moves
        // count as plain ones until the next press.
        const bool pressed = AEvent.buttons() != Qt::NoButton && FMouseActivity != TqzViewerMouseActivity::vmaButtonUp &&
                             FMouseActivity != TqzViewerMouseActivity::vmaMoving;
        if (pressed) {
            if (FMarqueeDrawOn && MarqueeTool(FViewerMode)) DrawMarquee(ASurface, at);
            if (FViewerMode == TqzViewerMode::vmHand && FDragging && !HandDragTo(AEvent.globalPosition().toPoint()))
                return;
            FMouseActivity = TqzViewerMouseActivity::vmaSelecting;
        } else {
            FMouseActivity = TqzViewerMouseActivity::vmaMoving;
            // The origin follows a pointer that drags nothing, so plain moves are reported with
            // size zero.
            FMouseOrigin = at;
        }
        FMouseDest = at;
        if (!DoMouseActivity(ASurface)) return;
    } catch (const std::exception&) {
    }
}

void TqzPDFViewer::DrawMarquee(TqzPageSurface& ASurface, QPoint APoint) {
    const QRect r = Spanned(FMouseOrigin, APoint);
    // Highlighting previews its shape and color in a widget; the other marquee tools use the
    // surface's own frame.
    if (FViewerMode != TqzViewerMode::vmHighlight) {
        ASurface.SetMarquee(r);
        return;
    }
    // A preview left on another surface cannot be reused, as its geometry is relative to its
    // parent.
    if (!FHighLighter || FHighLighter->parentWidget() != &ASurface) {
        delete FHighLighter.data();
        // Owned by the surface: it goes with it.
        FHighLighter = new TqzHighlightWidget(&ASurface);
        FHighLighter->SetTakesMouse(false);
    }
    FHighLighter->SetShape(FHighlightRegionShape);
    FHighLighter->SetBrushColor(FHighLightRegionColor);
    FHighLighter->setGeometry(r);
    FHighLighter->show();
    FHighLighter->raise();
}

// Reports the release first and acts for the tool afterwards. With a marquee the host hears of it
// twice: here with the point of the last move, then from EndMarquee with the point of release.
void TqzPDFViewer::SurfaceMouseUp(TqzPageSurface& ASurface, const QMouseEvent& AEvent) {
    const THold hold(*this, ASurface);
    const QPointer<TqzPDFViewer> self(this);
    // A zoom or a handler of the host (one that reloads the document, say)
    // may have let the surface go: the marquee and the snapshot only follow
    // on a surface that is still there.
    const auto shown = [&] {
        if (FPageManager->SurfaceOf(ASurface.ConnectedPage()) == &ASurface) return true;
        FMarqueeDrawOn = false;
        return false;
    };
    try {
        FMouseActivity = TqzViewerMouseActivity::vmaButtonUp;
        if (!DoMouseActivity(ASurface)) return;
        if (FViewerMode == TqzViewerMode::vmHighlight) delete FHighLighter.data();
        if (FViewerMode == TqzViewerMode::vmHand) EndHandDrag();
        // The button is that of the press, but Ctrl is read at the release, so the key held when
        // letting go decides the direction.
        if ((FPrevShift & ssLeft) && FViewerMode == TqzViewerMode::vmZoom) {
            // The zoom tells of itself, once.
            if (AEvent.modifiers() & Qt::ControlModifier)
                ZoomOut();
            else
                ZoomIn();
            if (!self) return;
        }
        if (!shown()) return;
        // Checked again after EndMarquee, which raises host events of its own.
        if (FMarqueeDrawOn && (!EndMarquee(ASurface, AEvent) || !shown())) return;
        FMouseDest = AEvent.position().toPoint();
        // The snapshot tool draws a marquee too, so a selected region has normally been added
        // before the picture is taken.
        if ((FPrevShift & ssLeft) && FViewerMode == TqzViewerMode::vmSnapshot && !TakeSnapshot(ASurface)) return;
    } catch (const std::exception&) {
    }
}

// Turns the finished drag into a selected region and lets the host restyle its label. False means
// stop at once; true also covers the case where no region was made because the surface is gone.
bool TqzPDFViewer::EndMarquee(TqzPageSurface& ASurface, const QMouseEvent& AEvent) {
    FMarqueeDrawOn = false;
    ASurface.SetMarquee(QRect());
    FMouseDest = AEvent.position().toPoint();
    if (!DoMouseActivity(ASurface)) return false;
    // The handler may have let the surface go (a reload): no region then.
    if (FPageManager->SurfaceOf(ASurface.ConnectedPage()) != &ASurface) return true;
    const int32_t page = ASurface.ConnectedPage();
    // Corners in drag order, not sorted; CreateRegion sorts them for the highlight tool alone.
    const TqzIntRect shown{FMouseOrigin.x(), FMouseOrigin.y(), FMouseDest.x(), FMouseDest.y()};
    std::unique_ptr<TqzSelectedRegion> region;
    if (FViewerMode == TqzViewerMode::vmHighlight) {
        viewport()->update();
        region = CreateRegion<TqzSelectedRegion, TqzRegionSelectionWidget>(
            FHighlightRegionShape, true, nullptr, false, false, FHighLightRegionColor, QString(), page, shown);
    } else {
        region = CreateRegion<TqzSelectedRegion, TqzRegionSelectionWidget>(
            TqzShapeType::stRectangle, true, nullptr, true, false, FSelectedRegionColor, QString(), page, shown);
    }
    // The cast holds because both calls above name this widget type. The reference stays good when
    // the region's pointer moves into the list.
    auto& widget = static_cast<TqzRegionSelectionWidget&>(region->RegionHighlighter());
    // Counted before the region is added: with two in the list the new one is labelled Region 3.
    QString text = QStringLiteral("Region ") + QString::number(FSelectedRegions.Count() + 1);
    QColor color = widget.LabelColor();
    widget.SetLabelText(text);
    // Added before the event, so the handler already finds the region in the list.
    FSelectedRegions.Add(std::move(region));
    if (!OnMarqueeSelect) return true;
    // The handler gets copies and the widget takes them back only when it
    // is still there: a handler that clears the regions, deactivates the
    // view or unlinks the document frees the region and its widget.
    const QPointer<TqzRegionSelectionWidget> kept(&widget);
    QFont font = widget.LabelFont();
    if (!RaiseHostEvent(*this, OnMarqueeSelect, *this, FPrevShift, Spanned(FMouseOrigin, FMouseDest), font, color,
                        text, page))
        return false;
    if (!kept) return true;
    kept->SetLabelFont(font);
    kept->SetLabelColor(color);
    kept->SetLabelText(text);
    kept->update();
    return true;
}

// The host can replace the copy to the clipboard by setting handled in BeforeSnapshot.
// AfterSnapshot is raised in both cases and is told which it was.
bool TqzPDFViewer::TakeSnapshot(TqzPageSurface& ASurface) {
    const int32_t page = ASurface.ConnectedPage();
    // The part of the page's picture: the page as shown.
    const QPoint a = FPageManager->GetShownPoint(FMouseOrigin, page), b = FPageManager->GetShownPoint(FMouseDest, page);
    const QRect rect = Spanned(a, b);
    bool handled = false;
    if (!RaiseHostEvent(*this, BeforeSnapshot, *this, page, rect, handled)) return false;
    if (!handled && FDocument) FDocument->RenderToClipBoard(page, rect);
    return RaiseHostEvent(*this, AfterSnapshot, *this, page, rect, handled);
}
