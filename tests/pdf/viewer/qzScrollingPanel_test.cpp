// The scrolling panel: ranges the owner sets and the positions they allow,
// children that move with the bars, the scroll messages that clicks, keys,
// drags and Qt's wheel handling turn into, smooth steps taken on a timer,
// the page tip beside the vertical thumb, and bars painted in bands that
// look as the application's style paints them whole.

#include "qzScrollingPanel.h"

#include "BandedScrollBarStyle.h"

#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// A frameless panel with a known visible area.
std::unique_ptr<TqzScrollingPanel> MakePanel(int W, int H) {
    auto panel = std::make_unique<TqzScrollingPanel>();
    panel->setFrameShape(QFrame::NoFrame);
    panel->resize(W, H);
    panel->show();
    return panel;
}

int VExt(TqzScrollingPanel& P) { return P.verticalScrollBar()->sizeHint().width(); }
int HExt(TqzScrollingPanel& P) { return P.horizontalScrollBar()->sizeHint().height(); }

struct Message {
    TScrollCode code;
    int32_t pos;
    bool operator==(const Message&) const = default;
};

void Record(TqzScrollingPanel& P, std::vector<Message>& Into) {
    P.OnVScroll = [&Into](TqzScrollingPanel&, TScrollCode Code, int32_t& Pos) { Into.push_back({Code, Pos}); };
}

void WaitForSteps(TControlScrollBar& Bar) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Bar.IsScrolling(); }, 5000));
}

TEST(ScrollingPanel, PositionsAreHeldWithinTheRangeAndMoveTheChildren) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    auto& h = panel->HorzScrollBar();
    QWidget child(panel->viewport());
    child.setGeometry(10, 50, 40, 30);
    child.show();
    v.SetRange(1000);
    EXPECT_EQ(v.GetRange(), 1000);
    EXPECT_EQ(v.ControlSize(), 200) << "no horizontal bar is needed";
    EXPECT_EQ(v.GetCalcRange(), 800);
    EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(h.ControlSize(), 300 - VExt(*panel));
    EXPECT_EQ(h.GetPageIncrement(), (300 - VExt(*panel)) * 9 / 10);

    struct Case {
        int32_t set, expect;
    };
    for (const Case& c : {Case{400, 400}, Case{900, 800}, Case{800, 800}, Case{-5, 0}, Case{INT32_MAX, 800},
                          Case{INT32_MIN, 0}, Case{30, 30}}) {
        SCOPED_TRACE(c.set);
        v.SetPosition(c.set);
        EXPECT_EQ(v.GetPosition(), c.expect);
        EXPECT_EQ(v.GetScrollPos(), c.expect);
        EXPECT_EQ(child.pos(), QPoint(10, 50 - c.expect)) << "children move by the difference";
    }
    // A shrinking range holds the position and moves the children back.
    v.SetPosition(700);
    v.SetRange(500);
    EXPECT_EQ(v.GetPosition(), 300);
    EXPECT_EQ(child.pos(), QPoint(10, -250));
    // A hidden bar has nothing to scroll.
    v.SetVisible(false);
    EXPECT_EQ(v.GetCalcRange(), 0);
    EXPECT_EQ(v.GetPosition(), 0);
    EXPECT_EQ(child.pos(), QPoint(10, 50));
    EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ScrollingPanel, AViewTallerThanTheRangeDoesNotScroll) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    for (int64_t range : {int64_t(0), int64_t(150), int64_t(200), int64_t(-40)}) {
        SCOPED_TRACE(range);
        v.SetRange(range);
        EXPECT_EQ(v.GetCalcRange(), 0);
        v.SetPosition(50);
        EXPECT_EQ(v.GetPosition(), 0);
        EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_EQ(v.GetRange(), 0) << "a negative range counts as 0";
}

