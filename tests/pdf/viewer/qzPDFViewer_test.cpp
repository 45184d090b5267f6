// The viewer control against the peer tools: its layout against the page
// sizes pdfinfo reports, its picture of a page against pdftoppm and mutool,
// navigation, zoom steps and keys, and the page cache between viewers.

#include "ViewerFixtures.h"
#include "PDDocument.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

struct PeerPage {
    double Width = 0, Height = 0;  // points, turned by the page's rotation
};

std::vector<PeerPage> PdfinfoPages(const fs::path& file) {
    const CommandResult r = run({"pdfinfo", "-f", "1", "-l", "100000", file.string()});
    std::vector<PeerPage> pages;
    std::istringstream in(r.out);
    std::string line;
    const std::regex size(R"(^Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+))");
    const std::regex rot(R"(^Page\s+\d+ rot:\s+(-?\d+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, size)) {
            pages.push_back({PeerNumber(m[1].str()), PeerNumber(m[2].str())});
        } else if (std::regex_search(line, m, rot) && !pages.empty()) {
            const int turn = ((std::stoi(m[1].str()) % 360) + 360) % 360;
            if (turn == 90 || turn == 270) std::swap(pages.back().Width, pages.back().Height);
        }
    }
    return pages;
}

std::string TextPage(int n) {
    std::string s = "BT /F1 14 Tf 72 720 Td 16 TL (Page " + std::to_string(n) + " of the fixture) Tj ";
    for (int i = 0; i < 30; ++i) s += "T* (The quick brown fox jumps over the lazy dog " + std::to_string(i) + ") Tj ";
    return s + "ET";
}

class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        pdf_ = MakePdf(*dir_, "three", {{"", TextPage(1)}, {"/Rotate 90", TextPage(2)}, {"", TextPage(3)}});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(pdf_.empty());
        ReplacePDFCacheManager(dir_->path() / ("cache-" + std::to_string(++serial_)))->Activate();
    }
    void TearDown() override { FreePDFCacheManager(); }

    // A shown viewer of the file, active at the given zoom on page 1.
    std::unique_ptr<TqzPDFViewer> Open(TqzPDFDocument& doc, const fs::path& file, QSize size = {900, 1200},
                                       double zoom = 100) {
        EXPECT_TRUE(doc.LoadFromFile(file));
        auto viewer = std::make_unique<TqzPDFViewer>();
        viewer->resize(size);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->SetPDFDocument(&doc);
        viewer->SetZoom(zoom);
        viewer->SetActive(true);
        return viewer;
    }

    static TqzPageSurface* Surface(TqzPDFViewer& v, int page) {
        for (const auto& s : v.PageManager().VisiblePages())
            if (s->ConnectedPage() == page) return s.get();
        return nullptr;
    }

    static TempDir* dir_;
    static fs::path pdf_;
    static int serial_;
};
TempDir* ViewerTest::dir_ = nullptr;
fs::path ViewerTest::pdf_;
int ViewerTest::serial_ = 0;

TEST_F(ViewerTest, ScrollRangeIsTheSumOfPageHeightsAtTheZoomPlusBorders) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    const std::vector<fs::path> files{pdf_, corpusDir() / "sample-files" / "002-trivial-libre-office-writer.pdf",
                                      corpusDir() / "sample-files" / "GeoTopo-komprimiert.pdf"};
    for (const fs::path& file : files) {
        ORIVANT_REQUIRE_FIXTURE(file);
        const std::vector<PeerPage> pages = PdfinfoPages(file);
        ASSERT_FALSE(pages.empty()) << file;
        for (double zoom : {100.0, 50.0, 137.5}) {
            SCOPED_TRACE(file.filename().string() + " at " + std::to_string(zoom));
            TqzPDFDocument doc;
            auto viewer = Open(doc, file, {900, 700}, zoom);
            const int b = viewer->GetBorderWidth();
            int64_t height = b, width = 0;
            for (const PeerPage& p : pages) {
                height += std::llrint(p.Height / 72 * 96 * zoom / 100) + b;
                width = std::max<int64_t>(width, std::llrint(p.Width / 72 * 96 * zoom / 100));
            }
            EXPECT_NEAR(viewer->VertScrollBar().GetRange(), height, pages.size());
            EXPECT_NEAR(viewer->HorzScrollBar().GetRange(), width + 2 * b, 1);
            ASSERT_EQ(viewer->PageCount(), static_cast<int>(pages.size()));
            // Each page's scroll position is where the pages above it end.
            int64_t top = 0;
            for (int n = 1; n <= viewer->PageCount(); ++n) {
                EXPECT_NEAR(viewer->GetScrollPosFromPageIndex(n), top, n);
                top += std::llrint(pages[n - 1].Height / 72 * 96 * zoom / 100) + b;
            }
        }
    }
}

