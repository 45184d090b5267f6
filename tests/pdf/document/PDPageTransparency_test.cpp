// Pages whose look rests on transparency or on how the file is put
// together, against pdftoppm and mutool draw on the same files: blend modes
// (the corpus files, and each mode over a known backdrop), a highlight that
// leaves its words readable, a page whose only marks are annotations, a
// stencil mask drawn far larger than its samples, and a file with bytes
// before its header.

#include "../render/MiniPdf.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PagePicture.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<TqzPDDocument> Open(const fs::path& file) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(file);
    return doc;
}

// The page as the viewer shows it: its picture replayed over white.
QImage Ours(TqzPDDocument& doc, int page, int dpi, bool printing = false) {
    auto picture = doc.RenderPagePicture(page, dpi, dpi, true, printing);
    if (!picture) return {};
    QImage image(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture->Replay(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

QImage Pdftoppm(const TempDir& dir, const fs::path& file, int page, int dpi) {
    const fs::path stem = dir / ("pdftoppm-" + std::to_string(page) + "-" + std::to_string(dpi));
    const auto r = run({"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-f", std::to_string(page), "-l",
                        std::to_string(page), "-singlefile", file.string(), stem.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(stem.string() + ".ppm"));
}

QImage Mutool(const TempDir& dir, const fs::path& file, int page, int dpi) {
    const fs::path out = dir / ("mutool-" + std::to_string(page) + "-" + std::to_string(dpi) + ".png");
    const auto r = run({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", out.string(), file.string(),
                        std::to_string(page)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(out.string()));
}

struct Score {
    double Psnr = 0;
    double Within = 0;  // share of pixels whose luma is within a quarter of the range
};

// As the corpus line measures it: luma after a 2x box downscale, over the
// area both images cover.
Score Compare(const QImage& A, const QImage& B) {
    const int w = std::max(1, std::min(A.width(), B.width()) / 2);
    const int h = std::max(1, std::min(A.height(), B.height()) / 2);
    const auto luma = [](const QImage& I, int x, int y) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            const QRgb c = I.pixel(std::min(2 * x + k % 2, I.width() - 1), std::min(2 * y + k / 2, I.height() - 1));
            sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
        }
        return sum / 4;
    };
    double se = 0;
    size_t within = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = luma(A, x, y) - luma(B, x, y);
            se += d * d;
            if (std::abs(d) <= 0.25 * 255) ++within;
        }
    const double mse = se / (double(w) * h);
    return {mse > 0 ? std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse)) : 99.0, double(within) / (double(w) * h)};
}

// The corpus line: PSNR against pdftoppm no worse than mutool's less 3 dB,
// and the share within tolerance no more than 2 points below mutool's.
::testing::AssertionResult AtTheLine(const QImage& Ours, const QImage& Peer, const QImage& Other) {
    if (Ours.isNull() || Peer.isNull() || Other.isNull()) return ::testing::AssertionFailure() << "no image";
    if (Ours.size() != Peer.size())
        return ::testing::AssertionFailure() << "frame " << Ours.width() << "x" << Ours.height() << " vs "
                                             << Peer.width() << "x" << Peer.height();
    const Score ours = Compare(Ours, Peer), other = Compare(Other, Peer);
    std::cout << "  ours psnr " << ours.Psnr << " within " << ours.Within << ", mutool psnr " << other.Psnr
              << " within " << other.Within << "\n";
    if (ours.Psnr < other.Psnr - 3 || ours.Within < other.Within - 0.02)
        return ::testing::AssertionFailure() << "ours psnr " << ours.Psnr << " within " << ours.Within
                                             << ", mutool psnr " << other.Psnr << " within " << other.Within;
    return ::testing::AssertionSuccess();
}

// Both peers and ours at each resolution.
void ExpectAtTheLine(const fs::path& file, int page, std::initializer_list<int> dpis, bool printing = false) {
    TempDir dir;
    auto doc = Open(file);
    for (int dpi : dpis) {
        std::cout << file.filename().string() << " page " << page << " at " << dpi << " dpi\n";
        EXPECT_TRUE(AtTheLine(Ours(*doc, page, dpi, printing), Pdftoppm(dir, file, page, dpi),
                              Mutool(dir, file, page, dpi)))
            << file.filename().string() << " page " << page << " at " << dpi << " dpi";
    }
}

int Luma(QRgb c) { return qGray(c); }

}  // namespace

// The transparency files of the corpus, shadings included, and the one whose
// extended graphics state sets line attributes, a dash and a font.
TEST(PDPageTransparency, CorpusFilesReachThePeerLine) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    for (const char* name :
         {"blendmode.pdf", "annotation-highlight.pdf", "alphatrans.pdf", "transparency_group.pdf", "extgstate.pdf"}) {
        const fs::path file = corpusDir() / "feature-files" / name;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "missing fixture " << file.string();
            continue;
        }
        ExpectAtTheLine(file, 1, {72, 150});
    }
}

