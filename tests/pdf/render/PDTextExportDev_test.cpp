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
// own), TCPDF's standard fonts, a PDF/A file, multi-column text.
TEST(PDTextExport, LatinPagesMatchPdftotextLayout) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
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
    };
    for (const auto& p : pages) {
        const std::filesystem::path file = dir / p.file;
        if (!std::filesystem::exists(file)) continue;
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
        TqzBaseDocServices::Open(file)->GetBaseDocPage(1)->Render(device, 72, 72, 0);
        EXPECT_EQ(list.GetCount(), 1);
        EXPECT_EQ(device.GetPageLineCount(), formatting ? -1 : 0);
    }
}

// One device, two pages: each page's lines are added once.
TEST(PDTextExport, OneDeviceServesPageAfterPage) {
    TempDir dir;
    const std::filesystem::path file = WriteOnePage(dir, "BT /F1 12 Tf 20 150 Td (Again) Tj ET");
    auto doc = TqzBaseDocServices::Open(file);
    TqzWideStringList list;
    TqzTextExport device(&list, true);
    doc->GetBaseDocPage(1)->Render(device, 72, 72, 0);
    doc->GetBaseDocPage(1)->Render(device, 72, 72, 0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Get(1), u"Again");
    EXPECT_EQ(device.GetYFactor(), 8);
    EXPECT_GT(device.GetXFactor(), 0);
}

}  // namespace