// Which bars show depends on both ranges: a bar that shows takes room from
// the other direction.
TEST(ScrollingPanel, EachBarTakesRoomFromTheOther) {
    auto panel = MakePanel(300, 200);
    const int ve = VExt(*panel), he = HExt(*panel);
    ASSERT_GT(ve, 2);
    ASSERT_GT(he, 2);
    struct Case {
        const char* name;
        int64_t hRange, vRange;
        bool hShown, vShown;
    };
    const std::vector<Case> cases = {
        {"neither", 300, 200, false, false},
        {"vertical only", 300 - ve, 201, false, true},
        {"vertical takes the width the horizontal needed", 300 - ve + 1, 201, true, true},
        {"horizontal only", 301, 200 - he, true, false},
        {"horizontal takes the height the vertical needed", 301, 200 - he + 1, true, true},
        {"both", 5000, 5000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->HorzScrollBar().SetRange(c.hRange);
        panel->VertScrollBar().SetRange(c.vRange);
        const int cw = 300 - (c.vShown ? ve : 0), ch = 200 - (c.hShown ? he : 0);
        EXPECT_EQ(panel->HorzScrollBar().ControlSize(), cw);
        EXPECT_EQ(panel->VertScrollBar().ControlSize(), ch);
        EXPECT_EQ(panel->HorzScrollBar().GetCalcRange(), std::max<int64_t>(0, c.hRange - cw));
        EXPECT_EQ(panel->VertScrollBar().GetCalcRange(), std::max<int64_t>(0, c.vRange - ch));
        EXPECT_EQ(panel->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.hShown);
        EXPECT_EQ(panel->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.vShown);
        QApplication::processEvents();
        EXPECT_EQ(panel->viewport()->height(), ch) << "the viewport is what the bars leave";
        EXPECT_EQ(panel->viewport()->width(), cw);
    }
}

TEST(ScrollingPanel, RangesBeyondAnIntAreHeldToIt) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    v.SetRange(int64_t(5) << 32);
    EXPECT_EQ(v.GetRange(), INT32_MAX);
    EXPECT_EQ(v.GetCalcRange(), INT32_MAX - 200);
    v.ScrollMessage(TScrollCode::scBottom, 0);
    EXPECT_EQ(v.GetPosition(), INT32_MAX - 200);
    v.ScrollMessage(TScrollCode::scPageDown, 0);  // no overflow past the end
    EXPECT_EQ(v.GetPosition(), INT32_MAX - 200);
    v.ScrollMessage(TScrollCode::scTop, 0);
    EXPECT_EQ(v.GetPosition(), 0);
    v.ScrollMessage(TScrollCode::scLineUp, 0);
    EXPECT_EQ(v.GetPosition(), 0);
}

// The user's actions on a bar, each one scroll message; the scroll event
// sees the code and the new position, and may change the position.
TEST(ScrollingPanel, BarActionsBecomeScrollMessages) {
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking);
        auto panel = MakePanel(300, 200);
        auto& v = panel->VertScrollBar();
        v.SetTracking(tracking);
        v.SetRange(2000);  // 1800 to scroll
        v.SetIncrement(8);
        std::vector<Message> seen;
        Record(*panel, seen);
        QScrollBar* bar = panel->verticalScrollBar();
        struct Case {
            const char* name;
            std::function<void()> act;
            Message expect;
        };
        const std::vector<Case> cases = {
            {"line down", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, {TScrollCode::scLineDown, 8}},
            {"page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, {TScrollCode::scPageDown, 208}},
            {"line up", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, {TScrollCode::scLineUp, 200}},
            {"key down", [&] { QTest::keyClick(panel.get(), Qt::Key_Down); }, {TScrollCode::scLineDown, 208}},
            {"key page down", [&] { QTest::keyClick(panel.get(), Qt::Key_PageDown); }, {TScrollCode::scPageDown, 408}},
            {"key page up", [&] { QTest::keyClick(panel.get(), Qt::Key_PageUp); }, {TScrollCode::scPageUp, 208}},
            {"bottom", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }, {TScrollCode::scBottom, 1800}},
            {"line down at the end", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, {TScrollCode::scLineDown, 1800}},
            {"page up", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, {TScrollCode::scPageUp, 1600}},
            {"top", [&] { bar->triggerAction(QAbstractSlider::SliderToMinimum); }, {TScrollCode::scTop, 0}},
            {"page up at the top", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, {TScrollCode::scPageUp, 0}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seen.clear();
            c.act();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], c.expect);
            EXPECT_EQ(v.GetPosition(), c.expect.pos);
        }
        // The event's answer becomes the position.
        panel->OnVScroll = [](TqzScrollingPanel&, TScrollCode, int32_t& Pos) { Pos = 777; };
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(v.GetPosition(), 777);
        // A hidden bar sends no messages.
        v.SetVisible(false);
        seen.clear();
        Record(*panel, seen);
        QTest::keyClick(panel.get(), Qt::Key_Down);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(v.GetPosition(), 0);
    }
}

