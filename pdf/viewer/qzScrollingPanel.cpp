/*
 * Turns actions on the two Qt scroll bars into scroll messages, moves the viewport's children by
 * them and lets the host correct the result. Signals of a bar reach ScrollMessage, directly for
 * the thumb and through BarAction otherwise; SetPosition changes the Qt bar's value, which brings
 * Qt to scrollContentsBy, and Done hands over to Scrolled. Changes of range, visibility or look
 * meet in UpdateScrollBars, which fits both bars to the room left. A false from Done, Scrolled or
 * FinishScrolling means the panel and its bars are gone, so nothing of them may be touched.
 */
#include "qzScrollingPanel.h"

#include "qzHostEvent.h"

#include "BandedScrollBarStyle.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <climits>

// ---- TControlScrollBar -----------------------------------------------------

TControlScrollBar::TControlScrollBar(TqzScrollingPanel& Control, TScrollBarKind Kind)
    : FControl(Control), FKind(Kind), FColor(ButtonHighlight()), FStepTimer(std::make_unique<QTimer>()) {
    FStepTimer->setTimerType(Qt::PreciseTimer);
    // This class is no QObject, so the timer serves as its own connection context; the connection
    // ends with the timer, which the bar owns.
    QObject::connect(FStepTimer.get(), &QTimer::timeout, FStepTimer.get(), [this] { SmoothStep(); });
    QScrollBar* bar = Bar();
    bar->setTracking(FTracking);
    // A Qt bar starts with the range 0 to 99; emptied, it can hold no position but 0 until the
    // first Update.
    bar->setRange(0, 0);
    bar->setSingleStep(FIncrement);
}

TControlScrollBar::~TControlScrollBar() = default;

QScrollBar* TControlScrollBar::Bar() const {
    return FKind == TScrollBarKind::sbVertical ? FControl.verticalScrollBar() : FControl.horizontalScrollBar();
}

// Range is stored directly, not through SetRange, so automatic ranges stay as they are. The
// position comes last because SetPosition holds it to FCalcRange, which UpdateScrollBars has to
// work out from the new range first.
void TControlScrollBar::Assign(const TControlScrollBar& Source) {
    FVisible = Source.FVisible;
    FRange = Source.FRange;
    SetIncrement(Source.FIncrement);
    FControl.UpdateScrollBars();
    SetPosition(Source.GetPosition());
}

void TControlScrollBar::SetIncrement(int32_t Value) {
    // Zero and negative values become 1. On a smooth bar the value lasts only until the next
    // Update, which derives its own from the page increment.
    FIncrement = std::clamp<int32_t>(Value, 1, 32767);
    Bar()->setSingleStep(FIncrement);
}

int32_t TControlScrollBar::GetPosition() const { return Bar()->value(); }

void TControlScrollBar::SetPosition(int32_t Value) {
    // The Qt bar holds its value within 0 … CalcRange and, when the value
    // changes, has the panel move its children (scrollContentsBy).
    const int32_t v = std::clamp<int32_t>(Value, 0, FCalcRange);
    // During a drag without tracking the slider runs ahead of the value. Calling setValue with the
    // unchanged value would pull the thumb back and emit sliderMoved again, so an equal value is
    // skipped.
    if (v != Bar()->value()) Bar()->setValue(v);
}

void TControlScrollBar::SetRange(int64_t Value) {
    // A range set by the owner would be overwritten by the next CalcAutoRange, so the automatic
    // ranges go off first.
    FControl.FAutoScroll = false;
    FScaled = true;
    FRange = static_cast<int32_t>(std::clamp<int64_t>(Value, 0, INT32_MAX));
    FControl.UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value) {
    // Hiding also loses the position: Update gives a hidden bar the range 0 and Qt pulls the value
    // to 0. Showing it again does not bring the old position back.
    FVisible = Value;
    LookChanged();
}

QColor TControlScrollBar::ButtonHighlight() { return QApplication::palette().color(QPalette::Light); }

void TControlScrollBar::LookChanged() {
    // Set before the call, since UpdateScrollBars returns at once while another update runs; the
    // flag then keeps the new look waiting for the next one.
    FUpdateNeeded = true;
    FControl.UpdateScrollBars();
}

void TControlScrollBar::SetStyle(TScrollBarStyle Value) {
    FStyle = Value;
    LookChanged();
}