// A highlight (an annotation appearance composed with Multiply) tints its
// words and leaves them readable: pdftotext finds words in its area, and
// the pixels that are dark there in pdftoppm's rendering are dark in ours.
TEST(PDPageTransparency, HighlightLeavesItsWordsReadable) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const fs::path file = corpusDir() / "feature-files" / "annotation-highlight.pdf";
    ORIVANT_REQUIRE_FIXTURE(file);
    auto doc = Open(file);
    TqzPDPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    TqzPDRect* media = page->GetMediabox();
    ASSERT_NE(media, nullptr);
    auto* annots = dynamic_cast<TqzPDArray*>(page->GetDict()->LookUp("Annots"));
    ASSERT_NE(annots, nullptr);
    std::optional<QRectF> area;  // in points from the page's top-left corner
    for (int32_t i = 0; i < annots->GetLength(); ++i) {
        auto* a = dynamic_cast<TqzPDDictionary*>(annots->Get(i));
        TqzPDBaseObject* subtype = a ? a->LookUp("Subtype") : nullptr;
        if (!subtype || !subtype->IsName("Highlight")) continue;
        TqzPDRect rect(static_cast<TqzPDArray*>(a->LookUp("Rect")));
        const double top = std::max(media->GetTop(), media->GetBottom());
        area = QRectF(QPointF(std::min(rect.GetLeft(), rect.GetRight()) - media->GetLeft(),
                              top - std::max(rect.GetTop(), rect.GetBottom())),
                      QPointF(std::max(rect.GetLeft(), rect.GetRight()) - media->GetLeft(),
                              top - std::min(rect.GetTop(), rect.GetBottom())));
    }
    ASSERT_TRUE(area) << "no highlight";
    const auto words = run({"pdftotext", "-f", "1", "-l", "1", "-x", std::to_string(int(area->x())), "-y",
                            std::to_string(int(area->y())), "-W", std::to_string(int(std::ceil(area->width()))),
                            "-H", std::to_string(int(std::ceil(area->height()))), file.string(), "-"});
    ASSERT_EQ(words.exitCode, 0) << words.err;
    EXPECT_NE(words.out.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
        << "pdftotext finds no words under the highlight";
    TempDir dir;
    const int dpi = 150;
    const QImage ours = Ours(*doc, 1, dpi), peer = Pdftoppm(dir, file, 1, dpi);
    ASSERT_EQ(ours.size(), peer.size());
    const QRect pixels = QRectF(area->topLeft() * dpi / 72, area->size() * dpi / 72).toAlignedRect() & ours.rect();
    int dark = 0, darkToo = 0, tinted = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (Luma(peer.pixel(x, y)) < 100) {
                ++dark;
                if (Luma(ours.pixel(x, y)) < 128) ++darkToo;
            } else if (qBlue(ours.pixel(x, y)) + 40 < qRed(ours.pixel(x, y))) {
                ++tinted;
            }
        }
    ASSERT_GT(dark, 50) << "the peer shows text under the highlight";
    EXPECT_GE(darkToo, dark * 9 / 10) << "text pixels dark in the peer's rendering stay dark in ours";
    EXPECT_GT(tinted, pixels.width() * pixels.height() / 4) << "the highlight's yellow is there";
}

// One swatch per mode over a backdrop of two colours, and /BM arrays:
// the first known name counts, unknown names and other values are Normal.
// Each swatch agrees with a peer: pdftoppm departs from the PDF standard's
// formulas for Hue and Saturation, where mutool follows them. (No channel
// sits where a mode jumps, such as a dodge of exactly 1, where the peers'
// 8-bit rounding alone decides.)
TEST(PDPageTransparency, EachBlendModeOverAKnownBackdrop) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::vector<std::string> modes = {"/Normal",    "/Multiply",   "/Screen",    "/Overlay",   "/Darken",
                                            "/Lighten",   "/ColorDodge", "/ColorBurn", "/HardLight", "/SoftLight",
                                            "/Difference", "/Exclusion", "/Hue",       "/Saturation", "/Color",
                                            "/Luminosity", "[/Bogus /Multiply /Screen]", "[/Bogus /Wrong]", "7",
                                            "/Compatible"};
    std::string gstates, content;
    for (size_t i = 0; i < modes.size(); ++i) {
        const int x = 10 + int(i % 5) * 60, y = 10 + int(i / 5) * 60;
        gstates += "/G" + std::to_string(i) + " << /BM " + modes[i] + " >> ";
        content += "q 0.9 0.5 0.1 rg " + std::to_string(x) + " " + std::to_string(y) + " 25 50 re f ";
        content += "0.1 0.6 0.7 rg " + std::to_string(x + 25) + " " + std::to_string(y) + " 25 50 re f ";
        content += "/G" + std::to_string(i) + " gs 0.3 0.4 0.8 rg " + std::to_string(x) + " " + std::to_string(y + 12) +
                   " 50 26 re f Q ";
    }
    TempDir dir;
    const fs::path file = dir / "modes.pdf";
    writeFile(file, onePagePdf("[0 0 310 250]", "<< /ExtGState << " + gstates + ">> >>", content));
    ExpectAtTheLine(file, 1, {72, 150});
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72), peer = Pdftoppm(dir, file, 1, 72), other = Mutool(dir, file, 1, 72);
    ASSERT_EQ(ours.size(), peer.size());
    ASSERT_EQ(ours.size(), other.size());
    const auto at = [&](const QImage& I, size_t i, int side) {
        return I.pixel(10 + int(i % 5) * 60 + 12 + 25 * side, 250 - (10 + int(i / 5) * 60 + 25));
    };
    const auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (size_t i = 0; i < modes.size(); ++i)
        for (int side : {0, 1}) {
            const QRgb o = at(ours, i, side), p = at(peer, i, side), m = at(other, i, side);
            // A dodge multiplies a level of rounding in the backdrop by five.
            EXPECT_LE(std::min(distance(o, p), distance(o, m)), 6)
                << modes[i] << " side " << side << ": " << std::hex << o << " vs pdftoppm " << p << ", mutool " << m;
        }
    for (int side : {0, 1}) {
        EXPECT_EQ(at(ours, 16, side), at(ours, 1, side)) << "the first known name of an array counts";
        EXPECT_EQ(at(ours, 17, side), at(ours, 0, side)) << "no known name is Normal";
        EXPECT_EQ(at(ours, 18, side), at(ours, 0, side)) << "a number is Normal";
        EXPECT_EQ(at(ours, 19, side), at(ours, 0, side)) << "Compatible is Normal";
    }
}

// Hostile /BM values: an array of a hundred thousand unknown names (only
// its first names are looked at), nested arrays, a value that refers to
// its own dictionary. The page draws in the normal way.
TEST(PDPageTransparency, BlendModeArraysOfUnknownNamesEndInNormal) {
    std::string many = "[";
    for (int i = 0; i < 100000; ++i) many += "/X" + std::to_string(i) + " ";
    many += "/Multiply]";
    TempDir dir;
    const fs::path file = dir / "hostile.pdf";
    writeFile(file, onePagePdf("[0 0 40 20]",
                               "<< /ExtGState << /A << /BM " + many + " >> /B << /BM [[/Multiply]] >> /C 5 0 R >> >>",
                               "0 0 1 rg 0 0 40 20 re f /A gs 1 0 0 rg 0 0 10 20 re f /B gs 10 0 10 20 re f "
                               "/C gs 20 0 10 20 re f",
                               "", {"<< /BM 5 0 R >>"}));
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_FALSE(ours.isNull());
    for (int x : {5, 15, 25}) EXPECT_EQ(ours.pixel(x, 10), qRgb(255, 0, 0)) << x;
}

