// Tiling patterns: coloured and uncoloured cells repeated at their steps
// over the filled path, placed in the space of the form that names them;
// patterns that use themselves end.

#include "MiniPdf.h"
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

}  // namespace
