// Image XObjects against pdfimages: the bitmaps built from real files and
// from img2pdf pages carry the colours pdfimages -png extracts, and the
// alpha of soft masks equals the soft mask pdfimages extracts; colour keys
// and stencil masks on hand-made images; the exchange files.
#include "MiniPdf.h"
#include "ObjectText.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDImage.h"
#include "PDName.h"
#include "PDState.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace orivant::test;

namespace {

struct Listed {
    std::string type;  // image, smask, mask, stencil
    int width = 0, height = 0;
    std::string enc;
    int object = -1;   // -1 for inline images
};

// pdfimages -list, one entry per extracted file in extraction order.
std::vector<Listed> listImages(const std::filesystem::path& pdf) {
    std::vector<Listed> out;
    std::istringstream in(run({"pdfimages", "-list", pdf.string()}).out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string page, num, color, comp, bpc, interp, obj;
        Listed l;
        f >> page >> num >> l.type >> l.width >> l.height >> color >> comp >> bpc >> l.enc >> interp >> obj;
        l.object = obj == "[inline]" ? -1 : std::atoi(obj.c_str());
        out.push_back(l);
    }
    return out;
}

struct Compared {
    int maxDiff = 0;
    double psnr = 99;
};

// The bitmap's colours (or alpha) against an extracted PNG.
Compared comparePng(const TqzImageBitmap& b, const std::filesystem::path& png, bool alpha) {
    Compared r;
    QImage img(QString::fromStdString(png.string()));
    EXPECT_FALSE(img.isNull()) << png;
    if (img.isNull()) return r;
    img = img.convertToFormat(alpha ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    EXPECT_EQ(img.width(), b.Width);
    EXPECT_EQ(img.height(), b.Height);
    if (img.width() != b.Width || img.height() != b.Height) return r;
    double sq = 0;
    size_t count = 0;
    for (int y = 0; y < b.Height; ++y) {
        const uchar* ref = img.constScanLine(y);
        const uint8_t* ours = b.Row(y);
        for (int x = 0; x < b.Width; ++x) {
            int comps = alpha ? 1 : 3;
            for (int c = 0; c < comps; ++c) {
                int want = alpha ? ref[x] : ref[x * 3 + c];
                int got = alpha ? ours[x * 4 + 3] : ours[x * 4 + 2 - c];
                int d = std::abs(want - got);
                r.maxDiff = std::max(r.maxDiff, d);
                sq += double(d) * d;
                ++count;
            }
        }
    }
    double mse = sq / std::max<size_t>(count, 1);
    r.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return r;
}

// Every listed image of a file (inline ones aside) against pdfimages -png.
void checkAgainstPdfimages(const std::filesystem::path& pdf, int allowedDiff, double minPsnr) {
    TempDir dir;
    auto list = listImages(pdf);
    ASSERT_EQ(run({"pdfimages", "-png", pdf.string(), (dir / "img").string()}).exitCode, 0);
    TqzPDBaseDoc doc;
    doc.LoadDocument(pdf, "");
    std::unique_ptr<TqzPDImage> last;
    TqzImageBitmap bitmap;
    for (size_t i = 0; i < list.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img-%03zu.png", i);
        const auto png = dir / name;
        const Listed& l = list[i];
        const std::string what = pdf.filename().string() + " #" + std::to_string(i) + " " + l.type;
        if (l.type == "image" || l.type == "stencil") {
            last.reset();
            // Inline images belong to the content interpreter; CCITT, JBIG2
            // and JPEG 2000 data to their own decoders.
            if (l.object < 0 || (l.enc != "image" && l.enc != "jpeg")) continue;
            TqzPDBaseObject* obj = doc.GetObject(uint32_t(l.object));
            ASSERT_TRUE(obj && obj->IsStream()) << what;
            last = std::make_unique<TqzPDImage>(nullptr, obj);
            const double box[4] = {0, 0, 100, 100};
            TqzPDState state(72, 72, 0, box);
            last->SetState(&state);
            ASSERT_TRUE(last->SaveToBitmap(bitmap)) << what;
            if (l.type == "stencil") continue;  // pdfimages writes the mask, not the paint
            Compared c = comparePng(bitmap, png, false);
            EXPECT_LE(c.maxDiff, allowedDiff) << what;
            EXPECT_GE(c.psnr, minPsnr) << what;
        } else if (l.type == "smask" && last) {
            Compared c;
            if (bitmap.Width == l.width && bitmap.Height == l.height) {
                c = comparePng(bitmap, png, true);
            } else {
                // pdfimages keeps the soft mask's own size; ours is resampled
                // to the image, so compare the soft mask drawn on its own.
                TqzImageBitmap own;
                ASSERT_TRUE(last->SoftMask() && last->SoftMask()->SaveToBitmap(own)) << what;
                c = comparePng(own, png, false);
            }
            EXPECT_LE(c.maxDiff, 0) << what;
        }
    }
}

std::filesystem::path feature(const char* name) { return corpusDir() / "feature-files" / name; }

}  // namespace

TEST(PDImage, CorpusImagesEqualPdfimages) {
    ORIVANT_REQUIRE_TOOL("pdfimages");
    for (const char* f : {"smaskdim.pdf", "images_1bit_grayscale.pdf"}) {
        if (!std::filesystem::exists(feature(f))) GTEST_SKIP() << "corpus missing";
        checkAgainstPdfimages(feature(f), 0, 99);
    }
    // A CMYK JPEG: pdfimages' decoder smooths the chroma; ours does not.
    checkAgainstPdfimages(feature("cmykjpeg.pdf"), 48, 30);
}

// img2pdf pages keep the picture's samples as they are (raw, Flate or the
// JPEG itself); every colour type must come out as pdfimages extracts it.
TEST(PDImage, Img2pdfPagesEqualPdfimages) {
    ORIVANT_REQUIRE_TOOL("img2pdf");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    struct Case {
        const char* name;
        const char* convertArgs;
        const char* file;
        int allowed;
    } cases[] = {
        {"RGB", "-depth 8 -type TrueColor", "rgb.png", 0},
        {"gray", "-colorspace Gray", "gray.png", 0},
        {"palette", "-colors 12 -type Palette", "pal.png", 0},
        {"1-bit", "-monochrome", "mono.png", 0},
        // pdfimages turns the 16-bit sample 65535 into 0, so the pictures stay below it.
        {"16-bit RGB", "-depth 16 +level 0,65000 -type TrueColor", "rgb16.png", 1},
        {"16-bit gray", "-depth 16 +level 0,65000 -colorspace Gray", "gray16.png", 1},
        {"CMYK JPEG", "-colorspace CMYK -quality 95", "cmyk.jpg", 48},
        {"RGB JPEG", "-sampling-factor 1x1 -quality 95", "rgb.jpg", 3},
    };
    for (const auto& c : cases) {
        auto img = dir / c.file;
        auto pdf = dir / (std::string(c.file) + ".pdf");
        ASSERT_EQ(run({"sh", "-c",
                       std::string("convert -size 97x61 -seed 3 plasma:fractal ") + c.convertArgs +
                           " '" + img.string() + "'"})
                      .exitCode,
                  0)
            << c.name;
        ASSERT_EQ(run({"img2pdf", "-o", pdf.string(), img.string()}).exitCode, 0) << c.name;
        SCOPED_TRACE(c.name);
        checkAgainstPdfimages(pdf, c.allowed, c.allowed > 3 ? 30 : c.allowed ? 45 : 99);
    }
}
