#pragma once
// Helpers shared by every test program: fixture folders, the real-file corpus,
// and running the peer tools that make fixtures and give reference answers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orivant::test {

struct CommandResult {
    int exitCode = -1;
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] found on PATH with the given arguments, no shell involved.
CommandResult run(const std::vector<std::string>& argv);

// True when the named program is on PATH.
bool haveTool(const std::string& name);

// The source tree (ORIVANT_SOURCE_DIR, else the tree this program was built from).
std::filesystem::path sourceDir();
std::filesystem::path corpusDir();      // sourceDir()/tests/corpus/pdf
std::vector<std::filesystem::path> corpusFiles();  // every *.pdf, sorted
std::filesystem::path dataDir();        // sourceDir()/data: the published font data

// Sets what ctest sets for every test (headless Qt and SDL, the pinned
// fontconfig, DPI 96, the source and scratch folders) where the variable is not
// set yet, so a test program started by hand runs as under ctest. Every test
// program's main calls it first.
void pinTestEnvironment();

// A fresh folder under the build's test-tmp folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);

// UTF-8 of UTF-16 text (a lone surrogate is written as it stands).
std::string utf8(std::u16string_view text);
void writeFile(const std::filesystem::path& p, std::string_view bytes);

// The header of a binary Netpbm image as peer tools write them: magic
// ("P4", "P5" or "P6"; empty when the data is none of them), size, largest
// sample (1 for P4) and where the pixel data start.
struct NetpbmHeader {
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    size_t dataAt = 0;
};
NetpbmHeader readNetpbmHeader(std::string_view data);

}  // namespace orivant::test

// Skips the current test when a peer tool is missing (install-deps brings them all).
#define ORIVANT_REQUIRE_TOOL(name)                                        \
    do {                                                                   \
        if (!::orivant::test::haveTool(name)) GTEST_SKIP() << name " missing"; \
    } while (0)

// Fails the current test when a fixture the repository holds is missing: the
// corpus and the data are part of the tree, so a missing one is a fault.
#define ORIVANT_REQUIRE_FIXTURE(fixture)                                               \
    do {                                                                            \
        const std::filesystem::path orivantFixture_{fixture};                          \
        ASSERT_TRUE(std::filesystem::exists(orivantFixture_))                       \
            << "missing fixture " << orivantFixture_.string();                      \
    } while (0)
