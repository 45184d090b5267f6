// Pages written as small PDFs and compared with pdftoppm: the RGB our
// colour spaces give each swatch against the centre pixel of pdftoppm's
// rendering, and the page size in pixels for every rotation and resolution.

#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDColor.h"
#include "PDState.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace orivant::test;

namespace {

// Keeps the fill colour of every Fill as 8-bit RGB.
class SwatchDevice : public TqzRecordingDevice {
public:
    // GetFillRGB hands the colour back through its argument, in fixed point. FixedToByte brings
    // each channel to the 0 to 255 scale of qRed, qGreen and qBlue, so the two renderings can be
    // compared directly. The shape being filled is ignored.
    void Fill(TqzPDState& State) override {
        TqzRGB rgb;
        State.GetFillRGB(rgb);
        fills.push_back({FixedToByte(rgb.R), FixedToByte(rgb.G), FixedToByte(rgb.B)});
    }
    // One entry per Fill call, in painting order, so its size also tells how many fills the page
    // made.
    std::vector<std::array<int, 3>> fills;
};

// pdftoppm at dpi, showing the crop box as our pages do.
QImage renderWithPdftoppm(const TempDir& dir, const std::string& name, const std::string& pdf, int dpi) {
    // PDF and picture share the stem, so a name used twice in one folder overwrites the earlier
    // pair. With -singlefile pdftoppm adds no page number to the output name, only the extension,
    // which is why the result is read back as name.ppm.
    writeFile(dir / (name + ".pdf"), pdf);
    auto r = run({"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-singlefile", (dir / (name + ".pdf")).string(),
                  (dir / name).string()});
    // An ASSERT cannot be used in a function that returns a value, so a failed run is only
    // recorded here. Callers must still check the image for null before reading pixels.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString((dir / (name + ".ppm")).string()));
}

// One row of the colour table. The name also becomes a file stem, so it must be fit for a file
// name, and the components must match the colour space in number.
struct Swatch {
    const char* name;
    std::string colorSpace;            // the /CS0 entry
    std::string components;            // operands of sc / scn
    std::vector<std::string> objects;  // objects 5 ... that the space refers to
};

// Builds a stream object. dictOpen must start a dictionary and leave it open, because /Length and
// the closing brackets are added here: "<<" with 9 bytes of data gives "<< /Length 9 >>".
std::string sampled(const std::string& dictOpen, const std::string& data) {
    return dictOpen + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Collects binary data byte by byte, so zeros are kept; a string built from a plain literal would
// end at the first one.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

// Each swatch paints a whole page in one colour. pdftoppm's answer is read from the picture's
// centre pixel, ours from the fill colour the device recorded, so our side needs no rasterising.
TEST(PeerRender, SwatchColoursMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    // With /N 1 the tint blends linearly from C0 to C1: tint 0.6 gives 1 - 0.6 * 0.8 = 0.52 red,
    // 0.64 green and 0.94 blue.
    const std::string exp3 = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.4 0.9] /N 1 >>";
    const std::string expCMYK = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.8 0.3 0.05] /N 1.7 >>";
    // Two blends joined at 0.5, each half stretched to 0..1. Tint 0.3 becomes 0.6 in the first,
    // giving 0.4 0.6 0; tint 0.7 becomes 0.4 in the second, giving 0 0.6 0.4. The low and high
    // swatches thus test both sides of the bound.
    const std::string stitch =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] >>";
    // Three RGB samples over 0..1. Tint 0.35 lands at 0.35 * 2 = 0.7 between the first and second,
    // so red is 255 - 0.7 * 55 = 216.5.
    const std::string sampled1 = sampled("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] "
                                         "/BitsPerSample 8",
                                         bytes({255, 255, 255, 200, 40, 90, 10, 20, 160}));
    // A 2 by 2 grid in which the first input varies fastest. Inputs 0.25 and 0.6 weigh the four
    // samples 0.3, 0.1, 0.45 and 0.15, which makes red 76.5 + 25.5 + 0 + 4.5 = 106.5. Swapping the
    // inputs would give a different colour.
    const std::string sampled2 = sampled("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
                                         "/BitsPerSample 8",
                                         bytes({255, 255, 255, 255, 0, 0, 0, 0, 255, 30, 200, 60}));
    // The ICC streams hold no readable profile, so those rows compare the fallback chosen by /N.
    // The 16-bit samples of the last row are big-endian, high byte first.
    const Swatch swatches[] = {
        {"gray", "/DeviceGray", "0.37", {}},
        {"rgb", "/DeviceRGB", "0.2 0.55 0.81", {}},
        {"cmyk", "/DeviceCMYK", "0.3 0.1 0.6 0.2", {}},
        {"indexed-hex", "[/Indexed /DeviceRGB 2 <FF0000 20A0C0 102030>]", "1", {}},
        {"indexed-stream", "[/Indexed /DeviceRGB 2 5 0 R]", "2", {sampled("<<", bytes({0, 0, 0, 1, 2, 3, 200, 100, 50}))}},
        {"icc1", "[/ICCBased 5 0 R]", "0.64", {sampled("<< /N 1", "not a profile")}},
        {"icc3", "[/ICCBased 5 0 R]", "0.9 0.3 0.15", {sampled("<< /N 3", "not a profile")}},
        {"icc4", "[/ICCBased 5 0 R]", "0.1 0.7 0.2 0.1", {sampled("<< /N 4", "not a profile")}},
        {"sep-exponential", "[/Separation /Spot /DeviceRGB " + exp3 + "]", "0.6", {}},
        {"sep-exponential-cmyk", "[/Separation /Spot /DeviceCMYK " + expCMYK + "]", "0.8", {}},
        {"sep-stitching-low", "[/Separation /Spot /DeviceRGB " + stitch + "]", "0.3", {}},
        {"sep-stitching-high", "[/Separation /Spot /DeviceRGB " + stitch + "]", "0.7", {}},
        {"sep-sampled", "[/Separation /Spot /DeviceRGB 5 0 R]", "0.35", {sampled1}},
        {"devicen-sampled", "[/DeviceN [/A /B] /DeviceRGB 5 0 R]", "0.25 0.6", {sampled2}},
        {"devicen-exponential", "[/DeviceN [/A] /DeviceRGB " + exp3 + "]", "0.4", {}},
        {"devicen-stitching", "[/DeviceN [/A] /DeviceRGB " + stitch + "]", "0.85", {}},
        {"indexed-over-icc", "[/Indexed [/ICCBased 5 0 R] 1 <0A141E C8A064>]", "1", {sampled("<< /N 3", "x")}},
        // Calibrated spaces: the gamma gives a luminance relative to the white
        // point, carried onto the screen's white and shown as sRGB. (pdftoppm
        // tints CalGray grays whose white point is not [1 1 1], though a gray
        // is neutral by definition; those are left to the unit tests.)
        {"calgray-linear", "[/CalGray << /WhitePoint [1 1 1] /Gamma 1 >>]", "0.5", {}},
        {"calgray-dark", "[/CalGray << /WhitePoint [1 1 1] /Gamma 5 >>]", "0.7", {}},
        {"calgray-no-gamma", "[/CalGray << /WhitePoint [1 1 1] >>]", "0.05", {}},
        {"calrgb-adobe", "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
         "/Matrix [0.4497 0.2446 0.0252 0.3163 0.6720 0.1412 0.1845 0.0833 0.9227] >>]", "0.8 0.35 0.1", {}},
        {"calrgb-identity", "[/CalRGB << /WhitePoint [1 1 1] >>]", "0.3 0.6 0.2", {}},
        {"calrgb-green-white", "[/CalRGB << /WhitePoint [0.2 1 0.2] /Gamma [5 5 5] >>]", "0.9 0.7 0.95", {}},
        {"calrgb-odd-gammas", "[/CalRGB << /WhitePoint [2 1 0.7] /Gamma [3 2 0.7] /BlackPoint [0.2 0.1 0] >>]",
         "0.6 0.8 0.4", {}},
        {"indexed-over-calrgb", "[/Indexed [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] 1 "
         "<0A141E C8A064>]", "1", {}},
        {"sep-sampled-cmyk", "[/Separation /Spot /DeviceCMYK 5 0 R]", "0.6",
         {sampled("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 16",
                  bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0xC0, 0, 0x80, 0, 0x10, 0}))}},
    };
    TempDir dir;
    for (const auto& s : swatches) {
        // The rectangle covers the whole page, so the centre pixel lies far from any edge. scn is
        // used because it accepts every colour space in the table, while sc does not take
        // Separation, DeviceN or ICCBased.
        const std::string pdf = onePagePdf("[0 0 40 40]", "<< /ColorSpace << /CS0 " + s.colorSpace + " >> >>",
                                           "/CS0 cs " + s.components + " scn 0 0 40 40 re f", "", s.objects);
        QImage peer = renderWithPdftoppm(dir, s.name, pdf, 72);
        ASSERT_FALSE(peer.isNull()) << s.name;
        const QRgb px = peer.pixel(peer.width() / 2, peer.height() / 2);

        // Both renderers get the same bytes. This file is rewritten for each swatch; doc is local
        // to the loop body and gone by then.
        writeFile(dir / "ours.pdf", pdf);
        auto doc = OpenDocument(dir / "ours.pdf");
        SwatchDevice dev;
        RenderPage(*doc, 1, dev, 72);
        // Guards the access to fills[0], and fails if anything besides the swatch was filled.
        ASSERT_EQ(dev.fills.size(), 1u) << s.name;
        const auto& ours = dev.fills[0];
        // One step of slack per channel absorbs different rounding, as with 0.5 * 255 = 127.5.
        EXPECT_LE(std::abs(ours[0] - qRed(px)), 1) << s.name << " red " << ours[0] << " vs " << qRed(px);
        EXPECT_LE(std::abs(ours[1] - qGreen(px)), 1) << s.name << " green " << ours[1] << " vs " << qGreen(px);
        EXPECT_LE(std::abs(ours[2] - qBlue(px)), 1) << s.name << " blue " << ours[2] << " vs " << qBlue(px);
    }
}

