// The search device: hits found in its lines against pdftotext on real
// pages (counts and boxes), and small pages for what the device records:
// invisible text, a font size of 0, ToUnicode by raw code, word spaces with
// their own rectangles, word gaps and scripts of turned lines, tiny text
// whose space measures nothing, lists that already hold lines, and the flat
// functions over the list.

#include "PDLineAnalyzer.h"
#include "PDState.h"
#include "PageText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace orivant::test;

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

// Whole-word occurrences of AWord in AText, as start indexes.
std::vector<qsizetype> WholeWordHits(const QString& AText, const QString& AWord) {
    std::vector<qsizetype> hits;
    for (qsizetype at = AText.indexOf(AWord); at >= 0; at = AText.indexOf(AWord, at + AWord.size())) {
        const bool before = at > 0 && IsWordChar(AText[at - 1]);
        const bool after = at + AWord.size() < AText.size() && IsWordChar(AText[at + AWord.size()]);
        if (!before && !after) hits.push_back(at);
    }
    return hits;
}

// A word without the punctuation around it.
QString Trimmed(const QString& AText) {
    qsizetype a = 0, b = AText.size();
    while (a < b && !IsWordChar(AText[a])) ++a;
    while (b > a && !IsWordChar(AText[b - 1])) --b;
    return AText.mid(a, b - a);
}

// The box of characters [AFirst, AFirst + ACount) of a line: the union of
// their rectangles.
QRectF HitBox(const TqzLine& ALine, qsizetype AFirst, qsizetype ACount) {
    QRectF box;
    for (qsizetype i = AFirst; i < AFirst + ACount; ++i)
        if (const TqzPDRect* r = ALine.GetRect(int32_t(i)))
            box |= QRectF(QPointF(r->GetLeft(), r->GetTop()), QPointF(r->GetRight(), r->GetBottom()));
    return box;
}

TEST(PDSearchDevice, HitsMatchPdftotextCountsAndBoxes) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    ORIVANT_REQUIRE_FIXTURE(dir);
    const struct {
        const char* file;
        int page;
        std::vector<const char*> words;
        // A word of one letter has an ink box of a fraction of pdftotext's
        // box of the font's whole height (an "a" of about a third), so
        // there a fifth of overlap is asked for.
        bool letters = false;
    } cases[] = {
        {"sample-files/minimal-document.pdf", 1, {"Lorem", "dolor", "sed", "et", "amet"}},
        {"sample-files/002-trivial-libre-office-writer.pdf", 1, {"Lorem", "ipsum", "dolor", "et"}},
        {"sample-files/google-doc-document.pdf", 1, {"better", "than", "is", "Readability"}},
        {"sample-files/crazyones-pdfa.pdf", 1, {"the", "They", "crazy", "and"}},
        {"feature-files/tracemonkey.pdf", 1, {"the", "trace", "JavaScript", "of", "compilation"}},
        {"feature-files/tracemonkey.pdf", 9, {"the", "trace", "LIR", "is"}},
        {"feature-files/standard_fonts.pdf", 2, {"TCPDF", "Example", "quick"}},
        // Letters whose accents are glyphs of their own (TeX), found as
        // the letters they make; pdftotext writes them as a letter and a
        // combining mark.
        {"sample-files/GeoTopo-komprimiert.pdf", 60, {"ã", "H̃", "γ̃"}, true},
        {"sample-files/GeoTopo-komprimiert.pdf", 62, {"Ũ", "Ỹ", "X̃"}, true},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = dir / c.file;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "missing fixture " << file.string();
            continue;
        }
        const PageLines ours = RenderPageText(file, c.page, false);
        const QString peerText =
            QString::fromStdString(
                run({"pdftotext", "-f", std::to_string(c.page), "-l", std::to_string(c.page), file.string(), "-"}).out)
                .normalized(QString::NormalizationForm_C);
        const std::vector<PeerWord> peerWords = PeerWordBoxes(file, c.page);
        for (const char* w : c.words) {
            const QString word = QString::fromUtf8(w).normalized(QString::NormalizationForm_C);
            SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page) + " \"" + w + "\"");
            size_t ourCount = 0, compound = 0;
            for (size_t l = 0; l < ours.Texts.size(); ++l) {
                const TqzLine* line = ours.Line(l);
                ASSERT_NE(line, nullptr);
                // Character n of the text has rectangle n.
                ASSERT_EQ(size_t(line->GetRectSize()), ours.Texts[l].size());
                for (qsizetype at : WholeWordHits(Q(ours.Texts[l]), word)) {
                    ++ourCount;
                    // Against pdftotext's box of the same word (punctuation
                    // around it aside); a hit inside a compound such as
                    // "trace-based" has no word box of its own there.
                    const QRectF box = HitBox(*line, at, word.size());
                    double best = -1;
                    for (const PeerWord& p : peerWords)
                        if (Trimmed(p.Text) == word && box.intersects(p.Box)) best = std::max(best, IoU(box, p.Box));
                    if (best >= 0) EXPECT_GE(best, c.letters ? 0.2 : 0.5) << "hit at " << box.x() << "," << box.y();
                    else ++compound;
                }
            }
            EXPECT_EQ(ourCount, WholeWordHits(peerText, word).size());
            EXPECT_GT(ourCount, compound);
        }
    }
}

}  // namespace