void TControlScrollBar::SetSize(int32_t Value) {
    FSize = std::clamp<int32_t>(Value, 0, kMaxBarSize);
    LookChanged();
}

void TControlScrollBar::SetThumbSize(int32_t Value) {
    FThumbSize = std::clamp<int32_t>(Value, 0, kMaxBarSize);
    LookChanged();
}

void TControlScrollBar::SetButtonSize(int32_t Value) {
    FButtonSize = std::clamp<int32_t>(Value, 0, kMaxBarSize);
    LookChanged();
}

void TControlScrollBar::SetColor(const QColor& Value) {
    FColor = Value;
    // Setting the highlight colour itself leaves FParentColor as it was, so a bar on the parent's
    // colour stays on it.
    if (Value != ButtonHighlight()) FParentColor = false;
    LookChanged();
}

void TControlScrollBar::SetParentColor(bool Value) {
    if (FParentColor == Value) return;
    FParentColor = Value;
    if (Value) FColor = ButtonHighlight();
    LookChanged();
}

void TControlScrollBar::ApplyLook() {
    QScrollBar* bar = Bar();
    // Read by the bars' style (BandedScrollBarStyle): 0 leaves the
    // platform's metric.
    bar->setProperty(TBandedScrollBarStyle::kExtentProperty, FSize);
    bar->setProperty(TBandedScrollBarStyle::kSliderMinProperty, FThumbSize);
    bar->setProperty(TBandedScrollBarStyle::kButtonProperty, FButtonSize);
    bar->setProperty(TBandedScrollBarStyle::kFlatProperty, FStyle == TScrollBarStyle::ssFlat);
    bar->setAttribute(Qt::WA_Hover, FStyle == TScrollBarStyle::ssHotTrack);
    if (FParentColor) {
        // An empty palette drops the bar's own colours, so it inherits them again.
        bar->setPalette(QPalette());
    } else {
        // Starts from the present palette so that text, highlight and the other roles keep their
        // colours.
        QPalette look = bar->palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            look.setColor(role, FColor);
        bar->setPalette(look);
    }
    bar->updateGeometry();
    bar->update();
    FUpdateNeeded = false;
}

void TControlScrollBar::SetTracking(bool Value) {
    FTracking = Value;
    Bar()->setTracking(Value);
}

void TControlScrollBar::SetSmooth(bool Value) {
    FSmooth = Value;
    // Switching smooth off completes the pending steps at once; if their handler deleted the
    // panel, FControl is no longer valid. The increment derived while smooth was on stays in
    // force.
    if (!Value && !FinishScrolling()) return;
    FControl.UpdateScrollBars();
}

void TControlScrollBar::Update(int32_t ControlSize) {
    FControlSize = std::max<int32_t>(0, ControlSize);
    // With a range of 1000 and 300 visible, the position may go to 700, the page increment is 270
    // and a smooth bar's line increment 27. A hidden bar gets 0.
    FCalcRange = FVisible ? std::max<int32_t>(0, FRange - FControlSize) : 0;
    QScrollBar* bar = Bar();
    bar->setPageStep(std::max<int32_t>(1, FControlSize));
    bar->setRange(0, FCalcRange);  // holds the position, moving the children
    FPageIncrement = static_cast<int32_t>(int64_t(FControlSize) * 9 / 10);
    if (FSmooth) FIncrement = std::clamp<int32_t>(FPageIncrement / 10, 1, 32767);
    bar->setSingleStep(FIncrement);
}

