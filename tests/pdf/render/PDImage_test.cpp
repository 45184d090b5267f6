// Image XObjects against pdfimages: the bitmaps built from real files and
// from img2pdf pages carry the colours pdfimages -png extracts, and the
// alpha of soft masks equals the soft mask pdfimages extracts; colour keys
// and stencil masks on hand-made images; the exchange files. Images that
// declare far more than their data holds cost what the data holds.
#include "MiniPdf.h"
#include "ObjectText.h"
#include "PDBaseDoc.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDImage.h"
#include "PDImageReduce.h"
#include "PDImageRows.h"
#include "PDName.h"
#include "PDState.h"
#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
            if (l.object < 0 || (l.enc != "image" && l.enc != "jpeg" && l.enc != "jpx")) continue;
            TqzPDBaseObject* obj = doc.GetObject(uint32_t(l.object));
            ASSERT_TRUE(obj && obj->IsStream()) << what;
            last = std::make_unique<TqzPDImage>(nullptr, obj);
            const double box[4] = {0, 0, 100, 100};
            TqzPDState state(72, 72, 0, box);
            last->SetState(&state);
            ASSERT_TRUE(last->SaveToBitmap(bitmap)) << what;
            if (l.type == "stencil") continue;  // pdfimages writes the mask, not the paint
            TqzImageBitmap colours = bitmap;
            if (bitmap.Width != l.width || bitmap.Height != l.height) {
                // A finer mask sets the bitmap's size, each sample a block
                // of it: the middle of each block is the sample.
                colours.SetSize(l.width, l.height);
                for (int y = 0; y < l.height; ++y)
                    for (int x = 0; x < l.width; ++x)
                        std::copy_n(bitmap.Row(int32_t((2 * int64_t(y) + 1) * bitmap.Height / (2 * l.height))) +
                                        size_t((2 * int64_t(x) + 1) * bitmap.Width / (2 * l.width)) * 4,
                                    4, colours.Row(y) + size_t(x) * 4);
            }
            Compared c = comparePng(colours, png, false);
            EXPECT_LE(c.maxDiff, allowedDiff) << what;
            EXPECT_GE(c.psnr, minPsnr) << what;
        } else if (l.type == "smask" && last) {
            Compared c;
            if (bitmap.Width == l.width && bitmap.Height == l.height) {
                c = comparePng(bitmap, png, true);
            } else {
                // pdfimages keeps the soft mask's own size; ours takes the
                // larger of the two, so compare the soft mask drawn on its own.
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
        ORIVANT_REQUIRE_FIXTURE(feature(f));
        checkAgainstPdfimages(feature(f), 0, 99);
    }
    // JPEG 2000 pictures, one with its alpha inside the data.
    checkAgainstPdfimages(feature("jp2k-resetprob.pdf"), 0, 99);
    // A CMYK JPEG: pdfimages' decoder smooths the chroma; ours does not.
    checkAgainstPdfimages(feature("cmykjpeg.pdf"), 48, 30);
}

// Alpha inside JPEG 2000 data (/SMaskInData): colours and alpha as
// opj_decompress gives them for the stored pictures pdfimages -jp2 extracts.
// (pdfimages -png drops that alpha and changes fully transparent colours.)
TEST(PDImage, JpxAlphaInData) {
    ORIVANT_REQUIRE_TOOL("opj_decompress");
    const auto pdf = feature("jpx_smaskindata.pdf");
    ORIVANT_REQUIRE_FIXTURE(pdf);
    TempDir dir;
    ASSERT_EQ(run({"pdfimages", "-jp2", pdf.string(), (dir / "x").string()}).exitCode, 0);
    auto list = listImages(pdf);
    TqzPDBaseDoc doc;
    doc.LoadDocument(pdf, "");
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < list.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "x-%03zu", i);
        auto png = dir / (std::string(name) + ".png");
        ASSERT_EQ(run({"opj_decompress", "-i", (dir / (std::string(name) + ".jp2")).string(), "-o",
                       png.string()})
                      .exitCode,
                  0);
        QImage ref(QString::fromStdString(png.string()));
        ref = ref.convertToFormat(QImage::Format_RGBA8888);
        TqzPDImage image(nullptr, doc.GetObject(uint32_t(list[i].object)));
        TqzImageBitmap b;
        ASSERT_TRUE(image.SaveToBitmap(b));
        ASSERT_EQ(b.Width, ref.width());
        for (int x = 0; x < b.Width; ++x) {
            const uchar* r = ref.constScanLine(0) + x * 4;
            const uint8_t* o = b.Row(0) + x * 4;
            EXPECT_EQ(o[3], r[3]) << i << "," << x;
            EXPECT_EQ(o[2], r[0]) << i << "," << x;
            EXPECT_EQ(o[1], r[1]) << i << "," << x;
            EXPECT_EQ(o[0], r[2]) << i << "," << x;
        }
    }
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

namespace {

// An image over raw sample bytes, the dictionary written as PDF text.
struct RawImage {
    std::unique_ptr<TqzPDStream> stream;
    std::unique_ptr<TqzPDImage> image;
};

RawImage rawImage(std::string_view dict, std::string_view data) {
    RawImage r;
    r.stream = pdfStream(dict, data);
    r.image = std::make_unique<TqzPDImage>(nullptr, r.stream.get());
    return r;
}

std::vector<int> alphas(const TqzImageBitmap& b) {
    std::vector<int> out;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) out.push_back(b.Row(y)[x * 4 + 3]);
    return out;
}

}  // namespace