// A page without contents whose only mark is a stamp: drawn like any page,
// its stamp where the peers draw it, on screen and in print alike. A page
// with neither contents nor annotations still has no picture.
TEST(PDPageTransparency, AnnotationsOnAPageWithoutContents) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>");
    pdf.add("<< /Type /Annot /Subtype /Stamp /Rect [50 60 150 100] /F 4 /AP << /N 5 0 R >> >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>",
                  "1 0 0 rg 0 0 100 40 re f 0 0 1 rg 10 10 80 20 re f");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
    TempDir dir;
    const fs::path file = dir / "stamp.pdf";
    writeFile(file, pdf.bytes());
    ExpectAtTheLine(file, 1, {72, 150});
    auto doc = Open(file);
    for (bool printing : {false, true}) {
        const QImage ours = Ours(*doc, 1, 72, printing);
        ASSERT_EQ(ours.size(), QSize(300, 200));
        EXPECT_EQ(ours.pixel(55, 200 - 65), qRgb(255, 0, 0)) << printing;
        EXPECT_EQ(ours.pixel(100, 200 - 80), qRgb(0, 0, 255)) << printing;
        EXPECT_EQ(ours.pixel(200, 100), qRgb(255, 255, 255)) << printing;
    }
    EXPECT_EQ(doc->RenderPagePicture(2, 72, 72, true, false), nullptr);
}

// A stencil mask of a glyph-like shape, 48 samples square, drawn 20 times
// its size upright and turned: as the peers draw it.
TEST(PDPageTransparency, StencilMaskFarLargerThanItsSamples) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    QImage shape(48, 48, QImage::Format_RGB32);
    shape.fill(Qt::white);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 7));
        p.drawEllipse(QRectF(8, 4, 30, 26));
        p.drawLine(QPointF(38, 8), QPointF(38, 40));
        p.drawArc(QRectF(8, 24, 30, 20), 180 * 16, 180 * 16);
    }
    std::string samples;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; x += 8) {
            unsigned char byte = 0;
            for (int b = 0; b < 8; ++b)
                if (qGray(shape.pixel(x + b, y)) >= 128) byte |= 0x80 >> b;  // 1 leaves the page alone
            samples += static_cast<char>(byte);
        }
    TempDir dir;
    const fs::path file = dir / "stencil.pdf";
    writeFile(file, onePagePdf("[0 0 1000 1000]", "<< /XObject << /M 5 0 R >> >>",
                               "q 0 0 0.6 rg 960 0 0 960 20 20 cm /M Do Q "
                               "q 0.6 0 0 rg 0.866 0.5 -0.5 0.866 600 100 cm 384 0 0 384 0 0 cm /M Do Q",
                               "",
                               {"<< /Type /XObject /Subtype /Image /Width 48 /Height 48 /ImageMask true "
                                "/BitsPerComponent 1 /Length " +
                                std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream"}));
    ExpectAtTheLine(file, 1, {72, 150});
}

// Huge stencil masks with little data end within the image limits.
TEST(PDPageTransparency, HugeStencilMasksEndWithinLimits) {
    TempDir dir;
    const fs::path file = dir / "huge.pdf";
    writeFile(file, onePagePdf("[0 0 100 100]", "<< /XObject << /M 5 0 R /N 6 0 R >> >>",
                               "0 0 1 rg q 100 0 0 100 0 0 cm /M Do Q q 100 0 0 100 0 0 cm /N Do Q "
                               "1 0 0 rg 0 0 10 10 re f",
                               "",
                               {"<< /Subtype /Image /Width 200000 /Height 200000 /ImageMask true /Length 4 >>\n"
                                "stream\n" + std::string(4, '\0') + "\nendstream",
                                "<< /Subtype /Image /Width 30000 /Height 30000 /ImageMask true /Length 4 >>\n"
                                "stream\n" + std::string(4, '\xff') + "\nendstream"}));
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(ours.pixel(5, 95), qRgb(255, 0, 0)) << "what follows the masks is drawn";
}

// A file with 500 bytes before its header reads and renders as the peers
// show it.
TEST(PDPageTransparency, FileWithBytesBeforeItsHeader) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    TempDir dir;
    const fs::path file = dir / "junk.pdf";
    writeFile(file, std::string(499, 'J') + "\n" +
                        onePagePdf("[0 0 200 100]", "<< >>", "0 0 1 rg 20 20 100 50 re f 1 0 0 rg 150 10 30 80 re f"));
    ExpectAtTheLine(file, 1, {72});
    auto doc = Open(file);
    EXPECT_EQ(doc->PageCount(), 1);
    const QImage ours = Ours(*doc, 1, 72);
    EXPECT_EQ(ours.pixel(60, 50), qRgb(0, 0, 255));
    EXPECT_EQ(ours.pixel(165, 50), qRgb(255, 0, 0));
}

// An annotation's own /BM composes its whole appearance with the page: a
// yellow appearance under Multiply over light blue leaves the blue's share
// of red and green; without /BM it covers the page.
TEST(PDPageTransparency, AnnotationBlendModeComposesItsAppearance) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R /Annots [5 0 R 6 0 R] >>");
    pdf.addStream("<<", "0.5 0.5 1 rg 0 0 100 50 re f");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /F 4 /BM [/Unknown /Multiply] /AP << /N 7 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [50 0 100 50] /F 4 /AP << /N 7 0 R >> >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>", "1 1 0 rg 0 0 10 10 re f");
    TempDir dir;
    writeFile(dir / "annot.pdf", pdf.bytes());
    auto doc = Open(dir / "annot.pdf");
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(100, 50));
    const QRgb multiplied = ours.pixel(25, 25), covered = ours.pixel(75, 25);
    EXPECT_NEAR(qRed(multiplied), 128, 2);
    EXPECT_NEAR(qGreen(multiplied), 128, 2);
    EXPECT_EQ(qBlue(multiplied), 0);
    EXPECT_EQ(covered, qRgb(255, 255, 0));
}

