// The attachment tool as a user runs it: every file it saves from the
// corpus and from a file qpdf attached to is pdfdetach -saveall's, byte
// for byte; bad arguments and unreadable input fail with a message.

#include "TestSupport.h"
#include "ViewerFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
#ifdef ORIVANT_PDFATTACH
// Runs the attachment tool as a separate process and compares the files it writes, its exit code
// and its output with what pdfdetach produces from the same PDF. The tool's path comes from a
// build macro.
const std::string kTool = ORIVANT_PDFATTACH;
#else
// Left empty, the path makes both tests stop at their first assertion with a clear message.
const std::string kTool;
#endif

// Keyed by file name, so two folders compare equal whatever order the directory is listed in; a
// difference in either names or bytes shows up.
std::map<std::string, std::string> Files(const fs::path& ADir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(ADir)) out[e.path().filename().string()] = readFile(e.path());
    return out;
}
}  // namespace

TEST(PdfAttachTool, SavesWhatPdfdetachSaves) {
    ASSERT_FALSE(kTool.empty()) << "tool not built";
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    TempDir dir;
    writeFile(dir / "report.csv", "a,b\n1,2\n");
    const fs::path base = MakePdf(dir, "base", {{"", "BT /F1 12 Tf 72 700 Td (x) Tj ET"}});
    const fs::path attached = dir / "attached.pdf";
    // The remainder accepts exit codes 0 and 3, since qpdf returns 3 when it succeeds with
    // warnings; its error code 2 still fails.
    ASSERT_EQ(run({"qpdf", base.string(), "--add-attachment", (dir / "report.csv").string(), "--key=r", "--",
                   attached.string()})
                      .exitCode %
                  3,
              0);
    // The file made here guarantees at least one source, even when the corpus has neither of the
    // two named files.
    std::vector<fs::path> sources = {attached};
    for (const fs::path& f : corpusFiles())
        if (f.filename() == "attachment.pdf" || f.filename() == "with-attachment.pdf") sources.push_back(f);
    int n = 0;
    for (const fs::path& source : sources) {
        // Each source gets its own pair of folders, such as o0 and p0, so files from an earlier
        // round cannot mix into the comparison.
        const fs::path ours = dir / ("o" + std::to_string(n)), peer = dir / ("p" + std::to_string(n));
        ++n;
        fs::create_directories(ours);
        fs::create_directories(peer);
        const CommandResult r = run({kTool, source.string(), ours.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(run({"pdfdetach", "-saveall", "-o", peer.string(), source.string()}).exitCode, 0);
        const auto peerFiles = Files(peer);
        EXPECT_EQ(Files(ours), peerFiles) << source;
        // The expected count comes from the peer's folder; a single attachment reads "1 files
        // written", with the plural kept.
        EXPECT_EQ(r.out, std::to_string(peerFiles.size()) + " files written\n") << source;
    }
}

TEST(PdfAttachTool, BadInputFailsWithAMessage) {
    ASSERT_FALSE(kTool.empty()) << "tool not built";
    TempDir dir;
    // Missing arguments exit with 2, while input that cannot be processed exits with 1.
    EXPECT_EQ(run({kTool}).exitCode, 2);
    EXPECT_EQ(run({kTool, "a.pdf"}).exitCode, 2);
    writeFile(dir / "junk.pdf", "this is no PDF at all");
    for (const auto& [file, folder] : {std::pair{dir / "missing.pdf", dir.path()},
                                       std::pair{dir / "junk.pdf", dir.path()},
                                       std::pair{dir / "junk.pdf", dir / "no-folder"}}) {
        const CommandResult r = run({kTool, file.string(), folder.string()});
        EXPECT_EQ(r.exitCode, 1) << file << r.out;
        // Only the prefix is checked, so the rest of the message may be reworded freely.
        EXPECT_NE(r.err.find("orivant-pdfattach: "), std::string::npos) << r.err;
    }
}