TEST(PDImage, AttributesFromTheDictionary) {
    auto inlineAbbrev = rawImage("<< /W 3 /H 2 /BPC 8 /CS /DeviceGray >>", "abcdef");
    EXPECT_EQ(inlineAbbrev.image->Width(), 3);
    EXPECT_EQ(inlineAbbrev.image->Height(), 2);
    EXPECT_EQ(inlineAbbrev.image->BitsPerComponent(), 8);
    auto missing = rawImage("<< /Height -1 >>", "");
    EXPECT_EQ(missing.image->Width(), 0);
    EXPECT_EQ(missing.image->Height(), 0);
    auto noHeight = rawImage("<< /Width 4 >>", "");
    EXPECT_EQ(noHeight.image->Height(), -1);
    EXPECT_EQ(noHeight.image->Height(), -1);
    auto mask = rawImage("<< /Width 4 /Height 1 /ImageMask true >>", "\x0F");
    EXPECT_TRUE(mask.image->ImageMask());
    EXPECT_EQ(mask.image->BitsPerComponent(), 1);

    // Nothing is built for sizes of 0 or less, over 2^28 pixels, or odd sample widths.
    TqzImageBitmap b;
    for (const char* dict : {"<< /Width 0 /Height 5 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                             "<< /Width 65536 /Height 65536 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                             "<< /Width 2 /Height 2 /BitsPerComponent 3 /ColorSpace /DeviceGray >>",
                             "<< /Width 2 /Height 2 /BitsPerComponent 12 /ColorSpace /DeviceGray >>"}) {
        auto img = rawImage(dict, "abcd");
        EXPECT_FALSE(img.image->SaveToBitmap(b)) << dict;
        EXPECT_TRUE(b.Pixels.empty()) << dict;
    }
}

