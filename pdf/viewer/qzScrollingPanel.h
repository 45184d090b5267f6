#pragma once
// The scrolling container the viewer is made of: a QAbstractScrollArea whose
// two bars the owner sizes itself (no automatic ranges), whose viewport
// children (the page surfaces) move with the bars, which scrolls smoothly in
// small steps on a timer, and which shows the page under the vertical thumb
// in a small tip while the thumb is dragged.
//
// Every user action on a bar (arrow, page area, thumb, keys, Qt's own wheel
// handling) is turned into one scroll message with a scroll code; when the
// move of a message is complete the panel's OnHScroll / OnVScroll runs and
// the virtual Scrolled hook with it.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QLabel;
class TBandedScrollBarStyle;
class QScrollBar;
class QTimer;
class TqzScrollingPanel;

enum class TScrollBarKind { sbHorizontal, sbVertical };

// The look of a bar: the platform's, flat, or flat with the part under the
// mouse lit.
enum class TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };

enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// One bar of the panel. Its position is the Qt bar's value, held within
// 0 … CalcRange (the range minus the visible extent).
class TControlScrollBar {
public:
    using TNotifyEvent = std::function<void(TControlScrollBar& Sender)>;

    TControlScrollBar(TqzScrollingPanel& Control, TScrollBarKind Kind);
    ~TControlScrollBar();
    TControlScrollBar(const TControlScrollBar&) = delete;
    TControlScrollBar& operator=(const TControlScrollBar&) = delete;

    // Copies Visible, Range, Position and Increment.
    void Assign(const TControlScrollBar& Source);

    TScrollBarKind GetKind() const { return FKind; }
    int32_t GetIncrement() const { return FIncrement; }
    void SetIncrement(int32_t Value);  // held to 1 … 32767
    int32_t GetPageIncrement() const { return FPageIncrement; }
    int32_t GetPosition() const;
    // Held to 0 … CalcRange; the panel's children move by the difference.
    void SetPosition(int32_t Value);
    int32_t GetRange() const { return FRange; }
    // Switches the panel's automatic ranges off; held to 0 … what an int holds.
    void SetRange(int64_t Value);
    int32_t GetCalcRange() const { return FCalcRange; }
    int32_t GetMargin() const { return FMargin; }
    void SetMargin(int32_t Value) { FMargin = Value; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);
    bool GetTracking() const { return FTracking; }
    void SetTracking(bool Value);
    bool GetSmooth() const { return FSmooth; }
    void SetSmooth(bool Value);
    int32_t GetDelay() const { return FDelay; }
    void SetDelay(int32_t Value) { FDelay = Value < 0 ? 0 : Value; }
    bool GetScaled() const { return FScaled; }
    // The position when the bar is visible, else 0.
    int32_t GetScrollPos() const { return FVisible ? GetPosition() : 0; }
    int32_t GetTrackingPos() const { return FTrackingPos; }
    // The visible extent in this bar's direction at the last update.
    int32_t ControlSize() const { return FControlSize; }

    // The look. Each setter stores the value, marks the look for the next
    // update and updates the bars. Sizes are pixels, 0 for the platform's
    // own (a negative size counts as 0): Size is the bar's thickness,
    // ThumbSize the shortest the thumb gets, ButtonSize the length of the
    // arrow buttons. ssFlat paints the bar flat. Color fills the bar;
    // setting it takes the bar off its parent's colour, and ParentColor
    // true gives the platform's button highlight colour back.
    TScrollBarStyle GetStyle() const { return FStyle; }
    void SetStyle(TScrollBarStyle Value);
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value);
    int32_t GetThumbSize() const { return FThumbSize; }
    void SetThumbSize(int32_t Value);
    int32_t GetButtonSize() const { return FButtonSize; }
    void SetButtonSize(int32_t Value);
    QColor GetColor() const { return FColor; }
    void SetColor(const QColor& Value);
    bool GetParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The look waits for the next update.
    bool GetUpdateNeeded() const { return FUpdateNeeded; }
    // The platform's button highlight colour, the bars' own.
    static QColor ButtonHighlight();

    // Moves the bar as the scroll code says (Pos is the thumb position for
    // scPosition and scTrack). Smooth line and page moves run in steps on a
    // timer; the panel's scroll event runs once the whole move is done.
    void ScrollMessage(TScrollCode Code, int32_t Pos);
    // Smooth steps are still pending.
    bool IsScrolling() const { return !FSteps.empty(); }
    // Applies every pending smooth step at once; false when the panel's
    // scroll handler deleted the panel.
    [[nodiscard]] bool FinishScrolling();

    TNotifyEvent OnThumbPositionSet;
    TNotifyEvent OnThumbTracking;

    static constexpr int32_t kLineDiv = 4;
    // The largest size, thumb size or button size taken, in pixels.
    static constexpr int32_t kMaxBarSize = 1000;
    static constexpr int32_t kPageDiv = 12;

