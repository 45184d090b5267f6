// The rendering, export, element and search entry points of the document
// component: images against pdftoppm, image elements against pdfimages,
// search hits against pdftotext's text and word boxes, and the export
// files' names, headers and formats.

#include "../render/MiniPdf.h"
#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFont.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

fs::path Corpus(const std::string& name) {
    for (const fs::path& f : corpusFiles())
        if (f.filename() == name) return f;
    return {};
}

// Three pages of text; page 2 says nothing of "abc".
class ExProFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir = std::make_unique<TempDir>();
        report = MakePdf(*dir, "Report",
                         {{"", "BT /F1 24 Tf 72 700 Td (abc def ABC) Tj 0 -40 Td (xabc aBc abcd) Tj ET"},
                          {"", "BT /F1 24 Tf 72 700 Td (nothing here) Tj ET"},
                          {"", "BT /F1 24 Tf 72 700 Td (last abc) Tj ET"}});
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(report.empty());
        ASSERT_TRUE(doc.LoadFromFile(report));
    }
    static inline std::unique_ptr<TempDir> dir;
    static inline fs::path report;
    TqzPDFDocument doc;
};

TEST(FindSearchText, FindsAsTheOptionsSay) {
    using S = TqzSearchType;
    struct Case {
        std::u16string text, line;
        TqzSearchTypes options;
        int32_t start, at;
    };
    const Case cases[] = {
        {u"abc", u"xx ABC", {}, 1, 4},
        {u"abc", u"aBc", {}, 1, 1},
        {u"abc", u"ABC", {S::stCaseSensitive}, 1, 0},
        {u"abc", u"abc abc", {}, 2, 5},
        {u"abc", u"abc def", {S::stWholeWord}, 1, 1},
        {u"abc", u"def abc", {S::stWholeWord}, 1, 5},
        {u"abc", u"abcd", {S::stWholeWord}, 1, 0},
        {u"abc", u"xabc", {S::stWholeWord}, 1, 0},
        {u"abc", u"xabc abc", {S::stWholeWord}, 1, 6},
        {u"", u"anything", {}, 1, 0},
        {u"abc", u"", {}, 1, 0},
        {u"abc", u"abc", {}, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TqzExProPDFDocument::FindSearchText(c.text, c.line, c.options, c.start), c.at)
            << QString::fromStdU16String(c.line).toStdString() << " from " << c.start;
}

TEST_F(ExProFixture, SearchInPageFindsEveryHitWithItsBox) {
    TqzStringList hits;
    doc.SearchInPage(1, u"abc", {}, hits);
    ASSERT_EQ(hits.GetCount(), 5);  // abc, ABC, xabc, aBc, abcd
    std::vector<int32_t> lefts;
    for (int32_t i = 0; i < hits.GetCount(); ++i) {
        const auto* e = dynamic_cast<TqzSearchElement*>(hits.qzGetObject(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->PageNum(), 1);
        EXPECT_EQ(hits.Get(i), e->Line());
        EXPECT_EQ(e->Line().substr(size_t(e->IndexToSearchStr() - 1), 3).size(), 3u);
        const TqzIntRect& r = e->BoundingRect();
        EXPECT_LT(r.Left, r.Right);
        EXPECT_LT(r.Top, r.Bottom);
        // 24-point text at y 700 (92 points from the top): pixels at 96 dpi.
        EXPECT_GT(r.Top, 70 * 4 / 3);
        EXPECT_LT(r.Bottom, 180 * 4 / 3);
        lefts.push_back(r.Left);
    }
    EXPECT_NEAR(lefts[0], 72 * 4 / 3, 3);
    TqzStringList whole;
    doc.SearchInPage(1, u"abc", {TqzSearchType::stWholeWord, TqzSearchType::stCaseSensitive}, whole);
    EXPECT_EQ(whole.GetCount(), 1);
    // A reused list keeps what it held.
    doc.SearchInPage(3, u"abc", {}, whole);
    EXPECT_EQ(whole.GetCount(), 2);
    EXPECT_EQ(dynamic_cast<TqzSearchElement*>(whole.qzGetObject(0))->PageNum(), 1);
    TqzStringList none;
    doc.SearchInPage(1, u"", {}, none);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(ExProFixture, SearchFirstAndNextWalkThePages) {
    TqzSearchElement* e = doc.SearchFirst(u"abc", {TqzSearchType::stWholeWord}, 0);
    std::vector<std::pair<int32_t, bool>> walk;  // page, hit
    for (int guard = 0; e && guard < 20; ++guard) {
        walk.emplace_back(e->PageNum(), !e->Line().empty());
        e = doc.SearchNext(e);
    }
    const std::vector<std::pair<int32_t, bool>> expected = {{1, true}, {1, true}, {1, true}, {2, false}, {3, true}};
    EXPECT_EQ(walk, expected);
    EXPECT_EQ(doc.SearchFirst(u"", {}, 0), nullptr);
    EXPECT_EQ(doc.SearchFirst(u"zzz", {}, 0), nullptr);
    // A page outside the document starts at page 1 and searches only it.
    e = doc.SearchFirst(u"last", {}, 7);
    EXPECT_EQ(e, nullptr);
    e = doc.SearchFirst(u"last", {}, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->PageNum(), 3);
    EXPECT_EQ(doc.SearchNext(e), nullptr);
}

TEST_F(ExProFixture, SearchAllRunsAndStops) {
    TqzStringList all;
    doc.SearchAll(u"abc", {}, all, 1);
    EXPECT_EQ(all.GetCount(), 6);
    TqzStringList two;
    doc.SearchAll(std::vector<std::u16string>{u"last", u"def"}, {}, two, 2);
    EXPECT_EQ(two.GetCount(), 1);
    std::vector<std::pair<int32_t, int32_t>> pages;
    doc.SearchAll(u"abc", {}, [&](TqzExProPDFDocument&, const TqzStringList& list, int32_t page, bool& Continue) {
        pages.emplace_back(page, list.GetCount());
        if (page == 2) Continue = false;
    }, 1);
    EXPECT_EQ(pages, (std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {2, 0}}));
}

TEST_F(ExProFixture, GetTextReadsTheRegion) {
    // The first line, left part: 24-point text from x 72, baseline 92 points down.
    TqzStringList result;
    doc.GetText(1, QRect(0, 0, 150, 140), result);
    ASSERT_EQ(result.GetCount(), 1);
    EXPECT_EQ(result.Get(0), u"abc");
    const auto* e = dynamic_cast<TqzSearchElement*>(result.qzGetObject(0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Line(), u"abc def ABC");
}

TEST_F(ExProFixture, BitmapSizeAndResolution) {
    // 612 x 792 points at 144 dpi on a 96-dpi screen.
    const auto image = doc.GetBitmap(1, 144, 144, 0);
    EXPECT_EQ(image->width(), 1632);
    EXPECT_EQ(image->height(), 2112);
    EXPECT_EQ(image->dotsPerMeterX(), 5670);
    const std::string bmp = TqzExProPDFDocument::EncodeBMP(*image);
    ASSERT_GT(bmp.size(), 46u);
    auto le = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(le(38), 5670u);
    EXPECT_EQ(le(42), 5670u);
    EXPECT_EQ(TqzExProPDFDocument::BitmapDotsPerMeter(96), 3781);
    EXPECT_THROW(doc.GetBitmap(4, 72, 72, 0), EInvalidPageError);
    // The page picture plays back to the same pixels.
    const std::string picture = doc.GetMetaFile(1, 72, 72, 0);
    ASSERT_FALSE(picture.empty());
    const auto direct = doc.GetBitmap(1, 72, 72, 0);
    QImage played(direct->size(), QImage::Format_RGB32);
    played.fill(Qt::red);
    {
        QPainter p(&played);
        TqzExProPDFDocument::RenderImageToDC(p, picture, 0, played.width(), played.height());
    }
    EXPECT_GT(Psnr(*direct, played), 40);
}

TEST_F(ExProFixture, SaveAsImageNamesFilesAndStopsWhenAsked) {
    TempDir out;
    doc.SaveAsImage(u"", TqzImageType::itBitmap, out.path(), u"");
    for (int n = 1; n <= 3; ++n) {
        const fs::path f = out / ("Report_Page_" + std::to_string(n) + ".bmp");
        ASSERT_TRUE(fs::exists(f)) << f;
        const QImage back(QString::fromStdString(f.string()));
        // 612 x 792 points at the 96 dpi asked for.
        EXPECT_EQ(back.width(), 816);
        EXPECT_EQ(back.height(), 1056);
        EXPECT_EQ(back.dotsPerMeterX(), 3781);
    }
    std::vector<std::u16string> asked;
    doc.OnSaving = [&](TqzCustomPDFDocument&, std::u16string& FileName, bool& Continue, bool&) {
        asked.push_back(FileName);
        if (asked.size() == 2) Continue = false;
        FileName = u"renamed_" + FileName;
    };
    TqzImageProperties props;
    props.xDPI = props.yDPI = 48;
    props.JPEGCompressionQuality = 50;
    doc.SaveAsImage(u"3,1", TqzImageType::itJPEG, out.path(), u"pre", &props);
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"pre_3.jpeg", u"pre_1.jpeg"}));
    QImageReader jpeg(QString::fromStdString((out / "renamed_pre_3.jpeg").string()));
    EXPECT_EQ(jpeg.format(), "jpeg");
    EXPECT_EQ(jpeg.size(), QSize(408, 528));
    EXPECT_FALSE(fs::exists(out / "renamed_pre_1.jpeg"));
    doc.OnSaving = nullptr;
    doc.SaveAsImage(u"2", TqzImageType::itEMF, out.path(), u"");
    const std::string svg = readFile(out / "Report_Page_2.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The page's text is drawn into it, as outlines.
    EXPECT_NE(svg.find("<path"), std::string::npos);
    // Declared at the page's own size: 612 x 792 points.
    EXPECT_NE(svg.find("width=\"215.9mm\" height=\"279.4mm\""), std::string::npos);
    TqzPDFDocument unnamed;
    TqzPlatformMemoryStream bytes(readFile(report));
    ASSERT_TRUE(unnamed.LoadFromStream(bytes));
    unnamed.SaveAsImage(u"1", TqzImageType::itBitmap, out.path(), u"");
    EXPECT_TRUE(fs::exists(out / "Page_1.bmp"));
}

TEST_F(ExProFixture, SaveAsImageRefusesARangeTheDocumentDoesNotHave) {
    // A range that names no page of the three, or is no range, raises the
    // page-range parser's error and writes nothing; one that runs past the
    // end is refused as a whole rather than cut short.
    TempDir out;
    struct Case {
        std::u16string range;
        std::string message;
    };
    const std::vector<Case> cases = {
        {u"7", "Invalid page number (7)"},     {u"0", "Invalid page number (0)"},
        {u"junk", "Invalid page range (junk)"}, {u"3-1", "Invalid page range (3-1)"},
        {u"2-99", "Invalid page range (2-99)"}, {u"1,4", "Invalid page number (4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.range));
        try {
            doc.SaveAsImage(c.range, TqzImageType::itBitmap, out.path(), u"bad");
            ADD_FAILURE() << "no error";
        } catch (const EInvalidPageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
    doc.SaveAsImage(u"2-3", TqzImageType::itBitmap, out.path(), u"good");
    EXPECT_TRUE(fs::exists(out / "good_2.bmp"));
    EXPECT_TRUE(fs::exists(out / "good_3.bmp"));
}

TEST_F(ExProFixture, TextElementsComeAfterImagesInShowingOrder) {
    auto list = doc.GetPageElements(1, {TqzElementType::etText, TqzElementType::etImage}, muPoints);
    ASSERT_EQ(list->Count(), 2u);
    const auto* first = dynamic_cast<TqzPDFTextElement*>(list->Items(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FText, u"abc def ABC");
    EXPECT_NEAR(first->FX, 72, 0.01);
    EXPECT_NEAR(first->FY, 92, 0.01);
    EXPECT_NEAR(first->FRect.Left, 72, 1);
    EXPECT_LT(first->FRect.Top, 92);
    EXPECT_GT(first->FRect.Bottom, 92);
    EXPECT_EQ(dynamic_cast<TqzPDFTextElement*>(list->Items(1))->FText, u"xabc aBc abcd");
    EXPECT_EQ(doc.GetPageElements(1, {TqzElementType::etImage}, muPoints)->Count(), 0u);
}

// Text drawn inside a form XObject is the page's text as much as text of
// its own content (stamped and overlaid pages hold all their text so):
// listed, at the place the form's placement puts it on the page.
TEST(ExProElements, TextInsideAFormIsListedWhereItShows) {
    TempDir tmp;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /XObject << /Fm0 5 0 R >> >> >>");
    pdf.addStream("<<", "q 1 0 0 1 100 200 cm /Fm0 Do Q");
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 100] /Matrix [1 0 0 1 0 10] "
                  "/Resources << /Font << /F1 6 0 R >> >>",
                  "BT /F1 24 Tf 0 0 Td (inside) Tj ET");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const fs::path file = tmp / "form.pdf";
    writeFile(file, pdf.bytes());
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    auto list = doc.GetPageElements(1, {TqzElementType::etText}, muPoints);
    ASSERT_EQ(list->Count(), 1u);
    const auto* text = dynamic_cast<TqzPDFTextElement*>(list->Items(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->FText, u"inside");
    // The form's origin: 100 across, 210 up, so 582 down from the top.
    EXPECT_NEAR(text->FX, 100, 0.01);
    EXPECT_NEAR(text->FY, 792 - 210, 0.01);
}

// --- Against the peers, on corpus pages ---------------------------------

// Text pages: our page image at 72 dpi (96-dpi screen) against pdftoppm at
// 96: at least 30 dB. Glyphs stand on whole pixel rows as pdftoppm sets
// them, where mutool places them exactly, so against mutool the bar is what
// pdftoppm's rendering of the same page scores against mutool, less a small
// margin.
TEST(ExProCorpus, BitmapMatchesPdftoppmOnTextPages) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    const std::pair<const char*, int> pages[] = {
        {"pdflatex-4-pages.pdf", 1}, {"002-trivial-libre-office-writer.pdf", 1}, {"multicolumn.pdf", 1},
        {"google-doc-document.pdf", 1}, {"crazyones-pdfa.pdf", 1}, {"pdflatex-outline.pdf", 2}};
    TempDir tmp;
    for (const auto& [name, page] : pages) {
        const fs::path file = Corpus(name);
        if (file.empty()) continue;
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file)) << name;
        const auto ours = doc.GetBitmap(page, 72, 72, 0);
        const std::string stem = (tmp / "peer").string();
        run({"pdftoppm", "-r", "96", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", "-png",
             file.string(), stem});
        const QImage peer(QString::fromStdString(stem + ".png"));
        ASSERT_FALSE(peer.isNull()) << name;
        const std::string other = (tmp / "mutool.png").string();
        run({"mutool", "draw", "-q", "-r", "96", "-o", other, file.string(), std::to_string(page)});
        const QImage mutool(QString::fromStdString(other));
        ASSERT_FALSE(mutool.isNull()) << name;
        EXPECT_LE(std::abs(ours->width() - peer.width()), 1) << name;
        EXPECT_LE(std::abs(ours->height() - peer.height()), 1) << name;
        const double psnr = Psnr(*ours, peer), bar = Psnr(mutool, peer), againstMutool = Psnr(*ours, mutool);
        std::cout << name << " page " << page << ": PSNR against pdftoppm " << psnr << " dB (mutool " << bar
                  << " dB), against mutool " << againstMutool << " dB\n";
        EXPECT_GE(psnr, 30) << name;
        EXPECT_GE(againstMutool, std::min(bar, 30.0) - 1) << name;
    }
}

// Image elements of every page of the corpus files with images against
// pdfimages -list: the same images, in drawing order, with their sizes.
TEST(ExProCorpus, ImageElementsMatchPdfimages) {
    ORIVANT_REQUIRE_TOOL("pdfimages");
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    int compared = 0;
    for (const fs::path& file : corpusFiles()) {
        const CommandResult list = run({"pdfimages", "-list", file.string()});
        if (list.exitCode != 0) continue;
        std::map<int, std::vector<std::pair<int, int>>> peer;  // page: width, height
        std::istringstream lines(list.out);
        std::string line;
        const std::regex row(R"(^\s*(\d+)\s+\d+\s+(image|stencil|smask|mask)\s+(\d+)\s+(\d+))");
        std::smatch m;
        while (std::getline(lines, line))
            if (std::regex_search(line, m, row) && (m[2] == "image" || m[2] == "stencil"))
                peer[std::stoi(m[1])].emplace_back(std::stoi(m[3]), std::stoi(m[4]));
        if (peer.empty()) continue;
        TqzPDFDocument doc;
        try {
            if (!doc.LoadFromFile(file)) continue;
        } catch (const std::exception&) {
            continue;  // encrypted files are covered elsewhere
        }
        for (const auto& [page, sizes] : peer) {
            if (page > doc.PageCount()) continue;
            const auto elements = doc.GetPageElements(page, {TqzElementType::etImage}, muPoints);
            std::vector<std::pair<int, int>> ours;
            for (size_t i = 0; i < elements->Count(); ++i) {
                auto* image = dynamic_cast<TqzPDFImageElement*>(elements->Items(i));
                ASSERT_NE(image, nullptr);
                ours.emplace_back(int(image->FWidth), int(image->FHeight));
                EXPECT_GT(image->GetImage().GetSize(), 0) << file.filename();
                EXPECT_GT(image->FScaledWidth, 0);
            }
            EXPECT_EQ(ours, sizes) << file.filename() << " page " << page;
            ++compared;
        }
    }
    std::cout << "image elements: " << compared << " pages compared with pdfimages\n";
}

struct WordBox {
    std::string word;
    QRectF box;  // pixels at 96 dpi
};

std::vector<WordBox> PeerWords(const fs::path& file, int page) {
    const CommandResult r = run({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page),
                                 file.string(), "-"});
    std::vector<WordBox> words;
    const std::regex word(R"re(<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const double k = 4.0 / 3;
        words.push_back({m[5], QRectF(QPointF(PeerNumber(m[1].str()) * k, PeerNumber(m[2].str()) * k),
                                      QPointF(PeerNumber(m[3].str()) * k, PeerNumber(m[4].str()) * k))});
    }
    return words;
}