// A colour key is compared with the raw samples, not with converted colours.
TEST(PDImage, ColorKeyMasks) {
    auto rgb = rawImage("<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                        "/Mask [0 0 0 0 0 0] >>",
                        std::string("\x00\x00\x00\x01\x00\x00\x00\x00\x00\xFF\xFF\xFF", 12));
    TqzImageBitmap b;
    ASSERT_TRUE(rgb.image->SaveToBitmap(b));
    EXPECT_EQ(alphas(b), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_TRUE(rgb.image->ImageMask());  // reported from now on

    // An Indexed image keys its palette index; a Decode array does not change that.
    auto idx = rawImage("<< /Width 4 /Height 1 /BitsPerComponent 8 "
                        "/ColorSpace [/Indexed /DeviceRGB 2 <000000FF000000FF00>] "
                        "/Mask [1 2] >>",
                        std::string("\x00\x01\x02\x00", 4));
    ASSERT_TRUE(idx.image->SaveToBitmap(b));
    EXPECT_EQ(alphas(b), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(b.Row(0)[4 + 2], 255);  // index 1 is red

    // The corpus file keys pixels whose red sample is 255.
    const auto pdf = feature("colorkeymask.pdf");
    ORIVANT_REQUIRE_FIXTURE(pdf);
    TqzPDBaseDoc doc;
    doc.LoadDocument(pdf, "");
    int found = 0;
    for (uint32_t n = 1; n < 200; ++n) {
        auto* s = dynamic_cast<TqzPDStream*>(doc.GetObject(n));
        if (!s || !dynamic_cast<TqzPDArray*>(s->GetDict()->LookUp("Mask"))) continue;
        ++found;
        TqzPDImage image(nullptr, s);
        ASSERT_TRUE(image.SaveToBitmap(b));
        s->Reset();
        size_t keyed = 0;
        for (int y = 0; y < b.Height; ++y)
            for (int x = 0; x < b.Width; ++x) {
                uint8_t px[3];
                for (auto& c : px) c = uint8_t(s->GetChar());
                const uint8_t* p = b.Row(y) + x * 4;
                ASSERT_EQ(p[2], px[0]);
                ASSERT_EQ(p[1], px[1]);
                ASSERT_EQ(p[0], px[2]);
                ASSERT_EQ(p[3], px[0] == 255 ? 0 : 255) << x << "," << y;
                keyed += px[0] == 255;
            }
        EXPECT_GT(keyed, 0u);
    }
    EXPECT_EQ(found, 1);
}

TEST(PDImage, StencilAndSoftMasks) {
    const double box[4] = {0, 0, 100, 100};
    TqzPDState state(72, 72, 0, box);
    // Sample 0 paints with the fill colour (black by default); 1 is transparent.
    auto stencil = rawImage("<< /Width 4 /Height 1 /ImageMask true >>", "\x50");
    stencil.image->SetState(&state);
    TqzImageBitmap b;
    ASSERT_TRUE(stencil.image->SaveToBitmap(b));
    EXPECT_EQ(alphas(b), (std::vector<int>{255, 0, 255, 0}));
    auto reversed = rawImage("<< /Width 4 /Height 1 /ImageMask true /Decode [1 0] >>", "\x50");
    reversed.image->SetState(&state);
    ASSERT_TRUE(reversed.image->SaveToBitmap(b));
    EXPECT_EQ(alphas(b), (std::vector<int>{0, 255, 0, 255}));

    // Soft masks: their own samples and /Decode, resampled to the image size.
    struct Case {
        const char* smaskDict;
        std::string data;
        std::vector<int> want;
    } cases[] = {
        {"<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
         std::string("\x00\x01\x80\xFF", 4), {0, 1, 128, 255}},
        {"<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] >>",
         std::string("\x00\x01\x80\xFF", 4), {255, 254, 127, 0}},
        {"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
         std::string("\x10\x20", 2), {16, 16, 32, 32}},
        {"<< /Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", "\xA0",
         {255, 0, 255, 0}},
        {"<< /Width 4 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray >>",
         std::string("\x00\x00\x12\x34\xAB\xCD\xFF\xFF", 8), {0, 0x12, 0xAB, 0xFF}},
    };
    for (const auto& c : cases) {
        auto smask = pdfStream(c.smaskDict, c.data);
        auto image = pdfStream("<< /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                               "abcd");
        image->GetDict()->Add("SMask", smask->Clone());
        TqzPDImage img(nullptr, image.get());
        ASSERT_TRUE(img.SaveToBitmap(b)) << c.smaskDict;
        EXPECT_EQ(alphas(b), c.want) << c.smaskDict;
        EXPECT_EQ(b.Row(0)[0], 'a');
    }
}

// Exchange files: the stored JPEG as pdfimages -j extracts it, PBM for
// 1-bit gray, BMP otherwise.
TEST(PDImage, ExchangeFiles) {
    ORIVANT_REQUIRE_TOOL("pdfimages");
    auto pbmImage = rawImage("<< /Width 10 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
                             std::string("\x00\xFF\x0F\xF0\xAA\x55\x12\x34", 8));
    std::string out;
    TqzOutFormat format = ofBMP;
    ASSERT_TRUE(pbmImage.image->SaveToStream(out, true, format));
    EXPECT_EQ(format, ofPBM);
    EXPECT_EQ(out, std::string("P4\r10 4\r\xFF\x00\xF0\x0F\x55\xAA\xED\xCB", 16));

    auto gray = rawImage("<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "\x10\x20\x30\x40");
    ASSERT_TRUE(gray.image->SaveToStream(out, true, format));
    EXPECT_EQ(format, ofBMP);
    ASSERT_EQ(out.size(), 54u + 2 * 8);
    EXPECT_EQ(out.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(out[54]), 0x30);  // bottom row first

    TempDir dir;
    auto jpg = dir / "p.jpg";
    auto pdf = dir / "p.pdf";
    ASSERT_EQ(run({"sh", "-c", "convert -size 40x30 -seed 1 plasma:fractal '" + jpg.string() + "'"}).exitCode, 0);
    ASSERT_EQ(run({"img2pdf", "-o", pdf.string(), jpg.string()}).exitCode, 0);
    ASSERT_EQ(run({"pdfimages", "-j", pdf.string(), (dir / "x").string()}).exitCode, 0);
    auto list = listImages(pdf);
    ASSERT_EQ(list.size(), 1u);
    TqzPDBaseDoc doc;
    doc.LoadDocument(pdf, "");
    TqzPDImage image(nullptr, doc.GetObject(uint32_t(list[0].object)));
    ASSERT_EQ(image.ImageType(), stDCT);
    ASSERT_TRUE(image.SaveToStream(out, true, format));
    EXPECT_EQ(format, ofJPEG);
    EXPECT_TRUE(out == readFile(dir / "x-000.jpg"));
    image.SetIsInlineImage(true);
    ASSERT_TRUE(image.SaveToStream(out, true, format));
    EXPECT_EQ(format, ofBMP);
}

TEST(PDImage, MakeXObjectBySubtype) {
    auto image = pdfStream("<< /Subtype /Image /Width 1 /Height 1 >>", "x");
    auto x = TqzPDXObject::MakeXObject(nullptr, image.get(), "Im0");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->SubType(), xtImage);
    EXPECT_TRUE(x->IsName("Im0"));
    EXPECT_TRUE(dynamic_cast<TqzPDImage*>(x.get()));
    auto ps = pdfStream("<< /Subtype /PS >>", "");
    x = TqzPDXObject::MakeXObject(nullptr, ps.get(), "P");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->SubType(), xtPostScript);
    for (const char* dict : {"<< /Subtype /Picture >>", "<< >>", "<< /Subtype 3 >>"}) {
        auto other = pdfStream(dict, "");
        EXPECT_FALSE(TqzPDXObject::MakeXObject(nullptr, other.get(), "")) << dict;
    }
    EXPECT_FALSE(TqzPDXObject::MakeXObject(nullptr, nullptr, ""));

    // Under an appearance stream's resources a stream without /Subtype is
    // a form, without a tag name; one with a /Subtype goes by it, and
    // elsewhere a stream without one is still nothing.
    struct AppearanceResources : TqzPDResourceServices {
        bool appearance = true;
        TqzPDColorSpace* LookUpColorSpace(std::string_view) override { return nullptr; }
        TqzPDGState* LookUpGState(std::string_view) override { return nullptr; }
        bool IsAppearanceStream() const override { return appearance; }
    } res;
    auto bare = pdfStream("<< /BBox [0 0 10 10] >>", "0 0 m 10 10 l S");
    x = TqzPDXObject::MakeXObject(&res, bare.get(), "Ap");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->SubType(), xtForm);
    EXPECT_TRUE(x->IsForm());
    EXPECT_EQ(x->TagName(), "");
    x = TqzPDXObject::MakeXObject(&res, image.get(), "Im0");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->SubType(), xtImage);
    res.appearance = false;
    EXPECT_FALSE(TqzPDXObject::MakeXObject(&res, bare.get(), "Ap"));
}

