// The save tool's --embed-truetype as a user runs it: the fonts a document
// names without carrying them come out embedded, checked by pdffonts, qpdf,
// pdftotext and pdftoppm; what was to stay stays byte for byte.

#include "../document/FontEmbedFixture.h"
#include "../render/PeerLine.h"
#include "PdfSaveRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
class PdfSaveEmbed : public PdfSaveRun {
protected:
    TempDir dir;
};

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

TEST_F(PdfSaveEmbed, EmbedTrueTypeAgainstThePeers) {
    ORIVANT_REQUIRE_TOOL("pdffonts");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const FontEmbedFixture fixture = MakeFontEmbedFixture();
    const fs::path in = dir / "fonts.pdf", out = dir / "fonts-embedded.pdf";
    writeFile(in, fixture.Bytes);
    // An incremental update keeps every object's number, so what was to stay
    // is compared object by object.
    const auto saved = Save({in.string(), out.string(), "--embed-truetype", "--incremental"});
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
TEST_F(PdfSaveEmbed, EmbedTrueTypeWithAFontFileThatCannotBeRead) {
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
    const auto saved = run({"env", env, kPdfSaveTool, in.string(), out.string(), "--embed-truetype"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::map<std::string, bool> after = EmbeddedByName(out);
    EXPECT_FALSE(after.at("Arial"));
    EXPECT_FALSE(after.at("TimesNewRoman"));  // not installed under this configuration
    EXPECT_TRUE(after.at("DejaVuSansMono"));
}