namespace {

// A one-page file of the content in Helvetica (or the given resources).
struct SmallPage {
    TempDir Dir;
    std::filesystem::path File;
    explicit SmallPage(const std::string& AContent, const std::string& AResources = kHelveticaResources,
                       const std::vector<std::string>& AMore = {})
        : File(WriteOnePage(Dir, AContent, AResources, AMore)) {}
};

std::vector<QRectF> Rects(const TqzLine& ALine) {
    std::vector<QRectF> out;
    for (int32_t i = 0; i < ALine.GetRectSize(); ++i) {
        const TqzPDRect* r = ALine.GetRect(i);
        out.emplace_back(QPointF(r->GetLeft(), r->GetTop()), QPointF(r->GetRight(), r->GetBottom()));
    }
    return out;
}

bool Near(const QRectF& A, const QRectF& B, double ATolerance = 1e-6) {
    return std::abs(A.left() - B.left()) < ATolerance && std::abs(A.top() - B.top()) < ATolerance &&
           std::abs(A.right() - B.right()) < ATolerance && std::abs(A.bottom() - B.bottom()) < ATolerance;
}

// Text in render mode 3 (an OCR layer) gets the boxes the same text gets
// when it is painted, line by line.
TEST(PDSearchDevice, InvisibleTextHasRealBoxes) {
    const std::string lines = "BT /F1 12 Tf 20 150 Td (Scanned first line) Tj 0 -20 Td (and the second) Tj ET";
    SmallPage shown(lines), hidden("3 Tr " + lines);
    const PageLines a = RenderPageText(shown.File, 1, false), b = RenderPageText(hidden.File, 1, false);
    ASSERT_EQ(b.Texts, (std::vector<std::u16string>{u"Scanned first line", u"and the second"}));
    ASSERT_EQ(a.Texts, b.Texts);
    for (size_t l = 0; l < b.Texts.size(); ++l) {
        const std::vector<QRectF> ra = Rects(*a.Line(l)), rb = Rects(*b.Line(l));
        ASSERT_EQ(ra.size(), rb.size());
        for (size_t i = 0; i < ra.size(); ++i) EXPECT_TRUE(Near(ra[i], rb[i])) << "line " << l << " char " << i;
    }
    // A letter's box is its glyph (a capital S with its overshoots), not the 3.6 x 7 stand-in.
    const QRectF s = Rects(*b.Line(0))[0];
    EXPECT_NEAR(s.height(), 12 * 0.75, 0.6);
    EXPECT_NEAR(s.bottom(), 200 - 150, 0.5);
}

// Records the font size the state has when each text object ends.
class SizeWatcher : public TqzSearchDevice {
public:
    using TqzSearchDevice::TqzSearchDevice;
    void EndTextObject(TqzPDState& State) override { Sizes.push_back(State.GetFontSize()); }
    std::vector<double> Sizes;
};

// A font size of 0 is placed as 8, and the state keeps its 0.
TEST(PDSearchDevice, FontSizeZeroIsMeasuredAsEight) {
    SmallPage zero("BT /F1 0 Tf 20 100 Td (Zero) Tj ET"), eight("BT /F1 8 Tf 20 100 Td (Zero) Tj ET");
    const PageLines z = RenderPageText(zero.File, 1, false), e = RenderPageText(eight.File, 1, false);
    ASSERT_EQ(z.Texts, std::vector<std::u16string>{u"Zero"});
    const std::vector<QRectF> rz = Rects(*z.Line(0)), re = Rects(*e.Line(0));
    ASSERT_EQ(rz.size(), re.size());
    for (size_t i = 0; i < rz.size(); ++i) EXPECT_TRUE(Near(rz[i], re[i])) << i;
    TqzWideStringList list;
    SizeWatcher watcher(&list);
    RenderPage(*OpenDocument(zero.File), 1, watcher, 72);
    EXPECT_EQ(watcher.Sizes, std::vector<double>{0});
}

// ToUnicode is looked up with the code as shown, whatever the font makes of
// it; a code the map lacks keeps the font's own character.
TEST(PDSearchDevice, ToUnicodeByRawCode) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
        "1 begincodespacerange <00> <FF> endcodespacerange "
        "2 beginbfchar <41> <0051> <43> <00E9> endbfchar endcmap end end";
    SmallPage page("BT /F1 20 Tf 20 100 Td (ABCD) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                    "/Encoding << /Differences [65 /x /y /z /w] >> /ToUnicode 6 0 R >>",
                    "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    const PageLines lines = RenderPageText(page.File, 1, false);
    EXPECT_EQ(lines.Texts, std::vector<std::u16string>{u"Qy\u00e9w"});
}

// Composite fonts: the text agrees with pdftotext's.
TEST(PDSearchDevice, CompositeFontsReadLikePdftotext) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    ORIVANT_REQUIRE_FIXTURE(dir);
    for (const char* name : {"feature-files/arial_unicode_en_cidfont.pdf", "feature-files/cid_cff.pdf",
                             "feature-files/noembed-identity.pdf"}) {
        const std::filesystem::path file = dir / name;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "missing fixture " << file.string();
            continue;
        }
        SCOPED_TRACE(name);
        const TextScore s = CompareWords(Joined(RenderPageText(file, 1, false)), QString::fromStdString(run({"pdftotext", "-l", "1", file.string(), "-"}).out));
        EXPECT_GT(s.PeerWords, 0u);
        EXPECT_DOUBLE_EQ(s.F1, 1.0);
    }
}

