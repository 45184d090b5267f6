// The viewer's mouse tools, regions and search hit, driven with QTest mouse
// events on the page surfaces. Pages carry a black box at a known place, so
// where a shape lands is checked against where the page picture shows it.

#include "ViewerSuite.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QAction>
#include <QBitmap>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainterPath>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// A black box 150 x 75 points whose top left is 75 points from the left and
// the top: pixels (100, 100) to (300, 200) of the page at 96 per inch.
constexpr QRect kBox(100, 100, 200, 100);
const std::string kBoxContent = "0 0 0 rg 75 642 150 75 re f";

bool Dark(QRgb c) { return qGray(c) < 100; }

// The bounding box of the dark pixels of the image inside AWithin.
QRect DarkBox(const QImage& image, QRect within = {}) {
    if (within.isNull()) within = image.rect();
    within = within.intersected(image.rect());
    int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x)
            if (Dark(row[x])) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

void ExpectNearRect(const QRect& a, const QRect& b, int tolerance) {
    EXPECT_NEAR(a.left(), b.left(), tolerance) << "left";
    EXPECT_NEAR(a.top(), b.top(), tolerance) << "top";
    EXPECT_NEAR(a.right(), b.right(), tolerance) << "right";
    EXPECT_NEAR(a.bottom(), b.bottom(), tolerance) << "bottom";
}

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QImage CursorImage(const QCursor& c) { return c.bitmap().toImage(); }

class ToolsTest : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        std::vector<std::pair<std::string, std::string>> pages;
        for (int n = 1; n <= 12; ++n) {
            std::string content = kBoxContent;
            if (n == 2) content += " BT /F1 24 Tf 300 300 Td (needle) Tj ET";
            pages.push_back({"", content});
        }
        pdf_ = MakePdf(*dir_, "boxes", pages);
    }
    QSize DefaultSize() const override { return {600, 700}; }

    // A left-button drag on a surface, in surface pixels.
    static void Drag(TqzPageSurface* s, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mousePress(s, Qt::LeftButton, keys, from);
        QTest::mouseMove(s, (from + to) / 2);
        QTest::mouseMove(s, to);
        QTest::mouseRelease(s, Qt::LeftButton, keys, to);
    }
};

