// Form XObjects run as nested content: their matrix, a box with a negative
// origin clipping what they draw, their own resources or the page's, the
// same form drawn twice, and a form that draws itself.

#include "MiniPdf.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

std::string FormStream(const std::string& dict, const std::string& content) {
    return "<< /Type /XObject /Subtype /Form " + dict + " /Length " + std::to_string(content.size()) +
           " >>\nstream\n" + content + "\nendstream";
}

TEST(PDContentForms, FormsMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";
    // Form 5: a box from (-20, -20) that cuts the disc-sized square it fills
    // and text in its own font; form 6 draws itself and form 5.
    const std::string form5 = FormStream("/BBox [-20 -20 40 30] /Matrix [1 0 0 1 60 60] /Resources << /Font << /T 7 0 R >> >>",
                                         "1 0 0 rg -50 -50 200 200 re f 0 g BT /T 18 Tf -18 0 Td (Form) Tj ET");
    const std::string form6 = FormStream("/BBox [0 0 300 200] /Matrix [0.5 0 0 0.5 150 0]", "/F5 Do /F6 Do 0 0 1 rg 0 0 20 20 re f");
    writeFile(dir / "f.pdf", onePagePdf("[0 0 300 200]", "<< /XObject << /F5 5 0 R /F6 6 0 R >> >>",
                                        "/F5 Do q 1 0 0 1 100 0 cm /F5 Do Q /F6 Do 0 1 0 rg 5 150 10 10 re f", "",
                                        {form5, form6, font}));
    const Rendered r = RenderFile(dir / "f.pdf");
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "f.pdf")), 25);
    // Red inside the first form's box, white just outside it.
    const auto px = [&](double x, double y) { return r.Image.pixel(int(x * 96 / 72), int((200 - y) * 96 / 72)); };
    EXPECT_EQ(qRed(px(42, 42)), 255);
    EXPECT_EQ(px(42, 42), qRgb(255, 0, 0));
    EXPECT_EQ(px(35, 35), qRgb(255, 255, 255)) << "the box clips";
    EXPECT_EQ(px(142, 42), qRgb(255, 0, 0)) << "the second use of the form is placed like the first";
    EXPECT_EQ(px(10, 155), qRgb(0, 255, 0)) << "the page goes on after the nested forms";
}

}  // namespace