// Spaces the analysis puts between words have rectangles of their own,
// over the gap, so character n of the text is rectangle n; GetLineCharRect
// gives them as whole points.
TEST(PDSearchDevice, InsertedSpacesHaveTheirOwnRectangles) {
    // "near" is 40 wide at 20 points, a space about 5: runs 10 apart are one
    // line; 15 apart, two columns that the same-row pass joins again.
    for (const char* move : {"50", "55"}) {
        SmallPage runs(std::string("BT /F1 20 Tf 20 50 Td (near) Tj ") + move + " 0 Td (far) Tj ET");
        const PageLines lines = RenderPageText(runs.File, 1, false);
        ASSERT_EQ(lines.Texts, std::vector<std::u16string>{u"near far"}) << move;
    }
    SmallPage page("BT /F1 20 Tf 20 100 Td [(Hello) -600 (world)] TJ ET "
                   "BT /F1 20 Tf 20 50 Td (near) Tj 50 0 Td (far) Tj ET");
    const PageLines lines = RenderPageText(page.File, 1, false);
    ASSERT_EQ(lines.Texts, (std::vector<std::u16string>{u"Hello world", u"near far"}));
    for (size_t l = 0; l < lines.Texts.size(); ++l) {
        const std::vector<QRectF> r = Rects(*lines.Line(l));
        ASSERT_EQ(r.size(), lines.Texts[l].size());
        const size_t space = lines.Texts[l].find(u' ');
        EXPECT_DOUBLE_EQ(r[space].left(), r[space - 1].right());
        EXPECT_DOUBLE_EQ(r[space].right(), r[space + 1].left());
    }
    TqzIntRect rect;
    ASSERT_TRUE(GetLineCharRect(lines.List.get(), 0, 6, rect));
    const QRectF space = Rects(*lines.Line(0))[5];
    EXPECT_EQ(rect.Left, int(std::floor(space.left())));
    EXPECT_EQ(rect.Top, int(std::floor(space.top())));
    EXPECT_EQ(rect.Right, int(std::ceil(space.right())));
    EXPECT_EQ(rect.Bottom, int(std::ceil(space.bottom())));
}

// Words one after the other, to compare and print.
std::string Spelled(const QString& AText) {
    std::string out;
    for (const QString& w : Words(AText)) out += (out.empty() ? "" : "|") + w.toStdString();
    return out;
}

