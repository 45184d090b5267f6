// The save tool as a user runs it: the blank document, information set on
// the command line, and bad input (damaged and truncated files, a wrong
// password, a folder that cannot be written, wrong arguments), each ending
// with one line on stderr, a non-zero exit and OUT absent or as it was.

#include "../document/FontEmbedFixture.h"
#include "../render/PeerLine.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
#ifdef ORIVANT_PDFSAVE
const std::string kTool = ORIVANT_PDFSAVE;
#else
const std::string kTool;
#endif

class PdfSaveTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kTool.empty() || !fs::exists(kTool)) << "orivant-pdfsave not built";
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        plain = MakePdf(dir, "plain", {{"", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"}});
        ASSERT_FALSE(plain.empty());
    }
    CommandResult Save(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        return run(args);
    }
    TempDir dir;
    fs::path plain;
};

// One line of text ending in a newline.
bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; }

// pdffonts' answer per font name: embedded or not.
std::map<std::string, bool> EmbeddedByName(const fs::path& AFile) {
    std::map<std::string, bool> result;
    const auto r = run({"pdffonts", AFile.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;  // the heading and its rule
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() < 6) continue;
        // name ... emb sub uni object generation
        result[w[0]] = result[w[0]] || w[w.size() - 5] == "yes";
    }
    return result;
}

std::string ShowObject(const fs::path& AFile, int AObject, const char* AData = nullptr) {
    std::vector<std::string> args = {"qpdf", "--show-object=" + std::to_string(AObject)};
    if (AData) args.push_back(AData);
    args.push_back(AFile.string());
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}
}  // namespace

