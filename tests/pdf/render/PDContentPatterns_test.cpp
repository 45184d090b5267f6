// Tiling patterns: coloured and uncoloured cells repeated at their steps
// over the filled path, placed in the space of the form that names them;
// patterns that use themselves end. A plain colour set after a pattern
// paints in that colour; patterns paint text, strokes and stencil masks.

#include "MiniPdf.h"
#include "PeerLine.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

std::string Stream(const std::string& dict, const std::string& content) {
    return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

std::string Tiling(int paintType, const std::string& box, double xs, double ys, const std::string& extra,
                   const std::string& cell) {
    return Stream("/Type /Pattern /PatternType 1 /PaintType " + std::to_string(paintType) + " /TilingType 1 /BBox " +
                      box + " /XStep " + std::to_string(xs) + " /YStep " + std::to_string(ys) +
                      " /Resources << >> " + extra,
                  cell);
}

struct PatternCase {
    const char* name;
    std::string resources;
    std::string content;
    std::vector<std::string> objects;  // from object 5 on
    // Points in page space (y up) and the colour expected there.
    std::vector<std::tuple<double, double, QRgb>> points;
};

TEST(PDContentPatterns, TilingPatternsMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255), green = qRgb(0, 255, 0);
    const std::vector<PatternCase> cases = {
        {"many small coloured cells",
         "<< /Pattern << /P 5 0 R >> >>",
         "/Pattern cs /P scn 0 0 300 200 re f",
         {Tiling(1, "[0 0 12 12]", 24, 24, "", "1 0 0 rg 0 0 12 12 re f")},
         {{6, 6, red}, {18, 18, white}, {30 + 24 * 5, 6 + 24 * 4, red}, {18 + 24 * 5, 6 + 24 * 4, white}}},
        {"a few large cells, the path clips them",
         "<< /Pattern << /P 5 0 R >> >>",
         "/Pattern cs /P scn 20 20 150 150 re f",
         {Tiling(1, "[0 0 100 100]", 100, 100, "", "0 0 1 rg 0 0 50 50 re f 0 1 0 rg 50 50 50 50 re f")},
         {{30, 30, blue}, {75, 75, green}, {130, 30, blue}, {10, 10, white}, {180, 30, white}}},
        {"uncoloured cells paint in the colour given through the underlying space",
         "<< /Pattern << /P 5 0 R >> /ColorSpace << /CS [/Pattern /DeviceRGB] >> >>",
         "/CS cs 0 0 1 /P scn 0 0 300 200 re f",
         {Tiling(2, "[0 0 10 10]", 20, 20, "", "0 0 10 10 re f")},
         {{5, 5, blue}, {15, 15, white}, {105, 45, blue}}},
        {"uncoloured cells through a separation",
         "<< /Pattern << /P 5 0 R >> /ColorSpace << /CS [/Pattern [/Separation /Spot /DeviceRGB 6 0 R]] >> >>",
         "/CS cs 1 /P scn 0 0 300 200 re f",
         {Tiling(2, "[0 0 10 10]", 20, 20, "", "0 0 10 10 re f"),
          "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 1 0] /N 1 >>"},
         {{5, 5, green}, {15, 15, white}}},
        {"the pattern matrix places cells in the space of the form that names them",
         "<< /XObject << /F 6 0 R >> >>",
         "/F Do",
         {Tiling(1, "[0 0 10 10]", 20, 20, "/Matrix [1 0 0 1 5 5]", "1 0 0 rg 0 0 10 10 re f"),
          Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 50 0] "
                 "/Resources << /Pattern << /P 5 0 R >> >>",
                 "/Pattern cs /P scn 0 0 100 100 re f")},
         // Form space x' = 2x + 50: the first cell covers 60..80, the gap 80..100.
         {{70, 20, red}, {90, 30, white}, {110, 20, red}, {55, 20, white}}},
        {"a shading pattern paints its shading within the path",
         "<< /Pattern << /P 5 0 R >> >>",
         "1 0 0 rg 0 0 40 40 re f /Pattern cs /P scn 0 0 300 100 re f",
         {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 0] "
          "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
         {{1, 20, qRgb(0, 0, 1)}, {150, 50, qRgb(0, 0, 128)}, {299, 50, qRgb(0, 0, 254)}, {150, 150, white}}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "p.pdf", onePagePdf("[0 0 300 200]", c.resources, c.content, "", c.objects));
        const Rendered r = RenderFile(dir / "p.pdf");
        ASSERT_FALSE(r.Image.isNull());
        const auto px = [&](double x, double y) { return r.Image.pixel(int(x * 96 / 72), int((200 - y) * 96 / 72)); };
        for (const auto& [x, y, colour] : c.points) EXPECT_EQ(px(x, y), colour) << "at " << x << ", " << y;
        EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "p.pdf")), 25);
    }
}