void TControlScrollBar::ScrollMessage(TScrollCode Code, int32_t Pos) {
    // A new message first completes the one still stepping (whose handler
    // may delete the panel, and this bar with it).
    if (!FinishScrolling()) return;
    const bool line = Code == TScrollCode::scLineUp || Code == TScrollCode::scLineDown;
    const bool page = Code == TScrollCode::scPageUp || Code == TScrollCode::scPageDown;
    const int32_t sign = (Code == TScrollCode::scLineUp || Code == TScrollCode::scPageUp) ? -1 : 1;
    if (FSmooth && (line || page)) {
        // The move in equal steps, the remainder once at the end, each step
        // at least FDelay apart on a timer so the main thread never waits.
        const int32_t div = line ? kLineDiv : kPageDiv;
        const int32_t amount = line ? FIncrement : FPageIncrement;
        // A page increment of 450 gives 12 steps of 37 and a last one of 6; a line increment of 45
        // gives 4 of 11 and one of 1. An amount smaller than the divisor goes as a single step.
        const int32_t step = amount / div;
        if (step != 0)
            for (int32_t i = 0; i < div; ++i) FSteps.push_back(sign * step);
        if (amount % div != 0) FSteps.push_back(sign * (amount % div));
        FStepsCode = Code;
        // Happens for a page move when the visible extent is 0 or 1, as its nine tenths round down
        // to 0. The handler still hears of the message.
        if (FSteps.empty()) {
            if (!Done(Code)) return;
            return;
        }
        SmoothStep();
        if (!FSteps.empty()) FStepTimer->start(FDelay);
        return;
    }
    const int32_t position = GetPosition();
    switch (Code) {
    case TScrollCode::scLineUp:
    case TScrollCode::scLineDown:
        // Added in 64 bits so that a position near the top of an int cannot overflow; SetPosition
        // then applies the real limit, FCalcRange.
        SetPosition(static_cast<int32_t>(std::clamp<int64_t>(int64_t(position) + sign * int64_t(FIncrement), 0, INT32_MAX)));
        break;
    case TScrollCode::scPageUp:
    case TScrollCode::scPageDown:
        // A plain page moves by the whole visible extent, while a smooth one moves by
        // FPageIncrement, nine tenths of it: 300 against 270 pixels for an extent of 300.
        SetPosition(static_cast<int32_t>(std::clamp<int64_t>(int64_t(position) + sign * int64_t(FControlSize), 0, INT32_MAX)));
        break;
    case TScrollCode::scPosition:
        SetPosition(Pos);
        if (OnThumbPositionSet) OnThumbPositionSet(*this);
        break;
    case TScrollCode::scTrack:
        // Stored before OnThumbTracking runs, because the tip's text is made from it. Without
        // tracking the children stay put until the release sends scPosition.
        FTrackingPos = Pos;
        if (FTracking) SetPosition(Pos);
        if (OnThumbTracking) OnThumbTracking(*this);
        break;
    case TScrollCode::scTop: SetPosition(0); break;
    case TScrollCode::scBottom: SetPosition(FCalcRange); break;
    case TScrollCode::scEndScroll: break;
    }
    if (!Done(Code)) return;
}

void TControlScrollBar::SmoothStep() {
    if (FSteps.empty()) {
        FStepTimer->stop();
        return;
    }
    const int32_t delta = FSteps.front();
    // Taken off before the move, so the queue is empty when the last step calls Done and a message
    // sent by the handler does not apply this step again.
    FSteps.pop_front();
    SetPosition(static_cast<int32_t>(std::clamp<int64_t>(int64_t(GetPosition()) + delta, 0, INT32_MAX)));
    FControl.viewport()->update();
    if (FSteps.empty()) {
        FStepTimer->stop();
        if (!Done(FStepsCode)) return;
    }
}

bool TControlScrollBar::FinishScrolling() {
    if (FSteps.empty()) return true;
    int64_t sum = 0;
    for (int32_t d : FSteps) sum += d;
    // Emptied before the move and before Done: the handler may send another message, which comes
    // through here again and must not find the same steps. After 2 of 13 steps of a 450 page, the
    // remaining 376 pixels go in one move.
    FSteps.clear();
    FStepTimer->stop();
    SetPosition(static_cast<int32_t>(std::clamp<int64_t>(GetPosition() + sum, 0, INT32_MAX)));
    return Done(FStepsCode);
}

bool TControlScrollBar::Done(TScrollCode Code) { return FControl.Scrolled(FKind, Code); }

// ---- TqzScrollingPanel -----------------------------------------------------