TEST(ScrollingPanel, TheWheelScrollsThroughQtsOwnHandling) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    v.SetRange(2000);
    v.SetIncrement(8);
    std::vector<Message> seen;
    Record(*panel, seen);
    const QPointF at(50, 50);
    auto wheel = [&](int delta) {
        QWheelEvent e(at, panel->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel->viewport(), &e);
    };
    const int notch = QApplication::wheelScrollLines() * 8;
    wheel(-120);
    EXPECT_EQ(v.GetPosition(), notch);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Message{TScrollCode::scPosition, notch}));
    wheel(-240);
    EXPECT_EQ(v.GetPosition(), 3 * notch);
    wheel(120);
    EXPECT_EQ(v.GetPosition(), 2 * notch);
    for (int i = 0; i < 200; ++i) wheel(-120);
    EXPECT_EQ(v.GetPosition(), 1800);
    EXPECT_FALSE(panel->ScrollToolTipShowing());
}

// Smooth moves: a line is four steps of a quarter of the increment, a page
// twelve steps of a twelfth of the page increment and the remainder once.
// The first step is taken at once and the rest on a timer: the call returns
// without waiting.
TEST(ScrollingPanel, SmoothMovesStepOnATimer) {
    auto panel = MakePanel(300, 89);  // page increment 89 * 9 / 10 = 80, increment 8
    auto& v = panel->VertScrollBar();
    v.SetSmooth(true);
    v.SetTracking(true);  // as the viewer has it
    v.SetRange(5000);
    ASSERT_EQ(v.GetPageIncrement(), 80);
    ASSERT_EQ(v.GetIncrement(), 8);
    std::vector<int> positions;
    QObject::connect(panel->verticalScrollBar(), &QScrollBar::valueChanged, [&](int p) { positions.push_back(p); });
    std::vector<Message> seen;
    Record(*panel, seen);
    QScrollBar* bar = panel->verticalScrollBar();

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(positions, std::vector<int>{2}) << "one step, the rest later";
    EXPECT_TRUE(v.IsScrolling());
    EXPECT_TRUE(seen.empty()) << "the event waits for the whole move";
    WaitForSteps(v);
    EXPECT_EQ(positions, (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(seen, (std::vector<Message>{{TScrollCode::scLineDown, 8}}));

    positions.clear();
    seen.clear();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    WaitForSteps(v);
    std::vector<int> expected;
    for (int i = 1; i <= 12; ++i) expected.push_back(8 + 6 * i);
    expected.push_back(88);
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(seen, (std::vector<Message>{{TScrollCode::scPageDown, 88}}));

    // Up again, through the keys.
    positions.clear();
    QTest::keyClick(panel.get(), Qt::Key_Up);
    WaitForSteps(v);
    EXPECT_EQ(positions, (std::vector<int>{86, 84, 82, 80}));

    // A new message completes the one still stepping at once.
    seen.clear();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(seen, (std::vector<Message>{{TScrollCode::scPageDown, 160}}));
    WaitForSteps(v);
    EXPECT_EQ(v.GetPosition(), 168);
    // Jumps are not smoothed.
    positions.clear();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(positions, std::vector<int>{0});
    EXPECT_FALSE(v.IsScrolling());
    // Switching smoothing off finishes what is pending.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    v.SetSmooth(false);
    EXPECT_FALSE(v.IsScrolling());
    EXPECT_EQ(v.GetPosition(), 80);
}

TEST(ScrollingPanel, SmoothStepsStopAtTheEnds) {
    auto panel = MakePanel(300, 89);
    auto& v = panel->VertScrollBar();
    v.SetSmooth(true);
    v.SetRange(89 + 30);  // 30 to scroll
    QScrollBar* bar = panel->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    WaitForSteps(v);
    EXPECT_EQ(v.GetPosition(), 30);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    WaitForSteps(v);
    EXPECT_EQ(v.GetPosition(), 0);
}

// Dragging the vertical thumb: every move is a track message that shows the
// page tip at the right edge; with tracking the view follows at once,
// without it only on release; the release hides the tip.
TEST(ScrollingPanel, DraggingTheThumbShowsThePageTip) {
    for (bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        auto panel = MakePanel(300, 200);
        auto& v = panel->VertScrollBar();
        v.SetRange(3000);
        v.SetTracking(tracking);
        std::vector<Message> seen;
        Record(*panel, seen);
        QScrollBar* bar = panel->verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(1234);
        EXPECT_EQ(v.GetTrackingPos(), 1234);
        EXPECT_EQ(v.GetPosition(), tracking ? 1234 : 0);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (Message{TScrollCode::scTrack, tracking ? 1234 : 0}));
        ASSERT_TRUE(panel->ScrollToolTipShowing());
        QLabel* tip = panel->ScrollToolTip();
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->text(), QStringLiteral("Page: 1234"));
        EXPECT_LE(tip->width(), TqzScrollingPanel::kScrollHintMaxWidth);
        const QPoint rightEdge = panel->viewport()->mapToGlobal(QPoint(panel->viewport()->width(), 0));
        EXPECT_EQ(tip->x() + tip->width(), rightEdge.x());
        bar->setSliderPosition(1500);
        EXPECT_EQ(tip->text(), QStringLiteral("Page: 1500"));

        seen.clear();
        bar->setSliderDown(false);
        EXPECT_EQ(v.GetPosition(), 1500);
        EXPECT_FALSE(panel->ScrollToolTipShowing());
        EXPECT_FALSE(tip->isVisible());
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (Message{TScrollCode::scPosition, 1500}));
    }
}

