// The text-export device: real pages against pdftotext -layout (word bag and
// word order), the formatting and plain modes on small pages, and what
// reaches the caller's list.

#include "PageText.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

std::string PeerLayoutText(const std::filesystem::path& AFile, int APage) {
    return run({"pdftotext", "-layout", "-f", std::to_string(APage), "-l", std::to_string(APage), AFile.string(), "-"})
        .out;
}

// Latin text pages of several producers: pdfTeX (justified, two columns,
// per-word kerning), LibreOffice, Google Docs (every glyph placed on its
// own), TCPDF's standard fonts, a PDF/A file, multi-column text, LaTeX
// mathematics.
TEST(PDTextExport, LatinPagesMatchPdftotextLayout) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    ORIVANT_REQUIRE_FIXTURE(dir);
    const struct {
        const char* file;
        int page;
    } pages[] = {
        {"sample-files/minimal-document.pdf", 1},
        {"sample-files/002-trivial-libre-office-writer.pdf", 1},
        {"sample-files/google-doc-document.pdf", 1},
        {"sample-files/crazyones-pdfa.pdf", 1},
        {"sample-files/multicolumn.pdf", 1},
        {"sample-files/multicolumn.pdf", 2},
        {"sample-files/pdflatex-4-pages.pdf", 2},
        {"sample-files/mistitled_outlines_example.pdf", 3},
        {"feature-files/tracemonkey.pdf", 1},
        {"feature-files/tracemonkey.pdf", 9},
        {"feature-files/standard_fonts.pdf", 3},
        {"feature-files/calgray.pdf", 1},
        {"feature-files/rotation.pdf", 2},
        // LaTeX mathematics: subscripts, superscripts and primes set as runs
        // of their own beside their bases.
        {"sample-files/GeoTopo-komprimiert.pdf", 11},
        {"sample-files/GeoTopo-komprimiert.pdf", 44},
        // Accents drawn as glyphs of their own over their letters (TeX's
        // tilde over a, x and capitals).
        {"sample-files/GeoTopo-komprimiert.pdf", 60},
        {"sample-files/GeoTopo-komprimiert.pdf", 62},
        {"sample-files/GeoTopo-komprimiert.pdf", 67},
        {"sample-files/GeoTopo-komprimiert.pdf", 74},
        {"sample-files/GeoTopo-komprimiert.pdf", 108},
    };
    for (const auto& p : pages) {
        const std::filesystem::path file = dir / p.file;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "missing fixture " << file.string();
            continue;
        }
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        const PageLines ours = RenderPageText(file, p.page, true);
        const TextScore s = CompareWords(Joined(ours), QString::fromStdString(PeerLayoutText(file, p.page)));
        EXPECT_GT(s.PeerWords, 10u);
        EXPECT_GE(s.F1, 0.95);
        EXPECT_GE(s.Order, 0.90);
        // Formatting mode hands out texts alone.
        for (int32_t i = 0; i < ours.List->GetCount(); ++i) EXPECT_EQ(ours.List->qzGetObject(i), nullptr);
    }
}

}  // namespace