TqzScrollingPanel::TqzScrollingPanel(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FScrollToolTip(std::make_unique<QLabel>(nullptr, Qt::ToolTip)),
      FScrollToolTipTimer(std::make_unique<QTimer>()) {
    // Qt must not show or hide the bars by its own judgement; UpdateScrollBars switches these
    // policies.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FHorzScrollBar = std::make_unique<TControlScrollBar>(*this, TScrollBarKind::sbHorizontal);
    FVertScrollBar = std::make_unique<TControlScrollBar>(*this, TScrollBarKind::sbVertical);
    FVertScrollBar->OnThumbTracking = [this](TControlScrollBar&) { ShowScrollHint(); };
    FVertScrollBar->OnThumbPositionSet = [this](TControlScrollBar&) { HideScrollHint(); };
    FBarStyle = std::make_unique<TBandedScrollBarStyle>();

    for (TControlScrollBar* b : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
        QScrollBar* bar = b->Bar();
        // setStyle does not take ownership, so the panel keeps the style alive for both bars.
        bar->setStyle(FBarStyle.get());
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, b](int action) { BarAction(*b, action); });
        // Thumb drags: every move is a track message, the release sets the
        // position.
        connect(bar, &QAbstractSlider::sliderMoved, this,
                [b](int pos) { b->ScrollMessage(TScrollCode::scTrack, pos); });
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [b] { b->ScrollMessage(TScrollCode::scPosition, b->Bar()->sliderPosition()); });
    }

    FScrollToolTip->setForegroundRole(QPalette::ToolTipText);
    FScrollToolTip->setBackgroundRole(QPalette::ToolTipBase);
    FScrollToolTip->setAutoFillBackground(true);
    FScrollToolTip->setMaximumWidth(kScrollHintMaxWidth);
    FScrollToolTip->setMargin(2);
    FScrollToolTipTimer->setSingleShot(true);
    connect(FScrollToolTipTimer.get(), &QTimer::timeout, this, [this] { HideScrollHint(); });
}

TqzScrollingPanel::~TqzScrollingPanel() {
    // The bar objects go before the Qt bars: nothing may reach them after.
    horizontalScrollBar()->disconnect(this);
    verticalScrollBar()->disconnect(this);
    // The bars outlive their style, which goes with this object's members.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) bar->setStyle(nullptr);
}

void TqzScrollingPanel::BarAction(TControlScrollBar& Bar, int Action) {
    // A hidden bar sends no messages; its range is 0, so Qt's own handling
    // moves nothing.
    if (!Bar.FVisible) return;
    QScrollBar* bar = Bar.Bar();
    TScrollCode code;
    int32_t pos = 0;
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: code = TScrollCode::scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = TScrollCode::scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = TScrollCode::scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = TScrollCode::scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = TScrollCode::scTop; break;
    case QAbstractSlider::SliderToMaximum: code = TScrollCode::scBottom; break;
    case QAbstractSlider::SliderMove:
        // A drag is handled through sliderMoved; what remains is a jump to a
        // position (Qt's wheel handling).
        if (bar->isSliderDown()) return;
        code = TScrollCode::scPosition;
        // Read before the slider is put back below, which would overwrite it.
        pos = bar->sliderPosition();
        break;
    default: return;
    }
    // Qt has already moved the slider for its own idea of the action: undo
    // that, the message decides.
    bar->setSliderPosition(bar->value());
    Bar.ScrollMessage(code, pos);
}

bool TqzScrollingPanel::Scrolled(TScrollBarKind Kind, TScrollCode Code) {
    TControlScrollBar& bar = Kind == TScrollBarKind::sbVertical ? *FVertScrollBar : *FHorzScrollBar;
    const TScrollEvent& event = Kind == TScrollBarKind::sbVertical ? OnVScroll : OnHScroll;
    if (!event) return true;
    // Handed over by reference: whatever the handler leaves in it becomes the position, held to
    // the bar's range by SetPosition.
    int32_t pos = bar.GetPosition();
    if (!RaiseHostEvent(*this, event, *this, Code, pos)) return false;
    bar.SetPosition(pos);
    return true;
}

void TqzScrollingPanel::SetAutoScroll(bool Value) {
    FAutoScroll = Value;
    // Needs the flag set above, as it returns at once when automatic ranges are off. Switching
    // them off therefore keeps the last calculated ranges.
    CalcAutoRange();
    UpdateScrollBars();
}

