// One build of a page makes each colour space and function of an indirect
// object once: a form drawn many times, the state copied into each of its
// runs, an image and a shading drawn again all share what the first use
// built, and draw as they would from a build of their own.

#include "MiniPdf.h"
#include "PDPageBuild.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <string>

using namespace orivant::test;

namespace {

// A page whose fill is a Separation before it draws form 5 twenty times;
// the form names the same Separation (object 6, tint transform object 7,
// a sampled function of 256 samples), draws an image in a DeviceN space
// (object 8, tint transform object 9, sampled) and paints a shading whose function
// is object 10.
std::string SpotFormsPage(int uses) {
    std::string content = "/S cs 0.5 sc ";
    for (int i = 0; i < uses; ++i)
        content += "q 1 0 0 1 " + std::to_string(20 * (i % 5)) + " " + std::to_string(20 * (i / 5)) + " cm /F Do Q\n";
    std::string samples;
    for (int i = 0; i < 256; ++i) samples += std::string{char(255 - i), char(i), char(128)};
    std::string image;
    for (int i = 0; i < 16; ++i) image += std::string{char(200), char(i * 16)};
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /ColorSpace << /S 6 0 R >> "
            "/XObject << /F 5 0 R >> >> /Contents 4 0 R >>");
    pdf.addStream("<<", content);
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /ColorSpace << /S 6 0 R >> "
                  "/XObject << /I 11 0 R >> /Shading << /Sh 12 0 R >> >>",
                  "/S cs 0.25 sc 0 0 10 10 re f q 10 0 0 10 10 0 cm /I Do Q "
                  "q 0 10 20 10 re W n /Sh sh Q");
    pdf.add("[/Separation /Spot /DeviceRGB 7 0 R]");
    pdf.addStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8", samples);
    pdf.add("[/DeviceN [/A /B] /DeviceGray 9 0 R]");
    pdf.addStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
                  std::string{char(255), char(160), char(90), char(0)});
    pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace 8 0 R", image);
    pdf.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Function 10 0 R >>");
    return pdf.bytes();
}

}  // namespace

TEST(PDPageBuild, SpacesAndFunctionsOfObjectsAreBuiltOncePerPage) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    writeFile(dir / "spots.pdf", SpotFormsPage(20));
    // The test's own build is the one the page run joins, so its counts
    // can be read after the run.
    const TqzPDPageBuild::Scope scope;
    const Rendered r = RenderFile(dir / "spots.pdf", 72);
    ASSERT_FALSE(r.Image.isNull());
    const TqzPDPageBuild* build = TqzPDPageBuild::Current();
    ASSERT_TRUE(build);
    // Objects 7, 9 and 10: one build each, however many forms ran.
    EXPECT_EQ(build->GetFunctionsBuilt(), 3);
    // Objects 6 and 8.
    EXPECT_EQ(build->GetColorSpacesBuilt(), 2);
    // Shared, they draw as built anew: every form's square in the same
    // spot colour, the page like pdftoppm's.
    const QRgb first = r.Image.pixel(5, 95);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(r.Image.pixel(5 + 20 * (i % 5), 95 - 20 * (i / 5)), first) << i;
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "spots.pdf", 72)), 30);
}