// Opening lays out the pages in view first and the whole document once the
// first showing's events are handled. Pages past the first ones differ in
// size, and the root's /Count is right, too high or too low: scrolling to
// the last page straight after opening lands on it, and once the events
// ran, the page count, the scroll range and every page's place are what
// pdfinfo's page sizes give.
TEST_F(ViewerTest, TheWholeLayoutFollowsTheFirstShowing) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    constexpr int kPages = 30;
    std::vector<std::pair<std::string, std::string>> pages;
    for (int n = 1; n <= kPages; ++n)
        pages.push_back({n > 14 ? (n % 2 ? "/MediaBox [0 0 900 500]" : "/MediaBox [0 0 400 1100]") : "",
                         "BT /F1 24 Tf 72 400 Td (" + std::to_string(n) + ") Tj ET"});
    const fs::path made = MakePdf(*dir_, "sizes", pages);
    ASSERT_FALSE(made.empty());
    const std::vector<PeerPage> peer = PdfinfoPages(made);
    ASSERT_EQ(peer.size(), static_cast<size_t>(kPages));
    const std::string bytes = readFile(made);
    const std::string count = "/Count " + std::to_string(kPages);
    ASSERT_NE(bytes.find(count), std::string::npos);
    struct Case {
        const char* name;
        std::string claim;  // same length as count
    };
    const Case cases[] = {{"a true count", count}, {"a count too high", "/Count 99"}, {"a count too low", "/Count 7 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string patched = bytes;
        patched.replace(patched.find(count), count.size(), c.claim);
        const fs::path file = dir_->path() / (std::string("claim-") + c.claim.substr(7, 2) + ".pdf");
        writeFile(file, patched);
        for (double zoom : {100.0, 40.0}) {
            SCOPED_TRACE(zoom);
            const int b = 6;  // the default border
            std::vector<int64_t> tops;
            int64_t height = b, width = 0;
            for (const PeerPage& p : peer) {
                tops.push_back(height - b);
                height += std::llrint(p.Height / 72 * 96 * zoom / 100) + b;
                width = std::max<int64_t>(width, std::llrint(p.Width / 72 * 96 * zoom / 100));
            }
            TqzPDFDocument doc;
            auto viewer = Open(doc, file, {900, 700}, zoom);
            ASSERT_EQ(viewer->GetBorderWidth(), b);
            EXPECT_TRUE(viewer->PageManager().LayoutPending());
            {
                // Straight to the last page, where a viewer laid out whole lands.
                TqzPDFDocument early;
                auto jumped = Open(early, file, {900, 700}, zoom);
                jumped->Last();
                EXPECT_FALSE(jumped->PageManager().LayoutPending());
                EXPECT_EQ(jumped->GetCurrentPageIndex(), kPages);
                QCoreApplication::processEvents();
                EXPECT_FALSE(viewer->PageManager().LayoutPending());
                viewer->Last();
                EXPECT_EQ(jumped->GetVScrollPos(), viewer->GetVScrollPos());
                EXPECT_EQ(jumped->VertScrollBar().GetRange(), viewer->VertScrollBar().GetRange());
                viewer->First();
            }
            // Page 1 was in view before the rest was laid out.
            ASSERT_NE(viewer->PageManager().SurfaceOf(1), nullptr);
            EXPECT_FALSE(viewer->PageManager().LayoutPending());
            EXPECT_EQ(viewer->PageCount(), kPages);
            ASSERT_EQ(viewer->PageManager().PageProps().size(), static_cast<size_t>(kPages));
            EXPECT_NEAR(viewer->VertScrollBar().GetRange(), height, kPages);
            EXPECT_NEAR(viewer->HorzScrollBar().GetRange(), width + 2 * b, 1);
            for (int n = 1; n <= kPages; ++n) EXPECT_NEAR(viewer->GetScrollPosFromPageIndex(n), tops[n - 1], n) << n;
            EXPECT_EQ(viewer->GetCurrentPageIndex(), 1);
            EXPECT_EQ(viewer->GetVScrollPos(), 0);
        }
    }
}

