// What a page picture holds is bounded in bytes of every kind it keeps:
// fills, glyph runs, images. Past the bound nothing more is recorded and
// the picture says it is full, so the page's run stops there; what is
// dropped before (a Type 3 glyph's drawing replaced by its record) gives
// its bytes back.

#include "MiniPdf.h"
#include "PagePicture.h"
#include "RenderCompare.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

QPainterPath Square(double x, double y, double side) {
    QPainterPath p;
    p.addRect(x, y, side, side);
    return p;
}

// The items of one kind the picture holds (glyphs of runs count one each).
size_t Count(const TqzPagePicture& P, TqzPictureOp Op) {
    size_t n = 0;
    for (const TqzPictureItem& item : P.GetItems())
        if (item.Op == Op) n += Op == TqzPictureOp::GlyphRun ? item.Glyphs.size() : 1;
    return n;
}

}  // namespace

// Each kind alone reaches the bound: the picture stops taking it, is full,
// and holds no more than its bound; a save recorded before the bound still
// gets its restore, and saves past it get none.
TEST(PagePictureBounds, EveryKindStopsAtTheBound) {
    struct Case {
        const char* Name;
        uint64_t Uses;  // far more than the bound has room for
        std::function<void(TqzPagePicture&, uint64_t)> Record;
        TqzPictureOp Op;
    };
    // Each recording is large (a path of a thousand elements, a run of ten
    // thousand glyphs, a megapixel image), so the bound is soon reached.
    QPainterPath many;
    for (int k = 0; k < 1000; ++k) many.lineTo(k % 10, k % 7);
    const std::vector<TqzPictureGlyph> run(10000, {0, QTransform::fromTranslate(1, 1)});
    const Case cases[] = {
        {"fills", 100'000, [&](TqzPagePicture& p, uint64_t) { p.FillPath(many, 0xff000000); }, TqzPictureOp::FillPath},
        {"glyphs", 100'000, [&](TqzPagePicture& p, uint64_t) { p.DrawGlyphs(run, TqzGlyphPaint::Fill, 0xff000000, {}); },
         TqzPictureOp::GlyphRun},
        {"images", 1000,
         [](TqzPagePicture& p, uint64_t i) {
             QImage pixels(1024, 1024, QImage::Format_ARGB32);
             pixels.fill(0xff808080);
             p.DrawImage(p.AddImage(i, {{}, pixels, 1024, 1024}), 1);
         },
         TqzPictureOp::Image},
    };
    for (const Case& c : cases) {
        TqzPagePicture p(100, 100, 72, 72);
        p.AddOutline(1, 1, Square(0, 0, 1));
        p.Save();
        uint64_t i = 0;
        for (; i < c.Uses && !p.IsFull(); ++i) c.Record(p, i);
        EXPECT_TRUE(p.IsFull()) << c.Name;
        EXPECT_LT(i, c.Uses) << c.Name;
        EXPECT_LE(p.GetBytes(), p.GetMaxBytes()) << c.Name;
        const size_t held = Count(p, c.Op);
        EXPECT_GT(held, 0u) << c.Name;
        // Once full, nothing more comes in.
        for (uint64_t k = 0; k < 10; ++k) c.Record(p, i + k);
        EXPECT_EQ(Count(p, c.Op), held) << c.Name;
        size_t pixels = 0;
        for (const TqzPictureImage& image : p.GetImages()) pixels += size_t(image.Pixels.sizeInBytes());
        EXPECT_LE(pixels, p.GetMaxBytes()) << c.Name;
        // The save recorded before the bound gets its restore past it (or
        // both go, where only painting came between them).
        p.Restore();
        EXPECT_EQ(Count(p, TqzPictureOp::Save), Count(p, TqzPictureOp::Restore)) << c.Name;
    }
}

// Items dropped again (what a Type 3 glyph's procedure drew, replaced by
// its record) do not count against the bound: many times the bound
// recorded and dropped still leaves room for what follows.
TEST(PagePictureBounds, DroppedItemsGiveTheirRoomBack) {
    TqzPagePicture p(100, 100, 72, 72);
    QPainterPath big;
    for (int k = 0; k < 1 << 20; ++k) big.lineTo(k % 100, k % 7);
    for (int round = 0; round < 12; ++round) {
        const size_t mark = p.OpenItemCount();
        p.FillPath(big, 0xff000000);
        ASSERT_EQ(p.OpenItemCount(), mark + 1) << round;
        p.DropItemsFrom(mark);
    }
    p.FillPath(Square(1, 1, 5), 0xffff0000);
    ASSERT_EQ(p.GetItems().size(), 1u);
    EXPECT_EQ(p.GetItems().back().Op, TqzPictureOp::FillPath);
    EXPECT_FALSE(p.IsFull());
}

namespace {

// Forms drawing forms: the page draws form 5 ten times, each level draws
// the one below ten times, the leaf fills a path of ten squares. Levels
// levels make 10^levels leaves.
std::string NestedFormsPage(int levels) {
    std::string leaf;
    for (int i = 0; i < 10; ++i) leaf += std::to_string(i) + " 0 0.5 0.5 re ";
    leaf += "f";
    std::string draws;
    for (int i = 0; i < 10; ++i) draws += "q 1 0 0 1 " + std::to_string(i * 2) + " 0 cm /X Do Q ";
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /XObject << /X 5 0 R >> >> "
            "/Contents 4 0 R >>");
    pdf.addStream("<<", draws);
    for (int level = 1; level < levels; ++level)
        pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 400 400] /Matrix [0.5 0 0 0.5 0 1] "
                      "/Resources << /XObject << /X " + std::to_string(6 + level - 1) + " 0 R >> >>",
                      draws);
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 400 400]", leaf);
    return pdf.bytes();
}

}  // namespace

// A hundred thousand leaves would hold about twice the bound (though few
// path elements): the picture stops at its bound, and the page's run stops
// drawing forms there instead of running the rest for nothing.
TEST(PagePictureBounds, APageOfNestedFormsStopsAtTheBound) {
    TempDir dir;
    writeFile(dir / "forms.pdf", NestedFormsPage(5));
    const Rendered r = RenderFile(dir / "forms.pdf", 72);
    ASSERT_TRUE(r.Picture);
    EXPECT_TRUE(r.Picture->IsFull());
    // Past the bound only the restores of saves recorded before it come in.
    EXPECT_LE(r.Picture->GetBytes(), r.Picture->GetMaxBytes() + 64 * sizeof(TqzPictureItem));
    EXPECT_EQ(Count(*r.Picture, TqzPictureOp::Save), Count(*r.Picture, TqzPictureOp::Restore));
    const size_t fills = Count(*r.Picture, TqzPictureOp::FillPath);
    EXPECT_GT(fills, 10000u);
    EXPECT_LT(fills, 100000u);
    // The first leaves are drawn: the picture reads back and replays.
    ASSERT_FALSE(r.Image.isNull());
    EXPECT_NE(r.Image.pixel(0, r.Image.height() - 2) & 0xffffff, 0xffffffu);
}