namespace {

// Where an image's data ends early, the samples it holds draw as they
// would with all the data, and every sample after the end reads as the
// byte 255: each pixel of the short image equals the full image's pixel
// or the pixel of the same image over data of 255 bytes only. A pixel
// whose samples straddle the end may be either.
void expectTruncatedRows(const std::string& what, const TqzImageBitmap& full, const TqzImageBitmap& ones,
                         const TqzImageBitmap& shortImage, int pixelBits, size_t availableBytes) {
    ASSERT_EQ(shortImage.Width, full.Width) << what;
    ASSERT_EQ(shortImage.Height, full.Height) << what;
    const uint64_t rowBits = (uint64_t(full.Width) * pixelBits + 7) / 8 * 8;
    const uint64_t end = uint64_t(availableBytes) * 8;
    for (int y = 0; y < full.Height; ++y)
        for (int x = 0; x < full.Width; ++x) {
            const uint64_t first = y * rowBits + uint64_t(x) * pixelBits, last = first + pixelBits;
            const TqzImageBitmap* want = last <= end ? &full : first >= end ? &ones : nullptr;
            if (!want) continue;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(shortImage.Row(y)[x * 4 + c], want->Row(y)[x * 4 + c])
                    << what << " pixel " << x << "," << y << " byte " << c;
        }
}

}  // namespace

TEST(PDImage, DataEndingEarly) {
    const double box[4] = {0, 0, 100, 100};
    TqzPDState state(72, 72, 0, box);
    struct Case {
        const char* dict;
        int width, height, pixelBits;
        std::vector<size_t> cuts;  // bytes of data kept
    } cases[] = {
        {"/ColorSpace /DeviceGray /BitsPerComponent 8", 7, 5, 8, {0, 17, 34}},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8", 5, 4, 24, {20, 44}},
        {"/ColorSpace /DeviceCMYK /BitsPerComponent 8", 4, 3, 32, {0, 9}},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 16", 3, 3, 48, {27}},
        {"/ColorSpace /DeviceGray /BitsPerComponent 1", 13, 6, 1, {5}},
        {"/ColorSpace /DeviceGray /BitsPerComponent 2", 11, 3, 2, {4}},
        {"/ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] /BitsPerComponent 4", 9, 4, 4, {6}},
        {"/ImageMask true", 10, 4, 1, {3}},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [10 200 0 255 0 90]", 6, 4, 24, {31}},
    };
    for (const Case& c : cases) {
        const std::string dict = std::string("<< /Width ") + std::to_string(c.width) + " /Height " +
                                 std::to_string(c.height) + " " + c.dict + " >>";
        const size_t size = (size_t(c.width) * c.pixelBits + 7) / 8 * size_t(c.height);
        std::string data;
        for (size_t i = 0; i < size; ++i) data.push_back(char((i * 37 + 11) % 251));
        auto build = [&](const std::string& bytes) {
            auto img = rawImage(dict, bytes);
            img.image->SetState(&state);
            TqzImageBitmap b;
            EXPECT_TRUE(img.image->SaveToBitmap(b)) << dict;
            return b;
        };
        const TqzImageBitmap full = build(data), ones = build(std::string(size, '\xFF'));
        for (size_t cut : c.cuts) {
            const std::string what = dict + " cut at " + std::to_string(cut);
            expectTruncatedRows(what, full, ones, build(data.substr(0, cut)), c.pixelBits, cut);
        }
    }

    // A soft mask that ends early leaves the rest of the image opaque.
    auto smask = pdfStream("<< /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "\x10\x20\x30\x40\x50");
    auto image = pdfStream("<< /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "abcdefghijkl");
    image->GetDict()->Add("SMask", smask->Clone());
    TqzPDImage masked(nullptr, image.get());
    TqzImageBitmap b;
    ASSERT_TRUE(masked.SaveToBitmap(b));
    EXPECT_EQ(alphas(b), (std::vector<int>{0x10, 0x20, 0x30, 0x40, 0x50, 255, 255, 255, 255, 255, 255, 255}));

    // The exchange file of a short 1-bit image: missing bytes are 255,
    // written inverted.
    auto pbm = rawImage("<< /Width 10 /Height 3 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", "\x0F\xF0\x55");
    std::string out;
    TqzOutFormat format = ofBMP;
    ASSERT_TRUE(pbm.image->SaveToStream(out, true, format));
    EXPECT_EQ(format, ofPBM);
    EXPECT_EQ(out, std::string("P4\r10 3\r\xF0\x0F\xAA\x00\x00\x00", 14));
}

// A compressed image cut short, read from a file: the rows its data
// still inflates to are drawn, the rest as 255 samples.
TEST(PDImage, CompressedDataEndingEarly) {
    ORIVANT_REQUIRE_TOOL("zlib-flate");
    TempDir dir;
    const int w = 40, h = 30;
    std::string raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) raw.push_back(char((x * 13 + y * 7 + (x * y) % 29) & 0xFF));
    writeFile(dir / "raw", raw);
    ASSERT_EQ(run({"sh", "-c", "zlib-flate -compress < '" + (dir / "raw").string() + "' > '" +
                                   (dir / "z").string() + "'"})
                  .exitCode,
              0);
    const std::string z = readFile(dir / "z");
    const std::string dict = "<< /Width 40 /Height 30 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    auto bitmapOf = [&](const std::string& compressed, size_t& inflated) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog >>");
        pdf.addStream(dict + " /Filter /FlateDecode", compressed);
        writeFile(dir / "t.pdf", pdf.bytes());
        TqzPDBaseDoc doc;
        doc.LoadDocument(dir / "t.pdf", "");
        auto* s = dynamic_cast<TqzPDStream*>(doc.GetObject(2));
        EXPECT_TRUE(s);
        TqzImageBitmap b;
        if (!s) return b;
        s->Reset();
        inflated = 0;
        while (s->GetChar() >= 0) ++inflated;
        TqzPDImage image(nullptr, s);
        EXPECT_TRUE(image.SaveToBitmap(b));
        return b;
    };
    size_t all = 0;
    const TqzImageBitmap full = bitmapOf(z, all);
    ASSERT_EQ(all, raw.size());
    auto ones = rawImage(dict + " >>", std::string(raw.size(), '\xFF'));
    TqzImageBitmap onesBitmap;
    ASSERT_TRUE(ones.image->SaveToBitmap(onesBitmap));
    for (size_t cut : {z.size() / 3, z.size() / 2, z.size() - 8}) {
        size_t inflated = 0;
        const TqzImageBitmap part = bitmapOf(z.substr(0, cut), inflated);
        EXPECT_LT(inflated, raw.size());
        expectTruncatedRows("cut at " + std::to_string(cut), full, onesBitmap, part, 24, inflated);
    }
}

