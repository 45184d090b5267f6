// Pictures inserted into pages, checked on the saved file: pdfimages lists
// them with their pixel size and kind, and at one pixel per point pdftoppm
// draws the source's pixels (a picture with transparency over white, fax
// coded pictures as their black and white). Made by ImageMagick at test time.

#include "ContentGrammar.h"
#include "WritePageFixture.h"
#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

struct Picture {
    const char* name;
    std::vector<std::string> convert;  // ImageMagick arguments making it
    TqzOutFormat format;
    bool alpha;
};

const Picture kPictures[] = {
    {"jpeg", {"-size", "48x32", "gradient:red-blue", "-quality", "90"}, ofJPEG, false},
    {"alpha png", {"-size", "40x30", "xc:none", "-fill", "rgba(255,0,0,0.5)", "-draw", "circle 20,15 20,3", "-fill",
                   "rgba(0,0,255,1)", "-draw", "rectangle 0,0 9,9"}, ofBMP, true},
    {"palette png", {"-size", "37x23", "-seed", "3", "plasma:fractal", "-colors", "8"}, ofBMP, false},
};

// Makes the picture; AOut is the file name, with ImageMagick's format prefix.
std::string Make(const TempDir& dir, const Picture& p, const std::string& AOut) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), p.convert.begin(), p.convert.end());
    const size_t colon = AOut.find(':');
    const std::string name = colon == std::string::npos ? AOut : AOut.substr(colon + 1);
    argv.push_back(AOut.substr(0, colon == std::string::npos ? 0 : colon + 1) + (dir / name).string());
    auto r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(dir / name);
}

using Page = WritePage;

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// pdfimages -list rows: width, height, type, colour, bits, encoding.
std::vector<std::vector<std::string>> ImageList(const fs::path& file) {
    auto r = run({"pdfimages", "-list", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(r.out);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 2) continue;
        std::istringstream f(line);
        std::vector<std::string> cols;
        for (std::string c; f >> c;) cols.push_back(c);
        if (cols.size() >= 9) rows.push_back({cols[3], cols[4], cols[2], cols[5], cols[7], cols[8]});
    }
    return rows;
}

QImage Load(const fs::path& p) { return QImage(QString::fromStdString(p.string())).convertToFormat(QImage::Format_RGB888); }

// The page as pdftoppm draws it, one pixel per point. pdftoppm smooths
// images it draws at less than four device pixels per sample (a PDF that
// img2pdf makes of the same picture comes out smoothed at 72 dpi just the
// same), so it draws at 288 dpi, where each sample is a 4x4 block, and the
// block centres are taken.
QImage Peer(const fs::path& file, const TempDir& dir, bool gray) {
    const fs::path stem = dir / (file.stem().string() + "-peer");
    std::vector<std::string> argv = {"pdftoppm", "-r", "288", "-singlefile"};
    if (gray) argv.push_back("-gray");
    argv.push_back(file.string());
    argv.push_back(stem.string());
    auto r = run(argv);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const QImage big = Load(stem.string() + (gray ? ".pgm" : ".ppm"));
    QImage out(big.width() / 4, big.height() / 4, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, big.pixel(4 * x + 2, 4 * y + 2));
    return out;
}

// The page as mutool draws it at one pixel per point (no smoothing there).
QImage MuPeer(const fs::path& file, const TempDir& dir) {
    const fs::path out = dir / (file.stem().string() + "-mu.ppm");
    auto r = run({"mutool", "draw", "-q", "-r", "72", "-o", out.string(), file.string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::regex_replace(r.err, std::regex("warning: ICC support is not available\n"), ""), "");
    return Load(out);
}

// Pixels that differ by more than ATolerance in a channel.
int Differing(const QImage& a, const QImage& b, int ATolerance = 0) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > ATolerance || std::abs(qGreen(p) - qGreen(q)) > ATolerance ||
                 std::abs(qBlue(p) - qBlue(q)) > ATolerance;
        }
    return n;
}

TEST(PDPageImage, PicturesComeBackPixelForPixel) {
    ORIVANT_REQUIRE_TOOL("convert");
    ORIVANT_REQUIRE_TOOL("pdfimages");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    for (const Picture& pic : kPictures) {
        // ImageMagick picks the kind from the name: a palette PNG needs "png8:".
        const std::string file = pic.format == ofJPEG ? "pic.jpg" : (pic.alpha ? "alpha.png" : "palette.png");
        const std::string bytes = Make(dir, pic, (pic.format != ofJPEG && !pic.alpha ? "png8:" : "") + file);
        const fs::path src = dir / file;
        // The source as a reader shows it: decoded, over white.
        auto flat = run({"convert", src.string(), "-background", "white", "-flatten", (dir / "ref.ppm").string()});
        ASSERT_EQ(flat.exitCode, 0);
        const QImage ref = Load(dir / "ref.ppm");
        for (bool inlined : {false, true}) {
            SCOPED_TRACE(std::string(pic.name) + (inlined ? " inline" : " XObject"));
            Page page(ref.width(), ref.height());
            page.cs->InsertImage(0, ref.height(), Bytes(bytes), pic.format, inlined, ref.width(), ref.height(), 0,
                                 TqzImageOutFormat::iofBMP);
            EXPECT_EQ(CheckContentGrammar(page.Data()), std::vector<std::string>{});
            const fs::path out = page.Save(dir, std::string(pic.name) + (inlined ? "-i" : "-x") + ".pdf");
            EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
            const auto rows = ImageList(out);
            const size_t want = (pic.alpha && !inlined) ? 2 : 1;
            ASSERT_EQ(rows.size(), want);
            EXPECT_EQ(rows[0][0], std::to_string(ref.width()));
            EXPECT_EQ(rows[0][1], std::to_string(ref.height()));
            EXPECT_EQ(rows[0][2], "image");
            EXPECT_EQ(rows[0][3], "rgb");
            EXPECT_EQ(rows[0][4], "8");
            if (want == 2) {
                EXPECT_EQ(rows[1][2], "smask");
                EXPECT_EQ(rows[1][3], "gray");
            }
            // Composition over white may round a level either way.
            EXPECT_EQ(Differing(Peer(out, dir, false), ref, pic.alpha ? 1 : 0), 0);
            if (haveTool("mutool")) {
                EXPECT_EQ(Differing(MuPeer(out, dir), ref, pic.alpha ? 1 : 0), 0);
            }
        }
    }
}