namespace {

// Two columns with a wide gap: formatting keeps the row as one line with
// the gap as a tab (four or more double space widths) or spaces; without
// formatting each column is a line of its own, with its TqzLine.
TEST(PDTextExport, ColumnsInBothModes) {
    TempDir dir;
    const struct {
        const char* gap;  // where the right column starts ("Left col" is 38.7 wide, a space 3)
        std::u16string formatted;
    } cases[] = {
        {"300", u"Left col\tRight col"},
        {"48", u"Left col  Right col"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file =
            WriteOnePage(dir, std::string("BT /F1 12 Tf 20 150 Td (Left col) Tj ") + c.gap + " 0 Td (Right col) Tj ET");
        const PageLines formatted = RenderPageText(file, 1, true);
        EXPECT_EQ(formatted.Texts, std::vector<std::u16string>{c.formatted}) << c.gap;
        const PageLines plain = RenderPageText(file, 1, false);
        ASSERT_EQ(plain.Texts, (std::vector<std::u16string>{u"Left col", u"Right col"})) << c.gap;
        for (size_t l = 0; l < 2; ++l) {
            ASSERT_NE(plain.Line(l), nullptr);
            EXPECT_EQ(size_t(plain.Line(l)->GetRectSize()), plain.Texts[l].size());
        }
    }
}

// Line texts ending in CR LF are written without them; a lone LF stays.
// (A font's ToUnicode map can give any character, line ends included.)
TEST(PDTextExport, LineEndsInTexts) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
        "1 begincodespacerange <00> <FF> endcodespacerange "
        "2 beginbfchar <01> <000D> <02> <000A> endbfchar endcmap end end";
    TempDir dir;
    const std::filesystem::path file =
        WriteOnePage(dir, "BT /F1 12 Tf 20 150 Td (First\\001\\002) Tj 0 -40 Td (Second\\002) Tj ET",
              "<< /Font << /F1 5 0 R >> >>",
              {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
               "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    EXPECT_EQ(RenderPageText(file, 1, true).Texts, (std::vector<std::u16string>{u"First", u"Second\n"}));
    EXPECT_EQ(RenderPageText(file, 1, false).Texts, (std::vector<std::u16string>{u"First\r\n", u"Second\n"}));
}

TEST(PDTextExport, PageWithoutTextAddsNothing) {
    TempDir dir;
    const std::filesystem::path file = WriteOnePage(dir, "0 0 1 rg 20 20 100 100 re f");
    for (bool formatting : {true, false}) {
        TqzWideStringList list;
        list.Add(u"before");
        TqzTextExport device(&list, formatting);
        RenderPage(*OpenDocument(file), 1, device, 72);
        EXPECT_EQ(list.GetCount(), 1);
        EXPECT_EQ(device.GetPageLineCount(), formatting ? -1 : 0);
    }
}

// One device, two pages: each page's lines are added once.
TEST(PDTextExport, OneDeviceServesPageAfterPage) {
    TempDir dir;
    const std::filesystem::path file = WriteOnePage(dir, "BT /F1 12 Tf 20 150 Td (Again) Tj ET");
    auto doc = OpenDocument(file);
    TqzWideStringList list;
    TqzTextExport device(&list, true);
    RenderPage(*doc, 1, device, 72);
    RenderPage(*doc, 1, device, 72);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Get(1), u"Again");
    EXPECT_EQ(device.GetYFactor(), 8);
    EXPECT_GT(device.GetXFactor(), 0);
}

}  // namespace

namespace {

// Words of each non-empty line.
std::vector<std::vector<QString>> LineWords(const QString& AText) {
    std::vector<std::vector<QString>> out;
    for (const QString& line : AText.split(u'\n'))
        if (std::vector<QString> w = Words(line); !w.empty()) out.push_back(std::move(w));
    return out;
}

// Superscripts and subscripts set as runs of their own (moved by Td, in a
// smaller size) join the line they belong to at their place, as do
// punctuation runs whose ink sits off the baseline; lines that only come
// close (tight leading, a smaller line under a larger one, table rows with
// smaller figures, columns on baselines of their own) stay apart. Both
// modes, and the rows against pdftotext -layout.
TEST(PDTextExport, ScriptsJoinTheirLine) {
    const struct {
        const char* name;
        std::string content;
        std::vector<std::u16string> formatted, plain;
    } cases[] = {
        {"subscript and superscript, tight leading",
         "BT /F1 12 Tf 20 150 Td (Water is H) Tj ET BT /F1 8 Tf 76.004 147 Td (2) Tj ET "
         "BT /F1 12 Tf 80.452 150 Td (O here) Tj ET BT /F1 12 Tf 20 138 Td (E = mc) Tj ET "
         "BT /F1 8 Tf 57.68 143 Td (2) Tj ET BT /F1 12 Tf 62.128 138 Td ( tight) Tj ET "
         "BT /F1 12 Tf 20 126 Td (after) Tj ET",
         {u"Water is H2O here", u"E = mc2 tight", u"after"},
         {u"Water is H2O here", u"E = mc2 tight", u"after"}},
        {"scripts set apart by a gap are words of their own",
         "BT /F1 10 Tf 20 150 Td (S) Tj ET BT /F1 7 Tf 27.27 153.6 Td (2) Tj ET "
         "BT /F1 10 Tf 31.662 150 Td (z) Tj ET BT /F1 10 Tf 36.662 150 Td ( and x) Tj ET "
         "BT /F1 7 Tf 63.902 148.5 Td (1) Tj ET BT /F1 10 Tf 67.794 150 Td (, y) Tj ET "
         "BT /F1 7 Tf 78.354 148.5 Td (2) Tj ET",
         {u"S 2 z and x1, y2"},
         {u"S 2 z and x1, y2"}},
        {"punctuation runs off the baseline",
         "BT /F1 10 Tf 20 150 Td (\\(a) Tj ET BT /F1 10 Tf 28.89 150 Td (,) Tj ET "
         "BT /F1 10 Tf 34.45 150 Td (b\\)) Tj ET BT /F1 10 Tf 46.12 150 Td (-) Tj ET "
         "BT /F1 10 Tf 52.23 150 Td (c) Tj ET",
         {u"(a, b) - c"},
         {u"(a, b) - c"}},
        {"columns a little apart share a row, further apart they do not",
         "BT /F1 10 Tf 20 150 Td (left column one) Tj ET BT /F1 10 Tf 250 147 Td (right column one) Tj ET "
         "BT /F1 10 Tf 20 138 Td (left column two) Tj ET BT /F1 10 Tf 250 132 Td (right column two) Tj ET",
         {u"left column one\tright column one", u"left column two", u"right column two"},
         {u"left column one", u"right column one", u"left column two", u"right column two"}},
        {"table rows with smaller raised figures",
         "BT /F1 10 Tf 20 150 Td (cell 0 a) Tj ET BT /F1 7 Tf 90 151.5 Td (0) Tj ET "
         "BT /F1 10 Tf 20 139 Td (cell 1 a) Tj ET BT /F1 7 Tf 90 140.5 Td (7) Tj ET "
         "BT /F1 10 Tf 20 128 Td (cell 2 a) Tj ET BT /F1 7 Tf 90 129.5 Td (14) Tj ET",
         {u"cell 0 a\t0", u"cell 1 a\t7", u"cell 2 a\t14"},
         {u"cell 0 a", u"0", u"cell 1 a", u"7", u"cell 2 a", u"14"}},
        {"a smaller line under a larger one",
         "BT /F1 12 Tf 20 150 Td (Large heading text) Tj ET BT /F1 7 Tf 20 144 Td (small note under it) Tj ET",
         {u"Large heading text", u"small note under it"},
         {u"Large heading text", u"small note under it"}},
    };
    const bool peer = haveTool("pdftotext");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path file = WriteOnePage(dir, c.content);
        const PageLines formatted = RenderPageText(file, 1, true);
        EXPECT_EQ(formatted.Texts, c.formatted);
        const PageLines plain = RenderPageText(file, 1, false);
        EXPECT_EQ(plain.Texts, c.plain);
        for (size_t l = 0; l < plain.Texts.size(); ++l) {
            ASSERT_NE(plain.Line(l), nullptr);
            EXPECT_EQ(size_t(plain.Line(l)->GetRectSize()), plain.Texts[l].size());
        }
        if (peer) {
            EXPECT_EQ(LineWords(Joined(formatted)), LineWords(QString::fromStdString(PeerLayoutText(file, 1))));
        }
    }
}

// A subscript keeps its own glyph box inside the line it joined: search
// hits on "H2O" cover the lowered figure.
TEST(PDTextExport, JoinedScriptKeepsItsBox) {
    TempDir dir;
    const std::filesystem::path file =
        WriteOnePage(dir, "BT /F1 12 Tf 20 150 Td (H) Tj ET BT /F1 8 Tf 28.664 147 Td (2) Tj ET "
                          "BT /F1 12 Tf 33.112 150 Td (O) Tj ET");
    const PageLines plain = RenderPageText(file, 1, false);
    ASSERT_EQ(plain.Texts, std::vector<std::u16string>{u"H2O"});
    const TqzLine& line = *plain.Line(0);
    ASSERT_EQ(line.GetRectSize(), 3);
    const TqzPDRect& h = *line.GetRect(0);
    const TqzPDRect& two = *line.GetRect(1);
    const TqzPDRect& o = *line.GetRect(2);
    // Page y runs downwards from the top (200): H stands on 50, the figure on 53.
    EXPECT_NEAR(h.GetBottom(), 50, 0.3);
    EXPECT_NEAR(two.GetBottom(), 53, 0.3);
    EXPECT_NEAR(two.GetTop(), 53 - 8 * 0.7, 0.6);
    EXPECT_LT(h.GetRight(), two.GetLeft() + 0.5);
    EXPECT_LT(two.GetRight(), o.GetLeft() + 0.5);
}

}  // namespace

