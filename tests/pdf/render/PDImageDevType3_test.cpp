// Type 3 glyphs on the image device: a glyph is recorded once per font,
// code and size and every use draws that record, so a glyph of many fills
// shown many times keeps the picture small; glyphs keep the text's colour
// or the colour their procedure sets, and the page matches pdftoppm.

#include "MiniPdf.h"
#include "PagePictureFile.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

using namespace orivant::test;

namespace {

// Glyph a (d1): 50 small squares in a grid, taking the text's colour.
// Glyph b (d0): sets its own green and fills a square.
// Glyph c (d1): two squares that overlap, the second drawn the other way
// round (filled by the non-zero rule, their overlap is covered: turned
// alike, they make one outline).
// Glyph d (d1): strokes a diagonal line.
std::string Type3Page(int lines, int perLine) {
    std::string a = "10 0 0 0 10 10 d1\n";
    for (int i = 0; i < 50; ++i)
        a += std::to_string(i % 10) + " " + std::to_string(i / 10 * 2) + " 0.6 1.2 re f\n";
    const std::string b = "10 0 d0 0 1 0 rg 1 1 8 8 re f";
    const std::string c = "10 0 0 0 10 10 d1 1 1 6 6 re f 9 9 m 3 9 l 3 3 l 9 3 l h f";
    const std::string d = "10 0 0 0 10 10 d1 1 w 1 1 m 9 9 l S";
    std::string content = "BT /T 20 Tf ";
    for (int k = 0; k < lines; ++k) {
        content += (k % 2 ? "0 0 1 rg " : "1 0 0 rg ");
        content += "1 0 0 1 5 " + std::to_string(380 - 22 * k) + " Tm (";
        for (int i = 0; i < perLine; ++i) content += "abcd"[i % 4];
        content += ") Tj ";
    }
    content += "ET";
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /T 5 0 R >> >> "
            "/Contents 4 0 R >>");
    pdf.addStream("<<", content);
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
            "/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R /d 9 0 R >> /Encoding << /Differences [97 /a /b /c /d] >> "
            "/FirstChar 97 /LastChar 100 /Widths [11 11 11 11] /Resources << >> >>");
    pdf.addStream("<<", a);
    pdf.addStream("<<", b);
    pdf.addStream("<<", c);
    pdf.addStream("<<", d);
    return pdf.bytes();
}

}  // namespace

TEST(PDImageDevType3, GlyphsAreRecordedOnceAndDrawnFromTheRecord) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    constexpr int kLines = 16, kPerLine = 36;
    writeFile(dir / "t3.pdf", Type3Page(kLines, kPerLine));
    const Rendered r = RenderFile(dir / "t3.pdf", 72);
    ASSERT_TRUE(r.Picture);
    ASSERT_FALSE(r.Image.isNull());
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "t3.pdf", 72)), 30);
    // Every use is one glyph of a run; no fill or stroke of a procedure is
    // left in the picture but the page's own background.
    size_t glyphs = 0, paths = 0;
    for (const TqzPictureItem& item : r.Picture->GetItems()) {
        if (item.Op == TqzPictureOp::GlyphRun) glyphs += item.Glyphs.size();
        if (item.Op == TqzPictureOp::FillPath || item.Op == TqzPictureOp::StrokePath) ++paths;
    }
    EXPECT_LE(paths, 1u);
    EXPECT_EQ(glyphs, size_t(kLines) * kPerLine);
    EXPECT_LE(r.Picture->GetOutlines().size(), 4u);
    // The picture file holds the 50 squares once, not once per use.
    EXPECT_LT(TqzPagePictureFile::Write(*r.Picture).size(), 64u * 1024);
    // Glyph b keeps its own green on red and on blue lines; glyph a takes
    // the line's colour. At 72 dpi a glyph is 20 pixels, its advance 22.
    const auto at = [&](int x, int y) { return r.Image.pixel(x, y) & 0xffffff; };
    EXPECT_EQ(at(5 + 22 + 10, 20 - 10), qRgb(0, 255, 0) & 0xffffff);
    EXPECT_EQ(at(5 + 22 + 10, 20 + 22 - 10), qRgb(0, 255, 0) & 0xffffff);
}

namespace {

// One Type 3 glyph /a shown twice on a 200-point page, under a state that
// differs between the two uses.
std::string TwoUsesPage(const std::string& procedure, const std::string& content, const std::string& resources) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T 5 0 R >> " + resources +
            " >> /Contents 4 0 R >>");
    pdf.addStream("<<", content);
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1000] >>");
    pdf.addStream("<<", procedure);
    return pdf.bytes();
}

}  // namespace