TEST(PDPageImage, FaxCodedPicturesDrawTheirBlackAndWhite) {
    ORIVANT_REQUIRE_TOOL("convert");
    ORIVANT_REQUIRE_TOOL("pdfimages");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // 53 wide (rows end inside a byte), with a dark grey that must count as
    // black and a light grey as white.
    ASSERT_EQ(run({"convert", "-size", "53x21", "xc:white", "-fill", "black", "-draw", "rectangle 3,2 20,12", "-fill",
                   "gray30", "-draw", "circle 40,10 40,3", "-fill", "gray80", "-draw", "rectangle 0,16 52,20",
                   (dir / "bw.png").string()})
                  .exitCode,
              0);
    const std::string bytes = readFile(dir / "bw.png");
    QImage ref = Load(dir / "bw.png");
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            ref.setPixel(x, y, qGray(ref.pixel(x, y)) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    for (auto format : {TqzImageOutFormat::iofCCITT3, TqzImageOutFormat::iofCCITT4})
        for (bool inlined : {false, true}) {
            SCOPED_TRACE(std::string(format == TqzImageOutFormat::iofCCITT3 ? "G3" : "G4") + (inlined ? " inline" : ""));
            Page page(ref.width(), ref.height());
            page.cs->InsertImage(0, ref.height(), Bytes(bytes), ofBMP, inlined, ref.width(), ref.height(), 0, format);
            EXPECT_EQ(CheckContentGrammar(page.Data()), std::vector<std::string>{});
            const fs::path out = page.Save(dir, std::string("fax") + (inlined ? "-i" : "-x") + ".pdf");
            const auto rows = ImageList(out);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][0], "53");
            EXPECT_EQ(rows[0][3], "gray");
            EXPECT_EQ(rows[0][4], "1");
            EXPECT_EQ(rows[0][5], "ccitt");
            EXPECT_EQ(Differing(Peer(out, dir, true), ref), 0);
            if (haveTool("mutool")) {
                EXPECT_EQ(Differing(MuPeer(out, dir), ref), 0);
            }
        }
}

TEST(PDPageImage, PlacementAndBadInput) {
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    ASSERT_EQ(run({"convert", "-size", "10x6", "xc:red", (dir / "r.png").string()}).exitCode, 0);
    const std::string bytes = readFile(dir / "r.png");
    Page page(200, 200);
    // Data that are no picture, and numbers that cannot be written: raised,
    // nothing written.
    const std::string before = page.Data();
    const std::string junk = "this is not a picture";
    EXPECT_THROW(page.cs->InsertImage(10, 10, Bytes(junk), ofJPEG, false, 5, 5, 0, TqzImageOutFormat::iofBMP),
                 EPDContentImage);
    EXPECT_THROW(page.cs->InsertImage(10, 10, {}, ofBMP, true, 5, 5, 0, TqzImageOutFormat::iofCCITT4),
                 EPDContentImage);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(page.cs->InsertImage(nan, 10, Bytes(bytes), ofBMP, false, 5, 5, 0, TqzImageOutFormat::iofBMP),
                 EPDContentValue);
    EXPECT_THROW(page.cs->InsertImage(10, 10, Bytes(bytes), ofBMP, false, 1e12, 5, 0, TqzImageOutFormat::iofBMP),
                 EPDContentValue);
    EXPECT_EQ(page.Data(), before);
    // Turned images and images on turned pages: each matrix inside its own
    // q/Q, so nothing stays in force after the image.
    page.cs->InsertImage(50, 150, Bytes(bytes), ofBMP, false, 40, 24, 90, TqzImageOutFormat::iofBMP);
    page.page->SetRotate(90);
    page.cs->InsertImage(50, 150, Bytes(bytes), ofBMP, true, 40, 24, 30, TqzImageOutFormat::iofBMP);
    const std::string data = page.Data();
    EXPECT_EQ(CheckContentGrammar(data), std::vector<std::string>{});
    const auto ops = ContentOperators(data);
    int depth = 0;
    for (const std::string& op : ops) {
        if (op == "q") ++depth;
        if (op == "Q") --depth;
        if (op == "cm") {
            EXPECT_GT(depth, 0);
        }
    }
    EXPECT_EQ(depth, 0);
    // The inline image says its pixel size, not its size on the page.
    EXPECT_NE(data.find("BI\r\n/W 10\r\n/H 6\r\n/CS /RGB\r\n/BPC 8\r\nID "), std::string::npos);
    // A quarter turn about the top-left corner: the width goes up the page.
    EXPECT_NE(data.find("q\r\n0 g 0 G\r\n0 40 -24 0 74 150 cm\r\n"), std::string::npos) << data;
}

}  // namespace