namespace {

// The non-empty lines of a text, trimmed.
std::vector<QString> NonEmptyLines(const QString& AText) {
    std::vector<QString> out;
    for (const QString& l : AText.split(u'\n'))
        if (!l.trimmed().isEmpty()) out.push_back(l.trimmed());
    return out;
}

// Vertical writing (a -V CMap): columns read from right to left, each from
// top to bottom, whether a column is one string or one string a character,
// in both modes, as pdftotext reads them; horizontal text on the same page
// keeps its rows.
TEST(PDTextExport, VerticalColumnsReadRightToLeft) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-V "
                              "/DescendantFonts [6 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
                            "/FontDescriptor 7 0 R /DW 1000 >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 "
                                   "/FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                                   "/CapHeight 700 /StemV 80 >>";
    const std::string resources = "<< /Font << /V 5 0 R >> >>";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"a string a column", "BT /V 20 Tf 1 0 0 1 150 180 Tm <3042304430463048304A> Tj "
                              "1 0 0 1 110 180 Tm <65E5672C8A9E> Tj ET"},
        {"a string a character, left column first",
         "BT /V 20 Tf 1 0 0 1 110 180 Tm <65E5> Tj 1 0 0 1 110 160 Tm <672C> Tj 1 0 0 1 110 140 Tm <8A9E> Tj "
         "1 0 0 1 150 180 Tm <3042> Tj 1 0 0 1 150 160 Tm <3044> Tj 1 0 0 1 150 140 Tm <3046> Tj "
         "1 0 0 1 150 120 Tm <3048> Tj 1 0 0 1 150 100 Tm <304A> Tj ET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path file = WriteOnePage(dir, c.content, resources, {type0, cid, descriptor});
        const std::vector<QString> peer =
            NonEmptyLines(QString::fromStdString(run({"pdftotext", file.string(), "-"}).out));
        ASSERT_EQ(peer, (std::vector<QString>{u"あいうえお"_qs, u"日本語"_qs}));
        for (bool formatting : {false, true})
            EXPECT_EQ(NonEmptyLines(Joined(RenderPageText(file, 1, formatting))), peer) << formatting;
    }
}

// The corpus's one-page Type 3 and vertical files read as pdftotext reads
// them.
TEST(PDTextExport, Type3AndVerticalCorpusPages) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    for (const char* name : {"feature-files/simpletype3font.pdf", "feature-files/vertical.pdf"}) {
        const std::filesystem::path file = corpusDir() / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        SCOPED_TRACE(name);
        const QString peer = QString::fromStdString(run({"pdftotext", file.string(), "-"}).out);
        for (bool formatting : {false, true}) {
            const QString ours = Joined(RenderPageText(file, 1, formatting));
            const TextScore s = CompareWords(ours, peer);
            EXPECT_GT(s.PeerWords, 0u);
            EXPECT_DOUBLE_EQ(s.F1, 1.0) << formatting;
            EXPECT_EQ(NonEmptyLines(ours), NonEmptyLines(peer)) << formatting;
        }
    }
}

}  // namespace