// Back buffers, page-sized and small: one is kept when its surface goes
// and handed to the next surface as it is (the same memory, no copy), and
// pixels written through a painter are read back from it.
TEST_F(ViewerTest, PageSizedBuffersAreKeptAndHandedOn) {
    TqzPDFViewer viewer;
    TqzPageManager& m = viewer.PageManager();
    for (const QSize size : {QSize(816, 1056), QSize(40, 30)}) {
        SCOPED_TRACE(size.width());
        QImage buffer = m.SpareBuffer(size);
        ASSERT_EQ(buffer.size(), size);
        ASSERT_EQ(buffer.format(), QImage::Format_RGB32);
        {
            QPainter p(&buffer);
            p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
            p.fillRect(QRect(size.width() - 5, size.height() - 5, 5, 5), QColor(10, 20, 30));
        }
        EXPECT_EQ(buffer.pixel(size.width() - 1, size.height() - 1), qRgb(10, 20, 30));
        EXPECT_EQ(buffer.pixel(0, 0), qRgb(255, 255, 255));
        const uchar* memory = buffer.constBits();
        m.KeepBuffer(std::move(buffer));
        QImage again = m.SpareBuffer(size);
        EXPECT_EQ(again.constBits(), memory);
        EXPECT_EQ(again.pixel(size.width() - 1, size.height() - 1), qRgb(10, 20, 30));
    }
}