// A page (300 x 300, turned by the page extra APageRotate) whose text
// object sets Helvetica as F1 and Times as F2 at 12 points, its text
// matrix turned by ADegrees at (150, 150), then draws ABody.
std::filesystem::path WriteTurnedLine(const TempDir& ADir, double ADegrees, const std::string& APageRotate,
                                      const std::string& ABody) {
    const double a = ADegrees * std::numbers::pi / 180;
    char matrix[96];
    std::snprintf(matrix, sizeof matrix, "%.6f %.6f %.6f %.6f 150 150 Tm", std::cos(a), std::sin(a), -std::sin(a),
                  std::cos(a));
    const std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                  "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>";
    const std::filesystem::path file = ADir / "line.pdf";
    writeFile(file, onePagePdf("[0 0 300 300]", resources, "BT /F1 12 Tf " + std::string(matrix) + " " + ABody + " ET",
                               APageRotate));
    return file;
}

// A line of two runs ("Hello" in Helvetica, "World" in Times) with a word
// gap between them, made by a TJ adjustment (both runs one text element)
// or by a Td move (two elements), drawn upright, turned a right angle
// either way, upside down, a few degrees off, or upright on a page that
// /Rotate turns: the gap is measured along the line, so the words come out
// apart and in order, as pdftotext reads them, and the space put between
// them has a rectangle over the gap.
TEST(PDSearchDevice, TurnedLinesKeepTheirWordGaps) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    struct Case {
        const char* Name;
        double Degrees;
        const char* PageRotate;
    };
    const Case cases[] = {
        {"upright", 0, ""},           {"turned left", 90, ""},  {"upside down", 180, ""},
        {"turned right", 270, ""},    {"skewed up", 3, ""},     {"skewed down", -4, ""},
        {"page turned", 0, "/Rotate 90"},
    };
    // "Hello" is 27.3 wide at 12 points, a space some 3.3: both gaps lie
    // between half a space and two.
    const std::pair<const char*, const char*> gaps[] = {{"TJ", "[-450] TJ"}, {"Td", "33 0 Td"}};
    for (const Case& c : cases) {
        for (const auto& [gapName, gap] : gaps) {
            SCOPED_TRACE(std::string(c.Name) + ", gap by " + gapName);
            TempDir dir;
            const std::filesystem::path file =
                WriteTurnedLine(dir, c.Degrees, c.PageRotate, std::string("(Hello) Tj ") + gap + " /F2 12 Tf (World) Tj");
            ASSERT_EQ(Spelled(QString::fromStdString(run({"pdftotext", file.string(), "-"}).out)), "Hello|World");
            for (bool exportText : {false, true}) {
                const PageLines lines = RenderPageText(file, 1, exportText);
                const std::string all = Joined(lines).toStdString();
                EXPECT_EQ(Spelled(Joined(lines)), "Hello|World") << exportText << " " << all;
                if (lines.Texts.size() != 1) {
                    ADD_FAILURE() << exportText << " not one line: " << all;
                    continue;
                }
                if (exportText) continue;
                // The space lies between the "o" and the "W" along the line.
                const size_t space = lines.Texts[0].find(u' ');
                const std::vector<QRectF> r = Rects(*lines.Line(0));
                ASSERT_EQ(r.size(), lines.Texts[0].size());
                if (space == std::u16string::npos || space == 0 || space + 1 >= r.size()) {
                    ADD_FAILURE() << "no space between the words: " << all;
                    continue;
                }
                const double a = c.Degrees * std::numbers::pi / 180;
                QPointF along(std::cos(a), -std::sin(a));
                if (*c.PageRotate) along = QPointF(-along.y(), along.x());
                const auto at = [&](const QRectF& R) { return QPointF::dotProduct(R.center(), along); };
                EXPECT_LT(at(r[space - 1]), at(r[space]));
                EXPECT_LT(at(r[space]), at(r[space + 1]));
            }
        }
    }
}

// A subscript set as a run of its own below a turned line ("U" with a
// smaller "2" moved down by Td, then "= R") stays in its word and its line
// however the line is turned, as pdftotext reads it.
TEST(PDSearchDevice, TurnedLinesKeepTheirScripts) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    for (double degrees : {0.0, 90.0, 180.0, 270.0}) {
        SCOPED_TRACE(degrees);
        TempDir dir;
        const std::filesystem::path file =
            WriteTurnedLine(dir, degrees, "", "(U) Tj 8.7 -3 Td /F1 8 Tf (2) Tj 8 3 Td /F1 12 Tf (= R) Tj");
        ASSERT_EQ(Spelled(QString::fromStdString(run({"pdftotext", file.string(), "-"}).out)), "U2|R");
        for (bool exportText : {false, true}) {
            const PageLines lines = RenderPageText(file, 1, exportText);
            EXPECT_EQ(lines.Texts.size(), 1u) << exportText << " " << Joined(lines).toStdString();
            EXPECT_EQ(Spelled(Joined(lines)), "U2|R") << exportText << " " << Joined(lines).toStdString();
        }
    }
}

