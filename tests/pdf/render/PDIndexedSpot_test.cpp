// Palettes of spot colours: an Indexed space over a Separation or DeviceN
// base, as fill colours and as images, against pdftoppm and mutool draw.

#include "MiniPdf.h"
#include "ObjectText.h"
#include "PDColor.h"
#include "PDColorSpace.h"
#include "PDIndexedColorSpace.h"
#include "PeerLine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// White to red through a Separation's tint (pdftoppm paints it so).
const char* kSeparation = "[/Separation /Red /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] "
                          "/N 1 >>]";
// Two inks a and b drawn as (1, 1 - a, 1 - b).
const char* kDeviceNFunction = "{1 exch sub exch 1 exch sub exch 1 3 1 roll}";

// Builds a 400 by 200 page with palette A in the left half and palette B in the right, each with
// four filled swatches above an image of the same four entries. References such as 5 0 R count on
// the order of the add and addStream calls, so a new object belongs at the end or the numbers must
// be changed.
std::string SpotFile() {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /ColorSpace << /A 5 0 R /B 6 0 R "
            ">> /XObject << /IA 8 0 R /IB 9 0 R >> >> /Contents 4 0 R >>");
    std::string content;
    for (const char* space : {"A", "B"}) {
        const int x0 = space[0] == 'A' ? 0 : 200;
        content += std::string("/") + space + " cs\n";
        // The operand of sc is the palette index itself, not a tint. Swatches are 50 wide and fill
        // y 100 to 200, so entry 2 of B starts at x = 300.
        for (int i = 0; i < 4; ++i)
            content += std::to_string(i) + " sc " + std::to_string(x0 + 50 * i) + " 100 50 100 re f\n";
        // Four samples stretched over 200 units give 50 to each, which puts every sample directly
        // below the swatch of the same index.
        content += "q 200 0 0 100 " + std::to_string(x0) + " 0 cm /I" + space + " Do Q\n";
    }
    pdf.addStream("<<", content);
    // A Separation has one component, so each entry takes one byte: 00, 55, AA and FF are tints 0,
    // 1/3, 2/3 and 1.
    pdf.add(std::string("[/Indexed ") + kSeparation + " 3 <0055AAFF>]");  // 5
    // Two inks take two bytes per entry. FF00 is a = 1, b = 0, which the function in object 7
    // turns into (1, 0, 1).
    pdf.add("[/Indexed [/DeviceN [/Cyan /Spot] /DeviceRGB 7 0 R] 3 <0000 FF00 00FF FFFF>]");  // 6
    pdf.addStream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", kDeviceNFunction);  // 7
    // The explicit length is needed because the first sample is a zero byte, at which a plain C
    // string would end.
    const std::string samples("\x00\x01\x02\x03", 4);
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace 5 0 R /BitsPerComponent 8",
                  samples);  // 8
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace 6 0 R /BitsPerComponent 8",
                  samples);  // 9
    return pdf.bytes();
}

}  // namespace

// Each palette entry through its base: the spot colours' tints, not black.
TEST(PDIndexedSpot, PaletteEntriesThroughTheBase) {
    const struct {
        std::string space;
        std::vector<std::array<int, 3>> rgb;  // bytes per entry
    } cases[] = {
        {std::string("[/Indexed ") + kSeparation + " 3 <0055AAFF>]",
         {{255, 255, 255}, {255, 170, 170}, {255, 85, 85}, {255, 0, 0}}},
        {"[/Indexed [/DeviceN [/R /G /B] /DeviceRGB /Identity] 1 <FF8000 0080FF>]", {{255, 128, 0}, {0, 128, 255}}},
        {"[/I [/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>] "
         "1 <00FF>]",
         {{255, 255, 255}, {35, 31, 32}}},
    };
    for (const auto& c : cases) {
        TqzPDObjectPtr obj = pdfObject(c.space);
        auto cs = TqzPDColorSpace::MakeColorSpace(obj.get(), "");
        ASSERT_TRUE(cs) << c.space;
        auto* indexed = dynamic_cast<TqzPDIndexedColorSpace*>(cs.get());
        ASSERT_TRUE(indexed && indexed->GetBase()) << c.space;
        for (size_t i = 0; i < c.rgb.size(); ++i) {
            TqzColor color;
            // The index goes in as fixed point with 65536 to the unit, so entry 2 is 131072.
            color.Comps[0] = static_cast<int32_t>(i) * 65536;
            TqzRGB out{};
            cs->GetRGB(color, out);
            EXPECT_NEAR(FixedToByte(out.R), c.rgb[i][0], 1) << c.space << " entry " << i;
            EXPECT_NEAR(FixedToByte(out.G), c.rgb[i][1], 1) << c.space << " entry " << i;
            EXPECT_NEAR(FixedToByte(out.B), c.rgb[i][2], 1) << c.space << " entry " << i;
        }
        // A copy keeps its base.
        auto copy = cs->Copy();
        EXPECT_TRUE(static_cast<TqzPDIndexedColorSpace*>(copy.get())->GetBase()) << c.space;
    }
}

// Fill colours and images in both palettes: at the peers' line, and each
// swatch the colour pdftoppm gives it.
TEST(PDIndexedSpot, AgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    TempDir dir;
    const std::filesystem::path file = dir / "indexed-spot.pdf";
    writeFile(file, SpotFile());
    ExpectAtPeerLine(file, 1, 72, "indexed over separation and devicen");
    const QImage ours = RenderFile(file, 72).Image;
    const QImage poppler = RenderPeerPage(file, 1, 72, false);
    // At 72 dpi a point is one pixel, so the MediaBox gives the size. Both checks stop the test
    // before pixels are read from a missing or smaller image.
    ASSERT_EQ(ours.size(), QSize(400, 200));
    ASSERT_EQ(poppler.size(), QSize(400, 200));
    for (int x0 : {0, 200})
        for (int y : {50, 150})  // swatches, then the image
            for (int i = 0; i < 4; ++i) {
                // Samples the middle of each 50 pixel cell, away from blended edges: entry 3 of B
                // is read at x = 375. Image rows run downwards, so y = 50 hits the swatches.
                const QPoint at(x0 + 25 + 50 * i, y);
                const QRgb a = ours.pixel(at), b = poppler.pixel(at);
                EXPECT_NEAR(qRed(a), qRed(b), 3) << at.x() << "," << at.y();
                EXPECT_NEAR(qGreen(a), qGreen(b), 3) << at.x() << "," << at.y();
                EXPECT_NEAR(qBlue(a), qBlue(b), 3) << at.x() << "," << at.y();
                // Every entry of both palettes keeps red at full, so this holds whatever the peer
                // draws.
                EXPECT_EQ(qRed(a), 255) << "not black at " << at.x() << "," << at.y();
            }
}
