// Images drawn by Do and by inline images, through the image device into
// the page picture, compared with pdftoppm; an image object drawn twice is
// stored once; inline data that spells "EI" does not end the image; masks
// finer than their image keep their detail, and JPEG 2000 masks decode.
// Images shown smaller than their pixels are kept at the size they are
// shown at, averaged down as they are decoded, as scanned pages are.

#include "MiniPdf.h"
#include "PeerLine.h"
#include "RenderCompare.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <sys/resource.h>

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

// Unfiltered samples whose size the dictionary tells are read as exactly
// that many bytes: samples that spell " EI " followed by operators are
// samples, not content (the blue fill in them would cover the page). Data
// of unknown size end at an EI followed by white space and what reads as
// content: an EI followed by binary bytes is still data.
TEST(PDContentImages, InlineSamplesOfKnownSizeAreReadWhole) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    std::string samples = " EI 0 0 1 rg 0 0 300 200 re f ";
    samples += std::string(40 - samples.size(), '\x80');
    ASSERT_EQ(samples.size(), 40u);
    // A mask of 8 x 2 pixels whose bytes spell "EI" and then a space and
    // a byte that starts no content.
    const std::string mask = std::string("EI", 2);
    const std::string content = "q 280 0 0 40 10 10 cm BI /W 40 /H 1 /BPC 8 /CS /G ID " + samples +
                                "\nEI Q q 280 0 0 40 10 60 cm BI /IM true /W 16 /H 1 ID " + mask +
                                "\nEI Q 1 0 0 rg 10 150 50 20 re f";
    writeFile(dir / "k.pdf", onePagePdf("[0 0 300 200]", "<< >>", content));
    const Rendered r = RenderFile(dir / "k.pdf", 72);
    ASSERT_FALSE(r.Image.isNull());
    const QImage peer = RenderPeer(dir / "k.pdf", 72);
    // (Sample edges are smoothed a little differently.)
    EXPECT_GE(Psnr(r.Image, peer), 20);
    // Above the images the page stays white, the last samples are the
    // gray of their bytes, and the red rectangle after the images is drawn.
    for (const QImage* image : {&r.Image, &peer}) {
        EXPECT_EQ(image->pixel(150, 55), qRgb(255, 255, 255));
        EXPECT_EQ(image->pixel(270, 170), qRgb(128, 128, 128));
        EXPECT_EQ(image->pixel(30, 40), qRgb(255, 0, 0));
    }
}

std::string ImageObject(const std::string& dict, const std::string& data) {
    return "<< /Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

// A w x h gray ring of full alpha between two radii (as fractions of the
// half width), soft at its edges: the kind of shape a coarse image loses.
std::string Ring(int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot((x + 0.5) / w - 0.5, (y + 0.5) / h - 0.5);
            out += static_cast<char>(d > 0.2 && d < 0.45 ? 255 : 0);
        }
    return out;
}

// A picture of 50 x 40 samples under a stencil (/Mask) and under a soft
// mask (/SMask) of 1000 x 800: the picture is stored at the mask's size and
// the mask's fine edge is drawn as the peers draw it, not in blocks.
TEST(PDContentImages, MasksFinerThanTheirImageKeepTheirDetail) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::string ring = Ring(1000, 800);
    // The stencil: one bit per sample, 1 where the ring is not (1 masks out).
    std::string bits;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; x += 8) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k)
                if (!ring[size_t(y) * 1000 + x + k]) b |= uint8_t(0x80 >> k);
            bits += static_cast<char>(b);
        }
    const std::string picture = "/Width 50 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    for (const bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "/SMask" : "/Mask");
        const std::string mask = soft ? ImageObject("/Width 1000 /Height 800 /ColorSpace /DeviceGray "
                                                    "/BitsPerComponent 8",
                                                    ring)
                                      : ImageObject("/Width 1000 /Height 800 /ImageMask true /BitsPerComponent 1", bits);
        TempDir dir;
        const std::filesystem::path file = dir / "m.pdf";
        writeFile(file, onePagePdf("[0 0 300 240]", "<< /XObject << /I 5 0 R >> >>", "q 250 0 0 200 25 20 cm /I Do Q",
                                   "", {ImageObject(picture + (soft ? " /SMask 6 0 R" : " /Mask 6 0 R"),
                                                    Gradient(50, 40)),
                                        mask}));
        // Kept at the mask's detail as far as the frame shows it: 250 x 200
        // pixels at 72 dpi, not the picture's 50 x 40.
        const Rendered r = RenderFile(file, 72);
        ASSERT_TRUE(r.Picture);
        ASSERT_EQ(r.Picture->GetImages().size(), 1u);
        EXPECT_EQ(r.Picture->GetImages()[0].Width, 250);
        EXPECT_EQ(r.Picture->GetImages()[0].Height, 200);
        for (int dpi : {72, 150}) ExpectAtPeerLine(file, 1, dpi, soft ? "fine soft mask" : "fine stencil mask");
    }
}

