// The print tool as a user runs it: pdfinfo of what it prints (sheets,
// paper, orientation, title) for corpus files and turned pages, the order
// of collated and uncollated copies, and bad input ending with one line on
// stderr and a non-zero exit.

#include "PrintFixtures.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
#ifdef ORIVANT_PDFPRINT
const std::string kTool = ORIVANT_PDFPRINT;
#else
// With no path compiled in, the name stays empty and SetUp fails each test instead of running
// something else.
const std::string kTool;
#endif

class PdfPrintTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty test comes first, so exists is asked only about a real path. A fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_FALSE(kTool.empty() || !fs::exists(kTool)) << "orivant-pdfprint not built";
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        ORIVANT_REQUIRE_TOOL("pdftoppm");
    }
    // Takes the arguments by value, so putting the program in front changes only this copy and the
    // caller can go on using its own list.
    CommandResult Print(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        return run(args);
    }
    // GoogleTest builds a new fixture for each test, so tests can reuse file names such as
    // plain.pdf without meeting each other's output.
    TempDir dir;
};

// True when the first newline is also the last character. "a\n" passes; "a\nb\n" fails because the
// first newline is at 1, not 3; empty text and text without a closing newline fail too.
bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; }

TEST_F(PdfPrintTool, SheetsPaperAndOrientationOfCorpusAndTurnedPages) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "feature-files");
    const fs::path files = corpusDir() / "feature-files";
    const fs::path turned = dir / "turned.pdf";
    // The plus sign makes qpdf add the angle to whatever rotation the page already has, so the
    // three pages end up turned by different amounts.
    const int made = run({"qpdf", (files / "sizes.pdf").string(), "--rotate=+90:1", "--rotate=+180:2",
                          "--rotate=+270:3", "--", turned.string()}).exitCode;
    // qpdf exits with 3 when it wrote the file but had warnings, which is good enough for a test
    // input.
    ASSERT_TRUE(made == 0 || made == 3);
    // The expected sheets are the chosen pages times the copies: pages 1 to 2 in 3 copies give 6,
    // and the three pages of sizes.pdf in 3 copies give 9. The last row pins down a reversed
    // range, 3 to 1, which must still print one sheet.
    struct Case {
        fs::path file;
        std::vector<std::string> args;
        int sheets;
        // Compared word for word with pdfinfo's field, paper name included. Without a page range
        // pdfinfo reports the first page, so this speaks for the first sheet.
        const char* size;
    } cases[] = {
        {files / "rotation.pdf", {}, 2, "595 x 842 pts (A4)"},
        {files / "rotation.pdf", {"--from", "1", "--to", "2", "--copies", "3"}, 6, "595 x 842 pts (A4)"},
        {files / "radial_gradients.pdf", {"--from", "2", "--to", "3"}, 2, "595 x 842 pts (A4)"},
        {files / "labelled_pages.pdf", {"--paper", "letter", "--to", "2"}, 2, "612 x 792 pts (letter)"},
        {files / "sizes.pdf", {"--landscape", "--autorotate", "--copies", "3", "--collate"}, 9, "842 x 595 pts (A4)"},
        {turned, {"--paper", "letter", "--landscape", "--no-fit"}, 3, "792 x 612 pts (letter)"},
        {turned, {"--from", "3", "--to", "1"}, 1, "595 x 842 pts (A4)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The trace uses n + 1 because n goes up only on the next line; case 1 thus writes
        // out-1.pdf.
        SCOPED_TRACE(c.file.filename().string() + " case " + std::to_string(n + 1));
        const fs::path out = dir / ("out-" + std::to_string(++n) + ".pdf");
        std::vector<std::string> args = {c.file.string(), out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult r = Print(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Stricter than for the turned input: a warning, exit code 3, fails here.
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string info = run({"pdfinfo", out.string()}).out;
        EXPECT_EQ(InfoField(info, "Pages"), std::to_string(c.sheets)) << info;
        EXPECT_EQ(InfoField(info, "Page size"), c.size) << info;
        // The document's own title, else the name of its file.
        const std::string own = InfoField(run({"pdfinfo", c.file.string()}).out, "Title");
        // The fallback title carries the whole path as it was passed to the tool, not just the
        // last component.
        EXPECT_EQ(InfoField(info, "Title"), own.empty() ? "Pendrake PDFPrinter - " + c.file.string() : own);
    }
}

TEST_F(PdfPrintTool, CopiesComeOutCollatedOrNot) {
    const fs::path pdf = NumberedPdf(dir, "two", 2);
    ASSERT_FALSE(pdf.empty());
    // Pictures of the source pages serve as the reference for naming each printed sheet, so
    // sources and output are rendered with the same second argument.
    const std::vector<QImage> sources = PeerPages(pdf, 24);
    for (bool collate : {true, false}) {
        const fs::path out = dir / (collate ? "collated.pdf" : "uncollated.pdf");
        std::vector<std::string> args = {pdf.string(), out.string(), "--from", "1", "--to", "2", "--copies", "2",
                                         "--paper", "letter"};
        if (collate) args.push_back("--collate");
        const CommandResult r = Print(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<int> order;
        for (const QImage& sheet : PeerPages(out, 24)) order.push_back(WhichPage(sheet, sources));
        // Two pages in two copies: collated sheets repeat the whole set, uncollated ones repeat
        // each page before the next.
        EXPECT_EQ(order, collate ? (std::vector<int>{1, 2, 1, 2}) : (std::vector<int>{1, 1, 2, 2}));
    }
}

TEST_F(PdfPrintTool, AnEncryptedFileNeedsItsPassword) {
    const fs::path pdf = NumberedPdf(dir, "plain", 1);
    const fs::path locked = dir / "locked.pdf";
    // 128-bit encryption without AES means RC4, which qpdf objects to unless weak crypto is
    // allowed.
    const int made = run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--", pdf.string(),
                          locked.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3);
    const fs::path out = dir / "locked-out.pdf";
    CommandResult r = Print({locked.string(), out.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    // Must be checked before the second run, which writes to this same path.
    EXPECT_FALSE(fs::exists(out));
    r = Print({locked.string(), out.string(), "--password", "user"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(InfoField(run({"pdfinfo", out.string()}).out, "Pages"), "1");
}

// The tool's text comes out in embedded TrueType fonts of its own, and a
// run leaves no font files behind in the temporary folder, whether it
// printed or could not write its output.
TEST_F(PdfPrintTool, TextComesOutInEmbeddedFontsAndNoFontFilesStay) {
    ORIVANT_REQUIRE_TOOL("pdffonts");
    const fs::path pdf = NumberedPdf(dir, "numbers", 3);
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    // Set through env, the variable reaches only the tool. A folder of its own means that whatever
    // is found there later came from these runs.
    const std::string env = "TMPDIR=" + temp.string();
    const fs::path out = dir / "numbers-out.pdf";
    CommandResult r = run({"env", env, kTool, pdf.string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string fonts = run({"pdffonts", out.string()}).out;
    // The leading newline ties the match to the start of a row below the header. The yes after
    // Identity-H is pdffonts' embedded column; one such row is enough.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nOrivantPrint\S+ +CID TrueType +Identity-H +yes )"))) << fonts;
    // The folder is never created, so opening the output fails. The scan below then covers both
    // the good run and this one.
    r = run({"env", env, kTool, pdf.string(), (dir / "no-folder" / "out.pdf").string()});
    EXPECT_NE(r.exitCode, 0);
    // (Qt may make its runtime folder there when the environment names none.)
    for (const auto& e : fs::directory_iterator(temp))
        EXPECT_FALSE(e.path().filename().string().starts_with("orivant-print-")) << e.path();
}

TEST_F(PdfPrintTool, BadInputEndsWithOneLineAndNoOutput) {
    const fs::path pdf = NumberedPdf(dir, "plain", 1);
    // It has a PDF header and end marker, but the trailer names no root and the catalog has no
    // pages.
    writeFile(dir / "damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    // Shared by the cases and never written by a good run, so if it exists, a failing run made it.
    const fs::path out = dir / "out.pdf";
    const std::vector<std::vector<std::string>> bad = {
        {(dir / "missing.pdf").string(), out.string()},
        {(dir / "damaged.pdf").string(), out.string()},
        {pdf.string(), (dir / "no-folder" / "out.pdf").string()},
        {pdf.string(), out.string(), "--copies", "0"},
        {pdf.string(), out.string(), "--from", "x"},
        {pdf.string(), out.string(), "--paper", "a3"},
        {pdf.string(), out.string(), "--bogus"},
        {pdf.string()},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        const CommandResult r = Print(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