TEST_F(ViewerTest, PagePictureMatchesThePeerRenderings) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    // Text pages with their fonts embedded are held against the peers; the
    // fixture (a standard font the engine substitutes) against the engine's
    // own image of the page, so the viewer's painting loses nothing.
    struct File {
        fs::path path;
        bool peers;
    };
    std::vector<File> files{{pdf_, false}};
    const fs::path writer = corpusDir() / "sample-files" / "002-trivial-libre-office-writer.pdf";
    if (fs::exists(writer)) files.push_back({writer, true});
    for (const File& f : files) {
        TqzPDFDocument doc;
        auto viewer = Open(doc, f.path, {1200, 1200});
        const fs::path ppm = dir_->path() / "peer";
        struct Case {
            const char* name;
            int turns;  // clockwise quarter turns before the comparison
            std::vector<std::string> peer;
        };
        const Case cases[] = {
            {"upright", 0,
             {"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-singlefile", f.path.string(), ppm.string()}},
            {"turned", 1,
             {"mutool", "draw", "-q", "-R", "90", "-r", "96", "-o", ppm.string() + ".ppm", f.path.string(), "1"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(f.path.filename().string() + " " + c.name);
            for (int i = 0; i < c.turns; ++i) viewer->RotateClockwise90();
            viewer->First();
            TqzPageSurface* surface = Surface(*viewer, 1);
            ASSERT_NE(surface, nullptr);
            const QImage ours = surface->grab().toImage();
            // The back buffer holds the part in view only.
            EXPECT_TRUE(surface->rect().contains(surface->BufferRect()));
            const std::unique_ptr<QImage> engine = doc.GetBitmap(1, 72, 72, 90 * c.turns);
            ASSERT_EQ(ours.size(), engine->size());
            EXPECT_GE(Psnr(ours, *engine), 50.0);
            if (!f.peers) continue;
            fs::remove(ppm.string() + ".ppm");
            ASSERT_EQ(run(c.peer).exitCode, 0);
            const QImage peer(QString::fromStdString(ppm.string() + ".ppm"));
            ASSERT_FALSE(peer.isNull());
            EXPECT_NEAR(ours.width(), peer.width(), 1);
            EXPECT_NEAR(ours.height(), peer.height(), 1);
            EXPECT_GE(Psnr(ours, peer), 28.0);
        }
    }
}

TEST_F(ViewerTest, NavigationAndKeysMoveThroughThePages) {
    TqzPDFDocument doc;
    // A view lower than a page, so each page has its own scroll position.
    auto viewer = Open(doc, pdf_, {900, 500});
    std::vector<int> changes;
    viewer->OnPageChange = [&](TqzPDFViewer&, int32_t page) { changes.push_back(page); };
    struct Step {
        std::function<void(TqzPDFViewer&)> act;
        int page;
    };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](TqzPDFViewer& v) { QTest::keyClick(&v, k, m); };
    };
    const Step steps[] = {
        {[](TqzPDFViewer& v) { v.Next(); }, 2},
        {[](TqzPDFViewer& v) { v.Next(); }, 3},
        {[](TqzPDFViewer& v) { v.Next(); }, 3},
        {[](TqzPDFViewer& v) { v.Prior(); }, 2},
        {[](TqzPDFViewer& v) { v.First(); }, 1},
        {[](TqzPDFViewer& v) { v.Prior(); }, 1},
        {[](TqzPDFViewer& v) { v.GoToPage(99, 0, 0); }, 3},
        {[](TqzPDFViewer& v) { v.GoToPage(-4, 0, 0); }, 1},
        {key(Qt::Key_PageDown), 2},
        {key(Qt::Key_PageUp), 1},
        {key(Qt::Key_End), 3},
        {key(Qt::Key_Home), 1},
        {key(Qt::Key_Down, Qt::ShiftModifier), 3},
        {key(Qt::Key_Up, Qt::ShiftModifier), 1},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        s.act(*viewer);
        EXPECT_EQ(viewer->GetCurrentPageIndex(), s.page);
        EXPECT_EQ(viewer->GetVScrollPos(), viewer->GetScrollPosFromPageIndex(s.page));
        // Surfaces exist for the pages around the current one, in order.
        const auto& pages = viewer->PageManager().VisiblePages();
        ASSERT_FALSE(pages.empty());
        for (size_t k = 1; k < pages.size(); ++k)
            EXPECT_EQ(pages[k]->ConnectedPage(), pages[k - 1]->ConnectedPage() + 1);
        EXPECT_LE(pages.front()->ConnectedPage(), s.page);
        EXPECT_GE(pages.back()->ConnectedPage(), s.page);
    }
    EXPECT_FALSE(changes.empty());
    // A page much taller than the view keeps only a band around the part
    // in view painted.
    viewer->SetZoom(400);
    viewer->First();
    TqzPageSurface* first = Surface(*viewer, 1);
    ASSERT_NE(first, nullptr);
    first->repaint();
    EXPECT_FALSE(first->BufferRect().isEmpty());
    EXPECT_LE(first->BufferRect().height(), 3 * viewer->viewport()->height());
    EXPECT_LT(first->BufferRect().height(), first->height());
    viewer->SetZoom(100);
    // Down arrow scrolls 40 pixels, on release only; auto-repeat does nothing.
    viewer->First();
    QTest::keyPress(viewer.get(), Qt::Key_Down);
    EXPECT_EQ(viewer->GetVScrollPos(), 0);
    QTest::keyRelease(viewer.get(), Qt::Key_Down);
    EXPECT_EQ(viewer->GetVScrollPos(), 40);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(viewer.get(), &repeat);
    EXPECT_EQ(viewer->GetVScrollPos(), 40);
    // A wheel notch scrolls 120 pixels.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer->viewport(), &wheel);
    EXPECT_EQ(viewer->GetVScrollPos(), 160);
}

