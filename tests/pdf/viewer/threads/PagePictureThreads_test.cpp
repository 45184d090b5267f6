// Page pictures read and replayed on several threads at once, as the viewer
// and its background renderer do: the glyph masks and the outlines read
// before are shared by every thread (each under its cache's lock), and each
// thread paints what one thread alone paints. This test also runs under
// ThreadSanitizer.

#include "PagePicture.h"
#include "PagePictureFile.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 6;

// A page of small glyphs, each at a size of its own, so that the threads
// make masks at the same time, and of larger glyphs that every page shares.
std::string PageBytes(int Page) {
    std::mt19937 random(static_cast<unsigned>(Page));
    std::uniform_real_distribution<double> unit(0, 1);
    TqzPagePicture p(160, 120, 96, 96);
    QPainterPath shared;
    shared.moveTo(0, 0);
    shared.cubicTo(0.2, 0.9, 0.8, 0.9, 1, 0);
    shared.lineTo(0.6, 0.2);
    shared.closeSubpath();
    const uint32_t common = p.AddOutline(1, 1, shared);
    QPainterPath own = shared;
    own.lineTo(0.1 + 0.001 * Page, 0.5);
    const uint32_t mine = p.AddOutline(2, static_cast<uint32_t>(Page), own);
    std::vector<TqzPictureGlyph> glyphs;
    for (int i = 0; i < 1500; ++i) {
        const double size = 2 + (Page * 1500 + i) * 1e-4;
        glyphs.push_back({mine, QTransform(size, 0, 0, -size, unit(random) * 150, 5 + unit(random) * 110)});
    }
    for (int i = 0; i < 200; ++i)
        glyphs.push_back({common, QTransform(13, 0, 0, -13, unit(random) * 150, 10 + unit(random) * 110)});
    p.DrawGlyphs(glyphs, TqzGlyphPaint::Fill, qRgb(0, 0, 0), {});
    return TqzPagePictureFile::Write(p);
}

QImage Replayed(const std::string& Bytes) {
    const std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(Bytes);
    if (!picture) return {};
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture->Replay(painter, QRectF(0, 0, 160, 120));
    return image;
}

}  // namespace

TEST(PagePictureThreads, ThreadsReadingAndReplayingAtOncePaintWhatOneThreadPaints) {
    std::vector<std::string> pages;
    for (int i = 0; i < kThreads; ++i) pages.push_back(PageBytes(i));
    std::vector<QImage> together(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { together[static_cast<size_t>(i)] = Replayed(pages[static_cast<size_t>(i)]); });
    }
    for (int i = 0; i < kThreads; ++i) {
        const QImage alone = Replayed(pages[static_cast<size_t>(i)]);
        ASSERT_FALSE(alone.isNull());
        EXPECT_TRUE(together[static_cast<size_t>(i)] == alone) << "page " << i;
    }
}