// Compares only sizes: ours come from a TqzPDState built from the page box, without rendering the
// page.
TEST(PeerRender, PageSizeInPixelsPerRotationAndResolution) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    struct Page {
        const char* name;
        std::string mediaBox;
        std::string extra;
    };
    // At 96 dpi the first page is 148.819 * 96 / 72 = 198.43 pixels wide, so 199 are needed. The
    // crop row must be measured by its crop box, 74.8 by 100.1 points, not by its media box.
    const Page pages[] = {
        // Small pages keep the rasterising quick; the sizes still need rounding.
        {"quarter-a4", "[0 0 148.819 210.4725]", ""},
        {"letter-rot90", "[0 0 153 198]", "/Rotate 90"},
        {"offset", "[100 200 175 312.5]", ""},
        {"below-zero", "[0 -75 62.5 0]", ""},
        {"crop", "[0 0 150 200]", "/CropBox [12.5 15 87.3 115.1]"},
        {"odd", "[0 0 123.4 77.7]", "/Rotate 270"},
    };
    TempDir dir;
    for (const auto& p : pages) {
        const std::string pdf = onePagePdf(p.mediaBox, "<< >>", "0 0 10 10 re f", p.extra);
        writeFile(dir / "page.pdf", pdf);
        auto doc = OpenDocument(dir / "page.pdf");
        TqzPDPage* page = doc->GetPage(1);
        ASSERT_TRUE(page);
        for (int extra : {0, 90, 180, 270}) {
            // pdftoppm turns the page by /Rotate only; an extra turn is checked
            // against its rendering of the same page with /Rotate set to the sum.
            const int total = (extra + page->GetRotate()) % 360;
            // The crop row keeps its /CropBox and gains a /Rotate; in the other rows the new
            // /Rotate replaces the old one, so the key appears once. A row holding both keys would
            // need handling of its own.
            const std::string turned = onePagePdf(p.mediaBox, "<< >>", "0 0 10 10 re f",
                                                  p.extra.find("CropBox") != std::string::npos
                                                      ? p.extra + " /Rotate " + std::to_string(total)
                                                      : "/Rotate " + std::to_string(total));
            for (int dpi : {72, 96, 150}) {
                const std::string name = std::string(p.name) + "-" + std::to_string(extra) + "-" + std::to_string(dpi);
                QImage peer = renderWithPdftoppm(dir, name, turned, dpi);
                ASSERT_FALSE(peer.isNull()) << name;
                // Without a crop box the media box sets the page size.
                const TqzPDRect* b = page->GetCropbox() ? page->GetCropbox() : page->GetMediabox();
                const std::array<double, 4> box{b->GetLeft(), b->GetTop(), b->GetRight(), b->GetBottom()};
                TqzPDState state(dpi, dpi, total, box);
                // Taking off 1e-6 before rounding up keeps floating-point noise from adding a
                // pixel: 204.0000000001 counts as 204, not 205.
                EXPECT_LE(std::abs(std::ceil(state.GetPageWidth() - 1e-6) - peer.width()), 1)
                    << name << " width " << state.GetPageWidth() << " vs " << peer.width();
                // Quarter turns swap the sides: the letter page at 90 degrees and 72 dpi is 198
                // wide and 153 high.
                EXPECT_LE(std::abs(std::ceil(state.GetPageHeight() - 1e-6) - peer.height()), 1)
                    << name << " height " << state.GetPageHeight() << " vs " << peer.height();
            }
        }
    }
}