double IoU(const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    const double inter = i.isEmpty() ? 0 : i.width() * i.height();
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0;
}

int Occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

// Hit counts equal the occurrences in pdftotext's text of the page, and each
// hit lies on one of pdftotext's word boxes for that word.
TEST(ExProCorpus, SearchAgreesWithPdftotext) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    struct Case {
        const char* file;
        int page;
        const char* word;
    };
    const Case cases[] = {
        {"pdflatex-4-pages.pdf", 1, "text"},      {"pdflatex-4-pages.pdf", 2, "information"},
        {"002-trivial-libre-office-writer.pdf", 1, "Lorem"}, {"multicolumn.pdf", 1, "Sed"},
        {"crazyones-pdfa.pdf", 1, "The"},         {"google-doc-document.pdf", 1, "better"},
    };
    for (const Case& c : cases) {
        const fs::path file = Corpus(c.file);
        if (file.empty()) continue;
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file)) << c.file;
        const std::string text = run({"pdftotext", "-f", std::to_string(c.page), "-l", std::to_string(c.page),
                                      file.string(), "-"}).out;
        TqzStringList hits;
        const std::u16string word = QString::fromUtf8(c.word).toStdU16String();
        doc.SearchInPage(c.page, word, {TqzSearchType::stCaseSensitive}, hits);
        const int expected = Occurrences(text, c.word);
        EXPECT_GT(expected, 0) << c.file;
        EXPECT_EQ(hits.GetCount(), expected) << c.file << " " << c.word;
        const std::vector<WordBox> words = PeerWords(file, c.page);
        double worst = 1;
        for (int32_t i = 0; i < hits.GetCount(); ++i) {
            const TqzIntRect& r = dynamic_cast<TqzSearchElement*>(hits.qzGetObject(i))->BoundingRect();
            const QRectF ours(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
            double best = 0;
            for (const WordBox& w : words)
                if (w.word.find(c.word) != std::string::npos) {
                    // A hit inside a longer word covers only its part.
                    const double share = double(word.size()) / QString::fromStdString(w.word).size();
                    QRectF part = w.box;
                    const size_t at = w.word.find(c.word);
                    part.setLeft(w.box.left() + w.box.width() * double(at) / QString::fromStdString(w.word).size());
                    part.setWidth(w.box.width() * share);
                    best = std::max(best, IoU(ours, part));
                }
            worst = std::min(worst, best);
            EXPECT_GE(best, 0.5) << c.file << " " << c.word << " hit " << i;
        }
        std::cout << c.file << " \"" << c.word << "\": " << hits.GetCount() << " hits, pdftotext " << expected
                  << ", lowest IoU " << worst << "\n";
    }
}

}  // namespace