// Text so small that a screen measures its space as nothing: gaps are
// still weighed against a width, the spaces are few and every rectangle is
// finite.
TEST(PDSearchDevice, ZeroSpaceWidthDividesNothing) {
    TqzTextFont tiny;
    tiny.Name = "Helvetica";
    tiny.Size = 0;
    EXPECT_EQ(ScreenTextWidth(tiny, u" "), 0);
    EXPECT_GT(SpaceWidthOf(tiny), 0);
    SmallPage page("BT /F1 0.3 Tf 20 100 Td (ab) Tj 2 0 Td (cd) Tj ET");
    for (bool exportText : {false, true}) {
        const PageLines lines = RenderPageText(page.File, 1, exportText);
        ASSERT_EQ(lines.Texts.size(), 1u);
        const QString text = Q(lines.Texts[0]);
        EXPECT_TRUE(text.startsWith("ab") && text.endsWith("cd")) << text.toStdString();
        EXPECT_LE(text.size(), 9);
        if (!exportText) {
            const std::vector<QRectF> r = Rects(*lines.Line(0));
            ASSERT_EQ(r.size(), size_t(text.size()));
            for (const QRectF& q : r) EXPECT_TRUE(std::isfinite(q.left()) && std::isfinite(q.right()));
        }
    }
}

// A list that already holds entries keeps them as they were; the page's
// lines come after them.
TEST(PDSearchDevice, EarlierEntriesStayAsTheyWere) {
    SmallPage page("BT /F1 12 Tf 20 150 Td (Upper) Tj 0 -40 Td (Lower) Tj ET");
    TqzWideStringList list(true);
    list.Add(u"typed by hand");
    auto kept = std::make_unique<TqzLine>();
    kept->SetStartY(7);
    TqzLine* keptLine = kept.get();
    list.AddObject(u"an earlier line", std::move(kept));
    list.Add(u"");
    TqzSearchDevice device(&list);
    RenderPage(*OpenDocument(page.File), 1, device, 72);
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.Get(0), u"typed by hand");
    EXPECT_EQ(list.qzGetObject(0), nullptr);
    EXPECT_EQ(list.Get(1), u"an earlier line");
    EXPECT_EQ(list.qzGetObject(1), keptLine);
    EXPECT_EQ(list.Get(2), u"");
    EXPECT_EQ(list.Get(3), u"Upper");
    EXPECT_EQ(list.Get(4), u"Lower");
}

TEST(PDSearchDevice, FlatFunctionsForgiveBadIndexes) {
    SmallPage page("BT /F1 12 Tf 20 150 Td (Hit) Tj ET");
    const PageLines lines = RenderPageText(page.File, 1, false);
    lines.List->Add(u"no line object");
    const TqzWideStringList* list = lines.List.get();
    const struct {
        const TqzWideStringList* list;
        int32_t line, charNo;
        bool found;
    } cases[] = {
        {nullptr, 0, 1, false}, {list, -1, 1, false}, {list, 2, 1, false}, {list, 1, 1, false},
        {list, 0, 0, false},    {list, 0, 4, false},  {list, 0, 1, true},  {list, 0, 3, true},
    };
    for (const auto& c : cases) {
        TqzIntRect rect{1, 2, 3, 4};
        EXPECT_EQ(GetLineCharRect(c.list, c.line, c.charNo, rect), c.found) << c.line << " " << c.charNo;
        if (!c.found) EXPECT_TRUE(rect.Left == 0 && rect.Top == 0 && rect.Right == 0 && rect.Bottom == 0);
        else EXPECT_TRUE(rect.Right > rect.Left && rect.Bottom > rect.Top);
    }
    std::u16string text = u"stale";
    GetLineText(text, list, 0);
    EXPECT_EQ(text, u"Hit");
    GetLineText(text, list, 7);
    EXPECT_EQ(text, u"");
    GetLineText(text, nullptr, 0);
    EXPECT_EQ(text, u"");
}