class PagePanel : public TqzScrollingPanel {
public:
    QString GetScrollHintText() override { return QStringLiteral("Page: ") + QString::number(VertScrollBar().GetTrackingPos() / 1000 + 1); }
};

TEST(ScrollingPanel, TheOwnerNamesThePageInTheTip) {
    PagePanel panel;
    panel.setFrameShape(QFrame::NoFrame);
    panel.resize(300, 200);
    panel.show();
    panel.VertScrollBar().SetRange(10000);
    panel.VertScrollBar().ScrollMessage(TScrollCode::scTrack, 4321);
    EXPECT_EQ(panel.ScrollToolTip()->text(), QStringLiteral("Page: 5"));
    panel.VertScrollBar().ScrollMessage(TScrollCode::scPosition, 4321);
    EXPECT_FALSE(panel.ScrollToolTipShowing());
    // The horizontal thumb shows no tip.
    panel.HorzScrollBar().SetRange(1000);
    panel.HorzScrollBar().ScrollMessage(TScrollCode::scTrack, 300);
    EXPECT_FALSE(panel.ScrollToolTipShowing());
}

TEST(ScrollingPanel, ScrollInViewBringsAChildIntoView) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    auto& h = panel->HorzScrollBar();
    v.SetRange(3000);
    h.SetRange(3000);
    const int cw = h.ControlSize(), ch = v.ControlSize();
    QWidget child(panel->viewport());
    child.show();
    struct Case {
        const char* name;
        QRect at;  // in scroll-area coordinates (position 0)
        int margin;
        QPoint start, expect;
    };
    const std::vector<Case> cases = {
        {"already in view", QRect(20, 20, 50, 50), 0, {0, 0}, {0, 0}},
        {"below: its bottom comes to the bottom", QRect(20, 1000, 50, 60), 0, {0, 0}, {0, 1060 - ch}},
        {"above: its top comes to the top", QRect(20, 100, 50, 60), 0, {0, 500}, {0, 100}},
        {"taller than the view: its top", QRect(20, 1000, 50, 900), 0, {0, 0}, {0, 1000}},
        {"right of the view", QRect(900, 20, 100, 50), 0, {0, 0}, {1000 - cw, 0}},
        {"left of the view", QRect(100, 20, 100, 50), 0, {400, 0}, {100, 0}},
        {"with margins", QRect(20, 1000, 50, 60), 10, {0, 0}, {0, 1070 - ch}},
        {"both directions", QRect(900, 1000, 100, 60), 0, {0, 0}, {1000 - cw, 1060 - ch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.SetMargin(c.margin);
        v.SetMargin(c.margin);
        h.SetPosition(0);
        v.SetPosition(0);
        child.setGeometry(c.at);
        h.SetPosition(c.start.x());
        v.SetPosition(c.start.y());
        panel->ScrollInView(&child);
        EXPECT_EQ(QPoint(h.GetPosition(), v.GetPosition()), c.expect);
        EXPECT_EQ(child.pos(), c.at.topLeft() - c.expect);
    }
    QWidget stranger;
    panel->ScrollInView(&stranger);  // not ours: nothing happens
    panel->ScrollInView(nullptr);
}

TEST(ScrollingPanel, AssignCopiesVisibilityRangePositionAndIncrement) {
    auto a = MakePanel(300, 200);
    auto b = MakePanel(300, 200);
    a->VertScrollBar().SetRange(900);
    a->VertScrollBar().SetIncrement(13);
    a->VertScrollBar().SetPosition(321);
    b->VertScrollBar().Assign(a->VertScrollBar());
    EXPECT_EQ(b->VertScrollBar().GetRange(), 900);
    EXPECT_EQ(b->VertScrollBar().GetPosition(), 321);
    EXPECT_EQ(b->VertScrollBar().GetIncrement(), 13);
    EXPECT_TRUE(b->VertScrollBar().GetVisible());
    for (int32_t inc : {0, -3, 40000}) {
        b->VertScrollBar().SetIncrement(inc);
        EXPECT_EQ(b->VertScrollBar().GetIncrement(), inc < 1 ? 1 : 32767);
    }
}

TEST(ScrollingPanel, ResizingKeepsThePositionWithinTheNewRange) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    v.SetRange(1000);
    v.SetPosition(800);
    panel->resize(300, 400);
    QApplication::processEvents();
    EXPECT_EQ(v.ControlSize(), 400);
    EXPECT_EQ(v.GetCalcRange(), 600);
    EXPECT_EQ(v.GetPosition(), 600);
    EXPECT_EQ(v.GetPageIncrement(), 360);
    panel->resize(300, 1200);
    QApplication::processEvents();
    EXPECT_EQ(v.GetCalcRange(), 0);
    EXPECT_EQ(v.GetPosition(), 0);
    EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ScrollingPanel, AutomaticRangesFollowTheChildren) {
    auto panel = MakePanel(300, 200);
    QWidget child(panel->viewport());
    child.setGeometry(10, 700, 40, 100);
    child.show();
    panel->VertScrollBar().SetMargin(5);
    panel->SetAutoScroll(true);
    EXPECT_EQ(panel->VertScrollBar().GetRange(), 805);
    EXPECT_EQ(panel->HorzScrollBar().GetRange(), 50);
    panel->VertScrollBar().SetRange(300);  // an explicit range ends the automatic ones
    EXPECT_FALSE(panel->GetAutoScroll());
    EXPECT_EQ(panel->VertScrollBar().GetRange(), 300);
}