TEST_F(ToolsTest, EachToolShowsItsCursorOnTheViewerAndEverySurface) {
    TqzPDFViewer& v = Open();
    EXPECT_EQ(v.GetViewerMode(), TqzViewerMode::vmHand);
    // The four drawn cursors: 32 x 32, hot spot top left, all different.
    for (int i = 1; i <= 4; ++i) {
        const QCursor& c = v.Cursor(static_cast<TqzToolCursor>(i));
        EXPECT_EQ(c.shape(), Qt::BitmapCursor);
        EXPECT_EQ(c.hotSpot(), QPoint(0, 0));
        EXPECT_EQ(c.bitmap().size(), QSize(32, 32));
        EXPECT_EQ(c.mask().size(), QSize(32, 32));
        for (int j = 1; j < i; ++j)
            EXPECT_NE(CursorImage(c), CursorImage(v.Cursor(static_cast<TqzToolCursor>(j)))) << i << " " << j;
    }
    struct Case {
        TqzViewerMode mode;
        Qt::CursorShape shape;
        int drawn;  // 0: a system cursor
    };
    const Case cases[] = {
        {TqzViewerMode::vmSelect, Qt::IBeamCursor, 0},  {TqzViewerMode::vmSnapshot, Qt::CrossCursor, 0},
        {TqzViewerMode::vmHighlight, Qt::ArrowCursor, 0}, {TqzViewerMode::vmZoom, Qt::BitmapCursor, 3},
        {TqzViewerMode::vmHand, Qt::BitmapCursor, 1},
    };
    ASSERT_GE(v.PageManager().VisiblePages().size(), 2u);
    for (const Case& c : cases) {
        v.SetViewerMode(c.mode);
        std::vector<QWidget*> targets{v.viewport()};
        for (const auto& s : v.PageManager().VisiblePages()) targets.push_back(s.get());
        for (QWidget* w : targets) {
            EXPECT_EQ(w->cursor().shape(), c.shape) << static_cast<int>(c.mode);
            if (c.drawn) {
                EXPECT_EQ(CursorImage(w->cursor()), CursorImage(v.Cursor(static_cast<TqzToolCursor>(c.drawn))));
            }
        }
    }
    // The hand closes while it drags and opens again.
    TqzPageSurface* s = Surface(1);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_EQ(CursorImage(s->cursor()), CursorImage(v.Cursor(TqzToolCursor::ClosedHand)));
    EXPECT_EQ(CursorImage(v.viewport()->cursor()), CursorImage(v.Cursor(TqzToolCursor::ClosedHand)));
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_EQ(CursorImage(s->cursor()), CursorImage(v.Cursor(TqzToolCursor::OpenHand)));
    // Ctrl in the zoom tool shows the zoom-out cursor while held.
    v.SetViewerMode(TqzViewerMode::vmZoom);
    QTest::keyPress(&v, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(CursorImage(s->cursor()), CursorImage(v.Cursor(TqzToolCursor::ZoomOut)));
    QTest::keyRelease(&v, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(CursorImage(s->cursor()), CursorImage(v.Cursor(TqzToolCursor::ZoomIn)));
}

TEST_F(ToolsTest, TheSelectMarqueeMakesNumberedRegionsAndCtrlKeepsTheEarlierOnes) {
    TqzPDFViewer& v = Open({600, 700}, 50);
    v.SetViewerMode(TqzViewerMode::vmSelect);
    TqzPageSurface* s = Surface(1);
    ASSERT_NE(s, nullptr);
    std::vector<std::pair<QRect, QString>> marquees;
    v.OnMarqueeSelect = [&](TqzPDFViewer&, TqzShiftState shift, const QRect& r, QFont&, QColor&, QString& text,
                            int32_t page) {
        EXPECT_EQ(page, 1);
        EXPECT_TRUE(shift & ssLeft);
        marquees.push_back({r, text});
    };
    Drag(s, {50, 50}, {150, 100});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    const TqzSelectedRegion& first = v.SelectedRegions()[0];
    auto& w1 = static_cast<TqzRegionSelectionWidget&>(first.RegionHighlighter());
    EXPECT_EQ(w1.LabelText(), "Region 1");
    EXPECT_EQ(first.PageIndex(), 1);
    EXPECT_TRUE(first.Interactive());
    EXPECT_TRUE(first.Transparent());
    EXPECT_EQ(first.HighlightColor(), QColor(0xA6, 0xCA, 0xF0));
    // Kept in page units: the view is at 50 %.
    EXPECT_EQ(first.StartPoint(), QPoint(100, 100));
    EXPECT_EQ(first.EndPoint(), QPoint(300, 200));
    EXPECT_EQ(first.Width(), 200);
    EXPECT_EQ(first.Height(), 100);
    EXPECT_EQ(w1.parentWidget(), s);
    EXPECT_TRUE(w1.isVisible());
    EXPECT_EQ(w1.geometry(), QRect(50, 50, 100, 50));
    ASSERT_EQ(marquees.size(), 1u);
    EXPECT_EQ(marquees[0].first, QRect(50, 50, 100, 50));
    EXPECT_EQ(marquees[0].second, "Region 1");

    // Ctrl keeps the first; the handler renames the second.
    v.OnMarqueeSelect = [&](TqzPDFViewer&, TqzShiftState shift, const QRect&, QFont&, QColor& color, QString& text,
                            int32_t) {
        EXPECT_TRUE(shift & ssCtrl);
        EXPECT_EQ(text, "Region 2");
        text = "Mine";
        color = Qt::green;
    };
    Drag(s, {200, 200}, {120, 150}, Qt::ControlModifier);
    ASSERT_EQ(v.SelectedRegionsCount(), 2);
    const TqzSelectedRegion& second = v.SelectedRegions()[1];
    auto& w2 = static_cast<TqzRegionSelectionWidget&>(second.RegionHighlighter());
    EXPECT_EQ(w2.LabelText(), "Mine");
    EXPECT_EQ(w2.LabelColor(), QColor(Qt::green));
    // Drawn up and to the left: the corners stay as drawn, the shape shows
    // all the same.
    EXPECT_EQ(second.StartPoint(), QPoint(400, 400));
    EXPECT_EQ(second.Width(), -160);
    EXPECT_EQ(second.Height(), -100);
    EXPECT_EQ(w2.geometry(), QRect(120, 150, 80, 50));

    // Without Ctrl the earlier regions go; the numbering starts again.
    v.OnMarqueeSelect = nullptr;
    Drag(s, {10, 10}, {40, 40});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    EXPECT_EQ(static_cast<TqzRegionSelectionWidget&>(v.SelectedRegions()[0].RegionHighlighter()).LabelText(),
              "Region 1");
}

TEST_F(ToolsTest, AMarqueeHandlerMayDropTheRegionItWasToldOf) {
    // What a handler does to the regions (or to the view) leaves nothing
    // for the viewer to write into afterwards; the font it changes is its
    // own copy, given back to a widget that is still there.
    TqzPDFViewer& v = Open({600, 700}, 50);
    v.SetViewerMode(TqzViewerMode::vmSelect);
    TqzPageSurface* s = Surface(1);
    ASSERT_NE(s, nullptr);
    const std::vector<std::pair<const char*, std::function<void(QFont&)>>> handlers = {
        {"clears the selection", [&](QFont& font) { v.ClearSelectedRegions(); font.setPointSize(31); }},
        {"clears every region", [&](QFont& font) { v.ClearAllRegions(); font.setBold(true); }},
        {"deactivates the view", [&](QFont& font) { v.SetActive(false); font.setItalic(true); }},
    };
    for (const auto& [what, act] : handlers) {
        SCOPED_TRACE(what);
        v.SetActive(true);
        s = Surface(1);
        ASSERT_NE(s, nullptr);
        int calls = 0;
        v.OnMarqueeSelect = [&](TqzPDFViewer&, TqzShiftState, const QRect&, QFont& font, QColor& color,
                                QString& text, int32_t) {
            ++calls;
            act(font);
            color = Qt::red;
            text = "after the handler";
        };
        Drag(s, {50, 50}, {150, 100});
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(v.SelectedRegionsCount(), 0);
    }
    // A handler that keeps the region sees its font change on the widget.
    v.SetActive(true);
    s = Surface(1);
    ASSERT_NE(s, nullptr);
    v.OnMarqueeSelect = [&](TqzPDFViewer&, TqzShiftState, const QRect&, QFont& font, QColor&, QString&, int32_t) {
        font.setPointSize(29);
    };
    Drag(s, {50, 50}, {150, 100});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    EXPECT_EQ(static_cast<TqzRegionSelectionWidget&>(v.SelectedRegions()[0].RegionHighlighter()).LabelFont().pointSize(),
              29);
    v.OnMarqueeSelect = nullptr;
}

TEST_F(ToolsTest, TheMarqueeIsDrawnOverThePageAndLeavesNoTrace) {
    TqzPDFViewer& v = Open();
    v.SetViewerMode(TqzViewerMode::vmSelect);
    TqzPageSurface* s = Surface(1);
    const QImage before = Grab(s);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, {40, 260});
    QTest::mouseMove(s, {400, 400});
    EXPECT_EQ(s->Marquee(), QRect(40, 260, 360, 140));
    QImage during = Grab(s);
    // The dotted bottom edge runs over white paper: some of it is dark.
    int dark = 0;
    for (int x = 40; x < 400; ++x) dark += Dark(during.pixel(x, 400)) ? 1 : 0;
    EXPECT_GT(dark, 60);
    EXPECT_LT(dark, 300);
    // A smaller marquee: the old edge is page again.
    QTest::mouseMove(s, {200, 300});
    during = Grab(s);
    for (int x = 40; x < 400; x += 7) EXPECT_EQ(during.pixel(x, 400), before.pixel(x, 400)) << x;
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, {200, 300});
    EXPECT_TRUE(s->Marquee().isNull());
}