namespace {

QImage readBmp(const std::string& bytes) {
    QImage img;
    img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP");
    return img;
}

}  // namespace

// The image as a BMP file: 1-bit gray images as 8-bit gray levels, other
// images as the bitmap SaveToBitmap builds (a stencil in the fill colour
// of its state), 32 bits with alpha where the build has one, nothing for an image without a size. The gray
// build gives the colour map's gray of each pixel.
TEST(PDImage, SaveToStreamAsBmpAndTheGrayBuild) {
    // 10 x 2, 1 bit: a row of alternating bits, then its reverse.
    auto bits = rawImage("<< /Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
                         std::string("\xAA\x80\x55\x40", 4));
    std::string bmp;
    ASSERT_TRUE(bits.image->SaveToStream(bmp));
    ASSERT_GE(bmp.size(), 30u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 8) << "8 bits a pixel";
    QImage img = readBmp(bmp);
    ASSERT_EQ(img.size(), QSize(10, 2));
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(qGray(img.pixel(x, 0)), x % 2 == 0 ? 255 : 0) << x;
        EXPECT_EQ(qGray(img.pixel(x, 1)), x % 2 == 0 ? 0 : 255) << x;
    }
    TqzGrayBitmap gray;
    ASSERT_TRUE(bits.image->MakeGrayBitmap(gray));
    EXPECT_EQ(gray.Width, 10);
    EXPECT_EQ(gray.Row(0)[0], 255);
    EXPECT_EQ(gray.Row(0)[1], 0);

    const std::string samples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x80\x80\x80\x00\x00\x00\xFF\xFF\xFF", 18);
    auto rgb = rawImage("<< /Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", samples);
    ASSERT_TRUE(rgb.image->SaveToStream(bmp));
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);
    img = readBmp(bmp);
    ASSERT_EQ(img.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const size_t at = size_t(y * 3 + x) * 3;
            EXPECT_EQ(img.pixel(x, y), qRgb(uint8_t(samples[at]), uint8_t(samples[at + 1]), uint8_t(samples[at + 2])))
                << x << "," << y;
        }
    ASSERT_TRUE(rgb.image->MakeGrayBitmap(gray));
    ASSERT_EQ(gray.Height, 2);
    EXPECT_NEAR(gray.Row(0)[0], 0.3 * 255, 1);
    EXPECT_NEAR(gray.Row(0)[1], 0.59 * 255, 1);
    EXPECT_NEAR(gray.Row(0)[2], 0.11 * 255, 1);
    EXPECT_EQ(gray.Row(1)[0], 128);
    EXPECT_EQ(gray.Row(1)[2], 255);

    // A stencil paints in its state's fill colour.
    auto stencil = rawImage("<< /Width 4 /Height 1 /ImageMask true >>", "\x50");
    const double box[] = {0, 0, 10, 10};
    TqzPDState state(72, 72, 0, box);
    stencil.image->SetState(&state);
    // Builds with an alpha of their own (a stencil, a colour key) are
    // written with it: a 32-bit file whose alpha a reader keeps, pixel for
    // pixel the bitmap SaveToBitmap builds.
    auto keyed = rawImage("<< /Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                          "/Mask [0 0 0 0 250 255] >>",
                          samples);
    for (auto* image : {stencil.image.get(), keyed.image.get()}) {
        ASSERT_TRUE(image->SaveToStream(bmp));
        EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 32);
        TqzImageBitmap built;
        ASSERT_TRUE(image->SaveToBitmap(built));
        img = readBmp(bmp);
        ASSERT_EQ(img.size(), QSize(built.Width, built.Height));
        EXPECT_TRUE(img.hasAlphaChannel());
        img = img.convertToFormat(QImage::Format_ARGB32);
        int seeThrough = 0;
        for (int y = 0; y < built.Height; ++y)
            for (int x = 0; x < built.Width; ++x) {
                const uint8_t* p = built.Row(y) + size_t(x) * 4;
                const QRgb got = img.pixel(x, y);
                EXPECT_EQ(qAlpha(got), p[3]) << x << "," << y;
                if (p[3] == 255) EXPECT_EQ(got, qRgba(p[2], p[1], p[0], 255)) << x << "," << y;
                seeThrough += p[3] == 0;
            }
        EXPECT_GT(seeThrough, 0);
        EXPECT_LT(seeThrough, built.Width * built.Height);
    }

    // Without /BitsPerComponent a gray image counts as 1 bit: its BMP is
    // the same gray file as with the key; the attribute still reads -1.
    // A colour image without it has no sample width to read: nothing.
    auto noBits = rawImage("<< /Width 10 /Height 2 /ColorSpace /DeviceGray >>", std::string("\xAA\x80\x55\x40", 4));
    ASSERT_TRUE(noBits.image->SaveToStream(bmp));
    std::string withBits;
    ASSERT_TRUE(bits.image->SaveToStream(withBits));
    EXPECT_EQ(bmp, withBits);
    EXPECT_EQ(noBits.image->BitsPerComponent(), -1);
    auto noBitsRgb = rawImage("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB >>", "abcdef");
    EXPECT_FALSE(noBitsRgb.image->SaveToStream(bmp));

    // No stream, or no usable size: nothing.
    TqzPDImage none(nullptr, nullptr);
    EXPECT_FALSE(none.SaveToStream(bmp));
    EXPECT_TRUE(bmp.empty());
    EXPECT_FALSE(none.MakeGrayBitmap(gray));
    auto empty = rawImage("<< /Width 0 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "ab");
    EXPECT_FALSE(empty.image->SaveToStream(bmp));
}

