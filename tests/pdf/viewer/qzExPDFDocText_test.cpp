// Text of page ranges through the extended component: the lines and
// form-feed lines ExtractText gives, the UTF-16 file SaveAsText writes,
// agreement with pdftotext by bench/textcmp's measure, a page with a very
// large amount of text, and the errors of bad ranges and bad targets.

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExPDFDoc.h"
#include "qzWidestrings.h"

#include <QString>

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Copies the list into a vector, so that the tests can index it, count in it and compare two
// results with ==.
std::vector<std::u16string> Lines(const TqzWideStringList& AList) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < AList.GetCount(); ++i) out.push_back(AList.Get(i));
    return out;
}

std::string Utf8(const std::u16string& S) { return utf8(S); }

// The text between two form-feed lines, pages in order.
std::vector<std::string> Pages(const std::vector<std::u16string>& ALines) {
    // Starts with one page, so the result is never empty. A form feed opens the next page, which
    // means that a break after the last page leaves an empty entry at the end.
    std::vector<std::string> pages(1);
    for (const std::u16string& l : ALines) {
        if (l == u"\f") pages.emplace_back();
        else pages.back() += Utf8(l) + "\n";
    }
    return pages;
}

class ExText : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        // The wording differs from page to page, so a test can tell which page a line came from.
        // The first page has two rows, 40 units apart, to give two lines.
        file = MakePdf(dir, "three", {{"", "BT /F1 24 Tf 72 700 Td (alpha one) Tj 0 -40 Td (second row) Tj ET"},
                                      {"", "BT /F1 24 Tf 72 700 Td (beta two) Tj ET"},
                                      {"", "BT /F1 24 Tf 72 700 Td (gamma three) Tj ET"}});
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(doc.LoadFromFile(file));
    }
    TempDir dir;
    fs::path file;
    TqzExPDFDocument doc;
};

}  // namespace

TEST_F(ExText, RangesGiveEachPagesLinesAndABreakLineAfterEach) {
    const auto lines = Lines(*doc.ExtractText(u"1-2", false, true));
    // Two lines and a break for page 1, then one line and a break for page 2, make five.
    ASSERT_EQ(lines.size(), 5u) << Utf8(lines.empty() ? u"" : lines[0]);
    EXPECT_NE(Utf8(lines[0]).find("alpha one"), std::string::npos);
    EXPECT_NE(Utf8(lines[1]).find("second row"), std::string::npos);
    EXPECT_EQ(lines[2], u"\f");
    EXPECT_NE(Utf8(lines[3]).find("beta two"), std::string::npos);
    EXPECT_EQ(lines[4], u"\f");

    // The range's order is kept; no break lines without PageBreak.
    const auto pages = Pages(Lines(*doc.ExtractText(u"3,1", true)));
    // Page 3, page 1 and the empty entry after the last break. The call left the last argument
    // out, so breaks are on by default.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("gamma three"), std::string::npos);
    EXPECT_NE(pages[1].find("alpha one"), std::string::npos);
    const auto joined = Lines(*doc.ExtractText(u"2-3", true, false));
    EXPECT_EQ(std::count(joined.begin(), joined.end(), u"\f"), 0);
    // Pages 2 and 3 have one line apiece, and without breaks nothing marks where one ends.
    EXPECT_EQ(joined.size(), 2u);

    // The numbers form is the range "From-To".
    EXPECT_EQ(Lines(*doc.ExtractText(1, 2, false, true)), lines);
}

TEST_F(ExText, BadRangesRaiseAndNoDocumentGivesNothing) {
    // Against three pages: below the first, past the last, backwards, not a number, and a range
    // that starts well but runs past the end.
    for (const char16_t* range : {u"0", u"4", u"2-1", u"x", u"1-9"})
        EXPECT_THROW(doc.ExtractText(range, true), EInvalidPageError) << Utf8(range);
    // Page 3 exists and 4 and 5 don't; the range is refused as a whole, not cut down to the pages
    // there are.
    EXPECT_THROW(doc.ExtractText(3, 5, true, true), EInvalidPageError);
    TqzExPDFDocument empty;
    // Without a document the numbers form returns null while the string form raises, so callers of
    // the first must check the result.
    EXPECT_EQ(empty.ExtractText(1, 2, true, true), nullptr);
    EXPECT_THROW(empty.ExtractText(u"1", true), EPDFException);
    // Nothing is written without a document or for a bad range.
    empty.SaveAsText(dir / "none.txt", u"1", true);
    EXPECT_FALSE(fs::exists(dir / "none.txt"));
    writeFile(dir / "keep.txt", "old");
    // The range has to be checked before the target is opened for writing, or the old content
    // would be lost to a bad range.
    EXPECT_THROW(doc.SaveAsText(dir / "keep.txt", u"7", true), EInvalidPageError);
    EXPECT_EQ(readFile(dir / "keep.txt"), "old");
    // Page 1 is valid, so the error comes from the target: a missing folder is not created.
    EXPECT_THROW(doc.SaveAsText(dir / "no-such-folder" / "t.txt", u"1", true), EFileOpenError);
}