TEST_F(ToolsTest, TheHighlightToolMakesAShapeOfItsColourThatLetsThePageShowThrough) {
    TqzPDFViewer& v = Open();
    EXPECT_EQ(v.GetHighlightRegionColor(), QColor(255, 255, 0));
    EXPECT_EQ(v.GetHighlightRegionShape(), TqzShapeType::stRectangle);
    v.SetViewerMode(TqzViewerMode::vmHighlight);
    v.SetHighlightRegionShape(TqzShapeType::stEllipse);
    v.SetHighlightRegionColor(QColor(255, 255, 0));
    TqzPageSurface* s = Surface(1);
    // A region made earlier in the highlight tool stays.
    Drag(s, {400, 400}, {450, 450});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);

    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, {50, 50});
    QTest::mouseMove(s, {350, 250});
    ASSERT_NE(v.DragShape(), nullptr);
    EXPECT_EQ(v.DragShape()->parentWidget(), s);
    EXPECT_EQ(v.DragShape()->geometry(), QRect(50, 50, 300, 200));
    EXPECT_EQ(v.DragShape()->Shape(), TqzShapeType::stEllipse);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, {350, 250});
    EXPECT_EQ(v.DragShape(), nullptr);

    ASSERT_EQ(v.SelectedRegionsCount(), 2);
    const TqzSelectedRegion& r = v.SelectedRegions()[1];
    const TqzHighlightWidget& w = r.RegionHighlighter();
    EXPECT_EQ(w.Shape(), TqzShapeType::stEllipse);
    EXPECT_EQ(w.BrushColor(), QColor(255, 255, 0));
    EXPECT_FALSE(r.Interactive());
    EXPECT_TRUE(r.Transparent());
    EXPECT_EQ(w.geometry(), QRect(50, 50, 300, 200));

    const QImage page = Grab(s);
    // White paper inside the ellipse takes the colour; the black box under
    // it stays black; paper outside the ellipse (a corner of its box) stays
    // white.
    const QRgb paper = page.pixel(70, 150);
    EXPECT_NEAR(qRed(paper), 255, 8);
    EXPECT_NEAR(qGreen(paper), 255, 8);
    EXPECT_NEAR(qBlue(paper), 0, 8);
    EXPECT_TRUE(Dark(page.pixel(200, 150)));
    EXPECT_EQ(page.pixel(345, 245), qRgb(255, 255, 255));
    // Not interactive: a press on it reaches the page (and clears the
    // search hit, not the highlights).
    int pageEvents = 0, regionEvents = 0;
    v.OnMouseActivity = [&](auto&&...) { ++pageEvents; };
    v.OnRegionMouseActivity = [&](auto&&...) { ++regionEvents; };
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, {200, 150});
    EXPECT_GT(pageEvents, 0);
    EXPECT_EQ(regionEvents, 0);
}