private:
    friend class TqzScrollingPanel;
    QScrollBar* Bar() const;
    // Sizes the Qt bar for the given visible extent.
    void Update(int32_t ControlSize);
    void SmoothStep();
    [[nodiscard]] bool Done(TScrollCode Code);
    // Hands the look to the Qt bar.
    void ApplyLook();
    void LookChanged();

    TqzScrollingPanel& FControl;
    TScrollBarKind FKind;
    int32_t FIncrement = 8;
    int32_t FPageIncrement = 80;
    int32_t FRange = 0;
    int32_t FCalcRange = 0;
    int32_t FMargin = 0;
    bool FVisible = true;
    bool FTracking = false;
    bool FScaled = false;
    bool FSmooth = false;
    int32_t FDelay = 10;  // milliseconds between smooth steps
    int32_t FTrackingPos = 0;
    int32_t FControlSize = 0;
    int32_t FButtonSize = 0;
    QColor FColor;
    bool FParentColor = true;
    int32_t FSize = 0;
    TScrollBarStyle FStyle = TScrollBarStyle::ssRegular;
    int32_t FThumbSize = 0;
    bool FUpdateNeeded = true;
    std::deque<int32_t> FSteps;  // pending smooth steps, in pixels
    TScrollCode FStepsCode = TScrollCode::scEndScroll;
    std::unique_ptr<QTimer> FStepTimer;
};

class TqzScrollingPanel : public QAbstractScrollArea {
public:
    using TScrollEvent = std::function<void(TqzScrollingPanel& Sender, TScrollCode ScrollCode, int32_t& ScrollPos)>;

    explicit TqzScrollingPanel(QWidget* Parent = nullptr);
    ~TqzScrollingPanel() override;

    TControlScrollBar& HorzScrollBar() { return *FHorzScrollBar; }
    TControlScrollBar& VertScrollBar() { return *FVertScrollBar; }
    const TControlScrollBar& HorzScrollBar() const { return *FHorzScrollBar; }
    const TControlScrollBar& VertScrollBar() const { return *FVertScrollBar; }

    // Ranges from the children instead of the owner (off at creation).
    bool GetAutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value);

    // Decides which bars show and sizes both for the visible area.
    void UpdateScrollBars();
    // Scrolls so that the control (a child of the viewport), widened by the
    // bars' margins, comes into view.
    void ScrollInView(QWidget* AControl);
    void AutoScrollInView(QWidget* AControl) { ScrollInView(AControl); }
    // Mirrors the children of the viewport: each child's left edge goes to
    // the same distance from the right, within the client width, or within
    // the horizontal range when that is larger and the bar shows (the bar
    // then moves to 0 first).
    void FlipChildren();
    // The panel is scaled by M / D (a DPI change, a host's zoom of its
    // controls): both positions go to 0 and, without automatic ranges, each
    // bar's range is multiplied by M and divided by D, rounded to the
    // nearest. Nothing when M equals D or D is 0.
    void ChangeScale(int M, int D);
    virtual bool AutoScrollEnabled() const { return true; }
    // The text of the tip beside the vertical thumb: "Page: " and the tracking
    // position; the viewer names the page there instead.
    virtual QString GetScrollHintText();

    // The tip shown while the vertical thumb is dragged (for the owner's look
    // and for tests).
    QLabel* ScrollToolTip() const { return FScrollToolTip.get(); }
    bool ScrollToolTipShowing() const { return FScrollToolTipShowing; }

    TScrollEvent OnHScroll;
    TScrollEvent OnVScroll;

    static constexpr int kScrollHintMs = 3000;
    static constexpr int kScrollHintMaxWidth = 100;

protected:
    // The move of a scroll message on a bar is complete: runs OnHScroll or
    // OnVScroll, whose returned position the bar takes.
    // False when a handler of the host deleted the panel (see
    // qzHostEvent.h): the caller then returns at once.
    [[nodiscard]] virtual bool Scrolled(TScrollBarKind Kind, TScrollCode Code);
    // After a resize: 1 minimised, 2 maximised, else 0.
    virtual void SizeChanged(int SizeType);
    void CalcAutoRange();
    void ShowScrollHint();
    void HideScrollHint();

    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A change of layout direction: right to left puts the horizontal bar
    // at the end of its range, left to right at 0.
    void changeEvent(QEvent* Event) override;

private:
    friend class TControlScrollBar;
    void BarAction(TControlScrollBar& Bar, int Action);

    std::unique_ptr<TControlScrollBar> FHorzScrollBar;
    std::unique_ptr<TControlScrollBar> FVertScrollBar;
    std::unique_ptr<TBandedScrollBarStyle> FBarStyle;  // the style of both bars
    bool FAutoScroll = false;
    int FAutoRangeCount = 0;
    bool FUpdatingScrollBars = false;
    std::unique_ptr<QLabel> FScrollToolTip;
    std::unique_ptr<QTimer> FScrollToolTipTimer;
    bool FScrollToolTipShowing = false;
};