// An appearance stream that paints a shading by name finds it in the
// appearance's own resources, as the page's content would in the page's.
TEST(PDPageTransparency, AnnotationAppearancePaintsItsOwnShading) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Annots [4 0 R] >>");
    pdf.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50] /F 4 /AP << /N 5 0 R >> >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Shading << /Sh0 << "
                  "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>",
                  "/Sh0 sh");
    TempDir dir;
    writeFile(dir / "shaded-stamp.pdf", pdf.bytes());
    auto doc = Open(dir / "shaded-stamp.pdf");
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(100, 50));
    // Red at the left end, blue at the right, a mix between.
    EXPECT_GT(qRed(ours.pixel(2, 25)), 230);
    EXPECT_LT(qBlue(ours.pixel(2, 25)), 25);
    EXPECT_GT(qBlue(ours.pixel(97, 25)), 230);
    EXPECT_LT(qRed(ours.pixel(97, 25)), 25);
    EXPECT_NEAR(qRed(ours.pixel(50, 25)), 128, 12);
}

// A stamp whose appearance fills its box with a shading pattern and with a
// tiling pattern, the form scaled twice onto the annotation's rectangle:
// the patterns are placed in the form's space, so the gradient runs across
// the stamp (red at its left end, blue at its right) and the cells grow
// with it, as both peers draw them.
TEST(PDPageTransparency, AnnotationAppearancePatternsAreInTheFormsSpace) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 260] /Annots [4 0 R 5 0 R] >>");
    pdf.add("<< /Type /Annot /Subtype /Stamp /Rect [100 20 300 120] /F 4 /AP << /N 6 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Stamp /Rect [100 140 300 240] /F 4 /AP << /N 7 0 R >> >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Pattern << /P << "
                  "/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> >>",
                  "/Pattern cs /P scn 0 0 100 50 re f");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /Pattern << /T 8 0 R >> >>",
                  "/Pattern cs /T scn 0 0 100 50 re f");
    pdf.addStream("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                  "/YStep 20 /Resources << >>",
                  "0 0.6 0 rg 0 0 10 10 re f");
    TempDir dir;
    const fs::path file = dir / "pattern-stamps.pdf";
    writeFile(file, pdf.bytes());
    ExpectAtTheLine(file, 1, {72, 150});
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(400, 260));
    // The gradient, 190 points below the top: red, a mix, blue.
    EXPECT_GT(qRed(ours.pixel(103, 190)), 220);
    EXPECT_NEAR(qRed(ours.pixel(200, 190)), 128, 16);
    EXPECT_GT(qBlue(ours.pixel(297, 190)), 220);
    // The cells: 20 points of green at the stamp's lower left corner, then
    // 20 of paper.
    EXPECT_EQ(ours.pixel(110, 260 - 150), qRgb(0, 153, 0));
    EXPECT_EQ(ours.pixel(130, 260 - 150), qRgb(255, 255, 255));
    EXPECT_EQ(ours.pixel(150, 260 - 150), qRgb(0, 153, 0));
}

// A page whose crop box lies inside its media box: its picture is framed
// by the crop box, whether the viewer draws it, or it goes through a
// picture file as image export and the clipboard take it, turned or not;
// what lies outside the crop box is not drawn. Against pdftoppm -cropbox
// and mutool.
TEST(PDPageTransparency, CropBoxFramesThePicture) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [50 50 250 200] /Contents 5 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [50 50 250 200] /Rotate 90 "
            "/Contents 5 0 R >>");
    pdf.addStream("<<", "0 0 1 rg 0 0 50 50 re f 1 0 0 rg 60 60 100 100 re f 0 1 0 rg 200 150 100 100 re f");
    TempDir dir;
    const fs::path file = dir / "cropped.pdf";
    writeFile(file, pdf.bytes());
    ExpectAtTheLine(file, 1, {72, 150});
    ExpectAtTheLine(file, 2, {72, 150});
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(200, 150));
    EXPECT_EQ(ours.pixel(60, 90), qRgb(255, 0, 0));
    EXPECT_EQ(ours.pixel(170, 25), qRgb(0, 255, 0));
    EXPECT_EQ(ours.pixel(2, 147), qRgb(255, 255, 255)) << "the blue square lies outside the crop box";
    // Through a picture file, played onto a surface of the crop box's size.
    for (int page : {1, 2}) {
        std::string bytes;
        doc->RenderToMetafile(bytes, page, 72, 72, true, false);
        const QImage direct = Ours(*doc, page, 72);
        QImage played(direct.size(), QImage::Format_RGB32);
        QPainter painter(&played);
        doc->RenderImageToDC(bytes, painter, uint32_t(played.width()), uint32_t(played.height()), 0);
        painter.end();
        EXPECT_EQ(played, direct) << "page " << page;
    }
}