// Scrolling keeps the painted pixels of each page and paints only what
// comes into view; whatever the way there, the view shows what a viewer
// opened at that place shows. Page 2 lies on its side, so the back buffers
// handed from page to page come in more than one size.
TEST_F(ViewerTest, ScrolledViewShowsWhatAFreshViewShows) {
    TqzPDFDocument doc;
    auto viewer = Open(doc, pdf_, {900, 500});
    const int page2 = viewer->GetScrollPosFromPageIndex(2), page3 = viewer->GetScrollPosFromPageIndex(3);
    struct Step {
        const char* name;
        int pos;
    };
    const Step steps[] = {
        {"top", 0},
        {"a line down", 40},
        {"another", 80},
        {"most of a view down", 80 + 430},
        {"back up a little", 470},
        {"across into page 2", page2 - 200},
        {"page 2 only", page2 + 120},
        {"a jump to page 3", page3 + 300},
        {"back to page 2 by less than a view", page3 - 100},
        {"back to the top", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        viewer->SetVScrollPos(s.pos);
        viewer->viewport()->repaint();
        ASSERT_EQ(viewer->GetVScrollPos(), s.pos);
        // Every page in view paints from its back buffer.
        for (const auto& surface : viewer->PageManager().VisiblePages()) {
            const QRect visible = surface->visibleRegion().boundingRect();
            if (!visible.isEmpty()) {
                EXPECT_TRUE(surface->BufferRect().contains(visible)) << surface->ConnectedPage();
            }
        }
        TqzPDFDocument again;
        auto fresh = Open(again, pdf_, {900, 500});
        fresh->SetVScrollPos(s.pos);
        fresh->viewport()->repaint();
        const QImage ours = viewer->viewport()->grab().toImage(), theirs = fresh->viewport()->grab().toImage();
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs) << "differs at scroll position " << s.pos;
    }
}

TEST_F(ViewerTest, TheHandDragMovesThePagesWithThePointer) {
    TqzPDFDocument doc;
    auto viewer = Open(doc, pdf_, {600, 500});
    TqzPageSurface* surface = Surface(*viewer, 1);
    ASSERT_NE(surface, nullptr);
    const int h0 = viewer->HorzScrollBar().GetPosition();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(surface, QPoint(280, 100));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(280, 100));
    EXPECT_EQ(viewer->GetVScrollPos(), 200);
    EXPECT_EQ(viewer->HorzScrollBar().GetPosition(), h0 + 20);
    // The surface moved with the view.
    EXPECT_EQ(surface->y(), viewer->GetBorderWidth() - 200);
}