// A JPEG 2000 picture whose /SMask is JPEG 2000 too: the mask is decoded as
// the picture is, so the corners it masks out show the page, and the page
// reaches the peers' line. A mask of another size than its picture works
// the same way.
TEST(PDContentImages, JpegTwoThousandSoftMasksDecode) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("opj_compress");
    TempDir dir;
    const auto jp2 = [&](const std::string& name, const std::string& header, const std::string& samples) {
        writeFile(dir / (name + (header[1] == '5' ? ".pgm" : ".ppm")), header + samples);
        const auto r = run({"opj_compress", "-i", (dir / (name + (header[1] == '5' ? ".pgm" : ".ppm"))).string(), "-o",
                            (dir / (name + ".jp2")).string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readFile(dir / (name + ".jp2"));
    };
    const std::string colour = jp2("c", "P6\n64 48\n255\n", Gradient(64, 48));
    for (const int maskWidth : {64, 128}) {
        SCOPED_TRACE(maskWidth);
        const int maskHeight = maskWidth * 3 / 4;
        const std::string alpha = jp2("a" + std::to_string(maskWidth),
                                      "P5\n" + std::to_string(maskWidth) + " " + std::to_string(maskHeight) + "\n255\n",
                                      Ring(maskWidth, maskHeight));
        const std::filesystem::path file = dir / ("j" + std::to_string(maskWidth) + ".pdf");
        writeFile(file,
                  onePagePdf("[0 0 300 240]", "<< /XObject << /I 5 0 R >> >>", "q 256 0 0 192 22 24 cm /I Do Q", "",
                             {ImageObject("/Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                          "/Filter /JPXDecode /SMask 6 0 R",
                                          colour),
                              ImageObject("/Width " + std::to_string(maskWidth) + " /Height " +
                                              std::to_string(maskHeight) +
                                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                                          alpha)}));
        const Rendered r = RenderFile(file, 72);
        ASSERT_FALSE(r.Image.isNull());
        // The image's corner and its middle are masked out: the page shows.
        EXPECT_EQ(r.Image.pixel(24, 240 - 26), qRgb(255, 255, 255));
        EXPECT_EQ(r.Image.pixel(150, 120), qRgb(255, 255, 255));
        for (int dpi : {72, 150}) ExpectAtPeerLine(file, 1, dpi, "JPEG 2000 picture with a JPEG 2000 mask");
    }
}

// Stream data behind /FlateDecode (qCompress puts its length before the
// zlib data).
std::string Deflated(const std::string& AData) {
    const QByteArray packed = qCompress(QByteArray::fromStdString(AData), 1);
    return packed.mid(4).toStdString();
}

// One bit a pixel, 1 black: what a scanner gives for a page of print. Thin
// strokes one and two pixels wide, rows of small blocks as glyphs are.
std::string ScanBits(int w, int h) {
    std::string out;
    const int rowBytes = (w + 7) / 8;
    out.reserve(size_t(rowBytes) * h);
    for (int y = 0; y < h; ++y)
        for (int bx = 0; bx < rowBytes; ++bx) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = bx * 8 + k;
                const bool ink = (y < h / 3 && x % 11 == 0) || (y >= h / 3 && y < 2 * h / 3 && y % 9 < 2) ||
                                 (y >= 2 * h / 3 && (y / 6) % 3 == 0 && (x / 4) % 3 != 0 && ((x / 12 + y / 18) % 5));
                if (x < w && ink) b |= uint8_t(0x80 >> k);
            }
            out += static_cast<char>(b);
        }
    return out;
}