namespace {

// The largest difference of the three channels.
int ColourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Ours, pdftoppm's and mutool's rendering of page 1 at 72 dpi, all of one size.
struct ThreeRenderings {
    QImage Ours, Peer, Other;
};
ThreeRenderings RenderThree(const TempDir& dir, const fs::path& file) {
    auto doc = Open(file);
    ThreeRenderings r{::Ours(*doc, 1, 72), Pdftoppm(dir, file, 1, 72), Mutool(dir, file, 1, 72)};
    EXPECT_EQ(r.Ours.size(), r.Peer.size());
    EXPECT_EQ(r.Ours.size(), r.Other.size());
    return r;
}

// A form of two overlapping squares (red, then blue) in a 60 x 40 box,
// with the given group entries and content before the squares.
std::string GroupForm(const std::string& group, const std::string& before = "", const std::string& second = "") {
    const std::string content = before + " 1 0 0 rg 0 0 40 40 re f " + second + " 0 0 1 rg 20 0 40 40 re f";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 60 40] " + group +
           " /Resources << /ExtGState << /M << /BM /Multiply >> /S << /BM /Screen >> /H << /ca 0.5 >> >> >>"
           " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

// Forms that are transparency groups, each drawn across the edge of a tan
// backdrop so half of it meets paper: isolated and not, knockout and not,
// blend modes inside and on the group, a group's opacity, and groups within
// groups. Against both peers at the corpus line, and point by point: each
// sample of ours agrees with one peer.
TEST(PDPageTransparency, IsolatedAndKnockoutGroupsAgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    struct Row {
        const char* what;
        std::string form, gs;  // the form object, the gs in force at its Do
    };
    const std::vector<Row> rows = {
        {"isolated, Multiply inside", GroupForm("/Group << /S /Transparency /I true >>", "", "/M gs"), ""},
        {"not isolated, Multiply inside", GroupForm("/Group << /S /Transparency >>", "", "/M gs"), ""},
        {"isolated at half opacity", GroupForm("/Group << /S /Transparency /I true >>"), "/H gs"},
        {"not isolated at half opacity", GroupForm("/Group << /S /Transparency /I false >>"), "/H gs"},
        {"isolated knockout of half-opaque squares", GroupForm("/Group << /S /Transparency /I true /K true >>", "/H gs"),
         ""},
        {"knockout, not isolated", GroupForm("/Group << /S /Transparency /K true >>", "/H gs"), ""},
        {"knockout, not isolated, Multiply inside", GroupForm("/Group << /S /Transparency /K true >>", "/M gs"), ""},
        {"knockout, not isolated, half-opaque squares under Multiply",
         GroupForm("/Group << /S /Transparency /K true >>", "/M gs /H gs"), ""},
        {"knockout, isolated, Multiply inside", GroupForm("/Group << /S /Transparency /I true /K true >>", "/M gs"),
         ""},
        {"group blended with Difference", GroupForm("/Group << /S /Transparency /I true >>"), "/D gs"},
        {"group blended with Luminosity", GroupForm("/Group << /S /Transparency >>"), "/L gs"},
        {"no group: the opacity is each square's", GroupForm(""), "/H gs"},
    };
    std::string xobjects, content;
    // Objects 5 on are the forms; the last one holds a group that draws
    // the first under Screen: a group within a group.
    for (size_t i = 0; i < rows.size(); ++i) {
        xobjects += "/F" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        content += "q " + rows[i].gs + " 1 0 0 0.5 120 " + std::to_string(5 + 22 * i) + " cm /F" + std::to_string(i) +
                   " Do Q ";
    }
    std::vector<std::string> objects;
    for (const Row& r : rows) objects.push_back(r.form);
    const std::string nested = "/S gs /F0 Do";
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 60 40] /Group << /S /Transparency /I true >>"
                      " /Resources << /XObject << /F0 5 0 R >> /ExtGState << /S << /BM /Screen >> >> >> /Length " +
                      std::to_string(nested.size()) + " >>\nstream\n" + nested + "\nendstream");
    xobjects += "/N " + std::to_string(5 + rows.size()) + " 0 R ";
    content += "q 1 0 0 0.5 120 " + std::to_string(5 + 22 * rows.size()) + " cm /N Do Q";
    const std::string resources = "<< /XObject << " + xobjects +
                                  ">> /ExtGState << /H << /ca 0.5 >> /D << /BM /Difference >> "
                                  "/L << /BM /Luminosity >> >> >>";
    TempDir dir;
    const fs::path file = dir / "groups.pdf";
    writeFile(file, onePagePdf("[0 0 300 300]", resources, "0.8 0.6 0.4 rg 0 0 150 300 re f " + content, "", objects));
    ExpectAtTheLine(file, 1, {72, 150});
    const auto [ours, peer, other] = RenderThree(dir, file);
    ASSERT_EQ(ours.size(), peer.size());
    const auto distance = ColourDistance;
    for (size_t i = 0; i <= rows.size(); ++i) {
        const char* what = i < rows.size() ? rows[i].what : "a group drawn within a group under Screen";
        const int y = 300 - (5 + 22 * int(i) + 10);
        // The red square alone over tan, the overlap over tan, the overlap
        // over paper, the blue square alone over paper.
        for (int x : {125, 145, 155, 175}) {
            const QRgb o = ours.pixel(x, y), p = peer.pixel(x, y), m = other.pixel(x, y);
            EXPECT_LE(std::min(distance(o, p), distance(o, m)), 4)
                << what << " at x " << x << ": " << std::hex << o << " vs pdftoppm " << p << ", mutool " << m;
        }
    }
}

// Hostile groups: forms that are groups nested a thousand deep (each one
// blending the next), and a group whose box reaches 1e30 units beyond the
// page. Both end within the renderer's limits; what follows them is drawn,
// and the huge group covers the page at its opacity.
TEST(PDPageTransparency, DeepAndHugeGroupsEndWithinLimits) {
    constexpr int kDeep = 1000;
    std::vector<std::string> objects;
    for (int i = 0; i < kDeep; ++i) {
        const std::string body = i + 1 < kDeep ? "/M gs /G Do" : "0 0 1 rg 0 0 10 10 re f";
        std::string resources = "/Resources << /ExtGState << /M << /BM /Multiply /ca 0.9 >> >>";
        if (i + 1 < kDeep) resources += " /XObject << /G " + std::to_string(6 + i) + " 0 R >>";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true /K " +
                          std::string(i % 2 ? "true" : "false") + " >> " + resources + " >> /Length " +
                          std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream");
    }
    // PDF numbers have no exponent: 1e30 written out.
    const std::string e30 = "1" + std::string(30, '0');
    const std::string huge = "0 0 1 rg -100 -100 260 220 re f";
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [-" + e30 + " -" + e30 + " " + e30 + " " + e30 +
                      "] /Group << /S /Transparency >> /Length " + std::to_string(huge.size()) + " >>\nstream\n" +
                      huge + "\nendstream");
    TempDir dir;
    const fs::path file = dir / "hostile-groups.pdf";
    writeFile(file, onePagePdf("[0 0 60 20]",
                               "<< /XObject << /D 5 0 R /H " + std::to_string(5 + kDeep) +
                                   " 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >>",
                               "q 2 0 0 2 0 0 cm /D Do Q 1 0 0 rg 20 0 10 20 re f q /Half gs /H Do Q", "", objects));
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(60, 20));
    const QRgb red = ours.pixel(25, 10), rest = ours.pixel(45, 10);
    EXPECT_NEAR(qRed(red), 128, 2) << "the red drawn after the deep groups, under the half-opaque blue";
    EXPECT_NEAR(qBlue(red), 128, 2);
    EXPECT_NEAR(qRed(rest), 128, 2) << "the huge group at half opacity over paper";
    EXPECT_EQ(qBlue(rest), 255);
}