namespace {

TEST_F(ExProFixture, MaskRectPaintsOverThePage) {
    // 96-dpi pixels from the top of the page, over the first line of text.
    doc.MaskRect(1, QRect(90, 90, 200, 40), QColor(255, 0, 0));
    const auto image = doc.GetBitmap(1, 72, 72, 0);
    EXPECT_EQ(image->pixel(190, 110), qRgb(255, 0, 0));
    EXPECT_EQ(image->pixel(80, 110), qRgb(255, 255, 255));
    EXPECT_EQ(image->pixel(190, 140), qRgb(255, 255, 255));
}

TEST_F(ExProFixture, HugeResolutionsMakeNoPicture) {
    EXPECT_TRUE(doc.GetBitmap(1, 1e7, 1e7, 0)->isNull());
    EXPECT_TRUE(doc.GetBitmap(1, -72, 72, 0)->isNull());
}

// Image files are made at 1 to 1200 dpi: a resolution outside that raises
// an error naming it and the range, for every kind of file, before any
// file is written; a page too large for a picture at a resolution inside
// it raises an error naming the page rather than being passed over.
TEST_F(ExProFixture, SaveAsImageRefusesAResolutionItCannotRender) {
    TempDir out;
    struct Case {
        int32_t x, y, bad;
    };
    const Case cases[] = {{0, 0, 0}, {-96, -96, -96}, {2000, 2000, 2000}, {96, 0, 0}, {1201, 96, 1201}, {96, 1000000, 1000000}};
    const TqzImageType types[] = {TqzImageType::itBitmap, TqzImageType::itJPEG, TqzImageType::itEMF,
                                  TqzImageType::itSinglePageTIFF, TqzImageType::itMultiPageTIFF};
    for (const Case& c : cases)
        for (const TqzImageType type : types) {
            SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " dpi, type " +
                         std::to_string(static_cast<int>(type)));
            TqzImageProperties props;
            props.xDPI = c.x;
            props.yDPI = c.y;
            try {
                doc.SaveAsImage(u"1-2", type, out.path(), u"", &props);
                ADD_FAILURE() << "no error";
            } catch (const EPDFException& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("(" + std::to_string(c.bad) + " dpi)"), std::string::npos) << what;
                EXPECT_NE(what.find("1 to 1200 dpi"), std::string::npos) << what;
            }
            EXPECT_TRUE(fs::is_empty(out.path()));
        }
    // The ends of the range are taken.
    TqzImageProperties low;
    low.xDPI = low.yDPI = 1;
    doc.SaveAsImage(u"1", TqzImageType::itBitmap, out.path(), u"low", &low);
    EXPECT_EQ(QImage(QString::fromStdString((out / "low_1.bmp").string())).size(), QSize(8, 11));
    // A page of 10,800 points square at 1200 dpi would be 180,000 pixels a side.
    doc.InsertBlankPageAt(3, 14400, 14400);
    TqzImageProperties high;
    high.xDPI = high.yDPI = 1200;
    try {
        doc.SaveAsImage(u"4", TqzImageType::itBitmap, out.path(), u"high", &high);
        ADD_FAILURE() << "no error";
    } catch (const EPDFException& e) {
        EXPECT_NE(std::string(e.what()).find("Page 4"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out / "high_4.bmp"));
}