// Type 3 glyphs are characters: their text comes from the ToUnicode map,
// else the encoding's glyph name, else the code, and their boxes stand
// where the glyphs are drawn, one advance apart. pdftotext reads the same
// where the names are standard ones.
TEST(PDSearchDevice, Type3TextReadsLikeOtherSimpleFonts) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                             "1 begincodespacerange <00> <FF> endcodespacerange "
                             "2 beginbfchar <61> <0058> <62> <00E9> endbfchar endcmap end end";
    const struct {
        const char* name;
        std::string names, more;
        std::u16string text;
        bool peer;
    } cases[] = {
        {"glyph names", "/a /b", "", u"ababab", true},
        {"ToUnicode first", "/a /b", "/ToUnicode 8 0 R", u"X\u00e9X\u00e9X\u00e9", true},
        {"names no one knows give the code", "/g1 /g2", "", u"ababab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                                 "/CharProcs << /a 6 0 R /b 7 0 R /g1 6 0 R /g2 7 0 R >> "
                                 "/Encoding << /Differences [97 " + c.names + "] >> "
                                 "/FirstChar 97 /LastChar 98 /Widths [100 100] " + c.more + " >>";
        auto stream = [](const std::string& data) {
            return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
        };
        SmallPage page("BT /T3 20 Tf 20 100 Td (ababab) Tj ET", "<< /Font << /T3 5 0 R >> >>",
                       {font, stream("100 0 d0 0 0 100 100 re f"), stream("100 0 d0 0 0 60 100 re f"), stream(cmap)});
        const PageLines lines = RenderPageText(page.File, 1, false);
        ASSERT_EQ(lines.Texts.size(), 1u);
        EXPECT_EQ(lines.Texts[0], c.text);
        // Six boxes, 20 points apart, on the glyphs' 20-point-high cell.
        ASSERT_NE(lines.Line(0), nullptr);
        const std::vector<QRectF> rects = Rects(*lines.Line(0));
        ASSERT_EQ(rects.size(), 6u);
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].left(), 20 + 20.0 * i, 0.01);
            EXPECT_NEAR(rects[i].top(), 200 - 120, 0.01);
            EXPECT_NEAR(rects[i].bottom(), 200 - 100, 0.01);
        }
        if (c.peer) {
            const QString peer = QString::fromStdString(run({"pdftotext", page.File.string(), "-"}).out).trimmed();
            EXPECT_EQ(peer, Q(c.text));
        }
    }
}

}  // namespace

namespace {

// Thousands of runs, each a line or a column of its own, or crowded in
// two sizes onto baselines a fraction of a point apart (every run a
// candidate script of its neighbours): every run comes out once, and the
// analysis does not measure its way through every pair.
TEST(PDSearchDevice, ManyRunsComeOutOnce) {
    std::string columns = "BT /F1 10 Tf 0 100 Td ", rows = "BT /F1 10 Tf 20 0 Td ", crowded = "BT 20 0 Td ";
    // Turned a right angle, each run on a line of its own.
    std::string turned = "BT /F1 10 Tf 0 1 -1 0 20 20 Tm ";
    constexpr int kRuns = 3000;
    for (int i = 0; i < kRuns; ++i) {
        columns += "(c) Tj 60 0 Td ";
        rows += "(r) Tj 0 15 Td ";
        turned += "(r) Tj 0 -15 Td ";
        // Each run a little further along than a copy drawn over the one two
        // before it (which reads once) would be.
        crowded += std::string(i % 2 ? "/F1 3 Tf" : "/F1 4 Tf") + " (c) Tj " + (i % 2 ? "-0.5" : "1.0") + " 0.1 Td ";
    }
    for (const std::string& content : {columns + "ET", rows + "ET", crowded + "ET", turned + "ET"}) {
        // A page large enough to hold every run: text off the page is not read.
        TempDir dir;
        const std::filesystem::path file = dir / "page.pdf";
        writeFile(file, onePagePdf("[0 0 180100 45100]", kHelveticaResources, content));
        for (bool exportText : {false, true}) {
            const PageLines lines = RenderPageText(file, 1, exportText);
            size_t letters = 0;
            for (const auto& t : lines.Texts) letters += size_t(std::count_if(t.begin(), t.end(), [](char16_t c) {
                return c == u'c' || c == u'r';
            }));
            EXPECT_EQ(letters, size_t(kRuns)) << exportText;
        }
    }
}

}  // namespace