// A highlight written without an appearance stream (as scripts and some
// editors write them) tints its quadrilaterals with its colour under
// Multiply, as both peers draw it, so the words under it stay readable.
TEST(PDPageTransparency, HighlightWithoutAppearanceAgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 120] /Contents 4 0 R /Annots [5 0 R 6 0 R]"
            " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    pdf.addStream("<<", "BT /F1 18 Tf 20 80 Td (Highlighted words) Tj 0 -50 Td (Two lines of them) Tj ET");
    pdf.add("<< /Type /Annot /Subtype /Highlight /Rect [18 20 200 100] /F 4 /C [1 1 0]"
            " /QuadPoints [18 98 180 98 18 76 180 76 18 48 170 48 18 26 170 26] >>");
    pdf.add("<< /Type /Annot /Subtype /Highlight /Rect [200 10 290 40] /F 4 /C [0.5 1 0.5] /CA 0.5"
            " /QuadPoints [200 40 290 40 200 10 290 10] >>");
    TempDir dir;
    const fs::path file = dir / "highlight.pdf";
    writeFile(file, pdf.bytes());
    ExpectAtTheLine(file, 1, {72, 150});
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(300, 120));
    // Yellow over paper, and the glyphs under it dark.
    EXPECT_EQ(ours.pixel(178, 120 - 90), qRgb(255, 255, 0));
    int dark = 0;
    for (int x = 20; x < 170; ++x) dark += qGray(ours.pixel(x, 120 - 85)) < 60;
    EXPECT_GT(dark, 10) << "the words under the highlight stay dark";
    const QRgb half = ours.pixel(245, 120 - 25);
    EXPECT_NEAR(qRed(half), 191, 3) << "the second at half its opacity";
    EXPECT_EQ(qGreen(half), 255);
}

// An extended graphics state sets what its operators would, and q/Q takes
// it back: width, cap, join, miter limit, dash and font, each against the
// peers.
TEST(PDPageTransparency, ExtGStateLineAttributesAndFontAgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::string gstates =
        "/W << /LW 8 /LC 1 >> /J << /LW 6 /LJ 1 /ML 1.5 >> /B << /LW 6 /LJ 2 >> /S << /LC 2 /LW 6 >> "
        "/D << /D [[12 4 2 4] 3] /LW 3 >> /F << /Font [5 0 R 24] >> /Bad << /LC 9 /LJ -1 /D [[-1] 0] /LW (x) >>";
    const std::string content =
        "0 0 1 RG q /W gs 20 20 m 80 20 l S Q 20 40 m 80 40 l S "
        "q /J gs 100 20 m 130 60 l 160 20 l S Q q /B gs 180 20 m 210 60 l 240 20 l S Q "
        "q /S gs 260 20 m 290 20 l S Q q /D gs 20 80 m 280 80 l S Q q /Bad gs 20 100 m 280 100 l S Q "
        "BT /F gs 20 120 Td (Set by gs) Tj ET";
    TempDir dir;
    const fs::path file = dir / "extgstate.pdf";
    writeFile(file, onePagePdf("[0 0 300 150]", "<< /ExtGState << " + gstates + ">> >>", content, "",
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
    ExpectAtTheLine(file, 1, {72, 150});
    auto doc = Open(file);
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(300, 150));
    EXPECT_EQ(ours.pixel(50, 150 - 23), qRgb(0, 0, 255)) << "the wide line";
    EXPECT_EQ(ours.pixel(50, 150 - 42), qRgb(255, 255, 255)) << "after Q the width is 1 again";
    EXPECT_EQ(ours.pixel(82, 150 - 20), qRgb(0, 0, 255)) << "the round cap reaches past the end";
}

// An appearance that is a transparency group meets the page as one object
// under the annotation's /BM: where its two squares overlap, the top one
// alone is multiplied with the page. Without the group each square
// multiplies what is under it in turn.
TEST(PDPageTransparency, AnnotationAppearanceGroupComposesAsOne) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R /Annots [5 0 R 6 0 R] >>");
    pdf.addStream("<<", "0.5 0.5 1 rg 0 0 100 50 re f");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /F 4 /BM /Multiply /AP << /N 7 0 R >> >>");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [50 0 100 50] /F 4 /BM /Multiply /AP << /N 8 0 R >> >>");
    const std::string squares = "1 1 0 rg 0 0 10 10 re f 0 1 1 rg 5 0 5 10 re f";
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true >>",
                  squares);
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10]", squares);
    TempDir dir;
    writeFile(dir / "annot-group.pdf", pdf.bytes());
    auto doc = Open(dir / "annot-group.pdf");
    const QImage ours = Ours(*doc, 1, 72);
    ASSERT_EQ(ours.size(), QSize(100, 50));
    const auto near = [](QRgb got, QRgb want, const char* what) {
        EXPECT_NEAR(qRed(got), qRed(want), 2) << what;
        EXPECT_NEAR(qGreen(got), qGreen(want), 2) << what;
        EXPECT_NEAR(qBlue(got), qBlue(want), 2) << what;
    };
    near(ours.pixel(10, 25), qRgb(128, 128, 0), "yellow alone, multiplied, in the group");
    near(ours.pixel(40, 25), qRgb(0, 128, 255), "the group's cyan alone meets the page");
    near(ours.pixel(90, 25), qRgb(0, 128, 0), "without a group the cyan multiplies the yellow too");
}