TEST_F(ExText, SaveAsTextWritesUtf16WithItsMarkAndPageLines) {
    const fs::path out = dir / "text.txt";
    writeFile(out, std::string(5000, 'x'));  // replaced, not written into
    doc.SaveAsText(out, u"3,1", true);
    const std::string bytes = readFile(out);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    ASSERT_EQ(bytes.size() % 2, 0u);
    // Skips the two bytes of the mark and counts in 16-bit units: 10 bytes are 5 units, less the
    // mark leaves 4 of text.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                            static_cast<qsizetype>(bytes.size() / 2 - 1));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Page 3");
    EXPECT_TRUE(lines[1].contains("gamma three")) << lines[1].toStdString();
    const qsizetype page1 = lines.indexOf("Page 1");
    // indexOf gives -1 when there is no such line, so this checks both that the heading exists and
    // that it follows the text of page 3.
    ASSERT_GT(page1, 1);
    EXPECT_TRUE(lines[page1 + 1].contains("alpha one"));
    EXPECT_EQ(lines.last(), "");  // every line, the last included, ends with CR LF
    // The headings take the place of the form feeds; the file holds one kind of page mark, not
    // both.
    EXPECT_FALSE(text.contains(QChar(u'\f')));

    // Writes to the same path again, now with the page headings switched off.
    doc.SaveAsText(out, u"2", false);
    const std::string plain = readFile(out);
    const QString second = QString::fromUtf16(reinterpret_cast<const char16_t*>(plain.data() + 2),
                                              static_cast<qsizetype>(plain.size() / 2 - 1));
    EXPECT_FALSE(second.contains("Page")) << second.toStdString();
    EXPECT_TRUE(second.contains("beta two"));
}

TEST_F(ExText, AHugeTextPageIsExtractedWhole) {
    // 40000 words in 200 rows on one large page.
    std::string content = "BT /F1 4 Tf\n";
    // Tm sets an absolute position, so no word depends on the one before. Columns run from x 10 to
    // 3990 and rows from y 4000 down to 418, all inside the 4100 box. Words are numbered row by
    // row, the last being 199 * 200 + 199 = 39999.
    for (int row = 0; row < 200; ++row)
        for (int col = 0; col < 200; ++col)
            content += "1 0 0 1 " + std::to_string(10 + col * 20) + " " + std::to_string(4000 - row * 18) +
                       " Tm (w" + std::to_string(row * 200 + col) + ") Tj\n";
    content += "ET";
    const fs::path big = MakePdf(dir, "big", {{"/MediaBox [0 0 4100 4100]", content}});
    ASSERT_FALSE(big.empty());
    TqzExPDFDocument bigDoc;
    ASSERT_TRUE(bigDoc.LoadFromFile(big));
    const auto lines = Lines(*bigDoc.ExtractText(u"1", true));
    size_t words = 0;
    std::string all;
    for (const auto& l : lines) all += Utf8(l) + "\n";
    // Each word holds a single w followed by digits, so counting that letter counts words however
    // the extraction spaces or joins them.
    for (size_t at = all.find('w'); at != std::string::npos; at = all.find('w', at + 1)) ++words;
    EXPECT_EQ(words, 40000u);
    EXPECT_NE(all.find("w39999"), std::string::npos);
}

TEST(ExTextCorpus, AgreesWithPdftotextByTextcmp) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("python3");
    const fs::path source = corpusDir() / "feature-files" / "tracemonkey.pdf";
    ORIVANT_REQUIRE_FIXTURE(source);
    TempDir dir;
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(source));
    // Two ranges, each against pdftotext's pages of it.
    for (const auto& [range, first, last] : {std::tuple{u"1-3", 1, 3}, std::tuple{u"9-10", 9, 10}}) {
        std::string ours;
        // A break line becomes a bare form feed with no newline after it, the way pdftotext ends a
        // page, so both files divide into pages alike.
        for (const auto& l : Lines(*doc.ExtractText(range, true))) ours += l == u"\f" ? "\f" : Utf8(l) + "\n";
        const fs::path oursFile = dir / "ours.txt", peerFile = dir / "peer.txt";
        writeFile(oursFile, ours);
        // The -f and -l options name the first and last page, both included, which matches the
        // range given to ExtractText.
        ASSERT_EQ(run({"pdftotext", "-layout", "-f", std::to_string(first), "-l", std::to_string(last),
                       source.string(), peerFile.string()})
                      .exitCode,
                  0);
        const CommandResult cmp =
            run({"python3", (sourceDir() / "bench" / "textcmp").string(), "--texts", oursFile.string(),
                 peerFile.string()});
        EXPECT_EQ(cmp.exitCode, 0) << cmp.out;
        // The page count is checked besides the exit code, so a comparison that covered too few
        // pages fails: for 1-3 the summary must say 3 - 1 + 1 = 3 pages.
        EXPECT_NE(cmp.out.find(std::to_string(last - first + 1) + " pages pass, 0 fail"), std::string::npos)
            << cmp.out;
    }
}
