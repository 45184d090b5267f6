// The graphics state: the page's initial matrix per rotation and
// resolution, q/Q through the save chain, matrix concatenation limits,
// colours through the spaces, and the extended graphics state's opacities.

#include "ObjectText.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDGState.h"
#include "PDPatternColorSpace.h"
#include "PDState.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::vector<double> ctm(const TqzPDState& s) {
    const auto& m = s.GetCTM();
    return {m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy()};
}

}  // namespace

TEST(PDState, InitialMatrixAndPageSize) {
    struct Case {
        double dpi;
        int rotate;
        std::vector<double> box;
        std::vector<double> ctm;
        double width, height;
    };
    const Case cases[] = {
        {72, 0, {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, 612, 792},
        {144, 0, {0, 0, 612, 792}, {2, 0, 0, 2, 0, 0}, 1224, 1584},
        {72, 0, {612, 792, 0, 0}, {1, 0, 0, 1, 0, 0}, 612, 792},          // corners in any order
        {72, 90, {0, 0, 612, 792}, {0, -1, 1, 0, 0, 612}, 792, 612},
        {72, 180, {0, 0, 612, 792}, {-1, 0, 0, -1, 612, 792}, 612, 792},
        {72, 270, {0, 0, 612, 792}, {0, 1, -1, 0, 792, 0}, 792, 612},
        {72, 45, {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, 612, 792},          // other angles: unrotated
        {72, 0, {10, 20, 110, 220}, {1, 0, 0, 1, -10, -20}, 100, 200},     // offset taken out by the matrix
        {72, 0, {0, -100, 200, 0}, {1, 0, 0, 1, 0, 100}, 200, 100},        // a box below zero
        {72, 0, {}, {1, 0, 0, 1, 0, 0}, 850, 1191},                        // no box
    };
    for (const auto& c : cases) {
        TqzPDState s(c.dpi, c.dpi, c.rotate, c.box);
        EXPECT_EQ(ctm(s), c.ctm) << c.rotate << " " << c.dpi;
        EXPECT_DOUBLE_EQ(s.GetPageWidth(), c.width);
        EXPECT_DOUBLE_EQ(s.GetPageHeight(), c.height);
        EXPECT_LE(s.GetX1(), s.GetX2());
        EXPECT_LE(s.GetY1(), s.GetY2());
    }
}

// The two flag setters store a flag of their own: the getters go on
// answering from the path, before and after a copy.
TEST(PDState, CurrentPathFlagsFollowThePath) {
    TqzPDState s(72, 72, 0, std::vector<double>{0, 0, 612, 792});
    s.SetIsCurrentPath(true);
    s.SetIsCurrentPoint(true);
    EXPECT_FALSE(s.IsCurrentPath());
    EXPECT_FALSE(s.IsCurrentPoint());
    s.MoveTo(1, 2);
    s.SetIsCurrentPath(false);
    s.SetIsCurrentPoint(false);
    EXPECT_TRUE(s.IsCurrentPoint());
    s.LineTo(3, 4);
    const auto copy = s.Copy();
    EXPECT_TRUE(copy->IsCurrentPath());
    EXPECT_TRUE(copy->IsCurrentPoint());
}

TEST(PDState, BoxBelowZeroIsShiftedOnlyOnce) {
    // The page-box offset lives in the matrix; points keep their coordinates.
    std::array<double, 4> box{0, -100, 200, 0};
    TqzPDState s(72, 72, 0, box);
    s.MoveTo(10, -5);
    EXPECT_EQ(s.GetCurY(), -5);
    s.LineTo(20, -50);
    EXPECT_EQ(s.GetPath().GetSubPath(0)->Y(0), -5);
    EXPECT_EQ(s.GetPath().GetSubPath(0)->Y(1), -50);
    double dx = 0, dy = 0;
    s.Transform(10, -5, dx, dy);
    EXPECT_EQ(dy, 95);  // 5 below the top edge of a 100-high page
    s.TextMoveTo(0, -30);
    EXPECT_EQ(s.GetLineY(), -30);
    EXPECT_EQ(s.GetCurY(), -30);
}

TEST(PDState, SaveAndRestore) {
    auto s = std::make_unique<TqzPDState>(72, 72, 0, std::vector<double>{0, 0, 612, 792});
    TqzColor red;
    red.Comps[0] = 65536;
    s->SetLineWidth(3);
    s = TqzPDState::Save(std::move(s));
    EXPECT_TRUE(s->HasSaves());
    s->SetFillColorSpace(std::make_unique<TqzPDDeviceRGBColorSpace>());
    s->SetFillColor(red);
    s->SetLineWidth(7);
    s->ConcatCTM(TqzPDMatrix(2, 0, 0, 2, 0, 0));
    s->MoveTo(1, 2);
    s->LineTo(3, 4);
    s->TextMoveTo(5, 6);
    s = TqzPDState::Restore(std::move(s));
    EXPECT_FALSE(s->HasSaves());
    // Colour, width and matrix are back ...
    EXPECT_EQ(s->GetFillColorSpace()->GetMode(), csDeviceGray);
    TqzColor c;
    s->GetFillColor(c);
    EXPECT_EQ(c.Comps[0], 0);
    EXPECT_EQ(s->GetLineWidth(), 3);
    EXPECT_EQ(ctm(*s), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    // ... the path, the current point and the text line survive.
    ASSERT_TRUE(s->IsCurrentPath());
    EXPECT_EQ(s->GetPath().GetSubPath(0)->X(1), 3);
    EXPECT_EQ(s->GetCurX(), 5);
    EXPECT_EQ(s->GetLineY(), 6);
    // A Q without q leaves the state as it is.
    TqzPDState* before = s.get();
    s = TqzPDState::Restore(std::move(s));
    EXPECT_EQ(s.get(), before);
}

TEST(PDState, SaveChainIsBoundedAndFreedWhole) {
    auto s = std::make_unique<TqzPDState>(72, 72, 0, std::vector<double>{});
    for (int i = 0; i < TqzPDState::kMaxSaveDepth + 50; ++i) s = TqzPDState::Save(std::move(s));
    EXPECT_EQ(s->GetSaveDepth(), TqzPDState::kMaxSaveDepth);
    // A copy (what a nested run starts from) stands on its own floor: it
    // keeps the depth for the limit but nothing below it to restore.
    auto copy = s->Copy();
    EXPECT_EQ(copy->GetSaveDepth(), TqzPDState::kMaxSaveDepth);
    EXPECT_FALSE(copy->HasSaves());
    EXPECT_EQ(TqzPDState::Save(std::move(copy))->GetSaveDepth(), TqzPDState::kMaxSaveDepth);
    copy = s->Copy();
    s.reset();  // frees the chain; the copy owns its own spaces
    TqzRGB rgb{-1, -1, -1};
    copy->GetFillRGB(rgb);
    EXPECT_EQ(rgb.R, 0);
    TqzPDState* before = copy.get();
    copy = TqzPDState::Restore(std::move(copy));
    EXPECT_EQ(copy.get(), before);
}

TEST(PDState, ConcatAndTextMatrices) {
    TqzPDState s(72, 72, 0, std::vector<double>{0, 0, 612, 792});
    s.ConcatCTM(TqzPDMatrix(1, 0, 0, 1, 10, 20));
    s.ConcatCTM(TqzPDMatrix(2, 0, 0, 2, 0, 0));  // scale applied first
    EXPECT_EQ(ctm(s), (std::vector<double>{2, 0, 0, 2, 10, 20}));
    s.ConcatCTM(TqzPDMatrix(1e6, 0, 0, 1e6, 0, 0));
    s.ConcatCTM(TqzPDMatrix(1e6, 0, 0, 1e6, 0, 0));
    EXPECT_EQ(s.GetCTM().GetM11(), 1e10);
    EXPECT_EQ(s.GetCTM().GetM22(), 1e10);

    TqzPDState t(72, 72, 0, std::vector<double>{0, 0, 612, 792});
    t.ConcatCTM(TqzPDMatrix(2, 0, 0, 2, 0, 0));
    t.SetTextMatrix(TqzPDMatrix(1, 0, 0, 1, 50, 60));
    t.SetFontSize(12);
    auto f = t.GetFontTransMatrix();
    EXPECT_EQ(f->GetM11(), 24);
    EXPECT_EQ(f->GetM22(), 24);
    EXPECT_EQ(f->GetDx(), 0);
    EXPECT_DOUBLE_EQ(t.GetTransformedFontSize(), 24);
}

TEST(PDState, ColoursThroughTheSpaces) {
    TqzPDState s(72, 72, 0, std::vector<double>{});
    TqzColor five;
    for (int i = 0; i < 5; ++i) five.Comps[i] = (i + 1) * 1000;
    s.SetStrokeColor(five);
    TqzColor back;
    s.GetStrokeColor(back);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back.Comps[i], (i + 1) * 1000);

    // A pattern space: the fill RGB is the colour's first three components.
    TqzPDPatternColorSpace pattern;
    s.SetFillColorSpace(&pattern);
    EXPECT_FALSE(s.GetFillCSOwned());
    TqzColor c;
    c.Comps[0] = 1, c.Comps[1] = 2, c.Comps[2] = 3;
    s.SetFillColor(c);
    TqzRGB rgb;
    s.GetFillRGB(rgb);
    EXPECT_EQ(rgb.R, 1);
    EXPECT_EQ(rgb.B, 3);
    // No stroke space: black.
    s.SetStrokeColorSpace(static_cast<TqzPDColorSpace*>(nullptr));
    s.GetStrokeRGB(rgb);
    EXPECT_EQ(rgb.R + rgb.G + rgb.B, 0);
    int32_t g = -1;
    s.GetStrokeGray(g);
    EXPECT_EQ(g, 0);

    // Dash: the length is bounded by the array given.
    s.SetLineDash({3, 1, 4}, 99, 2);
    TqzDashArray dash;
    int32_t len = 0;
    double start = 0;
    s.GetLineDash(dash, len, start);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(start, 2);
}

TEST(PDState, ExtGStateOpacities) {
    auto none = orivant::test::pdfObject("<< /Type /ExtGState >>");
    TqzPDGState g1(none.get(), "GS0");
    EXPECT_EQ(g1.StrokeAlpha(), -1);
    EXPECT_EQ(g1.StrokeAlpha(), -1);
    auto half = orivant::test::pdfObject("<< /CA 0.5 /ca 1 >>");
    TqzPDGState g2(half.get(), "GS1");
    EXPECT_EQ(g2.StrokeAlpha(), 0.5);
    EXPECT_EQ(g2.NonStrokeAlpha(), 1);
    auto bad = orivant::test::pdfObject("<< /CA /Half >>");
    TqzPDGState g3(bad.get(), "GS2");
    EXPECT_EQ(g3.StrokeAlpha(), -1);
}