// The page starts transparent and meets the white paper last: a blend mode
// over parts of the page where nothing was painted paints the source's own
// colour, as both peers draw it (not the blend with white, which would turn
// Difference into the inverse colour). Over paint it blends as before.
TEST(PDPageTransparency, BlendModesOverBarePaperPaintTheSourceColour) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::vector<std::string> modes = {"/Difference", "/Exclusion", "/Screen", "/ColorBurn", "/Luminosity", "/Hue"};
    std::string gstates, content;
    for (size_t i = 0; i < modes.size(); ++i) {
        const std::string x = std::to_string(10 + 50 * int(i));
        gstates += "/G" + std::to_string(i) + " << /BM " + modes[i] + " >> ";
        content += "0.2 0.5 0.3 rg " + x + " 10 40 15 re f q /G" + std::to_string(i) + " gs 0.9 0.3 0.1 rg " + x +
                   " 10 40 40 re f Q ";
    }
    TempDir dir;
    const fs::path file = dir / "paper.pdf";
    writeFile(file, onePagePdf("[0 0 310 60]", "<< /ExtGState << " + gstates + ">> >>", content));
    ExpectAtTheLine(file, 1, {72});
    const auto [ours, peer, other] = RenderThree(dir, file);
    ASSERT_EQ(ours.size(), peer.size());
    const auto distance = ColourDistance;
    for (size_t i = 0; i < modes.size(); ++i) {
        const int x = 30 + 50 * int(i);
        EXPECT_LE(distance(ours.pixel(x, 60 - 40), qRgb(230, 77, 26)), 2) << modes[i] << ": over paper, the source";
        for (int y : {60 - 40, 60 - 17}) {
            const QRgb o = ours.pixel(x, y), p = peer.pixel(x, y), m = other.pixel(x, y);
            EXPECT_LE(std::min(distance(o, p), distance(o, m)), 4)
                << modes[i] << " at y " << y << ": " << std::hex << o << " vs pdftoppm " << p << ", mutool " << m;
        }
    }
}

namespace {

// A stream object's text.
std::string StreamObject(const std::string& dict, const std::string& data) {
    return dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A soft mask's group: a form over the 200 x 200 page.
std::string MaskGroup(const std::string& group, const std::string& resources, const std::string& content,
                      const std::string& box = "[0 0 200 200]") {
    return StreamObject("<< /Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency " + group +
                            " >> /Resources << " + resources + " >>",
                        content);
}

// A black-to-white ramp from left to right, as a shading object.
const std::string kRamp =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [0 0 0] /C1 [1 1 1] /N 1 >> /Extend [true true] >>";

}  // namespace

// Soft masks set by an extended graphics state, each over a tan and blue
// backdrop: the luminosity of a ramp, the same ramp within a smaller box
// over a grey backdrop colour through an inverting transfer function, a
// gray group over a white backdrop colour, the alpha of half-opaque shapes,
// masks ended by /None and by Q, text, a pattern and a group painted under a
// mask, and an image with its own /SMask in a form drawn under one. Each is
// at the corpus line against both peers at 72 and 150 dpi, and close to
// pdftoppm (mutool draw leaves transfer functions out). The image's own mask
// takes the place of the one in force, as both peers draw it.
TEST(PDPageTransparency, SoftMasksAgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    struct Row {
        const char* what;
        std::string mask;       // the /SMask dictionary (object 5); its group is object 6
        std::string group;      // object 6
        std::string painted;    // content under the mask, after "q /M gs"
        std::string after = "";  // content after the Q
    };
    const std::string ramp = MaskGroup("/CS /DeviceRGB", "/Shading << /Sh 7 0 R >>", "/Sh sh");
    const std::string square = "1 0 0 rg 20 20 160 160 re f 0 0.6 0 rg 60 60 80 80 re f";
    const std::vector<Row> rows = {
        {"luminosity of a ramp", "<< /Type /Mask /S /Luminosity /G 6 0 R >>", ramp, square},
        {"backdrop colour and transfer function",
         "<< /Type /Mask /S /Luminosity /G 6 0 R /BC [0.5 0.5 0.5] "
         "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>",
         MaskGroup("/CS /DeviceRGB", "/Shading << /Sh 7 0 R >>", "/Sh sh", "[50 50 150 150]"), square},
        {"gray group over a white backdrop",
         "<< /Type /Mask /S /Luminosity /G 6 0 R /BC [1] >>",
         MaskGroup("/CS /DeviceGray", "", "0 g 40 40 60 120 re f 0.5 g 100 40 60 120 re f", "[30 30 170 170]"), square},
        {"alpha of half-opaque shapes", "<< /Type /Mask /S /Alpha /G 6 0 R >>",
         MaskGroup("", "/ExtGState << /A << /ca 0.25 >> /B << /ca 0.75 >> >>",
                   "0 0 1 rg /A gs 20 20 80 160 re f /B gs 100 20 80 160 re f"),
         square},
        {"ended by /None halfway", "<< /Type /Mask /S /Luminosity /G 6 0 R >>", ramp,
         "1 0 0 rg 20 20 160 70 re f /N gs 1 0 0 rg 20 110 160 70 re f"},
        {"ended by Q", "<< /Type /Mask /S /Luminosity /G 6 0 R >>", ramp, square,
         "0 0 1 rg 80 0 40 200 re f"},
        {"text under a mask", "<< /Type /Mask /S /Luminosity /G 6 0 R >>", ramp,
         "0 0.3 0.8 rg BT /F1 60 Tf 10 80 Td (Mask) Tj ET"},
        {"a group under a mask", "<< /Type /Mask /S /Luminosity /G 6 0 R >>", ramp, "/G Do"},
        {"an image with its own soft mask in a form under a mask", "<< /Type /Mask /S /Luminosity /G 6 0 R >>",
         ramp, "/I Do"},
    };
    // Object 8: a group of two overlapping half-opaque squares; 9: a form
    // drawing image 10, whose soft mask 11 fades from left to right.
    const std::string groupForm =
        StreamObject("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >> "
                     "/Resources << /ExtGState << /H << /ca 0.6 >> >> >>",
                     "/H gs 1 0 0 rg 20 20 120 120 re f 0 0 1 rg 60 60 120 120 re f");
    const std::string imageForm = StreamObject(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Im 10 0 R >> >>",
        "q 160 0 0 160 20 20 cm /Im Do Q");
    std::string pixels, fade;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            pixels += static_cast<char>((x + y) % 2 ? 200 : 40), pixels += static_cast<char>(40 + 20 * y),
                pixels += static_cast<char>(120);
            fade += static_cast<char>(32 * x + 15);
        }
    const std::string image = StreamObject(
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
        pixels);
    const std::string imageMask = StreamObject(
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", fade);
    const std::string resources =
        "<< /ExtGState << /M << /SMask 5 0 R >> /N << /SMask /None >> >> /XObject << /G 8 0 R /I 9 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path file = dir / "soft-mask.pdf";
        const std::string content = "0.8 0.6 0.4 rg 0 0 100 200 re f 0 0 0.5 rg 0 0 200 10 re f q /M gs " +
                                    row.painted + " Q " + row.after;
        writeFile(file, onePagePdf("[0 0 200 200]", resources, content, "",
                                   {row.mask, row.group, kRamp, groupForm, imageForm, image, imageMask}));
        ExpectAtTheLine(file, 1, {72, 150});
        auto doc = Open(file);
        const Score score = Compare(Ours(*doc, 1, 72), Pdftoppm(dir, file, 1, 72));
        // A transfer function left out, or the group's backdrop colour,
        // falls far below this.
        EXPECT_GE(score.Psnr, 30) << "against pdftoppm";
    }
}

