// Files written under a temporary name and renamed over their target.

#include "AtomicFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Checks that a TqzAtomicFile leaves its target alone until Commit(), and cleans up after itself
// when destroyed without one. Text goes in through put(); entries() counts what lies in the
// folder, so a forgotten temporary file shows up as one entry too many. The counts rely on each
// test having a fresh TempDir.
void put(TqzAtomicFile& AFile, std::string_view AText) {
    AFile.Stream().Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AText.data()), AText.size()));
}

size_t entries(const fs::path& AFolder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(AFolder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const fs::path target = dir / "doc.pdf";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        TqzAtomicFile file(target);
        put(file, "half written");
        EXPECT_EQ(readFile(target), "old");
        // The target and the temporary file, which lies in the same folder.
        EXPECT_EQ(entries(dir.path()), 2u);
    }
    // Abandoned: the target is as it was and the temporary file is gone.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
    {
        TqzAtomicFile file(target);
        put(file, "new");
        file.Commit();
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(entries(dir.path()), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. The new file must carry the mode set on the old one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, LinkedTargetIsReplacedBehindTheLink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "doc.pdf", "old");
    fs::create_symlink(dir / "real" / "doc.pdf", dir / "link.pdf");
    TqzAtomicFile file(dir / "link.pdf");
    put(file, "new");
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(readFile(dir / "real" / "doc.pdf"), "new");
    // Counted in the real folder, where a temporary file would have been left.
    EXPECT_EQ(entries(dir / "real"), 1u);
}

TEST(AtomicFile, FolderThatCannotHoldTheFileIsAnError) {
    TempDir dir;
    writeFile(dir / "file", "x");
    // The constructor itself must raise, before anything is written: here the parent is a plain
    // file, below it doesn't exist.
    EXPECT_THROW(TqzAtomicFile(dir / "file" / "doc.pdf"), std::system_error);
    EXPECT_THROW(TqzAtomicFile(dir / "missing" / "doc.pdf"), std::system_error);
}
