// Our colour rules against what the peer tools make of the same samples.

#include "MiniPdf.h"
#include "PDColor.h"
#include "PDDeviceCMYKColorSpace.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace orivant::test;

// Runs one row of CMYK samples through pdfimages and through our DeviceCMYK conversion, and
// demands the same red, green and blue bytes from both. Each sample is one pixel of an image in a
// small PDF built here, so the sample index is also the x position in the PNG that pdfimages
// writes. No tolerance is allowed.
TEST(PeerColor, DeviceCMYKMatchesPdfimagesExactly) {
    ORIVANT_REQUIRE_TOOL("pdfimages");
    // Corners, mixtures and every ink at a few levels.
    std::vector<std::array<int, 4>> samples = {
        {0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 255},
        {128, 64, 32, 16}, {10, 200, 30, 90}, {255, 255, 0, 0}, {0, 255, 255, 0}, {255, 0, 255, 0},
        {50, 50, 50, 50}, {200, 100, 0, 30}, {1, 2, 3, 4}, {254, 253, 252, 251}, {90, 180, 45, 135},
    };
    // Steps of 17 land exactly on 255, giving 16 mixtures; v = 17 gives {17, 238, 8, 0}.
    for (int v = 0; v <= 255; v += 17) samples.push_back({v, 255 - v, v / 2, 0});
    for (int v = 0; v <= 255; v += 51) samples.push_back({0, 0, 0, v});
    // Four bytes per pixel in C, M, Y, K order, so the 38 samples make 152 bytes.
    std::string data;
    for (const auto& s : samples)
        for (int c : s) data.push_back(static_cast<char>(c));
    const int width = static_cast<int>(samples.size());

    MiniPdf pdf;
    // The object references below rely on this order of adding: catalog 1, pages 2, page 3, image
    // 4, content 5.
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 10] /Resources << /XObject << /I 4 0 R >> >> "
            "/Contents 5 0 R >>");
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                      " /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                  data);
    pdf.addStream("<<", "q 100 0 0 10 0 0 cm /I Do Q");
    TempDir dir;
    writeFile(dir / "cmyk.pdf", pdf.bytes());
    auto r = run({"pdfimages", "-png", (dir / "cmyk.pdf").string(), (dir / "img").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QImage png(QString::fromStdString((dir / "img-000.png").string()));
    // An image that failed to load has width 0 and stops the test here, before any pixel is read.
    ASSERT_EQ(png.width(), width);

    TqzPDDeviceCMYKColorSpace cs;
    for (int i = 0; i < width; ++i) {
        TqzColor c;
        for (int k = 0; k < 4; ++k) c.Comps[k] = FixedFromDouble(samples[i][k] / 255.0);
        TqzRGB ours;
        cs.GetRGB(c, ours);
        const QRgb peer = png.pixel(i, 0);
        EXPECT_EQ(FixedToByte(ours.R), qRed(peer)) << "sample " << i;
        EXPECT_EQ(FixedToByte(ours.G), qGreen(peer)) << "sample " << i;
        EXPECT_EQ(FixedToByte(ours.B), qBlue(peer)) << "sample " << i;
    }
}