// An image file holds the page at the resolution asked for, as pdftoppm
// makes it: a letter page at 72 dpi is 612 x 792 pixels, at 150 dpi
// 1275 x 1650, whatever the kind of file.
TEST_F(ExProFixture, SaveAsImageMakesThePixelsOfTheResolutionAskedFor) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir out;
    const std::pair<TqzImageType, const char*> types[] = {{TqzImageType::itBitmap, ".bmp"},
                                                          {TqzImageType::itJPEG, ".jpeg"},
                                                          {TqzImageType::itSinglePageTIFF, ".tiff"}};
    for (const int dpi : {72, 150}) {
        const std::string stem = (out / ("peer-" + std::to_string(dpi))).string();
        run({"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile", "-png", report.string(), stem});
        const QSize peer = QImage(QString::fromStdString(stem + ".png")).size();
        ASSERT_FALSE(peer.isEmpty());
        TqzImageProperties props;
        props.xDPI = props.yDPI = dpi;
        for (const auto& [type, ext] : types) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + ext);
            const std::string prefix = "at" + std::to_string(dpi);
            doc.SaveAsImage(u"1", type, out.path(), QString::fromStdString(prefix).toStdU16String(), &props);
            QImageReader file(QString::fromStdString((out / (prefix + "_1" + ext)).string()));
            if (!file.canRead() && std::string(ext) == ".tiff") continue;  // no TIFF reader in this Qt
            EXPECT_EQ(file.size(), peer);
        }
        doc.SaveAsImage(u"1", TqzImageType::itEMF, out.path(), u"svg", &props);
        const std::string svg = readFile(out / "svg_1.svg");
        EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(peer.width()) + " " + std::to_string(peer.height()) + "\""),
                  std::string::npos);
        // Declared at the page's own size whatever the resolution.
        EXPECT_NE(svg.find("width=\"215.9mm\" height=\"279.4mm\""), std::string::npos);
    }
}