TEST_F(ToolsTest, TheSnapshotCopiesThePagePartUnderTheMarquee) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) GTEST_SKIP() << "no clipboard";
    const std::unique_ptr<QImage> whole = doc_.GetBitmap(1, 72, 72, 0);
    ASSERT_FALSE(whole->isNull());
    // A rectangle across the box's lower right corner, in page units.
    const TqzIntRect part{250, 160, 410, 260};
    const QRect expected(250, 160, 160, 100);
    struct Case {
        double zoom;
        TqzRotationAngle rotation;
    };
    const Case cases[] = {{100, TqzRotationAngle::ra0},
                          {50, TqzRotationAngle::ra0},
                          {150, TqzRotationAngle::raCW90},
                          {75, TqzRotationAngle::raCW180},
                          {100, TqzRotationAngle::raACW90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(RotationDegrees(c.rotation)));
        TqzPDFViewer& v = Open({700, 700}, c.zoom);
        v.SetRotationAngle(c.rotation);
        v.SetViewerMode(TqzViewerMode::vmSnapshot);
        TqzPageSurface* s = Surface(1);
        ASSERT_NE(s, nullptr);
        std::vector<QRect> before, after;
        v.BeforeSnapshot = [&](TqzPDFViewer&, int32_t page, const QRect& r, bool& handled) {
            EXPECT_EQ(page, 1);
            EXPECT_FALSE(handled);
            before.push_back(r);
        };
        v.AfterSnapshot = [&](TqzPDFViewer&, int32_t, const QRect& r, bool&) { after.push_back(r); };
        clipboard->clear();
        Drag(s, v.GetTransformedPoint({part.Left, part.Top}, 1), v.GetTransformedPoint({part.Right, part.Bottom}, 1));
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        ExpectNearRect(before[0], expected, 1);
        const QImage got = clipboard->image().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(got, whole->copy(before[0]).convertToFormat(QImage::Format_RGB32));
        // The marquee left a selected region too.
        EXPECT_EQ(v.SelectedRegionsCount(), 1);
    }
    // A host that handles the snapshot itself keeps the clipboard as it was.
    TqzPDFViewer& v = Open();
    v.SetViewerMode(TqzViewerMode::vmSnapshot);
    v.BeforeSnapshot = [](TqzPDFViewer&, int32_t, const QRect&, bool& handled) { handled = true; };
    bool afterSaysHandled = false;
    v.AfterSnapshot = [&](TqzPDFViewer&, int32_t, const QRect&, bool& handled) { afterSaysHandled = handled; };
    clipboard->setText("kept");
    Drag(Surface(1), {10, 10}, {60, 60});
    EXPECT_EQ(clipboard->text(), "kept");
    EXPECT_TRUE(afterSaysHandled);
}