TEST(PDImageDevType3, LaterUsesKeepTheirOwnPenAndOpacity) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    struct Case {
        const char* name;
        std::string procedure, content, resources;
        int x, y;  // a pixel (72 dpi) of the second use that the first use's state would paint otherwise
    };
    const std::vector<Case> cases{
        // A stroke with the inherited pen: hairline at the first use, 10
        // points wide at the second.
        {"inherited line width", "1000 0 d0 100 100 m 900 900 l S",
         "0 G BT /T 100 Tf 1 w 0 50 Td (a) Tj ET BT /T 100 Tf 100 w 100 50 Td (a) Tj ET", "", 152, 102},
        {"inherited dash", "1000 0 d0 50 w 100 500 m 900 500 l S",
         "0 G BT /T 100 Tf 0 50 Td (a) Tj ET [200 200] 0 d BT /T 100 Tf 100 50 Td (a) Tj ET", "", 135, 100},
        // A glyph that sets its own colour, shown opaque and then at 20%.
        {"own colour under fill opacity", "1000 0 d0 0 0 0 rg 0 0 1000 1000 re f",
         "BT /T 50 Tf 10 50 Td (a) Tj ET /G gs BT /T 50 Tf 110 50 Td (a) Tj ET", "/ExtGState << /G << /ca 0.2 >> >>",
         135, 125},
        {"own stroke colour under stroke opacity", "1000 0 d0 0 0 1 RG 200 w 0 500 m 1000 500 l S",
         "BT /T 50 Tf 10 50 Td (a) Tj ET /G gs BT /T 50 Tf 110 50 Td (a) Tj ET", "/ExtGState << /G << /CA 0.2 >> >>",
         135, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "t3.pdf", TwoUsesPage(c.procedure, c.content, c.resources));
        const Rendered r = RenderFile(dir / "t3.pdf", 72);
        ASSERT_FALSE(r.Image.isNull());
        const QImage peer = RenderPeer(dir / "t3.pdf", 72);
        ASSERT_EQ(r.Image.size(), peer.size());
        const QRgb ours = r.Image.pixel(c.x, c.y), theirs = peer.pixel(c.x, c.y);
        EXPECT_NEAR(qRed(ours), qRed(theirs), 12);
        EXPECT_NEAR(qGreen(ours), qGreen(theirs), 12);
        EXPECT_NEAR(qBlue(ours), qBlue(theirs), 12);
        EXPECT_GE(Psnr(r.Image, peer), 30);
    }
}

// A Type 3 glyph shown 400 times on a grid, each use a little smaller and a
// little more turned than the one before: a record is in glyph space and
// serves every turn and nearby sizes, so the picture keeps a few dozen
// records (sizes within 2^(1/16) of each other share one), not one per use,
// and the page still matches pdftoppm.
TEST(PDImageDevType3, SizesAndTurnsShareRecords) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    constexpr int kUses = 400;
    // Four squares, two by two.
    const std::string procedure =
        "1000 0 0 0 1000 1000 d1 0 0 400 400 re 600 0 400 400 re 0 600 400 400 re 600 600 400 400 re f";
    std::string content = "0 0 0 rg\n";
    for (int k = 0; k < kUses; ++k) {
        // From 9 points down to 9 * 0.995^399, 1.2 points; a degree a use.
        const double size = 9 * std::pow(0.995, k), turn = k * std::numbers::pi / 180;
        char line[200];
        std::snprintf(line, sizeof line, "q %.5f %.5f %.5f %.5f %.1f %.1f cm BT /T 1 Tf (a) Tj ET Q\n",
                      size * std::cos(turn), size * std::sin(turn), -size * std::sin(turn), size * std::cos(turn),
                      5 + 9.5 * (k % 20), 5 + 9.5 * (k / 20));
        content += line;
    }
    TempDir dir;
    writeFile(dir / "sizes.pdf", TwoUsesPage(procedure, content, ""));
    const Rendered r = RenderFile(dir / "sizes.pdf", 144);
    ASSERT_TRUE(r.Picture);
    ASSERT_FALSE(r.Image.isNull());
    size_t glyphs = 0;
    for (const TqzPictureItem& item : r.Picture->GetItems())
        if (item.Op == TqzPictureOp::GlyphRun) glyphs += item.Glyphs.size();
    EXPECT_EQ(glyphs, size_t(kUses));
    // 0.995^399 is 0.135: under three doublings, 16 size classes each.
    EXPECT_LE(r.Picture->GetOutlines().size(), 50u);
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "sizes.pdf", 144)), 30);
}