TEST_F(PdfSaveTool, BlankDocumentIsOnePage) {
    const fs::path out = dir / "blank.pdf";
    const CommandResult r = Save({"--blank", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string info = run({"pdfinfo", out.string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
}

TEST_F(PdfSaveTool, InformationFromTheCommandLine) {
    for (bool incremental : {false, true}) {
        const fs::path out = dir / (incremental ? "inc.pdf" : "full.pdf");
        std::vector<std::string> args = {plain.string(), out.string(), "--info", "Title=Erste Schritte \xE2\x80\x93 1",
                                         "--info", "Keywords=a=b"};
        if (incremental) args.push_back("--incremental");
        const CommandResult r = Save(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string info = run({"pdfinfo", out.string()}).out;
        EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Title: +Erste Schritte \xE2\x80\x93 1\n"))) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("\nKeywords: +a=b\n"))) << info;
    }
}

TEST_F(PdfSaveTool, BadInputLeavesOutAsItWas) {
    const std::string bytes = readFile(plain);
    writeFile(dir / "truncated.pdf", bytes.substr(0, bytes.size() / 3));
    writeFile(dir / "damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    writeFile(dir / "empty.pdf", "");
    const fs::path locked = dir / "locked.pdf";
    const int made = run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--", plain.string(),
                          locked.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3) << made;
    const fs::path readOnly = dir / "read-only";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const struct {
        const char* name;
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
            writeFile(dir / "out.pdf", "old");
            std::vector<std::string> args = c.args;
            args.insert(args.begin() + 1, out.string());
            const CommandResult r = Save(args);
            EXPECT_NE(r.exitCode, 0) << c.name;
            EXPECT_FALSE(r.err.empty()) << c.name;
            EXPECT_TRUE(OneLine(r.err)) << c.name << ": " << r.err;
            EXPECT_EQ(readFile(dir / "out.pdf"), "old") << c.name;
            EXPECT_FALSE(fs::exists(readOnly / "out.pdf")) << c.name;
        }
    }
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

// --embed-truetype: the TrueType fonts the file names without carrying
// them are embedded from the installed fonts, checked with the peers:
// pdffonts sees them embedded, qpdf finds the file sound, pdftotext reads
// the same text, pdftoppm draws the page as it drew the original (within
// the line mutool keeps to it), and the fonts that were to stay (with a
// file, Type 1, composite) are the same objects.
TEST_F(PdfSaveTool, EmbedTrueTypeAgainstThePeers) {
    for (const char* tool : {"pdffonts", "pdftotext", "pdftoppm", "mutool"}) ORIVANT_REQUIRE_TOOL(tool);
    const FontEmbedFixture fixture = MakeFontEmbedFixture();
    const fs::path in = dir / "fonts.pdf", out = dir / "fonts-embedded.pdf";
    writeFile(in, fixture.Bytes);
    const auto saved = Save({in.string(), out.string(), "--embed-truetype"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);

    const std::map<std::string, bool> before = EmbeddedByName(in), after = EmbeddedByName(out);
    for (const auto& f : fixture.Fonts) {
        const bool expected = f.Kind == "missing" || f.Kind == "embedded";
        ASSERT_TRUE(after.count(f.BaseFont)) << f.BaseFont;
        if (f.Kind == "composite") continue;  // shares its name with Arial, which is embedded
        EXPECT_EQ(after.at(f.BaseFont), expected) << f.BaseFont << " (" << f.Kind << ")";
        EXPECT_EQ(before.at(f.BaseFont), f.Kind == "embedded") << f.BaseFont;
    }

    const auto textIn = run({"pdftotext", "-layout", in.string(), "-"});
    const auto textOut = run({"pdftotext", "-layout", out.string(), "-"});
    ASSERT_EQ(textOut.exitCode, 0) << textOut.err;
    EXPECT_EQ(textOut.out, textIn.out);
    EXPECT_NE(textOut.out.find("TimesNewRoman: The quick brown fox jumps 0123"), std::string::npos) << textOut.out;

    // pdftoppm's page of the saved file against its page of the original,
    // held to the line mutool keeps to the original.
    const QImage popplerIn = RenderPeerPage(in, 1, 96, false), popplerOut = RenderPeerPage(out, 1, 96, false);
    const QImage mutoolIn = RenderPeerPage(in, 1, 96, true);
    ASSERT_FALSE(popplerIn.isNull() || popplerOut.isNull() || mutoolIn.isNull());
    const PeerScore saved96 = ScoreAgainst(popplerOut, popplerIn), peer = ScoreAgainst(mutoolIn, popplerIn);
    std::cout << "embedded fonts: pdftoppm saved vs original psnr " << saved96.Psnr << " within " << saved96.Within
              << "; mutool vs pdftoppm psnr " << peer.Psnr << " within " << peer.Within << "\n";
    EXPECT_GE(saved96.Psnr, std::min(peer.Psnr, 45.0) - 3);
    EXPECT_GE(saved96.Within, peer.Within - 0.02);

    // What was to stay is the same objects.
    for (int object : fixture.Untouched) {
        EXPECT_EQ(ShowObject(out, object), ShowObject(in, object)) << "object " << object;
        const std::string data = ShowObject(in, object, "--filtered-stream-data");
        EXPECT_EQ(ShowObject(out, object, "--filtered-stream-data"), data) << "object " << object;
    }
}

// A font file fontconfig lists but that cannot be read (cut short after
// fontconfig cached it) leaves its font as it was; the save goes on.
TEST_F(PdfSaveTool, EmbedTrueTypeWithAFontFileThatCannotBeRead) {
    ORIVANT_REQUIRE_TOOL("fc-cache");
    ORIVANT_REQUIRE_TOOL("pdffonts");
    const fs::path fonts = dir / "fonts", conf = dir / "fonts.conf";
    fs::create_directories(fonts);
    fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", fonts / "sans.ttf");
    writeFile(conf, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
                    "  <dir>" + fonts.string() + "</dir>\n  <cachedir>" + (dir / "cache").string() + "</cachedir>\n"
                    "  <include ignore_missing=\"yes\">/usr/share/fontconfig/conf.avail/30-metric-aliases.conf"
                    "</include>\n</fontconfig>\n");
    const std::string env = "FONTCONFIG_FILE=" + conf.string();
    ASSERT_EQ(run({"env", env, "fc-cache", "-f"}).exitCode, 0);
    // Cut short in place: the folder fontconfig cached is not touched.
    writeFile(fonts / "sans.ttf", readFile(fonts / "sans.ttf").substr(0, 64));
    const FontEmbedFixture fixture = MakeFontEmbedFixture();
    const fs::path in = dir / "fonts.pdf", out = dir / "fonts-embedded.pdf";
    writeFile(in, fixture.Bytes);
    const auto saved = run({"env", env, kTool, in.string(), out.string(), "--embed-truetype"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::map<std::string, bool> after = EmbeddedByName(out);
    EXPECT_FALSE(after.at("Arial"));
    EXPECT_FALSE(after.at("TimesNewRoman"));  // not installed under this configuration
    EXPECT_TRUE(after.at("DejaVuSansMono"));
}