TEST_F(ToolsTest, TheZoomToolStepsInAndWithCtrlOut) {
    TqzPDFViewer& v = Open({600, 700}, 100);
    ASSERT_LT(v.GetStandardZoomValue(TqzStdZoomType::sztFitWidth), 100);
    v.SetViewerMode(TqzViewerMode::vmZoom);
    // Each click is one zoom change, told once.
    std::vector<double> zooms;
    v.OnZoomChange = [&](TqzPDFViewer&, double z) { zooms.push_back(z); };
    QTest::mouseClick(Surface(1), Qt::LeftButton, Qt::NoModifier, {100, 100});
    EXPECT_EQ(v.GetZoom(), 150);
    EXPECT_EQ(zooms, (std::vector<double>{150}));
    zooms.clear();
    QTest::mouseClick(Surface(1), Qt::LeftButton, Qt::ControlModifier, {100, 100});
    EXPECT_EQ(v.GetZoom(), 100);
    EXPECT_EQ(zooms, (std::vector<double>{100}));
    // Only the left button zooms.
    zooms.clear();
    QTest::mouseClick(Surface(1), Qt::RightButton, Qt::NoModifier, {100, 100});
    EXPECT_EQ(v.GetZoom(), 100);
    EXPECT_TRUE(zooms.empty());
    // A click on a page low in the view: zooming in leaves that page out of
    // the window of surfaces while its own event runs. It waits, hidden,
    // until the event is over.
    v.SetZoom(10);
    v.GoToPage(1, 0, 0);
    TqzPageSurface* low = Surface(6);
    ASSERT_NE(low, nullptr);
    ASSERT_LT(low->y() + 5, v.viewport()->height());
    QPointer<TqzPageSurface> clicked = low;
    QTest::mouseClick(low, Qt::LeftButton, Qt::NoModifier, {20, 5});
    EXPECT_EQ(v.GetZoom(), 25);
    EXPECT_EQ(Surface(6), nullptr);
    ASSERT_FALSE(clicked.isNull());
    EXPECT_FALSE(clicked->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    // More clicks at the foot of pages, in and out.
    v.GoToPage(6, 0, 0);
    for (int i = 0; i < 6; ++i) {
        TqzPageSurface* s = Surface(v.GetCurrentPageIndex());
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s, Qt::LeftButton, i % 2 ? Qt::ControlModifier : Qt::NoModifier, {20, s->height() - 5});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ToolsTest, MouseActivityIsReportedInPageUnits) {
    struct Event {
        TqzViewerMouseActivity activity;
        int page, x, y, w, h;
    };
    struct Case {
        double zoom;
        TqzRotationAngle rotation;
    };
    const Case cases[] = {{50, TqzRotationAngle::ra0}, {200, TqzRotationAngle::ra0},
                          {100, TqzRotationAngle::raCW90}, {100, TqzRotationAngle::raCW270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(RotationDegrees(c.rotation)));
        // Wide enough that the box is in view on a page lying on its side:
        // QTest moves the pointer over the window.
        TqzPDFViewer& v = Open({1150, 800}, c.zoom);
        v.SetRotationAngle(c.rotation);
        v.SetViewerMode(TqzViewerMode::vmSelect);
        TqzPageSurface* s = Surface(1);
        ASSERT_NE(s, nullptr);
        // Where the page picture shows the box: its corners are the box's
        // corners in page units.
        const QRect shown = DarkBox(Grab(s));
        ASSERT_FALSE(shown.isNull());
        const QPoint a = shown.topLeft() + QPoint(1, 1), b = shown.bottomRight();
        const QPoint pa = v.GetOriginalPoint(a, 1), pb = v.GetOriginalPoint(b, 1);
        const QRect box = QRect(pa, pb).normalized();
        ExpectNearRect(box, kBox, 3);

        std::vector<Event> events;
        v.OnMouseActivity = [&](TqzPDFViewer&, TqzShiftState, TqzViewerMouseActivity act, int32_t page, int32_t x,
                                int32_t y, int32_t w, int32_t h) { events.push_back({act, page, x, y, w, h}); };
        QTest::mouseMove(s, a - QPoint(5, 5));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].activity, TqzViewerMouseActivity::vmaMoving);
        EXPECT_EQ(events[0].w, 0);
        events.clear();
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(s, b);
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, b);
        ASSERT_EQ(events.size(), 4u);
        const TqzViewerMouseActivity order[] = {
            TqzViewerMouseActivity::vmaButtonDown, TqzViewerMouseActivity::vmaSelecting,
            TqzViewerMouseActivity::vmaButtonUp, TqzViewerMouseActivity::vmaButtonUp};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(events[i].activity, order[i]) << i;
            EXPECT_EQ(events[i].page, 1);
            EXPECT_EQ(QPoint(events[i].x, events[i].y), pa) << i;
        }
        EXPECT_EQ(events[0].w, 0);
        // The drag's sizes are the box's, whatever the zoom and turn.
        EXPECT_NEAR(events[1].w, kBox.width(), 4);
        EXPECT_NEAR(events[1].h, kBox.height(), 4);
        EXPECT_EQ(events[3].w, events[1].w);
    }
}