TEST_F(ViewerTest, TheWindowOfSurfacesFollowsTheCurrentPage) {
    std::vector<std::pair<std::string, std::string>> pages;
    for (int n = 1; n <= 50; ++n) pages.push_back({"", "BT /F1 24 Tf 72 700 Td (" + std::to_string(n) + ") Tj ET"});
    const fs::path fifty = MakePdf(*dir_, "fifty", pages);
    ASSERT_FALSE(fifty.empty());
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(fifty));
    TqzPDFViewer viewer;
    viewer.resize(900, 700);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(50);
    viewer.SetCurrentPageIndex(10);
    viewer.SetActive(true);
    TqzPageManager& m = viewer.PageManager();
    EXPECT_EQ(viewer.GetCurrentPageIndex(), 10);
    // Pages of 528 pixels at 50 %: the view shows page 10 and part of 11.
    const int last = m.GetLastWindowPage(10, viewer.GetVScrollPos(), 0);
    EXPECT_EQ(m.FirstPageIndex(), 4);
    EXPECT_EQ(m.LastPageIndex(), last + 5);
    ASSERT_EQ(static_cast<int>(m.VisiblePages().size()), m.LastPageIndex() - m.FirstPageIndex() + 1);
    // The current page is the one that fills more of the view.
    const int client = viewer.viewport()->height(), b = viewer.GetBorderWidth();
    const int top4 = viewer.GetScrollPosFromPageIndex(4) + b;
    const double h = m.PageProps()[3].FHeight;
    for (double share : {0.6, 0.4}) {
        // share of page 4's height still in view at the top
        const int pos = top4 + static_cast<int>(h - share * client);
        const int c = static_cast<int>(std::nearbyint(top4 + h - pos));
        EXPECT_EQ(m.PageIndexFromScrollPos(pos), c < client - c - b ? 5 : 4) << share;
    }
    EXPECT_EQ(m.PageIndexFromScrollPos(top4 + static_cast<int>(h) - client * 6 / 10), 4);
    EXPECT_EQ(m.PageIndexFromScrollPos(top4 + static_cast<int>(h) - client * 3 / 10), 5);
    viewer.Last();
    EXPECT_EQ(m.LastPageIndex(), 50);
    EXPECT_GE(m.FirstPageIndex(), 40);
    // One page: the window is page 1 only.
    TqzPDFDocument one;
    const fs::path single = MakePdf(*dir_, "single", {{"", TextPage(1)}});
    ASSERT_TRUE(one.LoadFromFile(single));
    viewer.SetPDFDocument(&one);
    EXPECT_EQ(m.GetLastWindowPage(1, 0, 5), 1);
    ASSERT_EQ(m.VisiblePages().size(), 1u);
    EXPECT_EQ(viewer.GetScrollHintText(), QStringLiteral("Page: 1"));
}

TEST_F(ViewerTest, ZoomStepsStopOnStandardZoomsAndStayInBounds) {
    TqzPDFDocument doc;
    auto viewer = Open(doc, pdf_, {900, 700});
    const double fitWidth = viewer->GetStandardZoomValue(TqzStdZoomType::sztFitWidth);
    const double fitPage = viewer->GetStandardZoomValue(TqzStdZoomType::sztFitPage);
    // The widest page is the turned one: 792 points across.
    EXPECT_NEAR(fitWidth, (viewer->viewport()->width() - 12) / (792.0 / 72 * 96) * 100, 1e-9);
    EXPECT_LE(fitPage, fitWidth);
    struct Case {
        double from;
        bool in;
        double to;
    };
    const Case cases[] = {
        {100, true, 150}, {0.25, false, 0.25}, {0.5, false, 0.25}, {1, false, 1}, {1, true, 5}, {400, false, 200},
        {150, false, 100}, {100, false, fitWidth}, {50, true, fitPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.in ? " in" : " out"));
        viewer->SetZoom(c.from);
        const bool moved = c.in ? viewer->ZoomIn() : viewer->ZoomOut();
        EXPECT_EQ(moved, !(!c.in && c.from <= 0.25));
        // Standard zooms move a little when a scroll bar comes or goes.
        EXPECT_NEAR(viewer->GetZoom(), c.to, c.to == fitWidth || c.to == fitPage ? 2 : 0.011);
    }
    // A step across a standard zoom stops on it.
    viewer->SetZoom(std::floor(fitWidth) - 1 > 50 ? 50 : 1);
    viewer->SetZoom(NearEven(fitWidth) - 2);
    viewer->ZoomIn();
    EXPECT_EQ(viewer->GetZoomType(), TqzStdZoomType::sztFitWidth);
    EXPECT_NEAR(viewer->GetZoom(), fitWidth, 0.01);
    // Ctrl with 1, 2, 3 picks actual size, fit width, fit page; Ctrl+wheel zooms.
    struct KeyCase {
        Qt::Key key;
        TqzStdZoomType type;
        double zoom;
    };
    const KeyCase keys[] = {{Qt::Key_1, TqzStdZoomType::sztActualSize, 100},
                            {Qt::Key_2, TqzStdZoomType::sztFitWidth, fitWidth},
                            {Qt::Key_3, TqzStdZoomType::sztFitPage, fitPage}};
    for (const KeyCase& k : keys) {
        QTest::keyClick(viewer.get(), k.key, Qt::ControlModifier);
        EXPECT_EQ(viewer->GetZoomType(), k.type);
        // Fitting may hide a scroll bar, which moves the fit a little.
        EXPECT_NEAR(viewer->GetZoom(), k.zoom, 2);
    }
    viewer->SetZoom(100);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer->viewport(), &wheel);
    EXPECT_LT(viewer->GetZoom(), 100);
    // A quarter turn under fit width fits the pages' heights across.
    viewer->SetZoomType(TqzStdZoomType::sztFitWidth);
    const double upright = viewer->GetZoom();
    viewer->RotateClockwise90();
    EXPECT_EQ(viewer->GetZoomType(), TqzStdZoomType::sztFitWidth);
    EXPECT_NEAR(viewer->GetZoom(), viewer->GetStandardZoomValue(TqzStdZoomType::sztFitWidth), 0.01);
    // Both ways the widest side is 792 points, so the zoom stays; the pages
    // turn all the same.
    EXPECT_NEAR(viewer->GetZoom(), upright, 0.01);
    for (const auto& surface : viewer->PageManager().VisiblePages()) EXPECT_EQ(surface->GetRotation(), 90);
    viewer->RotateClockwise90();
    for (const auto& surface : viewer->PageManager().VisiblePages()) EXPECT_EQ(surface->GetRotation(), 180);
    viewer->SetRotationAngle(TqzRotationAngle::ra0);
    // No page side passes 32767 pixels.
    viewer->SetZoom(3200);
    EXPECT_LE(viewer->GetZoom() / 100 * 792 / 72 * 96, 32767.5);
    EXPECT_LE(viewer->VertScrollBar().GetRange(), INT32_MAX);
}

