// The save tool as a user runs it: the blank document, information set on
// the command line, and bad input (damaged and truncated files, a wrong
// password, a folder that cannot be written, wrong arguments), each ending
// with one line on stderr, a non-zero exit and OUT absent or as it was.

#include "PdfSaveRun.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <unistd.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
// Each test gets its own temporary folder and a one-page PDF in it to save from. The base class
// has already made sure that the save tool and qpdf are there.
class PdfSaveTool : public PdfSaveRun {
protected:
    void SetUp() override {
        PdfSaveRun::SetUp();
        // A fatal assertion or a skip in the base SetUp returns only from that function, so it has
        // to be looked for here. Without this line the setup would go on to MakePdf, which needs
        // qpdf.
        if (HasFatalFailure() || IsSkipped()) return;
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        plain = MakePdf(dir, "plain", {{"", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"}});
        // MakePdf gives an empty path when qpdf could not write the file.
        ASSERT_FALSE(plain.empty());
    }
    TempDir dir;
    fs::path plain;
};

// One line of text ending in a newline.
bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; }

}  // namespace

TEST_F(PdfSaveTool, BlankDocumentIsOnePage) {
    const fs::path out = dir / "blank.pdf";
    const CommandResult r = Save({"--blank", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string info = run({"pdfinfo", out.string()}).out;
    // The newlines on both sides tie the match to a whole line, so a count of 10 would not pass
    // for 1.
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
}

TEST_F(PdfSaveTool, InformationFromTheCommandLine) {
    for (bool incremental : {false, true}) {
        const fs::path out = dir / (incremental ? "inc.pdf" : "full.pdf");
        // The title carries an en dash as its three UTF-8 bytes. The keywords hold a second equals
        // sign, so the argument must be split at the first one: key Keywords, value a=b.
        std::vector<std::string> args = {plain.string(), out.string(), "--info", "Title=Erste Schritte \xE2\x80\x93 1",
                                         "--info", "Keywords=a=b"};
        if (incremental) args.push_back("--incremental");
        const CommandResult r = Save(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string info = run({"pdfinfo", out.string()}).out;
        // Title may be the very first line of pdfinfo's answer, with no newline before it, hence
        // the choice of start or newline.
        EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Title: +Erste Schritte \xE2\x80\x93 1\n"))) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("\nKeywords: +a=b\n"))) << info;
    }
}

TEST_F(PdfSaveTool, BadInputLeavesOutAsItWas) {
    const std::string bytes = readFile(plain);
    // Only the first third is kept, so the end of the file, where a PDF reader starts looking for
    // the cross-reference table, is gone.
    writeFile(dir / "truncated.pdf", bytes.substr(0, bytes.size() / 3));
    writeFile(dir / "damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    writeFile(dir / "empty.pdf", "");
    const fs::path locked = dir / "locked.pdf";
    const int made = run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--", plain.string(),
                          locked.string()}).exitCode;
    // qpdf exits with 3 when it wrote the file but had warnings, so that counts as made too.
    ASSERT_TRUE(made == 0 || made == 3) << made;
    const fs::path readOnly = dir / "read-only";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const struct {
        const char* name;
        // The input file comes first and the options after it; the loop below puts the output path
        // between them.
        std::vector<std::string> args;
    } cases[] = {
        {"truncated", {(dir / "truncated.pdf").string()}},
        {"damaged", {(dir / "damaged.pdf").string()}},
        {"empty", {(dir / "empty.pdf").string()}},
        {"missing", {(dir / "absent.pdf").string()}},
        {"wrong password", {locked.string(), "--password", "nope"}},
        {"no password", {locked.string()}},
        {"unknown info key", {plain.string(), "--info", "Producer=x"}},
        {"encrypt without passwords", {plain.string(), "--encrypt", "rc4-128"}},
        {"unknown level", {plain.string(), "--encrypt", "aes-256", "--user", "u", "--owner", "o"}},
        {"permissions out of range", {plain.string(), "--encrypt", "rc4-40", "--user", "u", "--owner", "o",
                                      "--permissions", "300"}},
    };
    for (const fs::path& out : {dir / "out.pdf", readOnly / "out.pdf"}) {
        for (const auto& c : cases) {
            // Written anew before each run, so a case that overwrote or removed the file cannot
            // spoil the check of the next one.
            writeFile(dir / "out.pdf", "old");
            std::vector<std::string> args = c.args;
            // Position 1 is right behind the input: {in, --password, nope} becomes {in, out,
            // --password, nope}.
            args.insert(args.begin() + 1, out.string());
            const CommandResult r = Save(args);
            EXPECT_NE(r.exitCode, 0) << c.name;
            EXPECT_FALSE(r.err.empty()) << c.name;
            EXPECT_TRUE(OneLine(r.err)) << c.name << ": " << r.err;
            EXPECT_EQ(readFile(dir / "out.pdf"), "old") << c.name;
            EXPECT_FALSE(fs::exists(readOnly / "out.pdf")) << c.name;
        }
    }
    // Here the input is good and only the folder stands in the way. Root may write in a folder
    // whatever its mode, so the save would not fail for that user.
    if (::geteuid() != 0) {
        const CommandResult r = Save({plain.string(), (readOnly / "out.pdf").string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_FALSE(fs::exists(readOnly / "out.pdf"));
    }
    // Nothing but the files made here: no temporary file stays behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    ::chmod(readOnly.c_str(), 0755);
}
