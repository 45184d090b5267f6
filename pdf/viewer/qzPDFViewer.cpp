#include "qzPDFViewer.h"

#include "qzExProPDFDoc.h"
#include "qzHostEvent.h"
#include "qzPageSurface.h"
#include "qzScreenWatch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TqzPDFViewer::TqzPDFViewer(QWidget* Parent)
    : TqzScrollingPanel(Parent), FPageManager(std::make_unique<TqzPageManager>(*this)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    for (int i = 0; i < 4; ++i) FCursors[i] = MakeToolCursor(static_cast<TqzToolCursor>(i + 1));
    SetViewerMode(TqzViewerMode::vmHand);
    resize(450, 300);
    for (TControlScrollBar* bar : {&HorzScrollBar(), &VertScrollBar()}) {
        bar->SetSmooth(true);
        bar->SetTracking(true);
        bar->SetStyle(TScrollBarStyle::ssHotTrack);
        bar->SetVisible(true);
    }
    InitOptions();
}

TqzPDFViewer::~TqzPDFViewer() {
    // Typed text still goes to its field as the surfaces go, but the host,
    // which may be half gone itself, hears no more from the viewer.
    OnFormFieldValueChanged = nullptr;
    OnFormFieldFocus = nullptr;
    OnFormMouseActivity = nullptr;
    OnPageChange = nullptr;
    OnZoomChange = nullptr;
    OnChange = nullptr;
    // The surfaces go before the panel they live in.
    FPageManager->DeactivateView();
    if (FDocument) {
        try {
            FDocument->UnRegisterLinkedControl(this);
        } catch (const std::exception&) {
        }
    }
}

void TqzPDFViewer::SetPDFDocument(TqzExProPDFDocument* Value) {
    if (FDocument) {
        try {
            FDocument->UnRegisterLinkedControl(this);
        } catch (const std::exception&) {
        }
    }
    FDocument = Value;
    ClearAllRegions();
    if (FDocument) FDocument->RegisterLinkedControl(this);
    if (!FDocument) {
        SetActive(false);
        FPageManager->DeactivateView();
    } else if (FActive) {
        LastStep(FPageManager->ActivateView());
    }
}

void TqzPDFViewer::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value && (!FDocument || !FDocument->GetIsLoaded())) return;
    FActive = Value;
    if (FActive)
        LastStep(FPageManager->ActivateView());
    else
        FPageManager->DeactivateView();
}

void TqzPDFViewer::SetBorderWidth(int32_t Value) {
    Value = std::clamp(Value, 0, 1000);
    if (Value == FBorderWidth) return;
    FBorderWidth = Value;
    LastStep(FPageManager->Relayout());
}

void TqzPDFViewer::SetBorderStyle(TqzBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    setFrameStyle(Value == TqzBorderStyle::bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    // The frame takes its room from the pages' view.
    LastStep(FPageManager->Relayout());
}

void TqzPDFViewer::SetHScrollPos(int32_t Value) {
    HorzScrollBar().SetPosition(Value);
    if (!FPageManager->PositionSurfaces()) return;
}

void TqzPDFViewer::SaveToFile(const std::filesystem::path& AFileName) {
    if (FDocument) FDocument->SaveToFile(AFileName, false, true);
}

int32_t TqzPDFViewer::PageCount() const { return FDocument ? std::max(FDocument->PageCount(), 0) : 0; }

void TqzPDFViewer::Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument&) {
    switch (ANotice) {
    case TqzLinkedNotice::DocumentLoaded:
        if (FActive) LastStep(FPageManager->ActivateView());
        break;
    case TqzLinkedNotice::DocumentClosed: SetPDFDocument(nullptr); break;
    // Pages may have come, gone, moved, turned or been drawn over: the
    // layout, the pictures and the widgets are made again from the
    // document (a reset one shows no pages).
    case TqzLinkedNotice::PageContentChanged:
        if (FActive) FPageManager->PagesChanged();
        break;
    }
}

void TqzPDFViewer::HandOverInput(TqzCustomPDFDocument&) { LastStep(FPageManager->CommitInputs()); }

void TqzPDFViewer::FieldValuesChanged(TqzCustomPDFDocument&) { FPageManager->ShowFieldValues(); }

void TqzPDFViewer::Update() { FPageManager->RedrawSurfaces(); }

bool TqzPDFViewer::DoPageChange() {
    return RaiseHostEvent(*this, OnPageChange, *this, GetCurrentPageIndex()) && RaiseHostEvent(*this, OnChange, *this);
}

bool TqzPDFViewer::DoZoomChange() {
    return RaiseHostEvent(*this, OnZoomChange, *this, GetZoom()) && RaiseHostEvent(*this, OnChange, *this);
}