TEST_F(ToolsTest, RegionShapesLieOverTheirPagePartAfterZoomRotationAndScroll) {
    TqzPDFViewer& v = Open({700, 700}, 100);
    const int index = v.HighlightRegion({kBox.left(), kBox.top(), kBox.left() + kBox.width(),
                                         kBox.top() + kBox.height()},
                                        1, "the box", QColor(255, 180, 180), false, nullptr, true);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(v.HighlightedRegions().Count(), 1);
    const TqzHighlightedRegion& r = v.HighlightedRegions()[0];
    EXPECT_EQ(r.Hint(), "the box");
    TqzHighlightWidget& w = r.RegionHighlighter();
    struct Case {
        double zoom;
        TqzRotationAngle rotation;
    };
    const Case cases[] = {{100, TqzRotationAngle::ra0},      {50, TqzRotationAngle::ra0},
                          {137.5, TqzRotationAngle::raCW90}, {80, TqzRotationAngle::raCW180},
                          {120, TqzRotationAngle::raCW270},  {100, TqzRotationAngle::raACW90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(RotationDegrees(c.rotation)));
        v.SetZoom(c.zoom);
        v.SetRotationAngle(c.rotation);
        v.GoToPage(1, 0, 0);
        TqzPageSurface* s = Surface(1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(w.parentWidget(), s);
        EXPECT_TRUE(w.isVisible());
        // The shape is pink multiplied in: the box stays black, so the dark
        // pixels of the page picture are the box.
        const QRect shown = DarkBox(Grab(s));
        ExpectNearRect(w.geometry(), shown, 2);
        // And the paper beside it white.
        const QImage page = Grab(s);
        EXPECT_EQ(page.pixel(w.geometry().left() - 3, w.geometry().center().y()), qRgb(255, 255, 255));
    }
}

TEST_F(ToolsTest, RegionsSurviveTheirSurfaceWhileTheViewScrollsAway) {
    TqzPDFViewer& v = Open({600, 500}, 100);
    v.SetViewerMode(TqzViewerMode::vmSelect);
    v.GoToPage(3, 0, 0);
    TqzPageSurface* s3 = Surface(3);
    ASSERT_NE(s3, nullptr);
    Drag(s3, {100, 100}, {300, 200});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    v.HighlightRegion({10, 10, 50, 50}, 3, {}, Qt::yellow, true, nullptr, true);
    TqzHighlightWidget& sel = v.SelectedRegions()[0].RegionHighlighter();
    TqzHighlightWidget& hl = v.HighlightedRegions()[0].RegionHighlighter();
    // Far down: page 3 has no surface; the shapes wait, hidden.
    for (int pos = v.GetVScrollPos(); pos < v.GetScrollPosFromPageIndex(11); pos += 333) v.SetVScrollPos(pos);
    v.GoToPage(11, 0, 0);
    EXPECT_EQ(Surface(3), nullptr);
    EXPECT_EQ(sel.parentWidget(), nullptr);
    EXPECT_FALSE(sel.isVisible());
    EXPECT_EQ(hl.parentWidget(), nullptr);
    EXPECT_EQ(v.SelectedRegionsCount(), 1);
    // Back: the new surface of page 3 carries them where they were.
    for (int pos = v.GetVScrollPos(); pos > v.GetScrollPosFromPageIndex(3); pos -= 333) v.SetVScrollPos(pos);
    v.GoToPage(3, 0, 0);
    TqzPageSurface* again = Surface(3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sel.parentWidget(), again);
    EXPECT_TRUE(sel.isVisible());
    EXPECT_EQ(sel.geometry(), QRect(100, 100, 200, 100));
    EXPECT_EQ(hl.parentWidget(), again);
    EXPECT_EQ(hl.geometry(), QRect(10, 10, 40, 40));
    // Clearing frees the shapes with their regions.
    v.ClearAllRegions();
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
    EXPECT_EQ(v.HighlightedRegions().Count(), 0);
    EXPECT_TRUE(again->findChildren<TqzViewerWidget*>().isEmpty());
}

TEST_F(ToolsTest, RegionsGoWithTheViewOrTheDocument) {
    TqzPDFViewer& v = Open();
    v.HighlightRegion({10, 10, 50, 50}, 1, {}, Qt::yellow, false, nullptr, true);
    v.SetViewerMode(TqzViewerMode::vmSelect);
    Drag(Surface(1), {100, 100}, {200, 200});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    v.SetActive(false);
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
    EXPECT_EQ(v.HighlightedRegions().Count(), 0);
    v.SetActive(true);
    v.HighlightRegion({10, 10, 50, 50}, 1, {}, Qt::yellow, false, nullptr, true);
    v.SetPDFDocument(nullptr);
    EXPECT_EQ(v.HighlightedRegions().Count(), 0);
    // A viewer going with regions on its surfaces.
    v.SetPDFDocument(&doc_);
    v.SetActive(true);
    v.HighlightRegion({10, 10, 50, 50}, 1, {}, Qt::yellow, false, nullptr, true);
    Drag(Surface(1), {100, 100}, {200, 200});
    viewer_.reset();
}

TEST_F(ToolsTest, InteractiveRegionsReportTheirMouseAndThePopupMarksTheTool) {
    TqzPDFViewer& v = Open();
    TqzObject tag;
    v.HighlightRegion({100, 100, 300, 200}, 1, {}, Qt::yellow, true, &tag, true);
    const TqzHighlightedRegion& r = v.HighlightedRegions()[0];
    struct Seen {
        TqzViewerMouseActivity activity;
        int page;
        QPoint at;
        TqzRegion* region;
        TqzObject* tag;
    };
    std::vector<Seen> seen;
    v.OnRegionMouseActivity = [&](TqzPDFViewer&, TqzShiftState, TqzViewerMouseActivity a, int32_t page, int32_t x,
                                  int32_t y, TqzRegion* region, TqzObject* obj) {
        seen.push_back({a, page, {x, y}, region, obj});
    };
    int pageEvents = 0;
    v.OnMouseActivity = [&](auto&&...) { ++pageEvents; };
    QWidget& w = r.RegionHighlighter();
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, {20, 30});
    QTest::mouseMove(&w, {25, 35});
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, {25, 35});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].activity, TqzViewerMouseActivity::vmaButtonDown);
    EXPECT_EQ(seen[1].activity, TqzViewerMouseActivity::vmaMoving);
    EXPECT_EQ(seen[2].activity, TqzViewerMouseActivity::vmaButtonUp);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.page, 1);
        EXPECT_EQ(s.region, &r);
        EXPECT_EQ(s.tag, &tag);
    }
    EXPECT_EQ(seen[0].at, QPoint(20, 30));
    EXPECT_EQ(pageEvents, 0);

    // A surface's menu: its first five items say the tool, the rest stay.
    QMenu menu;
    for (const char* text : {"Select", "Hand", "Zoom", "Snapshot", "Highlight", "Other"})
        menu.addAction(text)->setCheckable(true);
    menu.actions()[5]->setChecked(true);
    TqzPageSurface* s = Surface(1);
    s->SetPopupMenu(&menu);
    const std::pair<TqzViewerMode, int> tools[] = {{TqzViewerMode::vmSelect, 0}, {TqzViewerMode::vmHand, 1},
                                                   {TqzViewerMode::vmZoom, 2}, {TqzViewerMode::vmSnapshot, 3},
                                                   {TqzViewerMode::vmHighlight, 4}};
    for (const auto& [mode, item] : tools) {
        v.SetViewerMode(mode);
        QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, {500, 500});
        QTest::mouseRelease(s, Qt::RightButton, Qt::NoModifier, {500, 500});
        for (int i = 0; i < 5; ++i) EXPECT_EQ(menu.actions()[i]->isChecked(), i == item) << item << " " << i;
        EXPECT_TRUE(menu.actions()[5]->isChecked());
    }
}