void TqzScrollingPanel::UpdateScrollBars() {
    // Setting a range can move the children, and changing a policy can resize the viewport, which
    // comes back here through resizeEvent. The running update already covers those calls.
    if (FUpdatingScrollBars) return;
    FUpdatingScrollBars = true;
    // A changed look first: the thickness decides the room left.
    for (TControlScrollBar* b : {FHorzScrollBar.get(), FVertScrollBar.get()})
        if (b->FUpdateNeeded) b->ApplyLook();
    // The area without bars, then which bars are needed: the vertical one
    // when its range exceeds the height, the horizontal one when its range
    // exceeds the width left beside the vertical bar, and the vertical one
    // after all when the horizontal bar takes the height it needed.
    const QMargins m = viewportMargins();
    const QRect area = contentsRect().marginsRemoved(m);
    const int32_t w0 = area.width(), h0 = area.height();
    const int32_t vExt = verticalScrollBar()->sizeHint().width();
    const int32_t hExt = horizontalScrollBar()->sizeHint().height();
    TControlScrollBar& v = *FVertScrollBar;
    TControlScrollBar& h = *FHorzScrollBar;
    // In an area of 400 by 300 with bars 16 thick and ranges of 500 across and 290 down, the
    // vertical bar seems unneeded at first. The horizontal one is needed and leaves 284, so the
    // vertical one shows after all, and the extents become 384 and 284. The horizontal bar needs
    // no second look, as less width only makes it more necessary.
    bool vShown = v.FVisible && v.FRange > h0;
    const bool hShown = h.FVisible && h.FRange > w0 - (vShown ? vExt : 0);
    if (!vShown && hShown) vShown = v.FVisible && v.FRange > h0 - hExt;
    h.Update(w0 - (vShown ? vExt : 0));
    v.Update(h0 - (hShown ? hExt : 0));
    // Comes after both Update calls, which set the FCalcRange tested here.
    setHorizontalScrollBarPolicy(hShown && h.FCalcRange >= 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vShown && v.FCalcRange >= 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FUpdatingScrollBars = false;
}

void TqzScrollingPanel::CalcAutoRange() {
    // The counter holds the calculation off while resizeEvent runs SizeChanged.
    if (!FAutoScroll || FAutoRangeCount > 0) return;
    int64_t right = 0, bottom = 0;
    if (AutoScrollEnabled()) {
        const int32_t hPos = FHorzScrollBar->GetPosition(), vPos = FVertScrollBar->GetPosition();
        for (QObject* o : viewport()->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child || child->isHidden() || child->isWindow()) continue;
            // A child's x is relative to the scrolled viewport, so the position is added back: at
            // position 100 a child at -100 with a width of 250 ends at 250. Otherwise the range
            // would shrink while scrolling.
            right = std::max<int64_t>(right, int64_t(hPos) + child->x() + child->width());
            bottom = std::max<int64_t>(bottom, int64_t(vPos) + child->y() + child->height());
        }
        right += FHorzScrollBar->FMargin;
        bottom += FVertScrollBar->FMargin;
    }
    // Written directly, because SetRange would switch the automatic ranges off.
    FHorzScrollBar->FRange = static_cast<int32_t>(std::clamp<int64_t>(right, 0, INT32_MAX));
    FVertScrollBar->FRange = static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, INT32_MAX));
}

// Empty hook for derived panels. It runs after the base class has handled the resize and before
// the automatic ranges are calculated, so children it moves are counted in their new places.
void TqzScrollingPanel::SizeChanged(int) {}

void TqzScrollingPanel::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    ++FAutoRangeCount;
    const Qt::WindowStates state = window()->windowState();
    SizeChanged(state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0);
    --FAutoRangeCount;
    // Saved and put back instead of cleared: this resize may come from inside UpdateScrollBars,
    // whose own guard must stay up afterwards.
    const bool updating = FUpdatingScrollBars;
    FUpdatingScrollBars = true;
    CalcAutoRange();
    FUpdatingScrollBars = updating;
    if (FHorzScrollBar->FVisible || FVertScrollBar->FVisible) UpdateScrollBars();
}

void TqzScrollingPanel::scrollContentsBy(int dx, int dy) {
    // Moves the pixels and every child of the viewport with them.
    viewport()->scroll(dx, dy);
}

void TqzScrollingPanel::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() != QEvent::LayoutDirectionChange) return;
    // The bar's position follows the direction: the far end of the range
    // for right to left, 0 for left to right.
    TControlScrollBar& h = *FHorzScrollBar;
    h.SetPosition(layoutDirection() == Qt::RightToLeft ? h.FCalcRange : 0);
    UpdateScrollBars();
}