TEST_F(ViewerTest, APageThatFailsToRenderIsTriedOnceNotAtEveryPaint) {
    // The last page deleted while its surface still shows it: asking the
    // document for it fails. The surface stays white, and paints after the
    // first try it again only when asked to draw the page anew.
    TqzPDFDocument doc;
    auto viewer = Open(doc, pdf_, {900, 1200}, 10);
    TqzPageSurface* last = Surface(*viewer, 3);
    ASSERT_NE(last, nullptr);
    last->grab();
    ASSERT_EQ(last->RenderCount(), 1);
    ASSERT_TRUE(last->HasPicture());
    // Taken off behind the view's back: no notice, so the surface stays.
    {
        const std::lock_guard lock(doc.DocumentLock());
        doc.GetPDDoc()->DeletePage(3);
    }
    last->RenderAgain();
    for (int i = 0; i < 4; ++i) {
        const QImage shown = last->grab().toImage();
        EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(255, 255, 255));
    }
    EXPECT_FALSE(last->HasPicture());
    EXPECT_EQ(last->RenderCount(), 2);
    // Asked to draw again, it tries once more.
    last->RenderAgain();
    last->grab();
    last->grab();
    EXPECT_EQ(last->RenderCount(), 3);
}

TEST_F(ViewerTest, ASecondViewerPaintsFromTheCacheAndARedrawRendersAgain) {
    TqzPDFDocument doc;
    {
        auto first = Open(doc, pdf_);
        TqzPageSurface* surface = Surface(*first, 1);
        ASSERT_NE(surface, nullptr);
        surface->grab();
        EXPECT_EQ(surface->RenderCount(), 1);
        EXPECT_FALSE(surface->PictureFromCache());
    }
    TqzPDFDocument again;
    auto second = Open(again, pdf_);
    TqzPageSurface* surface = Surface(*second, 1);
    ASSERT_NE(surface, nullptr);
    const QImage cached = surface->grab().toImage();
    EXPECT_EQ(surface->RenderCount(), 0);
    EXPECT_TRUE(surface->PictureFromCache());
    // A page asked to redraw is rendered again, not read back stale.
    second->Update();
    const QImage redrawn = surface->grab().toImage();
    EXPECT_EQ(surface->RenderCount(), 1);
    EXPECT_FALSE(surface->PictureFromCache());
    EXPECT_GE(Psnr(cached, redrawn), 50.0) << cached.format() << " " << redrawn.format();
    // A truncated page file is a miss: the page is rendered again.
    const fs::path file = PDFCacheManager()->PageFileName(again.GetDocumentHash(), 1);
    ASSERT_TRUE(fs::exists(file));
    fs::resize_file(file, fs::file_size(file) / 2);
    TqzPDFDocument third;
    auto viewer3 = Open(third, pdf_);
    TqzPageSurface* s3 = Surface(*viewer3, 1);
    ASSERT_NE(s3, nullptr);
    EXPECT_GE(Psnr(s3->grab().toImage(), cached), 50.0);
    EXPECT_EQ(s3->RenderCount(), 1);
}