TEST_F(ToolsTest, TheSearchHitIsShownOnItsPageKeptInViewByTheZoomAndClearedByAPress) {
    TqzPDFViewer& v = Open({600, 700}, 100);
    EXPECT_EQ(v.GetSearchHighlightColor(), QColor(0xA6, 0xCA, 0xF0));
    TqzSearchElement* hit = doc_.SearchFirst(u"needle", {}, 0);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->PageNum(), 2);
    const TqzIntRect rect = hit->BoundingRect();
    // A selection goes when a hit is shown.
    v.SetViewerMode(TqzViewerMode::vmSelect);
    Drag(Surface(1), {10, 10}, {50, 50});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);

    v.InternalHighlightRegion(rect, hit->PageNum(), true);
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
    EXPECT_EQ(v.GetCurrentPageIndex(), 2);
    TqzHighlightWidget& shape = v.PageManager().SearchHighlighter();
    TqzPageSurface* s = Surface(2);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(shape.parentWidget(), s);
    EXPECT_TRUE(shape.isVisible());
    // The word's ink lies under the shape (below the box).
    const int boxBottom = kBox.bottom() + 20;
    QRect ink = DarkBox(Grab(s), QRect(0, boxBottom, s->width(), s->height() - boxBottom));
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(shape.geometry().adjusted(-2, -2, 2, 2).contains(ink)) << ink.x() << "," << ink.y();

    // Zooming keeps the hit at the top left of the view.
    v.SetZoom(200);
    ASSERT_EQ(shape.parentWidget(), Surface(2));
    const int b = v.GetBorderWidth();
    const QPoint at = shape.mapTo(v.viewport(), QPoint(0, 0));
    EXPECT_EQ(at.y(), 2 * b);
    EXPECT_EQ(at.x(), b);
    ink = DarkBox(Grab(Surface(2)), QRect(0, 2 * boxBottom, Surface(2)->width(), Surface(2)->height()));
    EXPECT_TRUE(shape.geometry().adjusted(-3, -3, 3, 3).contains(ink));

    // A press on the page clears it.
    v.SetViewerMode(TqzViewerMode::vmHand);
    QTest::mouseClick(Surface(2), Qt::LeftButton, Qt::NoModifier, {30, 30});
    EXPECT_FALSE(v.PageManager().ShowSearchRegion());
    EXPECT_EQ(shape.parentWidget(), nullptr);
    EXPECT_FALSE(shape.isVisible());

    // A hit on a page outside the window appears when its page comes.
    v.SetZoom(100);
    v.GoToPage(1, 0, 0);
    v.InternalHighlightRegion({100, 100, 150, 130}, 10, false);
    EXPECT_EQ(shape.parentWidget(), nullptr);
    v.GoToPage(10, 0, 0);
    EXPECT_EQ(shape.parentWidget(), Surface(10));
    EXPECT_EQ(shape.geometry(), QRect(100, 100, 50, 30));
    // A press on the viewer beside the pages clears it too.
    v.SetZoom(25);
    ASSERT_GT(v.viewport()->width(), Surface(10)->x() + Surface(10)->width() + 10);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, {v.viewport()->width() - 5, 100});
    EXPECT_FALSE(v.PageManager().ShowSearchRegion());
    EXPECT_TRUE(v.hasFocus());
}