// A soft mask hands out its decoded bytes one by one from the start; an
// image that is no soft mask has none to give.
TEST(PDImage, AlphaCompOfASoftMask) {
    auto smask = pdfStream("<< /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "\x10\x20\x30");
    auto image = rawImage("<< /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "abc");
    image.stream->GetDict()->Add("SMask", smask->Clone());
    EXPECT_EQ(image.image->AlphaComp(), -1);
    ASSERT_NE(image.image->SoftMask(), nullptr);
    TqzPDImage* mask = image.image->SoftMask();
    EXPECT_EQ(mask->AlphaComp(), 0x10);
    EXPECT_EQ(mask->AlphaComp(), 0x20);
    EXPECT_EQ(mask->AlphaComp(), 0x30);
    EXPECT_EQ(mask->AlphaComp(), -1);
    EXPECT_EQ(image.image->MaskImage(), nullptr);
}

namespace {

// An image of the given dictionary entries whose data are AData, with an
// optional /SMask or /Mask stream of its own (its own entries and data).
struct MaskedImage {
    std::unique_ptr<TqzPDStream> stream;
    std::unique_ptr<TqzPDImage> image;
};
MaskedImage maskedImage(const std::string& dict, const std::string& data, const char* maskKey = nullptr,
                        const std::string& maskDict = {}, const std::string& maskData = {}) {
    MaskedImage r;
    r.stream = pdfStream("<< " + dict + " >>", data);
    if (maskKey) r.stream->GetDict()->Add(maskKey, pdfStream("<< " + maskDict + " >>", maskData)->Clone());
    r.image = std::make_unique<TqzPDImage>(nullptr, r.stream.get());
    return r;
}

// AImage's full bitmap averaged over tw x th boxes by area, premultiplied,
// as ReduceImageRows should give it.
std::vector<double> boxAverage(const TqzImageBitmap& b, int tw, int th) {
    std::vector<double> out(size_t(tw) * th * 4, 0.0);
    const double rx = double(b.Width) / tw, ry = double(b.Height) / th;
    for (int y = 0; y < b.Height; ++y)
        for (int t = 0; t < th; ++t) {
            const double wy = std::max(0.0, std::min(y + 1.0, (t + 1) * ry) - std::max(double(y), t * ry)) / ry;
            if (wy <= 0) continue;
            for (int x = 0; x < b.Width; ++x) {
                const uint8_t* p = b.Row(y) + x * 4;
                const QRgb pre = qPremultiply(qRgba(p[2], p[1], p[0], p[3]));
                for (int u = int(x / rx); u < tw && u * rx < x + 1; ++u) {
                    const double wx = std::max(0.0, std::min(x + 1.0, (u + 1) * rx) - std::max(double(x), u * rx)) / rx;
                    double* o = out.data() + (size_t(t) * tw + u) * 4;
                    o[0] += wx * wy * qBlue(pre);
                    o[1] += wx * wy * qGreen(pre);
                    o[2] += wx * wy * qRed(pre);
                    o[3] += wx * wy * qAlpha(pre);
                }
            }
        }
    return out;
}

}  // namespace

// Rows past the end of the data, and rows of a small image (or mask) spread
// over a larger bitmap, repeat the row before them: the averaged-down image
// is the area average of the whole bitmap all the same, whether the rows are
// made or passed over.
TEST(PDImage, RowsThatRepeatAverageLikeTheWholeBitmap) {
    const double box[4] = {0, 0, 100, 100};
    TqzPDState state(72, 72, 0, box);
    std::string data;
    for (int i = 0; i < 300 * 200 * 3; ++i) data.push_back(char((i * 37 + 11) % 251));
    const struct {
        const char* what;
        MaskedImage image;
    } cases[] = {
        {"data ending in row 40", maskedImage("/Width 300 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                              data.substr(0, 300 * 3 * 40 + 17))},
        {"no data", maskedImage("/Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8", "")},
        {"a small image over a finer soft mask",
         maskedImage("/Width 3 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8", data.substr(0, 45), "SMask",
                     "/Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8", data.substr(0, 9000))},
        {"a small image over a finer stencil mask",
         maskedImage("/Width 3 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8", data.substr(0, 45), "Mask",
                     "/Width 300 /Height 200 /ImageMask true", data.substr(0, 2000))},
        {"a small soft mask under a larger image",
         maskedImage("/Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8", data.substr(0, 7000),
                     "SMask", "/Width 7 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", data.substr(0, 21))},
        {"a stencil mask ending early", maskedImage("/Width 300 /Height 200 /ImageMask true", data.substr(0, 900))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.image.image->SetState(&state);
        TqzImageBitmap full;
        ASSERT_TRUE(c.image.image->SaveToBitmap(full));
        for (const auto [tw, th] : {std::pair{70, 45}, std::pair{300, 200}, std::pair{1, 1}}) {
            TqzPDImage fresh(nullptr, c.image.stream.get());
            fresh.SetState(&state);
            auto rows = TqzPDImageRows::Make(fresh);
            ASSERT_TRUE(rows);
            const QImage reduced = ReduceImageRows(*rows, tw, th);
            ASSERT_FALSE(reduced.isNull());
            ASSERT_EQ(reduced.width(), std::min(tw, full.Width));
            ASSERT_EQ(reduced.height(), std::min(th, full.Height));
            EXPECT_EQ(rows->RowsRead(), full.Height);
            const std::vector<double> expected = boxAverage(full, reduced.width(), reduced.height());
            const bool gray = reduced.format() == QImage::Format_Grayscale8;
            int worst = 0;
            for (int y = 0; y < reduced.height(); ++y)
                for (int x = 0; x < reduced.width(); ++x) {
                    const double* e = expected.data() + (size_t(y) * reduced.width() + x) * 4;
                    const uchar* g = reduced.constScanLine(y) + (gray ? x : x * 4);
                    for (int k = 0; k < (gray ? 1 : 4); ++k)
                        worst = std::max(worst, int(std::lround(std::abs(e[k] - g[k]))));
                }
            EXPECT_LE(worst, 1) << tw << " x " << th;
        }
    }
}

// A tiny file may declare the whole pixel limit: the image's rows past its
// data are not made one by one (a 16384 x 16384 image of a few bytes makes
// a row or two, whatever it is drawn at), and a row longer than any image
// has is refused before anything of its length is kept.
TEST(PDImage, DeclaredSizesBeyondTheDataCostWhatTheDataHolds) {
    const double box[4] = {0, 0, 100, 100};
    TqzPDState state(72, 72, 0, box);
    const std::string few(100, '\x80');
    const struct {
        const char* what;
        MaskedImage image;
        bool white;  // the result is white past the first rows
    } cases[] = {
        {"gray", maskedImage("/Width 16384 /Height 16384 /ColorSpace /DeviceGray /BitsPerComponent 8", few), true},
        {"CMYK at 16 bits", maskedImage("/Width 16384 /Height 16384 /ColorSpace /DeviceCMYK /BitsPerComponent 16", few), false},
        {"a soft mask of that size",
         maskedImage("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\x20\x30\x40", "SMask",
                     "/Width 16384 /Height 16384 /ColorSpace /DeviceGray /BitsPerComponent 8", few), false},
        {"a stencil mask of that size",
         maskedImage("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\x20\x30\x40", "Mask",
                     "/Width 16384 /Height 16384 /ImageMask true", few), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.image.image->SetState(&state);
        auto rows = TqzPDImageRows::Make(*c.image.image);
        ASSERT_TRUE(rows);
        const QImage reduced = ReduceImageRows(*rows, 100, 100);
        ASSERT_EQ(reduced.size(), QSize(100, 100));
        EXPECT_EQ(rows->RowsRead(), 16384);
        EXPECT_LE(rows->RowsMade(), 4) << "rows past the data are repeats";
        // Past the data the samples read as 255: white for the gray image.
        if (c.white) EXPECT_EQ(reduced.pixelColor(50, 50).rgb(), QColor(Qt::white).rgb());
    }

    // Rows of 2^22 samples are the most any build keeps.
    const struct {
        const char* dict;
        bool drawable;
    } rowCases[] = {
        {"/Width 4194304 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", true},
        {"/Width 4194305 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", false},
        {"/Width 1398102 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 16", false},
        {"/Width 268435456 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", false},
        {"/Width 16777216 /Height 16 /ImageMask true", false},
        {"/Width 65536 /Height 4096 /ColorSpace /DeviceCMYK /BitsPerComponent 16", true},
    };
    for (const auto& c : rowCases) {
        const MaskedImage image = maskedImage(c.dict, few);
        EXPECT_EQ(image.image->Drawable(), c.drawable) << c.dict;
        EXPECT_EQ(TqzPDImageRows::Make(*image.image) != nullptr, c.drawable) << c.dict;
    }
}

namespace {

// Another image's rows as they come from Next only: an image mask's rows
// taken the way every other image's are (unpacked, premultiplied and
// averaged across byte by byte).
class UnpackedRows : public TqzPDImageRows {
public:
    explicit UnpackedRows(std::unique_ptr<TqzPDImageRows> AInner)
        : TqzPDImageRows(AInner->Width(), AInner->Height(), AInner->Channels()), FInner(std::move(AInner)),
          FRow(size_t(Width()) * size_t(Channels())) {}

protected:
    void Fill(int32_t AY, uint8_t* AOut) override {
        if (FInner->ReadTo(AY, FRow)) std::memcpy(AOut, FRow.data(), FRow.size());
    }

private:
    std::unique_ptr<TqzPDImageRows> FInner;
    std::vector<uint8_t> FRow;
};

}  // namespace

// An image mask shown smaller is reduced from its rows' bits (set bits
// counted per target pixel) instead of pixels unpacked to bytes: the
// result is the same to the byte, for either Decode, a fill colour or
// black, whole and part source pixels per target pixel, one or many
// source pixels across, and a mask whose data ends early.
TEST(PDImage, StencilMasksReduceFromTheirBitsAsFromTheirPixels) {
    std::string data;
    uint32_t s = 7;
    for (int i = 0; i < 40000; ++i) {
        s = s * 1103515245u + 12345u;
        data.push_back(char(s >> 16));
    }
    TqzColor colour;
    colour.Comps = {13107, 39321, 58982};  // 0.2, 0.6, 0.9
    const struct {
        const char* dict;
        size_t bytes;
    } masks[] = {
        {"/Width 300 /Height 200 /ImageMask true", 300 / 8 * 200 + 200},
        {"/Width 301 /Height 97 /ImageMask true /Decode [1 0]", 38 * 97},
        {"/Width 5000 /Height 6 /ImageMask true", 625 * 6},
        {"/Width 300 /Height 200 /ImageMask true", 900},  // ends in row 24
    };
    const std::pair<int, int> sizes[] = {{70, 45}, {37, 199}, {299, 150}, {150, 100}, {7, 3}, {1, 1}};
    for (bool coloured : {false, true}) {
        const double box[4] = {0, 0, 100, 100};
        TqzPDState state(72, 72, 0, box);
        if (coloured) {
            state.SetFillColorSpace(std::make_unique<TqzPDDeviceRGBColorSpace>());
            state.SetFillColor(colour);
        }
        for (const auto& m : masks) {
            const auto stream = pdfStream(std::string("<< ") + m.dict + " >>", data.substr(0, m.bytes));
            for (const auto [tw, th] : sizes) {
                SCOPED_TRACE(std::string(m.dict) + " to " + std::to_string(tw) + " x " + std::to_string(th) +
                             (coloured ? " in colour" : ""));
                // One reading of the stream after the other (rows made
                // rewind it).
                TqzPDImage bits(nullptr, stream.get());
                bits.SetState(&state);
                auto bitRows = TqzPDImageRows::Make(bits);
                ASSERT_TRUE(bitRows);
                uint8_t fill[4];
                ASSERT_TRUE(bitRows->PaintsOneColour(fill));
                const QImage got = ReduceImageRows(*bitRows, tw, th);
                TqzPDImage pixels(nullptr, stream.get());
                pixels.SetState(&state);
                auto pixelRows = TqzPDImageRows::Make(pixels);
                ASSERT_TRUE(pixelRows);
                UnpackedRows unpacked(std::move(pixelRows));
                ASSERT_FALSE(unpacked.PaintsOneColour(fill));
                const QImage want = ReduceImageRows(unpacked, tw, th);
                ASSERT_FALSE(got.isNull());
                ASSERT_EQ(got.size(), want.size());
                ASSERT_EQ(got.format(), want.format());
                int differing = 0, painted = 0;
                for (int y = 0; y < got.height(); ++y) {
                    differing += std::memcmp(got.constScanLine(y), want.constScanLine(y), size_t(got.width()) * 4) != 0;
                    for (int x = 0; x < got.width(); ++x) painted += got.constScanLine(y)[x * 4 + 3] != 0;
                }
                EXPECT_EQ(differing, 0);
                EXPECT_GT(painted, 0);
            }
        }
    }
}