TEST_F(ExProFixture, ClipboardGetsThePageOrItsRegion) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) GTEST_SKIP() << "no clipboard";
    doc.RenderToClipBoard(1);
    EXPECT_EQ(clipboard->image().size(), QSize(816, 1056));
    doc.RenderToClipBoard(1, QRect(10, 20, 100, 50));
    EXPECT_EQ(clipboard->image().size(), QSize(100, 50));
}

// A JPEG placed by img2pdf: the element holds the file's own bytes, and its
// place and size on the page are the image's.
TEST(EnumElements, JpegImageKeepsItsBytesAndPlace) {
    ORIVANT_REQUIRE_TOOL("img2pdf");
    TempDir dir;
    QImage source(120, 80, QImage::Format_RGB32);
    source.fill(QColor(30, 120, 200));
    const fs::path jpeg = dir / "photo.jpg", pdf = dir / "photo.pdf";
    ASSERT_TRUE(source.save(QString::fromStdString(jpeg.string()), "JPEG"));
    // 120 x 80 pixels at 60 dpi: 144 x 96 points on a 144 x 96 page.
    ASSERT_EQ(run({"img2pdf", "--imgsize", "60dpix60dpi", "-o", pdf.string(), jpeg.string()}).exitCode, 0);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto list = doc.GetPageElements(1, {TqzElementType::etImage, TqzElementType::etText}, muPoints);
    ASSERT_EQ(list->Count(), 1u);
    auto* image = dynamic_cast<TqzPDFImageElement*>(list->Items(0));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->FIsJPEG);
    EXPECT_EQ(image->GetImage().View(), readFile(jpeg));
    EXPECT_EQ(image->FWidth, 120);
    EXPECT_EQ(image->FHeight, 80);
    EXPECT_NEAR(image->FX, 0, 0.01);
    EXPECT_NEAR(image->FY, 0, 0.01);
    EXPECT_NEAR(image->FScaledWidth, 144, 0.01);
    EXPECT_NEAR(image->FScaledHeight, 96, 0.01);
    EXPECT_EQ(image->FPageNum, 1);
    // The same in inches.
    auto inches = doc.GetPageElements(1, {TqzElementType::etImage}, muInches);
    EXPECT_NEAR(dynamic_cast<TqzPDFImageElement*>(inches->Items(0))->FScaledWidth, 2, 1e-6);
}

}  // namespace

namespace {

std::vector<std::string> Words(const std::string& AText) {
    std::vector<std::string> words;
    std::istringstream in(AText);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Formatted text of Latin text pages against pdftotext -layout: the bag of
// words (F1) and the order of words (the longest common subsequence over the
// shorter text).
TEST(ExProCorpus, FormattedTextAgreesWithPdftotextLayout) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    const std::pair<const char*, int> pages[] = {{"pdflatex-4-pages.pdf", 1}, {"pdflatex-4-pages.pdf", 3},
                                                 {"002-trivial-libre-office-writer.pdf", 1},
                                                 {"crazyones-pdfa.pdf", 1}, {"pdflatex-outline.pdf", 2}};
    for (const auto& [name, page] : pages) {
        const fs::path file = Corpus(name);
        if (file.empty()) continue;
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        const auto lines = doc.ExtractTextFormatted(page);
        ASSERT_NE(lines, nullptr);
        std::u16string all;
        for (int32_t i = 0; i < lines->GetCount(); ++i) all += lines->Get(i) + u"\n";
        const std::string oursText =
            QString::fromStdU16String(all).normalized(QString::NormalizationForm_KC).toStdString();
        const std::string peerText =
            QString::fromStdString(run({"pdftotext", "-layout", "-f", std::to_string(page), "-l",
                                        std::to_string(page), file.string(), "-"}).out)
                .normalized(QString::NormalizationForm_KC)
                .toStdString();
        const auto ours = Words(oursText), peer = Words(peerText);
        std::map<std::string, int> bag;
        for (const auto& w : peer) ++bag[w];
        int common = 0;
        for (const auto& w : ours)
            if (bag[w] > 0) --bag[w], ++common;
        const double precision = ours.empty() ? 0 : double(common) / ours.size();
        const double recall = peer.empty() ? 0 : double(common) / peer.size();
        const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
        std::vector<int> lcs(peer.size() + 1, 0);
        for (const auto& w : ours) {
            int diagonal = 0;
            for (size_t j = 1; j <= peer.size(); ++j) {
                const int above = lcs[j];
                lcs[j] = w == peer[j - 1] ? diagonal + 1 : std::max(lcs[j], lcs[j - 1]);
                diagonal = above;
            }
        }
        const double order = double(lcs[peer.size()]) / std::max<size_t>(1, std::min(ours.size(), peer.size()));
        std::cout << name << " page " << page << ": word-bag F1 " << f1 << ", word order " << order << "\n";
        EXPECT_GE(f1, 0.95) << name;
        EXPECT_GE(order, 0.90) << name;
    }
}

}  // namespace