// The six shapes in a 200 x 100 box: squares and circles take the shorter
// side, centred; round corners cut the box's corner.
TEST(ViewerWidgets, ShapesFillTheirBoxAsTheirKindSays) {
    struct Case {
        TqzShapeType shape;
        QRectF bounds;
        bool corner;  // the box's corner point (2, 2) of the bounds lies inside
    };
    const Case cases[] = {
        {TqzShapeType::stRectangle, {0, 0, 200, 100}, true},  {TqzShapeType::stSquare, {50, 0, 100, 100}, true},
        {TqzShapeType::stRoundRect, {0, 0, 200, 100}, false}, {TqzShapeType::stRoundSquare, {50, 0, 100, 100}, false},
        {TqzShapeType::stEllipse, {0, 0, 200, 100}, false},   {TqzShapeType::stCircle, {50, 0, 100, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        const QPainterPath path = TqzViewerWidget::ShapePath(c.shape, QSizeF(200, 100));
        const QRectF b = path.boundingRect();
        EXPECT_NEAR(b.left(), c.bounds.left(), 0.01);
        EXPECT_NEAR(b.top(), c.bounds.top(), 0.01);
        EXPECT_NEAR(b.width(), c.bounds.width(), 0.01);
        EXPECT_NEAR(b.height(), c.bounds.height(), 0.01);
        EXPECT_EQ(path.contains(c.bounds.topLeft() + QPointF(2, 2)), c.corner);
        EXPECT_TRUE(path.contains(c.bounds.center()));
    }
    // Painted opaque, the shape covers its box's middle and leaves the rest
    // of the widget alone.
    QWidget host;
    host.resize(300, 200);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    TqzHighlightWidget shape(&host);
    shape.SetTransparent(false);
    shape.SetShape(TqzShapeType::stCircle);
    shape.SetBrushColor(Qt::blue);
    shape.setGeometry(50, 50, 200, 100);
    shape.show();
    const QImage image = Grab(&host);
    EXPECT_EQ(image.pixel(150, 100), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(60, 100), qRgb(255, 255, 255));  // beside the circle, inside the box
}

}  // namespace