void TqzPDFViewer::Next() {
    if (GetCurrentPageIndex() < PageCount()) GoToPage(GetCurrentPageIndex() + 1, 0, 0);
}

void TqzPDFViewer::Prior() {
    if (GetCurrentPageIndex() > 1) GoToPage(GetCurrentPageIndex() - 1, 0, 0);
}

int32_t TqzPDFViewer::GoToPage(int32_t APageIndex, int32_t ATop, int32_t ALeft) {
    return FPageManager->GoToPage(APageIndex, ATop, ALeft);
}

void TqzPDFViewer::ScrollDown(int32_t AValue) {
    LastStep(FPageManager->ScrollViewer(
        static_cast<int32_t>(std::min<int64_t>(int64_t(GetVScrollPos()) + AValue, INT32_MAX)), 1));
}

void TqzPDFViewer::ScrollUp(int32_t AValue) {
    LastStep(FPageManager->ScrollViewer(std::max(GetVScrollPos() - AValue, 0), 1));
}

void TqzPDFViewer::ScrollRight(int32_t AValue) {
    HorzScrollBar().SetPosition(HorzScrollBar().GetPosition() + AValue);
    LastStep(FPageManager->ScrollViewer(GetVScrollPos(), 1));
}

void TqzPDFViewer::ScrollLeft(int32_t AValue) {
    HorzScrollBar().SetPosition(HorzScrollBar().GetPosition() - AValue);
    LastStep(FPageManager->ScrollViewer(GetVScrollPos(), 1));
}

bool TqzPDFViewer::ZoomIn() {
    const double zoom = GetZoom();
    if (zoom >= kMaxZoom) return false;
    double next = kMaxZoom;
    for (double s : kZoomSteps)
        if (s > zoom) {
            next = s;
            break;
        }
    const int64_t z = NearEven(zoom);
    const double a = GetStandardZoomValue(TqzStdZoomType::sztActualSize);
    const double p = GetStandardZoomValue(TqzStdZoomType::sztFitPage);
    const double w = GetStandardZoomValue(TqzStdZoomType::sztFitWidth);
    if (z < NearEven(a) && a < next)
        SetZoomType(TqzStdZoomType::sztActualSize);
    else if (z < NearEven(w) && NearEven(w) < NearEven(next))
        SetZoomType(TqzStdZoomType::sztFitWidth);
    else if (z < NearEven(p) && p < next)
        SetZoomType(TqzStdZoomType::sztFitPage);
    else
        SetZoom(next);
    return true;
}

bool TqzPDFViewer::ZoomOut() {
    const double zoom = GetZoom();
    if (!(zoom > kMinZoom)) return false;
    double prior = 0;
    if (zoom == 1)
        prior = 1;
    else
        for (double s : kZoomSteps)
            if (s < zoom) prior = s;
    const int64_t z = NearEven(zoom);
    const double a = GetStandardZoomValue(TqzStdZoomType::sztActualSize);
    const double p = GetStandardZoomValue(TqzStdZoomType::sztFitPage);
    const double w = GetStandardZoomValue(TqzStdZoomType::sztFitWidth);
    if (NearEven(a) < z && a > prior)
        SetZoomType(TqzStdZoomType::sztActualSize);
    else if (NearEven(w) < z && prior < w)
        SetZoomType(TqzStdZoomType::sztFitWidth);
    else if (NearEven(p) < z && NearEven(prior) < NearEven(p))
        SetZoomType(TqzStdZoomType::sztFitPage);
    else
        SetZoom(prior);
    return true;
}

TqzRotationAngle TqzPDFViewer::RotateClockwise90() {
    using R = TqzRotationAngle;
    R next = R::ra0;
    switch (GetRotationAngle()) {
    case R::ra0: next = R::raCW90; break;
    case R::raCW90: next = R::raCW180; break;
    case R::raCW180: next = R::raCW270; break;
    case R::raCW270:
    case R::raACW90: next = R::ra0; break;
    case R::raACW180: next = R::raACW90; break;
    case R::raACW270: next = R::raACW180; break;
    }
    SetRotationAngle(next);
    return next;
}

TqzRotationAngle TqzPDFViewer::RotateAntiClockwise90() {
    using R = TqzRotationAngle;
    R next = R::ra0;
    switch (GetRotationAngle()) {
    case R::raACW270:
    case R::raCW90: next = R::ra0; break;
    case R::ra0: next = R::raACW90; break;
    case R::raCW180: next = R::raCW90; break;
    case R::raCW270: next = R::raCW180; break;
    case R::raACW90: next = R::raACW180; break;
    case R::raACW180: next = R::raACW270; break;
    }
    SetRotationAngle(next);
    return next;
}