void TqzScrollingPanel::ChangeScale(int M, int D) {
    if (M == D || D == 0) return;
    FHorzScrollBar->SetPosition(0);
    FVertScrollBar->SetPosition(0);
    // Automatic ranges follow from the children, so they are not scaled here.
    if (FAutoScroll) return;
    for (TControlScrollBar* bar : {FHorzScrollBar.get(), FVertScrollBar.get()}) {
        // Multiplied in 64 bits and rounded half away from zero; the bar
        // holds the result within what it takes.
        const int64_t n = int64_t{bar->GetRange()} * M, d = D;
        // Half the divisor is added before dividing: a range of 1001 scaled by 144 / 96 is 1501.5
        // and becomes 1502. Working on absolute values keeps the rounding symmetric; a negative
        // result ends as 0 in SetRange.
        const int64_t q = (std::abs(n) + std::abs(d) / 2) / std::abs(d);
        bar->SetRange((n < 0) != (d < 0) ? -q : q);
    }
}

void TqzScrollingPanel::FlipChildren() {
    int64_t width = viewport()->width();
    TControlScrollBar& h = *FHorzScrollBar;
    if (h.FVisible && h.FRange > width) {
        // At position 0 the children's x values are their true offsets in the range, which the
        // mirroring over the whole range below relies on.
        h.SetPosition(0);
        width = h.FRange;
    }
    for (QObject* o : viewport()->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow()) continue;
        // In a width of 400, a child at 10 that is 100 wide goes to 290, leaving 10 on its right.
        // Hidden children are mirrored too, so they are in place when shown.
        const int64_t left = width - (int64_t(child->x()) + child->width());
        child->move(static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX)), child->y());
    }
}

void TqzScrollingPanel::ScrollInView(QWidget* AControl) {
    if (!AControl || !viewport()->isAncestorOf(AControl)) return;
    const int32_t hm = FHorzScrollBar->FMargin, vm = FVertScrollBar->FMargin;
    // The control may sit deeper than a direct child, so its corner is mapped to the viewport;
    // mapTo needs the ancestor checked above.
    const QPoint topLeft = AControl->mapTo(viewport(), QPoint(0, 0));
    const int64_t left = int64_t(topLeft.x()) - hm, top = int64_t(topLeft.y()) - vm;
    const int64_t width = int64_t(AControl->width()) + 2 * hm, height = int64_t(AControl->height()) + 2 * vm;
    const int64_t cw = viewport()->width(), ch = viewport()->height();
    // Moves one bar by the least that brings the span into view, or not at all if it is there.
    // With 300 visible, a span of 50 at 350 needs 100. A span larger than the view is aligned at
    // its near edge. No scroll event runs, as SetPosition sends no message.
    auto bring = [](TControlScrollBar& bar, int64_t near, int64_t size, int64_t client) {
        int64_t move = 0;
        if (near < 0)
            move = near;
        else if (near + size > client)
            move = size > client ? near : near + size - client;
        if (move != 0)
            bar.SetPosition(static_cast<int32_t>(std::clamp<int64_t>(bar.GetPosition() + move, 0, INT32_MAX)));
    };
    bring(*FHorzScrollBar, left, width, cw);
    bring(*FVertScrollBar, top, height, ch);
}

QString TqzScrollingPanel::GetScrollHintText() {
    return QStringLiteral("Page: ") + QString::number(FVertScrollBar->GetTrackingPos());
}

void TqzScrollingPanel::ShowScrollHint() {
    FScrollToolTip->setText(GetScrollHintText());
    // The tip must have its final size before its width is used to align it with the viewport's
    // right edge.
    FScrollToolTip->adjustSize();
    const QPoint corner = viewport()->mapToGlobal(QPoint(viewport()->width() - FScrollToolTip->width(), 0));
    FScrollToolTip->move(corner.x(), QCursor::pos().y());
    FScrollToolTip->show();
    FScrollToolTipShowing = true;
    // Restarted by each thumb move, so the tip goes 3 seconds after the last one even if the
    // button is still held.
    FScrollToolTipTimer->start(kScrollHintMs);
}

void TqzScrollingPanel::HideScrollHint() {
    FScrollToolTipTimer->stop();
    FScrollToolTip->hide();
    FScrollToolTipShowing = false;
}