// Scaling the panel puts both bars at 0 and scales the owner's ranges
// (rounded to the nearest); automatic ranges stay the children's.
TEST(ScrollingPanel, AScaleChangeScalesTheRangesAndResetsThePositions) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    auto& h = panel->HorzScrollBar();
    struct TCase {
        int m, d;
        int32_t range, scaled;
        bool moved;  // the positions go to 0
    } cases[] = {{3, 2, 1000, 1500, true}, {2, 3, 1001, 667, true}, {1, 2, 1001, 501, true},
                 {5, 5, 1000, 1000, false}, {3, 0, 1000, 1000, false}, {-1, 1, 1000, 0, true},
                 {INT_MAX, 1, 1000, INT_MAX, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + "/" + std::to_string(c.d));
        v.SetRange(c.range);
        h.SetRange(c.range);
        v.SetPosition(300);
        h.SetPosition(200);
        panel->ChangeScale(c.m, c.d);
        EXPECT_EQ(v.GetRange(), c.scaled);
        EXPECT_EQ(h.GetRange(), c.scaled);
        EXPECT_EQ(v.GetPosition(), c.moved ? 0 : 300);
        EXPECT_EQ(h.GetPosition(), c.moved ? 0 : 200);
    }
    QWidget child(panel->viewport());
    child.setGeometry(10, 700, 40, 100);
    child.show();
    panel->SetAutoScroll(true);
    ASSERT_EQ(v.GetRange(), 800);
    v.SetPosition(100);
    panel->ChangeScale(2, 1);
    EXPECT_EQ(v.GetPosition(), 0);
    EXPECT_EQ(v.GetRange(), 800) << "automatic ranges come from the children";
    EXPECT_TRUE(panel->GetAutoScroll());
}