QString TqzPDFViewer::GetScrollHintText() {
    return QStringLiteral("Page: ") +
           QString::number(FPageManager->PageIndexFromScrollPos(VertScrollBar().GetTrackingPos()));
}

bool TqzPDFViewer::Scrolled(TScrollBarKind Kind, TScrollCode Code) {
    if (!TqzScrollingPanel::Scrolled(Kind, Code)) return false;
    try {
        if (Kind == TScrollBarKind::sbVertical) return FPageManager->ScrollViewer(GetVScrollPos(), 1);
        return FPageManager->PositionSurfaces();
    } catch (const std::exception&) {
        return true;
    }
}

void TqzPDFViewer::resizeEvent(QResizeEvent* Event) {
    if (FPageManager->PageProps().empty()) {
        QAbstractScrollArea::resizeEvent(Event);
        return;
    }
    // Qt goes on with the viewer once this returns: the events of the new
    // layout reach the host after that.
    const TqzControlCall call;
    const int32_t s = FPageManager->PageScrollPos(GetCurrentPageIndex());
    const int32_t v = GetVScrollPos();
    TqzScrollingPanel::resizeEvent(Event);
    if (FPageManager->SizingLocked()) return;
    try {
        const TqzStdZoomType type = GetZoomType();
        if ((type == TqzStdZoomType::sztFitPage || type == TqzStdZoomType::sztFitWidth) &&
            !FPageManager->SetZoomType(type))
            return;
        if (!FPageManager->ScrollViewer(v + (FPageManager->PageScrollPos(GetCurrentPageIndex()) - s), 1)) return;
        if (!FPageManager->PositionSurfaces()) return;
    } catch (const std::exception&) {
    }
}

bool TqzPDFViewer::IsCommandKey(int Key, Qt::KeyboardModifiers Modifiers) {
    const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier;
    if (Key == Qt::Key_Backtab) return !ctrl;
    if (shift) return Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_Tab || Key == Qt::Key_Space;
    if (ctrl)
        return Key == Qt::Key_Plus || Key == Qt::Key_Equal || Key == Qt::Key_Minus || Key == Qt::Key_1 ||
               Key == Qt::Key_2 || Key == Qt::Key_3 || Key == Qt::Key_Print;
    switch (Key) {
    case Qt::Key_Down: case Qt::Key_Up: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab:
    case Qt::Key_Space: return true;
    default: return false;
    }
}

bool TqzPDFViewer::HandleKeyCommand(int Key, Qt::KeyboardModifiers Modifiers) {
    const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier;
    if (Key == Qt::Key_Backtab && !ctrl) {
        FocusNextTextField(true);
        return true;
    }
    if (shift) {
        if (Key == Qt::Key_Down) Last();
        else if (Key == Qt::Key_Up) First();
        else if (Key == Qt::Key_Tab) FocusNextTextField(true);
        else if (Key == Qt::Key_Space) ScrollUp(viewport()->height());
        else return false;
        return true;
    }
    if (ctrl) {
        switch (Key) {
        case Qt::Key_Plus: case Qt::Key_Equal: ZoomIn(); return true;
        case Qt::Key_Minus: ZoomOut(); return true;
        case Qt::Key_1: SetZoomType(TqzStdZoomType::sztActualSize); return true;
        case Qt::Key_2: SetZoomType(TqzStdZoomType::sztFitWidth); return true;
        case Qt::Key_3: SetZoomType(TqzStdZoomType::sztFitPage); return true;
        case Qt::Key_Print: PrintCommand(); return true;
        default: return false;
        }
    }
    switch (Key) {
    case Qt::Key_Down: ScrollDown(40); return true;
    case Qt::Key_Up: ScrollUp(40); return true;
    case Qt::Key_Right: ScrollRight(40); return true;
    case Qt::Key_Left: ScrollLeft(40); return true;
    case Qt::Key_PageUp: Prior(); return true;
    case Qt::Key_PageDown: Next(); return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const QPointer<TqzPDFViewer> self(this);
        const int32_t before = GetCurrentPageIndex();
        if (Key == Qt::Key_Home) First();
        else Last();
        // The host hears of the page once: from the move when it changed
        // the page (its handler may have deleted the viewer), else here.
        if (self && GetCurrentPageIndex() == before && !DoPageChange()) return true;
        return true;
    }
    case Qt::Key_Tab: FocusNextTextField(false); return true;
    // Space reads on by a view's height, as readers of documents do.
    case Qt::Key_Space: ScrollDown(viewport()->height()); return true;
    default: return false;
    }
}

