// Pages drawn ahead from the page cache on worker threads, on R-intro (113
// text pages): with a warm cache the pages coming into view, going down or
// up, show what the main thread would paint from the same pictures, pixel
// for pixel; a cold cache asks nothing ahead; a zoom, a page asked to be
// drawn anew and a closing viewer while workers draw are each handled.
// These tests also run under ThreadSanitizer (make tsan).

#include "PagePart.h"
#include "RIntroViewer.h"
#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

constexpr int32_t kWalkedPages = 10;

class PagesAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kRIntro)) GTEST_SKIP() << "no " << kRIntro << " (package r-doc-pdf)";
        ReplacePDFCacheManager(dir_.path() / "cache")->Activate();
    }
    void TearDown() override {
        viewer_.reset();
        FreePDFCacheManager();
    }

    TqzPDFViewer& Open(TqzPDFDocument& ADoc) {
        viewer_.reset();
        EXPECT_TRUE(ADoc.LoadFromFile(kRIntro));
        viewer_ = ShowRIntro(ADoc, false);
        viewer_->viewport()->repaint();
        return *viewer_;
    }
    // Pages 1 to kWalkedPages painted, so that the cache holds them.
    void FillTheCache() {
        TqzPDFDocument doc;
        TqzPDFViewer& v = Open(doc);
        for (int32_t n = 2; n <= kWalkedPages + 1; ++n) {
            v.GoToPage(n, 0, 0);
            v.viewport()->repaint();
        }
        viewer_.reset();
    }
    QImage View() const { return viewer_->viewport()->grab().toImage(); }
    // The view as the main thread paints it from the surfaces' pictures.
    QImage ViewRepainted() const {
        for (const auto& s : viewer_->PageManager().VisiblePages()) s->MarkForRedraw();
        viewer_->viewport()->repaint();
        return View();
    }
    // What was drawn ahead for a page, once the workers are done (a page
    // taken before a worker started it is dropped).
    std::optional<TqzPageManager::TAheadPage> TakeDrawn(int32_t APage, uint32_t AKey, QSize ASize, int32_t ARotation) {
        WaitForWorkers();
        return viewer_->PageManager().TakeAhead(APage, AKey, ASize, ARotation);
    }
    // Waits for the workers: a page painted before a worker started it is
    // painted by the main thread instead (right, but not what is tested).
    // No events are handled meanwhile: on a loaded machine a paint the
    // scroll asked for would otherwise run before the workers are scheduled.
    // The workers need nothing of the main thread.
    void WaitForWorkers() const {
        const TqzPageManager& pages = viewer_->PageManager();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pages.Ahead() && !pages.Ahead()->Idle() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(!pages.Ahead() || pages.Ahead()->Idle());
    }
    bool AnyDrawnAhead() const {
        for (const auto& s : viewer_->PageManager().VisiblePages())
            if (s->BufferDrawnAhead()) return true;
        return false;
    }

    TempDir dir_;
    std::unique_ptr<TqzPDFViewer> viewer_;
};

TEST_F(PagesAheadTest, GoingDownAWarmCacheShowsPagesDrawnAheadAsTheMainThreadPaintsThem) {
    FillTheCache();
    TqzPDFDocument doc;
    TqzPDFViewer& v = Open(doc);
    for (int32_t n = 2; n <= kWalkedPages; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        v.GoToPage(n, 0, 0);
        WaitForWorkers();
        v.viewport()->repaint();
        TqzPageSurface* surface = v.PageManager().SurfaceOf(n);
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->BufferDrawnAhead());
        EXPECT_TRUE(surface->PictureFromCache());
        EXPECT_EQ(surface->RenderCount(), 0);
        // The top of the page, the view's width and height.
        EXPECT_EQ(surface->BufferRect().top(), 0);
        const QImage shown = View();
        EXPECT_EQ(shown, ViewRepainted());
    }
    ASSERT_NE(v.PageManager().Ahead(), nullptr);
    EXPECT_GE(v.PageManager().Ahead()->DrawnCount(), kWalkedPages - 1);
}