// Masks that are not there to draw or that could run without end: a mask
// without a group, with a group that is not a form, one whose group sets
// the same mask again (directly and through a form), masks nested past the
// limit, and one whose group is scaled to cover far more than 2^30 pixels.
// Each ends; the page after it is drawn, and no mask leaves the page blank.
TEST(PDPageTransparency, HostileSoftMasksEndWithinLimits) {
    struct Row {
        const char* what;
        std::vector<std::string> objects;  // object 5 is the mask
    };
    const std::string ramp = MaskGroup("", "/Shading << /Sh 7 0 R >>", "/Sh sh");
    const std::string self = MaskGroup("", "/ExtGState << /M << /SMask 5 0 R >> >>", "/M gs 1 g 0 0 200 200 re f");
    const std::string viaForm =
        MaskGroup("", "/XObject << /F 7 0 R >>", "/F Do");
    const std::string form = StreamObject(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ExtGState << /M << /SMask 5 0 R >> >> >>",
        "/M gs 1 g 0 0 200 200 re f");
    // Each mask's group sets the next mask; the last one draws white.
    std::vector<std::string> chain;
    constexpr int kChain = 60;
    for (int i = 0; i < kChain; ++i) {
        const int mask = 5 + 2 * i, group = mask + 1;
        chain.push_back("<< /Type /Mask /S /Luminosity /G " + std::to_string(group) + " 0 R >>");
        chain.push_back(i + 1 < kChain ? MaskGroup("", "/ExtGState << /M << /SMask " + std::to_string(mask + 2) +
                                                           " 0 R >> >>",
                                                   "/M gs 1 g 0 0 200 200 re f")
                                       : MaskGroup("", "", "1 g 0 0 200 200 re f"));
    }
    const std::string e30 = "1" + std::string(30, '0');
    const std::vector<Row> rows = {
        {"no group", {"<< /Type /Mask /S /Luminosity >>"}},
        {"a group that is an image",
         {"<< /Type /Mask /S /Luminosity /G 6 0 R >>",
          StreamObject("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       "x")}},
        {"an unknown kind", {"<< /Type /Mask /S /Shape /G 6 0 R >>", ramp, kRamp}},
        {"a group setting its own mask", {"<< /Type /Mask /S /Luminosity /G 6 0 R >>", self}},
        {"a group setting its own mask through a form", {"<< /Type /Mask /S /Luminosity /G 6 0 R >>", viaForm, form}},
        {"masks nested past the limit", chain},
        {"a group covering 1e30 units",
         {"<< /Type /Mask /S /Luminosity /G 6 0 R >>",
          StreamObject("<< /Type /XObject /Subtype /Form /BBox [-" + e30 + " -" + e30 + " " + e30 + " " + e30 +
                           "] /Matrix [100000 0 0 100000 0 0] /Group << /S /Transparency >>",
                       "1 g -100 -100 300 300 re f")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path file = dir / "hostile-mask.pdf";
        writeFile(file, onePagePdf("[0 0 200 200]", "<< /ExtGState << /M << /SMask 5 0 R >> >> >>",
                                   "q /M gs 1 0 0 rg 0 0 100 200 re f Q 0 0 1 rg 100 0 100 200 re f", "",
                                   row.objects));
        auto doc = Open(file);
        const QImage ours = Ours(*doc, 1, 72);
        ASSERT_EQ(ours.size(), QSize(200, 200));
        EXPECT_EQ(ours.pixel(150, 100), qRgb(0, 0, 255)) << "what follows the mask is drawn";
        const QRgb masked = ours.pixel(50, 100);
        EXPECT_EQ(qGreen(masked), qBlue(masked)) << "red over white, at any coverage: " << std::hex << masked;
        EXPECT_EQ(qRed(masked), 255);
    }
}

// A document whose table rules are strokes of 1.33 pixels under stroke
// adjustment (/SA true in its graphics states): pdftoppm draws each rule as
// one crisp pixel, and so do we, so the page stays close to it.
TEST(PDPageTransparency, StrokeAdjustedRulesAsPdftoppmDrawsThem) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path file = corpusDir() / "sample-files" / "google-doc-document.pdf";
    ORIVANT_REQUIRE_FIXTURE(file);
    TempDir dir;
    auto doc = Open(file);
    const Score score = Compare(Ours(*doc, 1, 96), Pdftoppm(dir, file, 1, 96));
    std::cout << "  ours psnr " << score.Psnr << " within " << score.Within << "\n";
    EXPECT_GE(score.Psnr, 48);
}