// A tall bar is painted band by band; the picture must be the one the
// application's style paints in one go, wherever the thumb stands across the
// bands' edges and in each state of the thumb.
TEST(ScrollingPanel, BarsPaintedInBandsLookAsTheStylePaintsThem) {
    auto panel = MakePanel(300, 700);
    auto& v = panel->VertScrollBar();
    v.SetRange(20000);
    panel->HorzScrollBar().SetRange(3000);
    for (QScrollBar* bar : {panel->verticalScrollBar(), panel->horizontalScrollBar()}) {
        ASSERT_TRUE(bar->isVisible());
        ASSERT_NE(bar->style(), QApplication::style()) << "the bars have their own style";
    }
    QScrollBar* bar = panel->verticalScrollBar();
    ASSERT_GT(bar->height(), 4 * TBandedScrollBarStyle::kBandRows);
    QStyle* banded = bar->style();
    for (int pos : {0, 1234, 5000, 9999, bar->maximum()}) {
        for (bool down : {false, true}) {
            SCOPED_TRACE(testing::Message() << "position " << pos << (down ? ", thumb held" : ""));
            bar->setSliderDown(down);
            bar->setSliderPosition(pos);
            const QImage ours = bar->grab().toImage();
            bar->setStyle(nullptr);
            const QImage whole = bar->grab().toImage();
            bar->setStyle(banded);
            ASSERT_FALSE(ours.isNull());
            EXPECT_EQ(ours, whole);
            bar->setSliderDown(false);
        }
    }
}

}  // namespace

// The look of a bar: each setter keeps its value and updates the bars at
// once. The thickness decides how much room the bar takes; 0 (or less)
// gives the platform's own.
TEST(ScrollingPanel, LookPropertiesAreKeptAndTheSizeTakesItsRoom) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    auto& h = panel->HorzScrollBar();
    const int platform = VExt(*panel);
    // Defaults.
    EXPECT_EQ(v.GetStyle(), TScrollBarStyle::ssRegular);
    EXPECT_EQ(v.GetSize(), 0);
    EXPECT_EQ(v.GetThumbSize(), 0);
    EXPECT_EQ(v.GetButtonSize(), 0);
    EXPECT_TRUE(v.GetParentColor());
    EXPECT_EQ(v.GetColor(), TControlScrollBar::ButtonHighlight());
    v.SetRange(1000);
    h.SetRange(1000);
    EXPECT_FALSE(v.GetUpdateNeeded()) << "the first update handed the look over";

    struct TCase {
        int32_t set;
        int32_t kept;
        int thickness;
    } sizes[] = {{40, 40, 40}, {0, 0, platform}, {-7, 0, platform}, {1000000, TControlScrollBar::kMaxBarSize, -1}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.set);
        v.SetSize(c.set);
        EXPECT_EQ(v.GetSize(), c.kept);
        EXPECT_FALSE(v.GetUpdateNeeded());
        if (c.thickness < 0) continue;  // wider than the panel: only kept
        EXPECT_EQ(VExt(*panel), c.thickness);
        // The bar takes that much of the width: what the horizontal bar
        // scrolls over is the rest.
        EXPECT_EQ(h.ControlSize(), 300 - c.thickness);
        EXPECT_EQ(h.GetCalcRange(), 1000 - (300 - c.thickness));
        QApplication::processEvents();
        EXPECT_EQ(panel->viewport()->width(), 300 - c.thickness);
    }
    v.SetSize(0);
    h.SetSize(25);
    EXPECT_EQ(HExt(*panel), 25);
    EXPECT_EQ(VExt(*panel), platform) << "each bar has its own size";
    EXPECT_EQ(v.ControlSize(), 200 - 25);

    // The shortest thumb goes to the bar's metric; button size is kept.
    v.SetThumbSize(30);
    EXPECT_EQ(v.GetThumbSize(), 30);
    EXPECT_EQ(panel->verticalScrollBar()->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr,
                                                                 panel->verticalScrollBar()),
              30);
    v.SetThumbSize(0);
    EXPECT_EQ(panel->verticalScrollBar()->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr,
                                                                 panel->verticalScrollBar()),
              QApplication::style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr,
                                                 panel->verticalScrollBar()));
    v.SetButtonSize(17);
    EXPECT_EQ(v.GetButtonSize(), 17);
    v.SetButtonSize(-1);
    EXPECT_EQ(v.GetButtonSize(), 0);

    // Hot tracking lights the part under the mouse (Qt's hover).
    v.SetStyle(TScrollBarStyle::ssHotTrack);
    EXPECT_EQ(v.GetStyle(), TScrollBarStyle::ssHotTrack);
    EXPECT_TRUE(panel->verticalScrollBar()->testAttribute(Qt::WA_Hover));
    v.SetStyle(TScrollBarStyle::ssFlat);
    EXPECT_FALSE(panel->verticalScrollBar()->testAttribute(Qt::WA_Hover));
    EXPECT_FALSE(h.GetUpdateNeeded());
    EXPECT_FALSE(v.GetUpdateNeeded());
    // Positions and ranges are untouched by the look.
    v.SetPosition(100);
    v.SetSize(33);
    EXPECT_EQ(v.GetPosition(), 100);
    EXPECT_EQ(v.GetRange(), 1000);
}

