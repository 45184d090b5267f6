// Form XObjects run as nested content: their matrix, a box with a negative
// origin clipping what they draw, their own resources or the page's, the
// same form drawn twice, and a form that draws itself.

#include "MiniPdf.h"
#include "PeerLine.h"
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

// A luminosity soft mask whose group has a matrix of its own (typesetting
// programs write them so): the mask is drawn in the group's space and then
// masks what is painted, as the peers show it; it is not dropped, leaving
// the object unmasked. Matrices that scale, move and turn the group, and
// the identity.
TEST(PDContentForms, SoftMasksOfGroupsWithAMatrixMask) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    // The group paints white (opaque in the mask) over its left half.
    const std::string group = FormStream("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> "
                                         "/Matrix [%M]",
                                         "1 g 0 0 50 100 re f");
    struct Case {
        const char* name;
        std::string matrix;
        QPointF masked, shown;  // points of the page, y up
    };
    const std::vector<Case> cases{
        {"identity", "1 0 0 1 0 0", {150, 50}, {25, 50}},
        {"half size", "0.5 0 0 0.5 0 0", {150, 50}, {10, 10}},
        {"moved and enlarged", "2 0 0 1 100 0", {50, 50}, {150, 50}},
        {"turned", "0 1 -1 0 200 0", {150, 75}, {150, 25}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string form = group;
        form.replace(form.find("%M"), 2, c.matrix);
        const std::filesystem::path file = dir / ("m" + std::to_string(&c - cases.data()) + ".pdf");
        writeFile(file, onePagePdf("[0 0 200 100]",
                                   "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                                   "q /M gs 1 0 0 rg 0 0 200 100 re f Q", "", {form}));
        const QImage ours = RenderFile(file, 72).Image;
        ASSERT_FALSE(ours.isNull());
        const auto px = [&](QPointF p) { return ours.pixel(int(p.x()), int(100 - p.y())); };
        EXPECT_EQ(px(c.masked), qRgb(255, 255, 255)) << "masked out";
        EXPECT_EQ(px(c.shown), qRgb(255, 0, 0)) << "shown through the mask";
        const QImage peer = RenderPeerPage(file, 1, 72, false);
        ASSERT_FALSE(peer.isNull());
        EXPECT_EQ(peer.pixel(int(c.masked.x()), int(100 - c.masked.y())), qRgb(255, 255, 255)) << "the peer agrees";
        ExpectAtPeerLine(file, 1, 72, c.name);
    }
}