// A 1-bit image of 1600 x 1600 drawn as a thumbnail (60 pt, 80 pixels at
// 96 dpi) and again larger (200 pt, 267 pixels); an image mask of the same
// size drawn small in red; an RGB JPEG of 800 x 600 drawn at 200 x 150
// pixels. The picture keeps each at no more pixels than it is shown with
// (one image per size shown), and the page reaches the peers' line.
TEST(PDContentImages, ImagesShownSmallAreKeptAtTheSizeShown) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    const auto made = run({"convert", "-size", "800x600", "-seed", "5", "plasma:fractal", "-quality", "90",
                           (dir / "p.jpg").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string jpeg = readFile(dir / "p.jpg");
    const std::string bits = Deflated(ScanBits(1600, 1600));
    const std::filesystem::path file = dir / "small.pdf";
    writeFile(file,
              onePagePdf("[0 0 450 300]", "<< /XObject << /S 5 0 R /M 6 0 R /J 7 0 R >> >>",
                         "q 60 0 0 60 10 230 cm /S Do Q q 200 0 0 200 80 90 cm /S Do Q "
                         "q 1 0 0 rg 60 0 0 60 10 150 cm /M Do Q q 150 0 0 112.5 290 20 cm /J Do Q",
                         "",
                         {ImageObject("/Width 1600 /Height 1600 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                      "/Decode [1 0] /Filter /FlateDecode",
                                      bits),
                          ImageObject("/Width 1600 /Height 1600 /ImageMask true /Decode [1 0] /Filter /FlateDecode",
                                      bits),
                          ImageObject("/Width 800 /Height 600 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                      "/Filter /DCTDecode",
                                      jpeg)}));
    const Rendered r = RenderFile(file, 96);
    ASSERT_TRUE(r.Picture);
    const auto& images = r.Picture->GetImages();
    ASSERT_EQ(images.size(), 4u);
    const struct {
        int width, height;
        const char* what;
    } shown[] = {{80, 80, "thumbnail"}, {267, 267, "larger copy"}, {80, 80, "image mask"}, {200, 150, "JPEG"}};
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(shown[i].what);
        EXPECT_LE(images[i].Width, shown[i].width);
        EXPECT_LE(images[i].Height, shown[i].height);
        EXPECT_GE(images[i].Width, shown[i].width - 1);
        EXPECT_EQ(images[i].Pixels.width(), images[i].Width);
        EXPECT_TRUE(images[i].Jpeg.empty()) << "larger JPEG data are decoded and averaged down";
    }
    for (int dpi : {96, 150}) ExpectAtPeerLine(file, 1, dpi, "images shown small");
}

// Scanned pages made by the peers' tools: a 1-bit page at 600 dpi (Flate,
// as img2pdf keeps a PNG) and an RGB JPEG page at 300 dpi, both 2.5 x 2
// inches. At 96 dpi each is kept at the frame's pixels and draws as
// pdftoppm draws it (a 1-bit scan averaged into gray).
TEST(PDContentImages, ScannedPagesAreKeptAtTheFrameAndMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("convert");
    ORIVANT_REQUIRE_TOOL("img2pdf");
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> make;
        const char* dpi;
    } scans[] = {
        {"mono.png",
         {"-size", "1500x1200", "xc:white", "-fill", "black", "-pointsize", "22", "-annotate", "+60+80",
          "Scanned course notes, page 1\nthe quick brown fox jumps over the lazy dog\n0123456789 ABCDEFGHIJKLM",
          "-draw", "line 60,600 1400,600", "-draw", "rectangle 60,700 1400,702", "-monochrome"},
         "600"},
        {"colour.jpg",
         {"-size", "750x600", "-seed", "9", "plasma:fractal", "-fill", "black", "-pointsize", "14", "-annotate",
          "+30+40", "Scanned colour page, 300 dpi", "-quality", "85"},
         "300"},
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.name);
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), scan.make.begin(), scan.make.end());
        args.push_back((dir / scan.name).string());
        const auto made = run(args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::filesystem::path file = dir / (std::string(scan.name) + ".pdf");
        const auto pdf = run({"img2pdf", "--imgsize", std::string(scan.dpi) + "dpix" + scan.dpi + "dpi", "-o",
                              file.string(), (dir / scan.name).string()});
        ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
        const Rendered r = RenderFile(file, 96);
        ASSERT_TRUE(r.Picture);
        ASSERT_EQ(r.Picture->GetImages().size(), 1u);
        const TqzPictureImage& kept = r.Picture->GetImages()[0];
        EXPECT_LE(kept.Width, r.Picture->GetWidth());
        EXPECT_LE(kept.Height, r.Picture->GetHeight());
        EXPECT_GE(Psnr(r.Image, RenderPeer(file, 96)), 30);
        ExpectAtPeerLine(file, 1, 96, scan.name);
    }
}

// The high-water mark of this process's resident memory, in MiB.
double PeakMiB() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1024;
}