namespace {

// The image of a turned page is the upright image turned.
TEST_F(ExProFixture, RotationTurnsThePicture) {
    const auto upright = doc.GetBitmap(1, 72, 72, 0);
    const auto turned = doc.GetBitmap(1, 72, 72, 180);
    ASSERT_EQ(turned->size(), upright->size());
    EXPECT_GT(Psnr(upright->transformed(QTransform().rotate(180)), *turned), 35);
    const auto quarter = doc.GetBitmap(1, 72, 72, 90);
    ASSERT_EQ(quarter->size(), upright->size().transposed());
    // Turned by a quarter either way, the picture is the upright one turned.
    const double right = Psnr(upright->transformed(QTransform().rotate(90)), *quarter);
    const double left = Psnr(upright->transformed(QTransform().rotate(-90)), *quarter);
    EXPECT_GT(std::max(right, left), 35);
}

}  // namespace

namespace {

// Text the page does not paint, or paints at size 0, is still found, with a
// box where it stands.
TEST(SearchText, FindsHiddenAndSizeZeroText) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"invisible", "BT 3 Tr /F1 20 Tf 100 500 Td (scanned words here) Tj ET"},
        {"size0", "BT /F1 0 Tf 100 500 Td (scanned words here) Tj ET"},
        {"clipped", "BT 7 Tr /F1 20 Tf 100 500 Td (scanned words here) Tj ET"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path file = MakePdf(dir, c.name, {{"", c.content}});
        ASSERT_FALSE(file.empty());
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzStringList hits;
        doc.SearchInPage(1, u"words", {TqzSearchType::stWholeWord}, hits);
        ASSERT_EQ(hits.GetCount(), 1) << c.name;
        const auto* e = dynamic_cast<TqzSearchElement*>(hits.qzGetObject(0));
        EXPECT_EQ(e->Line().substr(size_t(e->IndexToSearchStr() - 1), 5), u"words") << c.name;
        const TqzIntRect& r = e->BoundingRect();
        // Baseline 292 points from the top: 389 pixels.
        EXPECT_LT(r.Left, r.Right) << c.name;
        EXPECT_LT(r.Top, r.Bottom) << c.name;
        EXPECT_GT(r.Left, 100 * 4 / 3) << c.name;
        EXPECT_LE(r.Top, 390) << c.name;
        EXPECT_GE(r.Bottom, 370) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(ExProFixture, CanvasGetsThePageAtScreenSize) {
    const auto bitmap = doc.GetBitmap(1, 72, 72, 0);
    QImage canvas(816, 1056, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        doc.RenderToCanvas(1, p, 0);
    }
    EXPECT_GT(Psnr(canvas, *bitmap), 40);
    EXPECT_THROW(
        {
            QPainter p(&canvas);
            doc.RenderToCanvas(9, p, 0);
        },
        EInvalidPageError);
}

}  // namespace

