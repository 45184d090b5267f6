// Images drawn by Do and by inline images, through the image device into
// the page picture, compared with pdftoppm; an image object drawn twice is
// stored once; inline data that spells "EI" does not end the image.

#include "MiniPdf.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// A w x h RGB image whose colour runs across both axes.
std::string Gradient(int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            out += static_cast<char>(x * 255 / (w - 1));
            out += static_cast<char>(y * 255 / (h - 1));
            out += static_cast<char>(128);
        }
    return out;
}

TEST(PDContentImages, ImageObjectsMatchPdftoppmAndAreStoredOnce) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Length " + std::to_string(16 * 8 * 3) + " >>\nstream\n" +
                              Gradient(16, 8) + "\nendstream";
    // A stencil mask painted in two colours.
    const std::string mask = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
                             "/BitsPerComponent 1 /Length 8 >>\nstream\n\x0F\x0F\x0F\x0F\xF0\xF0\xF0\xF0\nendstream";
    writeFile(dir / "x.pdf",
              onePagePdf("[0 0 300 200]", "<< /XObject << /Im1 5 0 R /M1 6 0 R >> >>",
                         "q 120 0 0 60 10 10 cm /Im1 Do Q q 0 60 -100 0 250 90 cm /Im1 Do Q "
                         "q 1 0 0 rg 50 0 0 50 20 130 cm /M1 Do Q q 0 0 1 rg 50 0 0 50 90 130 cm /M1 Do Q "
                         "/Nothing Do",
                         "", {image, mask}));
    const Rendered r = RenderFile(dir / "x.pdf");
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "x.pdf")), 25);
    ASSERT_TRUE(r.Picture);
    EXPECT_EQ(r.Picture->GetImages().size(), 3u) << "one image, the mask once per colour";
}

// An RGB JPEG goes into the picture as its JPEG data and replays through
// our decoder; the same data with decode ranges go in as pixels.
TEST(PDContentImages, RgbJpegPassesThroughIntoThePicture) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    auto made = run({"convert", "-size", "64x48", "gradient:#ff2000-#0040ff", "-quality", "90",
                     (dir / "g.jpg").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string jpeg = readFile(dir / "g.jpg");
    const auto image = [&](const std::string& extra) {
        return "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/Filter /DCTDecode " + extra + " /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg +
               "\nendstream";
    };
    writeFile(dir / "j.pdf", onePagePdf("[0 0 300 200]", "<< /XObject << /A 5 0 R /B 6 0 R >> >>",
                                        "q 128 0 0 96 10 10 cm /A Do Q q 128 0 0 96 150 100 cm /B Do Q", "",
                                        {image(""), image("/Decode [1 0 1 0 1 0]")}));
    const Rendered r = RenderFile(dir / "j.pdf");
    ASSERT_TRUE(r.Picture);
    ASSERT_EQ(r.Picture->GetImages().size(), 2u);
    EXPECT_EQ(r.Picture->GetImages()[0].Jpeg, jpeg) << "the JPEG data unchanged";
    EXPECT_TRUE(r.Picture->GetImages()[1].Jpeg.empty()) << "decode ranges change the pixels";
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "j.pdf")), 30);
}

// Inline image data holding " EI" followed by a byte that is no delimiter,
// with an abbreviated dictionary and filter.
TEST(PDContentImages, InlineImageDataMaySpellEI) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    std::string samples = Gradient(4, 4);
    samples.replace(9, 4, " EIx");
    std::string hex;
    const char* digits = "0123456789ABCDEF";
    for (unsigned char c : Gradient(4, 4)) hex += std::string{digits[c >> 4], digits[c & 15]};
    const std::string content = "q 100 0 0 100 10 10 cm BI /W 4 /H 4 /CS /RGB /BPC 8 ID\n" + samples +
                                "\nEI Q q 100 0 0 100 150 10 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID\n" + hex +
                                ">\nEI Q 0 0 1 rg 10 150 50 20 re f";
    writeFile(dir / "i.pdf", onePagePdf("[0 0 300 200]", "<< >>", content));
    const Rendered r = RenderFile(dir / "i.pdf");
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "i.pdf")), 25);
    ASSERT_TRUE(r.Picture);
    EXPECT_EQ(r.Picture->GetImages().size(), 2u);
    // The rectangle after the images is drawn: the stream went on after EI.
    EXPECT_EQ(r.Image.pixel(40, 200 * 96 / 72 - 160 * 96 / 72), qRgb(0, 0, 255));
}

}  // namespace