// An 8192 x 8192 1-bit image (8 MB of samples behind a few KB of Flate
// data) shown at 100 x 100 pixels: decoded row by row into its 100 x 100,
// the render holds no bitmap of the image's size (256 MB at four bytes a
// pixel).
TEST(PDContentImages, HugeImagesShownSmallHoldNoFullSizeBitmap) {
    TempDir dir;
    const std::filesystem::path file = dir / "huge.pdf";
    writeFile(file, onePagePdf("[0 0 100 100]", "<< /XObject << /S 5 0 R >> >>", "q 100 0 0 100 0 0 cm /S Do Q", "",
                               {ImageObject("/Width 8192 /Height 8192 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                            "/Decode [1 0] /Filter /FlateDecode",
                                            Deflated(ScanBits(8192, 8192)))}));
    const double before = PeakMiB();
    const Rendered r = RenderFile(file, 72);
    const double grown = PeakMiB() - before;
    ASSERT_TRUE(r.Picture);
    ASSERT_EQ(r.Picture->GetImages().size(), 1u);
    EXPECT_EQ(r.Picture->GetImages()[0].Width, 100);
    EXPECT_EQ(r.Picture->GetImages()[0].Height, 100);
    EXPECT_LT(grown, 128) << "peak memory grew by " << grown << " MiB";
    // The thin strokes of the top third average into gray, not into
    // white gaps or solid black.
    const QRgb stroke = r.Image.pixel(50, 10);
    EXPECT_GT(qGray(stroke), 120);
    EXPECT_LT(qGray(stroke), 250);
}

// An image drawn in a tiling pattern's cell is kept at the size the cell
// shows it with where the pattern paints, as an image on the page is: a
// 4096 x 4096 image shown 20 pixels wide in a 20-point cell is no
// 4096 x 4096 bitmap in the picture.
TEST(PDContentImages, ImagesInPatternCellsAreKeptAtTheSizeShown) {
    TempDir dir;
    const std::filesystem::path file = dir / "cell.pdf";
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Pattern << /P 5 0 R >> >> "
            "/Contents 4 0 R >>");
    pdf.addStream("<<", "/Pattern cs /P scn 0 0 100 100 re f");
    pdf.addStream("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                  "/Resources << /XObject << /I 6 0 R >> >>",
                  "q 20 0 0 20 0 0 cm /I Do Q");
    pdf.add(ImageObject("/Width 4096 /Height 4096 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                        Deflated(std::string(4096 * 64, '\x40'))));
    writeFile(file, pdf.bytes());
    const Rendered r = RenderFile(file, 72);
    ASSERT_TRUE(r.Picture);
    ASSERT_EQ(r.Picture->GetImages().size(), 1u);
    EXPECT_LE(r.Picture->GetImages()[0].Width, 20);
    EXPECT_LE(r.Picture->GetImages()[0].Height, 20);
    // The cell's top rows are the data's gray; below them the missing
    // samples read as 255: white.
    EXPECT_EQ(qGray(r.Image.pixel(50, 50)), 255);
}

}  // namespace

// Images whose /Mask or /SMask lead back to themselves, through one, two or
// three images: the page draws (the image with the masks that do not close
// the loop) instead of recursing until the stack runs out. A chain of masks
// of masks that never closes ends at the depth limit.
TEST(PDContentImages, MaskCyclesOfAnyLengthEnd) {
    TempDir dir;
    // Object n (from 5 on), an 8 x 8 gray image with the given extras.
    const auto image = [](const std::string& extra) {
        return "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 " +
               extra + " /Length 64 >>\nstream\n" + std::string(64, '\x80') + "\nendstream";
    };
    const struct {
        const char* what;
        std::vector<std::string> images;
    } cases[] = {
        {"itself by /Mask", {image("/Mask 5 0 R")}},
        {"itself by /SMask", {image("/SMask 5 0 R")}},
        {"two by /Mask", {image("/Mask 6 0 R"), image("/Mask 5 0 R")}},
        {"two by /SMask", {image("/SMask 6 0 R"), image("/SMask 5 0 R")}},
        {"two, mixed", {image("/SMask 6 0 R"), image("/Mask 5 0 R")}},
        {"three, mixed", {image("/Mask 6 0 R"), image("/SMask 7 0 R"), image("/Mask 5 0 R /SMask 6 0 R")}},
        {"a long open chain",
         {image("/Mask 6 0 R"), image("/Mask 7 0 R"), image("/Mask 8 0 R"), image("/Mask 9 0 R"),
          image("/Mask 10 0 R"), image("/Mask 11 0 R"), image("/Mask 12 0 R"), image("")}},
    };
    for (const auto& c : cases) {
        const auto file = dir / "cycle.pdf";
        writeFile(file, onePagePdf("[0 0 100 100]", "<< /XObject << /Im 5 0 R >> >>", "q 80 0 0 80 10 10 cm /Im Do Q",
                                   "", c.images));
        const Rendered r = RenderFile(file);
        ASSERT_TRUE(r.Picture) << c.what;
        EXPECT_EQ(r.Picture->GetImages().size(), 1u) << c.what;
        EXPECT_FALSE(r.Image.isNull()) << c.what;
    }
}