// Search and replace on corpus pages (Type 1 fonts of pdflatex with
// kerned TJ arrays; a two-byte Identity-H TrueType font): as many
// replacements as pdftotext finds the word; the saved page's text holds
// the replacement as often and the old word no more, its other words in
// the same order; outside the hits' boxes the page draws as before.
TEST(ExProCorpus, SearchAndReplaceTakesTheOldTextOut) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* file;
        const char* word;
    };
    const Case cases[] = {{"pdflatex-4-pages.pdf", "Kjift"}, {"google-doc-document.pdf", "better"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = Corpus(c.file);
        ASSERT_FALSE(file.empty()) << "corpus file missing";
        TempDir tmp;
        const auto text = [&](const fs::path& pdf) {
            return run({"pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"}).out;
        };
        const auto page = [&](const fs::path& pdf, const std::string& name) {
            const std::string stem = (tmp / name).string();
            run({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-singlefile", "-png", pdf.string(), stem});
            return QImage(QString::fromStdString(stem + ".png")).convertToFormat(QImage::Format_RGB32);
        };
        const std::u16string word = QString::fromUtf8(c.word).toStdU16String();
        const int peerCount = Occurrences(text(file), c.word);
        ASSERT_GT(peerCount, 1);

        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzStringList hits;
        doc.SearchInPage(1, word, {TqzSearchType::stCaseSensitive}, hits);
        std::vector<QRect> boxes;
        for (int32_t i = 0; i < hits.GetCount(); ++i) {
            const auto* e = dynamic_cast<const TqzSearchElement*>(hits.qzGetObject(i));
            ASSERT_NE(e, nullptr);
            const TqzIntRect& r = e->BoundingRect();
            boxes.push_back(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
        }
        EXPECT_EQ(hits.GetCount(), peerCount);
        // From page 1 on: every page's hits, each counted once.
        const int32_t replaced = doc.SearchAndReplace(word, u"ZZ", 1, {TqzSearchType::stCaseSensitive});
        int peerAll = 0;
        for (int n = 1; n <= doc.PageCount(); ++n)
            peerAll += Occurrences(
                run({"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), file.string(), "-"}).out, c.word);
        EXPECT_EQ(replaced, peerAll);
        const fs::path out = tmp / "replaced.pdf";
        doc.SaveToFile(out, false, false);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string after = text(out);
        EXPECT_EQ(Occurrences(after, "ZZ"), peerCount) << after;
        EXPECT_EQ(Occurrences(after, c.word), 0) << after;
        for (int n = 2; n <= doc.PageCount(); ++n)
            EXPECT_EQ(Occurrences(run({"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), out.string(), "-"}).out,
                                  c.word),
                      0)
                << "page " << n;
        // The other words, in the order they were.
        std::vector<std::string> kept, now;
        for (const std::string& w : Words(text(file)))
            if (w.find(c.word) == std::string::npos) kept.push_back(w);
        for (const std::string& w : Words(after))
            if (w.find("ZZ") == std::string::npos) now.push_back(w);
        EXPECT_EQ(now, kept);

        const QImage before = page(file, "before"), drawn = page(out, "after");
        ASSERT_FALSE(before.isNull());
        ASSERT_EQ(before.size(), drawn.size());
        // A hit's box with a few pixels round it (the edges of the mask and
        // of the new text are smoothed into their neighbours).
        int changedOutside = 0, changedInside = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                if (before.pixel(x, y) == drawn.pixel(x, y)) continue;
                const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const QRect& b) {
                    return b.adjusted(-6, -6, 6, 6).contains(x, y);
                });
                ++(inside ? changedInside : changedOutside);
            }
        EXPECT_GT(changedInside, 0);
        EXPECT_EQ(changedOutside, 0);
    }
}

// The replacement lands on the hit however the page is shown: on a page
// cropped away from the media box's corner and on a turned page, the new
// word starts where the old one was, both as pdftotext places them on the
// page as shown.
TEST(ExProReplace, TheReplacementLandsOnTheHitOfACroppedOrTurnedPage) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const std::string content = "BT /F1 24 Tf 200 600 Td (alpha secret) Tj ET";
    const std::vector<std::pair<const char*, std::string>> pages = {
        {"plain", ""}, {"cropped", "/CropBox [100 100 612 792]"}, {"turned", "/Rotate 90"},
        {"turned back", "/Rotate -90"}, {"cropped and turned", "/CropBox [100 100 612 792] /Rotate 90"}};
    std::vector<std::pair<std::string, std::string>> spec;
    for (const auto& [name, extra] : pages) spec.push_back({extra, content});
    const fs::path file = MakePdf(dir, "Shown", spec);
    ASSERT_FALSE(file.empty());
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    EXPECT_EQ(doc.SearchAndReplace(u"secret", u"ZZ", 1, {TqzSearchType::stCaseSensitive}),
              static_cast<int32_t>(pages.size()));
    const fs::path out = dir / "replaced.pdf";
    doc.SaveToFile(out, false, false);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].first);
        const int page = static_cast<int>(i) + 1;
        const auto find = [](const std::vector<WordBox>& words, const std::string& w) {
            for (const WordBox& b : words)
                if (b.word == w) return b.box;
            return QRectF();
        };
        const QRectF hit = find(PeerWords(file, page), "secret");
        const QRectF now = find(PeerWords(out, page), "ZZ");
        ASSERT_FALSE(hit.isNull());
        ASSERT_FALSE(now.isNull());
        // The new word starts on the old one: its top-left corner within the
        // old word's box, give or take a few pixels (the peer's boxes reach
        // the glyphs' ascent and descent, the placement the line's box).
        const QRectF onHit = hit.adjusted(-4, -4, 0, 0);
        EXPECT_TRUE(onHit.contains(now.topLeft()))
            << "hit " << hit.left() << "," << hit.top() << " " << hit.width() << "x" << hit.height() << " new at "
            << now.left() << "," << now.top();
        EXPECT_TRUE(find(PeerWords(out, page), "secret").isNull());
    }
}

// Search and replace on a made file: the word in the middle of a Tj
// string, spread over the strings of a kerned TJ, and over two Tj's on one
// line. The saved file's text (saved in full, or as an update of the
// loaded file) holds the replacement where the word was and the word no
// more, the other words in their order.
TEST(ExProReplace, OldWordLeavesTheSavedText) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const fs::path file = MakePdf(dir, "Words",
                                  {{"", "BT /F1 24 Tf 72 700 Td (alpha secret beta) Tj 0 -40 Td "
                                        "[(gamma ) -20 (se) 15 (cret) ( delta)] TJ 0 -40 Td "
                                        "(sec) Tj (ret) Tj ( omega) Tj ET"}});
    ASSERT_FALSE(file.empty());
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    EXPECT_EQ(doc.SearchAndReplace(u"secret", u"ZZ", 1, {}), 3);
    // Saved in full and as an update of the loaded file.
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        const fs::path out = dir / (incremental ? "update.pdf" : "full.pdf");
        doc.SaveToFile(out, incremental, false);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::vector<std::string> words = Words(run({"pdftotext", out.string(), "-"}).out);
        EXPECT_EQ(std::count(words.begin(), words.end(), "secret"), 0);
        EXPECT_EQ(std::count(words.begin(), words.end(), "ZZ"), 3);
        // The other words in page order (the peer's reading order is its own
        // guess, which the gaps left by the word can change).
        std::vector<WordBox> boxes = PeerWords(out, 1);
        std::sort(boxes.begin(), boxes.end(), [](const WordBox& a, const WordBox& b) {
            const auto key = [](const WordBox& w) { return std::pair(std::round(w.box.bottom()), w.box.left()); };
            return key(a) < key(b);
        });
        std::vector<std::string> others;
        for (const WordBox& w : boxes)
            if (w.word != "ZZ") others.push_back(w.word);
        EXPECT_EQ(others, (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "omega"}));
    }
}

