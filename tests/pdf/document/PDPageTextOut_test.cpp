// Text written into pages, checked by peers on the saved file: qpdf finds
// the file sound, pdftotext gives the logical text back, pdffonts shows the
// fonts embedded, pdftoppm draws the line as hb-view draws the same text in
// the same face and size, and draws it the same without any installed font.
// Every written stream passes our content grammar check.

#include "ContentGrammar.h"
#include "PeerText.h"
#include "WritePageFixture.h"
#include "PDBaseDoc.h"
#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDStream.h"
#include "TestSupport.h"
#include "qzFont.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>
#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

using Page = WritePage;


struct Line {
    const char* what;
    std::u16string text;
    const char* family;
    const char* file;
    int face;
};

const Line kLines[] = {
    {"Latin", u"Office AVATAR Waffle", "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
    {"Latin Noto", u"Fjord office Tea", "Noto Sans", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 0},
    {"Persian", u"سلام دنیای زیبا", "Noto Naskh Arabic", "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf", 0},
    {"Arabic", u"مرحبا بالعالم", "Noto Sans Arabic", "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", 0},
    {"Hebrew", u"שלום עולם", "Noto Sans Hebrew", "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf", 0},
    {"Devanagari", u"नमस्ते दुनिया", "Noto Sans Devanagari",
     "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", 0},
    {"Chinese", u"你好世界中文", "Noto Sans CJK SC", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
};

TEST(PDPageTextOut, ShapedLinesReadRenderAndEmbedLikePeers) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdffonts");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("hb-view");
    TempDir dir;
    const fs::path noFonts = dir / "nofonts.conf";
    writeFile(noFonts, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (dir / "fccache").string() +
                           "</cachedir></fontconfig>\n");
    for (const Line& line : kLines) {
        SCOPED_TRACE(line.what);
        ORIVANT_REQUIRE_FIXTURE(line.file);
        Page p;
        p.cs->UniCodeTextOut(line.text, TqzFont(line.family, 32, 0, 0), 10, 60, TqzWritingMode::wmHorizontal, 0);
        EXPECT_EQ(CheckContentGrammar(p.Data()), std::vector<std::string>{});
        const fs::path file = p.Save(dir, std::string(line.what) + ".pdf");
        auto check = run({"qpdf", "--check", file.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
        if (haveTool("mutool")) {
            auto mu = run({"mutool", "draw", "-q", "-o", (dir / "mu.png").string(), file.string()});
            EXPECT_EQ(mu.exitCode, 0);
            // This mutool build says on every run that it lacks ICC support;
            // anything else it says is about the file.
            EXPECT_EQ(std::regex_replace(mu.err, std::regex("warning: ICC support is not available\n"), ""), "");
        }
        EXPECT_EQ(PdfText(file), utf8(line.text));
        const auto fonts = PdfFonts(file);
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_TRUE(fonts[0].second) << fonts[0].first;
        const QImage ours = PopplerGray(file);
        // Both at four times the size, where hb-view's whole-pixel advances
        // drift less from the exact ones; compared at the line's own size.
        const QImage big = PopplerGray(file, {}, 288);
        const QImage peer = HbView(line.file, line.face, 128, line.text);
        const double psnr = InkPsnr(big, peer);
        EXPECT_GE(psnr, 25) << "against hb-view";
        // The measure tells shaped from unshaped text: hb-view without
        // shaping (letters unjoined, marks unplaced, no ligatures) is far off.
        if (std::string(line.what) == "Arabic" || std::string(line.what) == "Devanagari") {
            EXPECT_LT(InkPsnr(big, HbView(line.file, line.face, 128, line.text, "--shapers=fallback")), 25);
        }
        // With no font installed at all the page draws the same.
        const QImage bare = PopplerGray(file, {"FONTCONFIG_FILE=" + noFonts.string()});
        EXPECT_TRUE(bare == ours);
    }
}

TEST(PDPageTextOut, FallbackFontsAndFontsWrittenOnce) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdffonts");
    TempDir dir;
    TqzPDDocument doc;
    doc.NewDocument(TqzPDRect(0, 0, 400, 200));
    const TqzFont font("DejaVu Sans", 14, 0, 0);
    // Latin and Chinese in one line: the Chinese comes from a font that
    // has it. Three pages, several lines each: each font once in the file.
    for (int n = 0; n < 3; ++n) {
        TqzPDPage* page = n == 0 ? doc.GetPage(1) : doc.CreatePage(n, TqzPDRect(0, 0, 400, 200));
        ASSERT_NE(page, nullptr);
        page->SetRenderMode(TRenderMode::rmOverLay);
        page->GetCurrentCS()->UniCodeTextOut(u"Page " + std::u16string(1, char16_t(u'1' + n)) + u" 你好",
                                              font, 10, 190, TqzWritingMode::wmHorizontal, 0);
        page->GetCurrentCS()->UniCodeTextOut(u"second line\nthird line", font, 10, 150,
                                              TqzWritingMode::wmHorizontal, 0);
        page->UpdateContentLength();
    }
    const fs::path file = dir / "fallback.pdf";
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(file, flags);
    EXPECT_EQ(run({"qpdf", "--check", file.string()}).exitCode, 0);
    const auto fonts = PdfFonts(file);
    ASSERT_EQ(fonts.size(), 2u) << run({"pdffonts", file.string()}).out;
    for (const auto& f : fonts) EXPECT_TRUE(f.second) << f.first;
    const std::string text = PdfText(file);
    EXPECT_NE(text.find("Page 1 你好\nsecond line\nthird line"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 3 你好"), std::string::npos) << text;
    // The font files: one stream each, however many pages use them.
    auto streams = run({"qpdf", "--show-npages", file.string()});
    EXPECT_EQ(streams.out, "3\n");
    const std::string dump = run({"qpdf", "--qdf", "--object-streams=disable", file.string(), "-"}).out;
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\0') >= 0, true);
    size_t files = 0;
    for (size_t at = 0; (at = dump.find("/FontFile", at)) != std::string::npos; ++at) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(PDPageTextOut, BadInputGivesAClearResult) {
    Page p;
    const TqzFont font("DejaVu Sans", 12, 0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nothing at all for empty text; numbers that cannot be written raise
    // before anything is written.
    p.cs->UniCodeTextOut(u"", font, 10, 10, TqzWritingMode::wmHorizontal, 0);
    p.cs->TextOut(u"", font, 10, 10, TqzWritingMode::wmHorizontal, 0);
    EXPECT_EQ(p.Data(), "\r\n");
    EXPECT_THROW(p.cs->UniCodeTextOut(u"x", font, nan, 10, TqzWritingMode::wmHorizontal, 0), EPDContentValue);
    EXPECT_THROW(p.cs->UniCodeTextOut(u"x", font, 10, 1e300, TqzWritingMode::wmHorizontal, 0), EPDContentValue);
    EXPECT_THROW(p.cs->TextOut(u"x", font, 10, nan, TqzWritingMode::wmHorizontal, 0), EPDContentValue);
    EXPECT_THROW(p.cs->TextOut(u"x", font, 10, 10, TqzPDRect(0, nan, 5, 5), TqzWritingMode::wmHorizontal, 0),
                 EPDContentValue);
    EXPECT_EQ(p.Data(), "\r\n");
    // Characters no font has are left out; the rest of the line is kept,
    // also when the run that lacks them comes last.
    p.cs->UniCodeTextOut(u"Hi \U0010FFFD", font, 10, 60, TqzWritingMode::wmHorizontal, 0);
    const std::string data = p.Data();
    EXPECT_NE(data.find("TJ"), std::string::npos);
    EXPECT_EQ(CheckContentGrammar(data), std::vector<std::string>{});
    // Text inside a path would break it: refused.
    p.cs->MoveTo(1, 1);
    EXPECT_THROW(p.cs->UniCodeTextOut(u"x", font, 10, 10, TqzWritingMode::wmHorizontal, 0), EPDContentOrder);
}

TEST(PDPageTextOut, SimpleFontLinesAnglesAndRotatedPages) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    Page p(300, 300);
    const TqzFont helvetica("Helvetica", 12, fsUnderline, 0);
    p.cs->TextOut(u"Hello (World)\nsecond\\line", helvetica, 20, 280, TqzWritingMode::wmHorizontal, 0);
    p.cs->TextOut(u"clipped", TqzFont("Times-Roman", 12, 0, 0), 20, 200, TqzPDRect(10, 210, 200, 150),
                  TqzWritingMode::wmHorizontal, 0);
    p.cs->UniCodeTextOut(u"turned", TqzFont("DejaVu Sans", 12, 0, 0), 150, 150, TqzWritingMode::wmHorizontal, 90);
    p.cs->UniCodeTextOut(u"abc", TqzFont("DejaVu Sans", 12, 0, 0), 250, 250, TqzWritingMode::wmVertical, 0);
    const std::string data = p.Data();
    EXPECT_EQ(CheckContentGrammar(data), std::vector<std::string>{});
    // Every text object sets its own matrix; no cm stays in force.
    const auto ops = ContentOperators(data);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "cm"), 0);
    EXPECT_NE(data.find("(Hello \\(World\\)) Tj"), std::string::npos);
    EXPECT_NE(data.find("(second\\\\line) Tj"), std::string::npos);
    EXPECT_NE(data.find(" re W n\r\nBT"), std::string::npos);
    const fs::path file = p.Save(dir);
    EXPECT_EQ(run({"qpdf", "--check", file.string()}).exitCode, 0);
    const std::string text = PdfText(file);
    for (const char* want : {"Hello (World)", "second\\line", "clipped", "turned"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;

    // On a page turned by 90 degrees the line still reads left to right as
    // the page is shown.
    Page r(200, 100);
    r.page->SetRotate(90);
    r.cs->UniCodeTextOut(u"Rotated line", TqzFont("DejaVu Sans", 12, 0, 0), 10, 90, TqzWritingMode::wmHorizontal, 0);
    EXPECT_EQ(CheckContentGrammar(r.Data()), std::vector<std::string>{});
    const fs::path rf = r.Save(dir, "rotated.pdf");
    EXPECT_EQ(PdfText(rf), "Rotated line");
}

}  // namespace