bool TqzPDFViewer::FocusNextTextField(bool ABackward) {
    TqzPageSurface* surface = FActive ? FPageManager->SurfaceOf(GetCurrentPageIndex()) : nullptr;
    if (!surface) return false;
    // From the current widget of whatever kind (a combo or a list box
    // too) on to its neighbour; with none yet, the page's first field.
    TqzPDFViewerWidget* current = surface->CurrentWidget();
    if (current) return ABackward ? surface->FocusPrior(current) : surface->FocusNext(current);
    return surface->FocusFirst();
}

bool TqzPDFViewer::TakesTab() {
    if (!FActive || !FInteractiveForms || !FDocument) return false;
    // Asked at each Tab, not kept: a field may be added or removed without
    // a notice to the viewer.
    try {
        return FDocument->GetFormFieldCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TqzPDFViewer::event(QEvent* Event) {
    // Tab and Shift+Tab move between the text fields of the pages instead
    // of leaving the viewer; like the other keys they act on release.
    // Without fields to move between they leave it.
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && TakesTab()) {
            keyPressEvent(key);
            return true;
        }
    }
    return TqzScrollingPanel::event(Event);
}

void TqzPDFViewer::keyPressEvent(QKeyEvent* Event) {
    // In the zoom tool, Ctrl turns the tool round: the cursor says so.
    if (Event->key() == Qt::Key_Control && FViewerMode == TqzViewerMode::vmZoom && !Event->isAutoRepeat())
        ApplyCursor(Cursor(TqzToolCursor::ZoomOut));
    // The commands run on release; the press is only taken so the panel
    // does not scroll by itself.
    if (IsCommandKey(Event->key(), Event->modifiers())) {
        FPressedCommandKey = Event->key();
        Event->accept();
        return;
    }
    TqzScrollingPanel::keyPressEvent(Event);
}

void TqzPDFViewer::keyReleaseEvent(QKeyEvent* Event) {
    if (Event->isAutoRepeat()) {
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Control && FViewerMode == TqzViewerMode::vmZoom) ApplyCursor(ToolCursor(FViewerMode));
    // Typing a space into a field scrolls nothing: only a key pressed on
    // the viewer (or passed up to it unused) is a command when let go.
    if (Event->key() != FPressedCommandKey) {
        TqzScrollingPanel::keyReleaseEvent(Event);
        return;
    }
    FPressedCommandKey = 0;
    try {
        if (HandleKeyCommand(Event->key(), Event->modifiers())) {
            Event->accept();
            return;
        }
    } catch (const std::exception&) {
        Event->accept();
        return;
    }
    TqzScrollingPanel::keyReleaseEvent(Event);
}

void TqzPDFViewer::wheelEvent(QWheelEvent* Event) {
    Event->accept();
    try {
        if ((Event->modifiers() & Qt::ControlModifier) && !FPageManager->SizingLocked()) {
            if (Event->angleDelta().y() > 0)
                ZoomIn();
            else
                ZoomOut();
            return;
        }
        // One notch of 120 scrolls 120 pixels.
        const int64_t pos = int64_t(GetVScrollPos()) - Event->angleDelta().y();
        VertScrollBar().SetPosition(static_cast<int32_t>(std::clamp<int64_t>(pos, 0, INT32_MAX)));
        LastStep(FPageManager->ScrollViewer(GetVScrollPos(), 1));
    } catch (const std::exception&) {
    }
}

bool TqzPDFViewer::viewportEvent(QEvent* Event) {
    // Wheel events on the viewport (and the surfaces on it) take the same road.
    if (Event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(Event));
        return true;
    }
    // The mouse on the viewer itself, between and beside the pages (the
    // surfaces handle their own): a press focuses the viewer and clears the
    // selection and the search hit; the hand tool drags the pages from here
    // too.
    const QEvent::Type type = Event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const QPoint at = mouse->globalPosition().toPoint();
        try {
            if (type == QEvent::MouseButtonPress) {
                setFocus(Qt::MouseFocusReason);
                ClearSelectedRegions();
                ClearInternalHighlightRegions();
                if (mouse->button() == Qt::LeftButton && FViewerMode == TqzViewerMode::vmHand) StartHandDrag(at, true);
                return true;
            }
            if (type == QEvent::MouseMove && FDragging && (mouse->buttons() & Qt::LeftButton)) {
                if (!HandDragTo(at)) return true;
                return true;
            }
            if (type == QEvent::MouseButtonRelease && FDragging) {
                EndHandDrag();
                return true;
            }
        } catch (const std::exception&) {
            return true;
        }
    }
    return TqzScrollingPanel::viewportEvent(Event);
}