// The replacement lands on the hit whatever unit the component measures
// in (a print job leaves points set): the new word stands where pdftotext
// had the old one, and the words on either side keep their places (the
// white mask covers the hit, not them).
namespace {
// Page 1 drawn by pdftoppm at 96 dpi, the scale hit boxes are in.
QImage Page96(const fs::path& pdf, const fs::path& stem) {
    run({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-singlefile", "-png", pdf.string(), stem.string()});
    return QImage(QString::fromStdString(stem.string() + ".png")).convertToFormat(QImage::Format_RGB32);
}
}  // namespace

TEST(ExProReplace, ReplacementLandsOnTheHitInEveryUnit) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const fs::path file = MakePdf(dir, "Units", {{"", "BT /F1 24 Tf 72 700 Td (alpha secret beta) Tj ET"}});
    ASSERT_FALSE(file.empty());
    std::map<std::string, QRectF> before;
    for (const WordBox& w : PeerWords(file, 1)) before[w.word] = w.box;
    ASSERT_EQ(before.size(), 3u);
    const std::pair<TqzMeasurementUnit, const char*> units[] = {
        {muPixels, "pixels"}, {muPoints, "points"}, {muInches, "inches"}, {muMM, "mm"}, {muTwips, "twips"}};
    for (const auto& [unit, name] : units) {
        SCOPED_TRACE(name);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        doc.SetMeasurementUnit(unit);
        EXPECT_EQ(doc.SearchAndReplace(u"secret", u"ZZ", 1, {}), 1);
        EXPECT_EQ(doc.GetMeasurementUnit(), unit);
        const fs::path out = dir / (std::string(name) + ".pdf");
        doc.SaveToFile(out, false, false);
        std::map<std::string, QRectF> after;
        for (const WordBox& w : PeerWords(out, 1)) after[w.word] = w.box;
        ASSERT_TRUE(after.count("ZZ")) << "the replacement is not on the page";
        // The new word's box starts at the old word's left edge and stands
        // on its line (pixels at 96 dpi; the font differs, so the heights
        // may too).
        EXPECT_NEAR(after["ZZ"].left(), before["secret"].left(), 2.0);
        EXPECT_GE(after["ZZ"].top(), before["secret"].top() - 4);
        EXPECT_LE(after["ZZ"].bottom(), before["secret"].bottom() + 4);
        for (const char* kept : {"alpha", "beta"}) {
            ASSERT_TRUE(after.count(kept)) << kept;
            EXPECT_NEAR(after[kept].left(), before[kept].left(), 0.5) << kept;
        }
        EXPECT_FALSE(after.count("secret"));
        // Pixels change only round the hit: the mask lies over the old word,
        // not over its neighbours.
        const QImage was = Page96(file, dir / "was"), now = Page96(out, dir / (std::string(name) + "-now"));
        ASSERT_FALSE(was.isNull());
        ASSERT_EQ(was.size(), now.size());
        const QRect hit = before["secret"].toAlignedRect().adjusted(-4, -4, 4, 4);
        int outside = 0, inside = 0;
        for (int y = 0; y < was.height(); ++y)
            for (int x = 0; x < was.width(); ++x)
                if (was.pixel(x, y) != now.pixel(x, y)) ++(hit.contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}

// Right-to-left words are found as typed: on a Persian line our writer
// makes, the middle word gives one hit whose box is that word's on the
// page, inside the line and away from both its ends; replacing it writes
// the replacement once and keeps the other two words.
TEST(ExProReplace, RightToLeftWordsAreFoundAsTyped) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const fs::path file = dir / "persian.pdf";
    {
        TqzPDDocument made;
        made.NewDocument(TqzPDRect(0, 0, 595, 842));
        TqzPDPage* page = made.GetPage(1);
        ASSERT_NE(page, nullptr);
        page->SetRenderMode(TRenderMode::rmOverLay);
        page->GetCurrentCS()->UniCodeTextOut(u"سلام دنیای زیبا", TqzFont("Noto Naskh Arabic", 24, 0, 0), 72, 700,
                                             TqzWritingMode::wmHorizontal, 0);
        page->UpdateContentLength();
        TqzPDSaveFlags flags;
        flags.Full = true;
        made.SaveDocument(file, flags);
    }
    // pdftotext's box of the line (it gives the right-to-left line as one
    // word).
    const std::vector<WordBox> peer = PeerWords(file, 1);
    ASSERT_FALSE(peer.empty());
    QRectF line;
    for (const WordBox& w : peer) line |= w.box;

    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    TqzStringList hits;
    doc.SearchInPage(1, u"دنیای", {TqzSearchType::stCaseSensitive}, hits);
    ASSERT_EQ(hits.GetCount(), 1);
    const TqzIntRect& r = dynamic_cast<TqzSearchElement*>(hits.qzGetObject(0))->BoundingRect();
    const QRectF hit(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
    EXPECT_TRUE(line.adjusted(-2, -4, 2, 4).contains(hit)) << "line " << line.left() << " " << line.right();
    // The middle word, away from both ends of the line.
    EXPECT_LT(hit.width(), 0.6 * line.width());
    EXPECT_GT(hit.left(), line.left() + 0.15 * line.width()) << hit.left();
    EXPECT_LT(hit.right(), line.right() - 0.15 * line.width()) << hit.right();
    // Words that are not on the page, or only part of one reversed, give none.
    for (const char16_t* absent : {u"ایند", u"دنیا زیبا سلام"}) {
        TqzStringList none;
        doc.SearchInPage(1, absent, {TqzSearchType::stCaseSensitive}, none);
        EXPECT_EQ(none.GetCount(), 0);
    }

    EXPECT_EQ(doc.SearchAndReplace(u"دنیای", u"ZZ", 1, {TqzSearchType::stCaseSensitive}), 1);
    const fs::path out = dir / "replaced.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string after = run({"pdftotext", out.string(), "-"}).out;
    EXPECT_EQ(Occurrences(after, "ZZ"), 1) << after;
    EXPECT_EQ(Occurrences(after, "سلام"), 1) << after;
    EXPECT_EQ(Occurrences(after, "زیبا"), 1) << after;
    // The word's glyphs are gone from the page: reading the saved file
    // again finds it no more. (pdftotext still gives it: it reads the
    // span's /ActualText, which the writer put round the whole line.)
    TqzPDFDocument saved;
    ASSERT_TRUE(saved.LoadFromFile(out));
    TqzStringList left;
    saved.SearchInPage(1, u"دنیای", {TqzSearchType::stCaseSensitive}, left);
    EXPECT_EQ(left.GetCount(), 0);
    saved.SearchInPage(1, u"زیبا", {TqzSearchType::stCaseSensitive}, left);
    EXPECT_EQ(left.GetCount(), 1);
}