// The arrow buttons take the length the bar is given: the parts the style
// reports and where clicks land follow it, and 0 gives the look's own
// layout back. A flat bar is painted in plain fills of its colours.
TEST(ScrollingPanel, ButtonSizeLaysOutTheArrowsAndAFlatBarPaintsPlain) {
    auto panel = MakePanel(300, 400);
    auto& v = panel->VertScrollBar();
    v.SetRange(2000);
    QScrollBar* bar = panel->verticalScrollBar();
    auto option = [bar] {
        QStyleOptionSlider o;
        o.initFrom(bar);
        o.orientation = bar->orientation();
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = o.sliderValue = bar->sliderPosition();
        o.singleStep = bar->singleStep();
        o.pageStep = bar->pageStep();
        o.subControls = QStyle::SC_All;
        return o;
    };
    auto part = [&](QStyle::SubControl sub) {
        const QStyleOptionSlider o = option();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, sub, bar);
    };
    const int w = bar->width(), h = bar->height();
    ASSERT_EQ(h, 400);
    struct TCase {
        int32_t set;
        int length;
    } cases[] = {{30, 30}, {60, 60}, {1000, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        v.SetButtonSize(c.set);
        EXPECT_EQ(part(QStyle::SC_ScrollBarSubLine), QRect(0, 0, w, c.length));
        EXPECT_EQ(part(QStyle::SC_ScrollBarAddLine), QRect(0, h - c.length, w, c.length));
        EXPECT_EQ(part(QStyle::SC_ScrollBarGroove), QRect(0, c.length, w, h - 2 * c.length));
        const QRect thumb = part(QStyle::SC_ScrollBarSlider);
        EXPECT_TRUE(part(QStyle::SC_ScrollBarGroove).contains(thumb) || thumb.height() == 0);
        EXPECT_EQ(part(QStyle::SC_ScrollBarSubPage).bottom() + 1, thumb.top());
        EXPECT_EQ(thumb.bottom() + 1, part(QStyle::SC_ScrollBarAddPage).top());
    }
    // The thumb stands where the position puts it and is as long as the
    // view is of the range.
    v.SetButtonSize(40);
    v.SetPosition(v.GetCalcRange());
    EXPECT_EQ(part(QStyle::SC_ScrollBarSlider).bottom(), h - 40 - 1);
    EXPECT_EQ(part(QStyle::SC_ScrollBarSlider).height(), 320 * 400 / 2000);
    // A click 30 pixels from an end is on a 40-pixel arrow: a line, not a
    // page.
    v.SetPosition(500);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(w / 2, 30));
    EXPECT_EQ(v.GetPosition(), 500 - v.GetIncrement());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(w / 2, h - 30));
    EXPECT_EQ(v.GetPosition(), 500);
    v.SetButtonSize(0);
    const QStyleOptionSlider o = option();
    EXPECT_EQ(part(QStyle::SC_ScrollBarSubLine),
              QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSubLine, bar));

    // Flat: the bar's colour where the page areas are, the thumb in the
    // palette's mid tone, and not the regular look.
    v.SetPosition(0);
    v.SetColor(QColor(0x12, 0x34, 0x56));
    const QImage regular = bar->grab().toImage();
    v.SetStyle(TScrollBarStyle::ssFlat);
    const QImage flat = bar->grab().toImage();
    EXPECT_NE(flat, regular);
    const QRect page = part(QStyle::SC_ScrollBarAddPage), thumb = part(QStyle::SC_ScrollBarSlider);
    ASSERT_FALSE(page.isEmpty());
    ASSERT_FALSE(thumb.isEmpty());
    EXPECT_EQ(QColor(flat.pixel(page.center())), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(QColor(flat.pixel(page.left() + 1, page.bottom() - 1)), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(flat.pixel(thumb.center()), bar->palette().color(QPalette::Mid).rgb());
    // Flat with arrows of their own length paints the same way.
    v.SetButtonSize(50);
    const QImage flatLong = bar->grab().toImage();
    EXPECT_EQ(QColor(flatLong.pixel(w / 2, 2)), QColor(0x12, 0x34, 0x56)) << "a bare arrow, no bevel";
    EXPECT_EQ(flatLong.pixel(part(QStyle::SC_ScrollBarSlider).center()), bar->palette().color(QPalette::Mid).rgb());
}

TEST(ScrollingPanel, ColorAndParentColor) {
    auto panel = MakePanel(300, 200);
    auto& v = panel->VertScrollBar();
    v.SetRange(1000);
    QScrollBar* bar = panel->verticalScrollBar();
    const QColor inherited = bar->palette().color(QPalette::Window);
    const QImage before = bar->grab().toImage();
    v.SetColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(v.GetColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(v.GetParentColor()) << "a colour of its own leaves the parent's";
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(bar->palette().color(QPalette::Button), QColor(0x12, 0x34, 0x56));
    // The bar paints in it: its picture changes.
    EXPECT_NE(bar->grab().toImage(), before);
    // ParentColor gives the highlight colour and the inherited palette back.
    v.SetParentColor(true);
    EXPECT_TRUE(v.GetParentColor());
    EXPECT_EQ(v.GetColor(), TControlScrollBar::ButtonHighlight());
    EXPECT_EQ(bar->palette().color(QPalette::Window), inherited);
    EXPECT_EQ(bar->grab().toImage(), before);
    // The highlight colour itself keeps the bar on its parent's colour.
    v.SetColor(TControlScrollBar::ButtonHighlight());
    EXPECT_TRUE(v.GetParentColor());
    v.SetColor(Qt::red);
    v.SetParentColor(false);
    EXPECT_EQ(v.GetColor(), QColor(Qt::red));
}

// Right to left: the horizontal bar goes to the end of its range when the
// direction turns, back to 0 when it turns back; flipping mirrors each
// child's left edge within the client width, or within the horizontal
// range when that is larger (after the bar went to 0).
TEST(ScrollingPanel, RightToLeftMovesTheBarAndFlippingMirrorsTheChildren) {
    auto panel = MakePanel(300, 200);
    auto& h = panel->HorzScrollBar();
    h.SetRange(1000);
    ASSERT_GT(h.GetCalcRange(), 0);
    panel->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(h.GetPosition(), h.GetCalcRange());
    panel->setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(h.GetPosition(), 0);

    // Children within the client width (no horizontal range).
    auto small = MakePanel(300, 200);
    const int cw = small->viewport()->width();
    QWidget a(small->viewport()), b(small->viewport());
    a.setGeometry(10, 5, 40, 20);
    b.setGeometry(200, 30, 100, 20);
    a.show();
    b.show();
    small->FlipChildren();
    EXPECT_EQ(a.geometry(), QRect(cw - 50, 5, 40, 20));
    EXPECT_EQ(b.geometry(), QRect(cw - 300, 30, 100, 20));
    small->FlipChildren();  // twice is the start again
    EXPECT_EQ(a.geometry(), QRect(10, 5, 40, 20));
    EXPECT_EQ(b.geometry(), QRect(200, 30, 100, 20));

    // A range wider than the view: the bar goes to 0 first, the children
    // follow it, and the mirror is the range's.
    QWidget c(panel->viewport());
    c.setGeometry(0, 0, 40, 20);
    c.show();
    h.SetPosition(100);
    EXPECT_EQ(c.x(), -100);
    panel->FlipChildren();
    EXPECT_EQ(h.GetPosition(), 0);
    EXPECT_EQ(c.x(), 1000 - 40);
    // A hidden bar leaves the client width.
    h.SetVisible(false);
    c.move(10, 0);
    panel->FlipChildren();
    EXPECT_EQ(c.x(), panel->viewport()->width() - 50);
}