TEST_F(PagesAheadTest, GoingUpThePagesAboveAreDrawnFromTheirBottom) {
    FillTheCache();
    TqzPDFDocument doc;
    TqzPDFViewer& v = Open(doc);
    v.GoToPage(kWalkedPages, 0, 0);
    v.viewport()->repaint();
    int drawnAhead = 0;
    while (v.GetVScrollPos() > 0) {
        v.ScrollUp(450);
        WaitForWorkers();
        v.viewport()->repaint();
        for (const auto& s : v.PageManager().VisiblePages()) {
            if (!s->BufferDrawnAhead()) continue;
            ++drawnAhead;
            EXPECT_EQ(s->BufferRect().bottom(), s->height() - 1) << "page " << s->ConnectedPage();
        }
        ASSERT_EQ(View(), ViewRepainted()) << "at " << v.GetVScrollPos();
    }
    EXPECT_GT(drawnAhead, 0);
    // The pixels of a page drawn ahead are those the main thread paints
    // from the same picture.
    v.GoToPage(kWalkedPages, 0, 0);
    v.ScrollUp(450);
    int32_t above = 0;
    for (const auto& s : v.PageManager().VisiblePages())
        if (!above && s->geometry().intersects(v.viewport()->rect())) above = s->ConnectedPage() - 1;
    ASSERT_GE(above, 1);
    const std::optional<uint32_t> key = PageCacheKey(v, doc, above);
    ASSERT_TRUE(key.has_value());
    const TqzPageProperties& p = v.PageManager().PageProps()[above - 1];
    const QSize size(std::lround(p.FWidth), std::lround(p.FHeight));
    std::optional<TqzPageManager::TAheadPage> ahead = TakeDrawn(above, *key, size, 0);
    ASSERT_TRUE(ahead.has_value());
    ASSERT_FALSE(ahead->Pixels.isNull());
    EXPECT_EQ(ahead->Band.bottom(), size.height() - 1);
    const std::optional<TqzPagePicture> picture = PDFCacheManager()->LookupPage(*key, above);
    ASSERT_TRUE(picture.has_value());
    QImage expected(ahead->Band.size(), QImage::Format_RGB32);
    PaintPagePart(expected, ahead->Band.topLeft(), QRegion(ahead->Band), *picture, size, 0);
    EXPECT_EQ(ahead->Pixels.copy(QRect(QPoint(), ahead->Band.size())), expected);
}

TEST_F(PagesAheadTest, ACacheWithoutThePagesAsksNothingAhead) {
    TqzPDFDocument doc;
    TqzPDFViewer& v = Open(doc);
    for (int32_t n = 2; n <= 4; ++n) {
        v.GoToPage(n, 0, 0);
        v.viewport()->repaint();
        EXPECT_FALSE(AnyDrawnAhead());
    }
    EXPECT_EQ(v.PageManager().Ahead(), nullptr);
}

TEST_F(PagesAheadTest, APageDrawnAheadServesOnlyTheLookAndSizeItWasAskedFor) {
    FillTheCache();
    TqzPDFDocument doc;
    TqzPDFViewer& v = Open(doc);
    v.GoToPage(2, 0, 0);
    TqzPageManager& pages = v.PageManager();
    const std::optional<uint32_t> key = PageCacheKey(v, doc, 3);
    ASSERT_TRUE(key.has_value());
    const QSize size = pages.SurfaceOf(3)->size();
    // Shown at another size or turn: the picture serves, the pixels do
    // not. (Each scroll asks for page 3 again: it is next and unpainted.)
    std::optional<TqzPageManager::TAheadPage> other = TakeDrawn(3, *key, size / 2, 0);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->Picture.has_value());
    EXPECT_TRUE(other->Pixels.isNull());
    // Taken once only.
    EXPECT_FALSE(TakeDrawn(3, *key, size, 0).has_value());
    v.ScrollDown(1);
    other = TakeDrawn(3, *key, size, 90);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->Pixels.isNull());
    // Under another cache key (the other look of the page): nothing.
    v.ScrollDown(1);
    EXPECT_FALSE(TakeDrawn(3, *key ^ 1, size, 0).has_value());
    // As asked: the top of the page across the view.
    v.ScrollDown(1);
    const std::optional<TqzPageManager::TAheadPage> same = TakeDrawn(3, *key, size, 0);
    ASSERT_TRUE(same.has_value());
    ASSERT_FALSE(same->Pixels.isNull());
    EXPECT_EQ(same->Band.top(), 0);
    EXPECT_EQ(same->Band.height(), v.viewport()->height());
}

TEST_F(PagesAheadTest, AZoomOrARedrawAfterThePagesWereAskedForShowsNothingStale) {
    FillTheCache();
    TqzPDFDocument doc;
    TqzPDFViewer& v = Open(doc);
    v.GoToPage(2, 0, 0);
    v.SetZoom(150);
    v.GoToPage(3, 0, 0);
    v.viewport()->repaint();
    TqzPageSurface* surface = v.PageManager().SurfaceOf(3);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->PictureFromCache());
    EXPECT_EQ(View(), ViewRepainted());
    // A document asking every page to be drawn anew: the next pages are
    // rendered, not taken from what was read ahead of the cache.
    v.GoToPage(4, 0, 0);
    v.Update();
    v.GoToPage(5, 0, 0);
    v.viewport()->repaint();
    surface = v.PageManager().SurfaceOf(5);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->PictureFromCache());
    EXPECT_EQ(surface->RenderCount(), 1);
}

TEST_F(PagesAheadTest, JumpingAboutAndClosingWhileWorkersDrawEndsCleanly) {
    FillTheCache();
    for (int round = 0; round < 3; ++round) {
        TqzPDFDocument doc;
        TqzPDFViewer& v = Open(doc);
        // Every jump asks pages ahead and drops those no longer next; most
        // are never painted.
        for (const int32_t n : {5, 2, 9, 1, 7, 3, 8}) v.GoToPage(n, 0, round == 1 ? 0 : 40);
        if (round == 2) {
            v.viewport()->repaint();
            EXPECT_EQ(View(), ViewRepainted());
        }
        // The viewer and its document go with workers possibly mid-page.
        viewer_.reset();
    }
}

}  // namespace