TEST(PDContentPatterns, CellsAreRecordedOnceAndPatternsUsingThemselvesEnd) {
    TempDir dir;
    // Pattern 5 fills its cell with itself and with pattern 6; pattern 6
    // fills with 5. The page fills three paths with 5.
    const std::string p5 = Tiling(1, "[0 0 10 10]", 10, 10, "/Resources << /Pattern << /A 5 0 R /B 6 0 R >> >>",
                                  "0 0 1 rg 0 0 5 5 re f /Pattern cs /A scn 0 0 10 10 re f /B scn 5 5 5 5 re f");
    const std::string p6 = Tiling(1, "[0 0 10 10]", 10, 10, "/Resources << /Pattern << /A 5 0 R >> >>",
                                  "/Pattern cs /A scn 0 0 10 10 re f");
    writeFile(dir / "p.pdf", onePagePdf("[0 0 300 200]", "<< /Pattern << /P 5 0 R >> >>",
                                        "/Pattern cs /P scn 0 0 100 100 re f 100 0 100 100 re f 200 0 50 50 re f", "",
                                        {p5, p6}));
    const Rendered r = RenderFile(dir / "p.pdf");
    ASSERT_TRUE(r.Picture);
    // The page's cell, and the one of pattern 6 inside it; pattern 5 is not
    // recorded again inside either.
    EXPECT_EQ(r.Picture->GetPatterns().size(), 2u);
    EXPECT_EQ(r.Image.pixel(2, 200 * 96 / 72 - 2), qRgb(0, 0, 255));
}

// Colour set after a pattern fill, each way a content stream can set it,
// paints in that colour; a new pattern colour space paints nothing until a
// pattern is named. The page holds one red or green square per way; each
// is checked in its middle and the page against both peers.
TEST(PDContentPatterns, PlainColourAfterAPatternEndsThePattern) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    struct Way {
        const char* name;
        std::string set;  // after "/Pattern cs /P scn" (or CS/SCN for strokes)
        bool stroke;
        QRgb expected;
    };
    const std::vector<Way> ways = {
        {"rg", "1 0 0 rg", false, red},
        {"g", "0.5 g", false, qRgb(128, 128, 128)},
        {"k", "0 1 1 0 k", false, qRgb(237, 28, 36)},
        {"cs then sc", "/DeviceRGB cs 1 0 0 sc", false, red},
        {"cs then scn", "/DeviceRGB cs 1 0 0 scn", false, red},
        {"cs alone gives the space's initial black", "/DeviceGray cs", false, qRgb(0, 0, 0)},
        {"a new pattern space paints nothing", "/Pattern cs", false, white},
        {"RG", "1 0 0 RG", true, red},
        {"G", "0.5 G", true, qRgb(128, 128, 128)},
        {"K", "0 1 1 0 K", true, qRgb(237, 28, 36)},
        {"CS then SC", "/DeviceRGB CS 1 0 0 SC", true, red},
    };
    std::string content;
    for (size_t i = 0; i < ways.size(); ++i) {
        const Way& w = ways[i];
        const int x = 10 + 40 * int(i % 6), y = i < 6 ? 110 : 20;
        // The pattern paints first, so the square shows whether it is still in force.
        content += w.stroke ? "/Pattern CS /P SCN 12 w " + std::to_string(x + 5) + " " + std::to_string(y) + " m " +
                                  std::to_string(x + 5) + " " + std::to_string(y + 60) + " l S " + w.set + " " +
                                  std::to_string(x + 20) + " " + std::to_string(y) + " m " + std::to_string(x + 20) +
                                  " " + std::to_string(y + 60) + " l S "
                            : "/Pattern cs /P scn " + std::to_string(x) + " " + std::to_string(y) +
                                  " 30 30 re f " + w.set + " " + std::to_string(x) + " " + std::to_string(y + 35) +
                                  " 30 30 re f ";
    }
    TempDir dir;
    const std::filesystem::path file = dir / "p.pdf";
    writeFile(file, onePagePdf("[0 0 250 200]", "<< /Pattern << /P 5 0 R >> >>", content, "",
                               {Tiling(1, "[0 0 10 10]", 10, 10, "", "0 0 1 rg 0 0 5 10 re f")}));
    const Rendered r = RenderFile(file, 72);
    ASSERT_FALSE(r.Image.isNull());
    for (size_t i = 0; i < ways.size(); ++i) {
        const Way& w = ways[i];
        const int x = 10 + 40 * int(i % 6), y = i < 6 ? 110 : 20;
        const QPoint at = w.stroke ? QPoint(x + 20, 200 - (y + 30)) : QPoint(x + 15, 200 - (y + 50));
        const QRgb got = r.Image.pixel(at);
        EXPECT_LE(std::abs(qRed(got) - qRed(w.expected)) + std::abs(qGreen(got) - qGreen(w.expected)) +
                      std::abs(qBlue(got) - qBlue(w.expected)),
                  6)
            << w.name << std::hex << ": " << got;
    }
    for (int dpi : {72, 150}) ExpectAtPeerLine(file, 1, dpi, "plain colours after a pattern");
}

