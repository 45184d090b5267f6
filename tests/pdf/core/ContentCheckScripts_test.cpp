// The script that compares our pictures and text with two peers on
// generated pages (bench/content-check over bench/make-content-pdfs): a
// page we draw or read otherwise than both peers, while they agree, is
// reported; one we draw and read as they do is not.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace t = orivant::test;
namespace fs = std::filesystem;

namespace {

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

void writeScript(const fs::path& p, const std::string& body) {
    t::writeFile(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

// content-check over one generated file with our two tools played by the
// given scripts; its exit code and output.
t::CommandResult check(const t::TempDir& dir, const std::string& render, const std::string& text) {
    fs::create_directories(dir / "build" / "bench");
    fs::create_directories(dir / "tmp");
    writeScript(dir / "build" / "bench" / "orivant-pdfrender", render);
    writeScript(dir / "build" / "bench" / "orivant-pdftext", text);
    return t::run({"env", "TMPDIR=" + (dir / "tmp").string(), python(),
                   (t::sourceDir() / "bench" / "content-check").string(), (dir / "build").string(), "--dir",
                   (dir / "files").string(), "--feature", "cmaps", "--only", "cmap-simple-bfrange-ligature", "-j", "2"});
}

}  // namespace

TEST(ContentCheckScripts, ReportsPagesWhereWeDifferFromBothAgreeingPeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("convert");
    t::TempDir dir;
    // As the peers: pdftoppm's picture as our page, pdftotext's text as ours.
    const std::string asPeers = "mkdir -p \"$7\" && pdftoppm -r \"$3\" -singlefile \"$1\" \"$7/page-1\"";
    const t::CommandResult same = check(dir, asPeers, "pdftotext \"$1\" -");
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("content-check: 1 files, 1 pages, 0 findings"), std::string::npos) << same.out;
    EXPECT_TRUE(fs::exists(dir / "files" / "cases.tsv")) << "the folder was not generated";

    // A blank page and other text: both are findings of that page.
    const std::string blank = "mkdir -p \"$7\" && pdftoppm -r \"$3\" -singlefile \"$1\" \"$7/page-1\" && "
                              "convert \"$7/page-1.ppm\" -fill white "
                              "-colorize 100 \"$7/page-1.ppm\"";
    const t::CommandResult differ = check(dir, blank, "echo fg");
    EXPECT_EQ(differ.exitCode, 1) << differ.out << differ.err;
    EXPECT_NE(differ.out.find("cmap-simple-bfrange-ligature.pdf page 1 [cmaps] picture"), std::string::npos)
        << differ.out;
    EXPECT_NE(differ.out.find("cmap-simple-bfrange-ligature.pdf page 1 [cmaps] text"), std::string::npos)
        << differ.out;
    EXPECT_NE(differ.out.find("ours 'fg', peers 'fifjfkfl'"), std::string::npos) << differ.out;
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a scratch folder was left";
}