TEST_F(ViewerTest, InactiveViewerKeepsValuesAndAnUnloadedDocumentStaysInactive) {
    TqzPDFDocument doc;
    TqzPDFViewer viewer;
    viewer.SetActive(true);
    EXPECT_FALSE(viewer.GetActive());
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    EXPECT_FALSE(viewer.GetActive());
    viewer.SetZoom(100);
    EXPECT_EQ(viewer.GetZoomType(), TqzStdZoomType::sztCustom);
    EXPECT_EQ(viewer.GoToPage(7, 0, 0), 7);
    EXPECT_EQ(viewer.VertScrollBar().GetRange(), 0);
}

}  // namespace

// The viewer's own save, its reset, the frame of bsSingle and the
// horizontal scroll position.
TEST_F(ViewerTest, SaveResetBorderStyleAndHorizontalPosition) {
    TqzPDFDocument doc;
    auto viewer = Open(doc, pdf_, {500, 400}, 300);
    TqzPDFViewer& v = *viewer;

    // Wider than the view at 300 %: the pages move with the bar.
    ASSERT_GT(v.HorzScrollBar().GetRange(), 100);
    TqzPageSurface* s = Surface(v, 1);
    ASSERT_NE(s, nullptr);
    const int left = s->x();
    v.SetHScrollPos(100);
    EXPECT_EQ(v.GetHScrollPos(), 100);
    EXPECT_EQ(Surface(v, 1)->x(), left - 100);

    // A frame takes its room from the view; the layout follows.
    EXPECT_EQ(v.GetBorderStyle(), TqzBorderStyle::bsNone);
    EXPECT_EQ(v.frameWidth(), 0);
    const int wide = v.viewport()->width();
    v.SetBorderStyle(TqzBorderStyle::bsSingle);
    EXPECT_GT(v.frameWidth(), 0);
    EXPECT_EQ(v.viewport()->width(), wide - 2 * v.frameWidth());
    v.SetBorderStyle(TqzBorderStyle::bsNone);
    EXPECT_EQ(v.viewport()->width(), wide);

    // A whole save that qpdf finds sound; the document then reads the new
    // file, and the view stays on it.
    const fs::path out = dir_->path() / "viewer-saved.pdf";
    v.SaveToFile(out);
    const CommandResult check = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(doc.GetFileName(), out);
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(v.PageCount(), 3);

    v.Reset();
    EXPECT_EQ(v.GetPDFDocument(), nullptr);
    EXPECT_FALSE(v.GetActive());
    EXPECT_TRUE(v.PageManager().VisiblePages().empty());
    // Without a document there is nothing to save.
    v.SaveToFile(dir_->path() / "none.pdf");
    EXPECT_FALSE(fs::exists(dir_->path() / "none.pdf"));
}