// Patterns paint more than filled paths: text filled and stroked with a
// tiling pattern, text stroked with a shading, a path stroked with a tiling
// pattern, and image masks (stencils) painted with a tiling pattern and
// with a shading. Each against both peers, and the pattern's own colours
// found where the peers have them.
TEST(PDContentPatterns, PatternsPaintTextStrokesAndImageMasks) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::string tiling = Tiling(1, "[0 0 8 8]", 8, 8, "", "1 0 0 rg 0 0 4 8 re f 0 0 1 rg 4 0 4 8 re f");
    const std::string shading =
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.6 0] /N 1 >> >> >>";
    // A 16 x 16 stencil: a ring (bit 0 paints).
    std::string ring;
    for (int y = 0; y < 16; ++y) {
        uint16_t row = 0;
        for (int x = 0; x < 16; ++x) {
            const double d = std::hypot(x - 7.5, y - 7.5);
            if (!(d > 3.5 && d < 7.5)) row |= uint16_t(0x8000 >> x);
        }
        ring += char(row >> 8);
        ring += char(row & 0xff);
    }
    const std::string stencil = "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true "
                                "/BitsPerComponent 1 /Length 32 >>\nstream\n" + ring + "\nendstream";
    const std::string resources = "<< /Pattern << /T 5 0 R /S 6 0 R >> /XObject << /M 7 0 R >> /Font << /F << "
                                  "/Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>";
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"text filled with a tiling pattern", "/Pattern cs /T scn BT /F 120 Tf 20 40 Td (IH) Tj ET"},
        {"text stroked with a tiling pattern", "/Pattern CS /T SCN 8 w BT 1 Tr /F 120 Tf 20 40 Td (IH) Tj ET"},
        {"text filled and stroked, the stroke with a shading",
         "0.8 g /Pattern CS /S SCN 6 w BT 2 Tr /F 120 Tf 20 40 Td (IH) Tj ET"},
        {"a path stroked with a tiling pattern", "/Pattern CS /T SCN 30 w 20 100 m 280 100 l S"},
        {"a stencil painted with a tiling pattern", "/Pattern cs /T scn q 160 0 0 160 70 20 cm /M Do Q"},
        {"a stencil painted with a shading", "/Pattern cs /S scn q 160 0 0 160 70 20 cm /M Do Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path file = dir / "p.pdf";
        writeFile(file, onePagePdf("[0 0 300 200]", resources, c.content, "", {tiling, shading, stencil}));
        const Rendered r = RenderFile(file, 72);
        ASSERT_FALSE(r.Image.isNull());
        // The pattern's colours, where a plain colour would paint gray or
        // black: hundreds of strongly coloured pixels.
        int coloured = 0;
        for (int y = 0; y < r.Image.height(); ++y)
            for (int x = 0; x < r.Image.width(); ++x) {
                const QRgb p = r.Image.pixel(x, y);
                coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 100;
            }
        EXPECT_GT(coloured, 500);
        for (int dpi : {72, 150}) ExpectAtPeerLine(file, 1, dpi, c.name);
    }
}

}  // namespace
