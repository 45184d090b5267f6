// Background rendering of the viewer on R-intro (113 text pages): pictures
// come from the worker thread top-down and show the right pages; a window
// change during a rendering throws that picture away; the main thread keeps
// working on the document while the thread renders; closing mid-render ends
// the thread. These tests also run under ThreadSanitizer (make tsan).
//
// The longest time the main thread spends on one event while scrolling is
// printed as a figure, never asserted.

#include "RIntroViewer.h"
#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFViewer.h"
#include "qzPageSurface.h"
#include "qzRenderingThread.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// Generous: under ThreadSanitizer a page takes many times longer.
constexpr int kWindowTimeoutMs = 240000;

class BackgroundRenderingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kRIntro)) GTEST_SKIP() << "no " << kRIntro << " (package r-doc-pdf)";
        ASSERT_TRUE(doc_.LoadFromFile(kRIntro));
    }
    void TearDown() override { viewer_.reset(); }

    TqzPDFViewer& Open() {
        viewer_ = ShowRIntro(doc_, true);
        return *viewer_;
    }
    TqzRenderingQueue& Queue() const { return *viewer_->PageManager().RenderingPool(); }
    std::vector<int32_t> WindowPages() const {
        std::vector<int32_t> pages;
        for (const auto& s : viewer_->PageManager().VisiblePages()) pages.push_back(s->ConnectedPage());
        return pages;
    }
    bool WindowPictured() const {
        const auto& surfaces = viewer_->PageManager().VisiblePages();
        return !surfaces.empty() && std::none_of(surfaces.begin(), surfaces.end(),
                                                 [](const auto& s) { return s->WaitsForPicture(); });
    }
    bool WaitForWindow() {
        return QTest::qWaitFor([this] { return WindowPictured(); }, kWindowTimeoutMs);
    }
    // Spins, without serving events, until the thread is inside a page.
    int32_t PageUnderWay() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (const int32_t page = Queue().CurrentPage()) return page;
            std::this_thread::yield();
        }
        return 0;
    }

    TqzPDFDocument doc_;
    std::unique_ptr<TqzPDFViewer> viewer_;
};

TEST_F(BackgroundRenderingTest, PicturesArriveTopDownAndShowTheirPages) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    Open();
    ASSERT_NE(viewer_->PageManager().RenderingPool(), nullptr);
    ASSERT_TRUE(WaitForWindow());
    const std::vector<int32_t> window = WindowPages();
    ASSERT_GE(window.size(), 3u);
    std::vector<int32_t> delivered = Queue().Delivered();
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end())) << "top-down";
    EXPECT_EQ(delivered, window) << "each page of the window once, nothing else";

    // Each picture is its own page: played at the surface's size it
    // matches pdftoppm's page at the same size.
    TempDir tmp;
    for (const int32_t page : {window.front(), window[2]}) {
        TqzPageSurface* surface = viewer_->PageManager().SurfaceOf(page);
        const QImage ours = surface->grab().toImage();
        const std::string stem = (tmp / ("peer" + std::to_string(page))).string();
        run({"pdftoppm", "-r", "96", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", "-png",
             kRIntro.string(), stem});
        const QImage peer(QString::fromStdString(stem + ".png"));
        ASSERT_FALSE(peer.isNull());
        EXPECT_LE(std::abs(ours.width() - peer.width()), 1);
        const double psnr = Psnr(ours, peer);
        std::cout << "R-intro page " << page << " from the rendering thread: PSNR against pdftoppm " << psnr
                  << " dB\n";
        EXPECT_GE(psnr, 30) << "page " << page;
    }
}

TEST_F(BackgroundRenderingTest, AScrollDuringARenderingDiscardsThatPicture) {
    Open();
    const int32_t page = PageUnderWay();
    ASSERT_NE(page, 0);
    // The picture of that page reaches the main thread only after this
    // scroll, as a queued call: its window has changed by then.
    const int32_t discarded = Queue().Discarded();
    viewer_->ScrollDown(40);
    ASSERT_TRUE(WaitForWindow());
    EXPECT_GT(Queue().Discarded(), discarded);
    const auto window = WindowPages();
    ASSERT_NE(std::find(window.begin(), window.end(), page), window.end()) << "still in the window";
    const auto& delivered = Queue().Delivered();
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), page), 1) << "rendered again, shown once";
    EXPECT_TRUE(viewer_->PageManager().SurfaceOf(page)->HasPicture());
}

TEST_F(BackgroundRenderingTest, ScrollingThroughTheDocumentNeverWaitsForRendering) {
    using Clock = std::chrono::steady_clock;
    const auto opening = Clock::now();
    Open();
    std::cout << "R-intro opened with background rendering in "
              << std::chrono::duration<double, std::milli>(Clock::now() - opening).count() << " ms (figure)\n";
    QWidget& pages = *viewer_->viewport();
    const QPointF at = pages.rect().center();
    Clock::duration longest{};
    int events = 0;
    const int end = viewer_->VertScrollBar().GetRange();
    while (viewer_->GetVScrollPos() + pages.height() < end) {
        const int before = viewer_->GetVScrollPos();
        const auto t0 = Clock::now();
        QWheelEvent wheel(at, pages.mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pages, &wheel);
        QCoreApplication::processEvents();
        longest = std::max(longest, Clock::now() - t0);
        ++events;
        ASSERT_GT(viewer_->GetVScrollPos(), before) << "the wheel scrolls";
    }
    std::cout << "R-intro scrolled to its end in " << events
              << " wheel events with background rendering; longest main-thread event "
              << std::chrono::duration<double, std::milli>(longest).count() << " ms (figure, not a limit); "
              << Queue().Delivered().size() << " pictures shown, " << Queue().Discarded()
              << " thrown away as the window moved on\n";
    EXPECT_EQ(viewer_->GetCurrentPageIndex(), doc_.PageCount());
    ASSERT_TRUE(WaitForWindow());
    // Every picture of the last window came from the thread.
    const auto& delivered = Queue().Delivered();
    for (const int32_t page : WindowPages())
        EXPECT_NE(std::find(delivered.begin(), delivered.end(), page), delivered.end()) << "page " << page;
}

TEST_F(BackgroundRenderingTest, TheMainThreadWorksOnTheDocumentWhileTheThreadRenders) {
    // Pages far from the window, rendered on the main thread while the
    // thread renders the window: each comes out as it does on a quiet
    // document.
    const int32_t pages[] = {40, 70, 100};
    std::vector<std::string> quiet;
    for (const int32_t page : pages) quiet.push_back(doc_.GetMetaFile(page, 72, 72, 0));
    ASSERT_EQ(doc_.GetMetaFile(pages[0], 72, 72, 0), quiet[0]) << "a rendering is repeatable";
    Open();
    int rounds = 0;
    do {
        for (size_t i = 0; i < std::size(pages); ++i) {
            EXPECT_EQ(doc_.GetMetaFile(pages[i], 72, 72, 0), quiet[i]) << "page " << pages[i];
            EXPECT_GT(doc_.GetPageSize(pages[i], muPixels).Height, 0);
        }
        QCoreApplication::processEvents();
        ++rounds;
    } while (!WindowPictured() && rounds < 10000);
    EXPECT_TRUE(WaitForWindow());
    std::cout << rounds << " rounds of main-thread renderings while the window rendered\n";
}

TEST_F(BackgroundRenderingTest, ARedrawnPageIsRenderedAgainByTheThread) {
    Open();
    ASSERT_TRUE(WaitForWindow());
    const auto& delivered = Queue().Delivered();
    ASSERT_EQ(std::count(delivered.begin(), delivered.end(), 1), 1);
    // A black box over the top left of page 1: the page is flagged for a
    // redraw, its picture dropped and made again with the box.
    doc_.MaskRect(1, QRect(0, 0, 200, 100), Qt::black);
    ASSERT_TRUE(WaitForWindow());
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), 1), 2);
    const QImage page = viewer_->PageManager().SurfaceOf(1)->grab().toImage();
    EXPECT_LT(qGray(page.pixel(50, 50)), 40) << "the box shows";
    EXPECT_GT(qGray(page.pixel(10, 400)), 200) << "the margin below it stays white";
}

// Page operations while the thread renders: the layout follows the
// document, the thread is made anew for it and pictures the pages as they
// now are; a reset leaves no pages and no thread work.
TEST_F(BackgroundRenderingTest, PageOperationsMidRenderLayTheViewOutAgain) {
    Open();
    const size_t count = viewer_->PageManager().PageProps().size();
    ASSERT_GT(count, 3u);
    doc_.RotatePages(u"1", 90);
    const TqzPageProperties& first = viewer_->PageManager().PageProps()[0];
    EXPECT_GT(first.FActualWidth, first.FActualHeight);
    ASSERT_NE(viewer_->PageManager().RenderingPool(), nullptr);
    ASSERT_TRUE(WaitForWindow());
    TqzPageSurface* s1 = viewer_->PageManager().SurfaceOf(1);
    ASSERT_NE(s1, nullptr);
    EXPECT_GT(s1->width(), s1->height());
    doc_.DeletePages(u"1-3");
    EXPECT_EQ(viewer_->PageManager().PageProps().size(), count - 3);
    ASSERT_TRUE(WaitForWindow());
    EXPECT_LT(viewer_->PageManager().SurfaceOf(1)->width(), viewer_->PageManager().SurfaceOf(1)->height());
    doc_.Reset();
    EXPECT_TRUE(viewer_->PageManager().VisiblePages().empty());
    EXPECT_TRUE(viewer_->PageManager().PageProps().empty());
}

TEST_F(BackgroundRenderingTest, ClosingTheViewerMidRenderEndsTheThread) {
    Open();
    ASSERT_NE(PageUnderWay(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    viewer_.reset();
    const auto took = std::chrono::steady_clock::now() - t0;
    std::cout << "viewer closed mid-render in " << std::chrono::duration<double, std::milli>(took).count()
              << " ms\n";
    // The thread has left: nobody holds the document, and the pictures it
    // posted before it went are dropped with their receiver.
    std::unique_lock<std::recursive_mutex> lock(doc_.DocumentLock(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    lock.unlock();
    QTest::qWait(50);
    EXPECT_FALSE(doc_.GetMetaFile(1, 72, 72, 0).empty()) << "the document goes on";
}

// The document goes while a viewer renders from it: the viewer lets go of it
// first, the thread ends, and nothing touches the document afterwards.
TEST_F(BackgroundRenderingTest, TheDocumentGoingMidRenderEndsTheThreadFirst) {
    auto doc = std::make_unique<TqzPDFDocument>();
    ASSERT_TRUE(doc->LoadFromFile(kRIntro));
    viewer_ = std::make_unique<TqzPDFViewer>();
    viewer_->SetBackgroundRendering(true);
    viewer_->resize(900, 600);
    viewer_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
    viewer_->SetPDFDocument(doc.get());
    viewer_->SetActive(true);
    ASSERT_NE(PageUnderWay(), 0);
    doc.reset();
    EXPECT_EQ(viewer_->GetPDFDocument(), nullptr);
    EXPECT_EQ(viewer_->PageManager().RenderingPool(), nullptr);
    QTest::qWait(50);
}

}  // namespace
