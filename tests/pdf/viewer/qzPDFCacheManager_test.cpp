// The page cache on disk: its folder layout and index format, eviction of
// the oldest documents, the version check that wipes a foreign cache, and
// that anything but a readable picture in a page file is a miss. The cache
// folder is shared between processes and may be tampered with, so removal
// never follows links and an index line never names a path.

#include "qzPDFCacheManager.h"

#include "AppPaths.h"
#include "PagePictureFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersion = "5.0.0.297";

// A small picture; Shade tells pictures apart.
TqzPagePicture Picture(int Shade = 10) {
    TqzPagePicture p(60, 40, 96, 96);
    QPainterPath path;
    path.addRect(2, 3, 30 + Shade % 20, 20);
    p.FillPath(path, qRgb(Shade, 2 * Shade % 256, 200));
    return p;
}

std::string Bytes(const TqzPagePicture& P) { return TqzPagePictureFile::Write(P); }

std::string Index(std::initializer_list<std::string> Lines) {
    std::string text;
    for (const auto& l : Lines) text += l + "\r\n";
    return text;
}

mode_t Mode(const fs::path& P) {
    struct stat st {};
    EXPECT_EQ(::lstat(P.c_str(), &st), 0) << P;
    return st.st_mode & 07777;
}

class PageCache : public ::testing::Test {
protected:
    TempDir dir;
    fs::path Folder() const { return dir.path() / "Pendrake"; }
    fs::path IndexFile() const { return Folder() / "pdfcache"; }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder()))
            if (e.is_directory()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PageCache, FirstPushMakesTheLayoutAndTheIndex) {
    TqzPDFCacheManager cache(dir.path());
    EXPECT_EQ(cache.GetFolderPath(), Folder());
    EXPECT_EQ(cache.GetIndex(), std::vector<std::string>{std::string(kVersion)});
    EXPECT_FALSE(fs::exists(Folder())) << "making the cache does not make its folder";

    const TqzPagePicture picture = Picture();
    ASSERT_TRUE(cache.Push(4022250974u, 1, picture));
    EXPECT_EQ(readFile(IndexFile()), Index({"5.0.0.297", "4022250974"}));
    EXPECT_EQ(readFile(Folder() / "4022250974" / "1.tmp"), Bytes(picture)) << "the picture's bytes, nothing added";
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(Folder() / "4022250974"), 0700u);
    EXPECT_EQ(Mode(Folder() / "4022250974" / "1.tmp"), 0600u);
    // Nothing but the index and the page is left behind (no temporary files).
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(Folder()))
        entries.push_back(fs::relative(e.path(), Folder()).string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"4022250974", "4022250974/1.tmp", "pdfcache"}));

    // A second page of the same document adds no index line.
    ASSERT_TRUE(cache.Push(4022250974u, 12, Picture(77)));
    EXPECT_EQ(readFile(IndexFile()), Index({"5.0.0.297", "4022250974"}));
    EXPECT_TRUE(fs::exists(Folder() / "4022250974" / "12.tmp"));
}

TEST_F(PageCache, PagesReadBackInThisRunAndTheNext) {
    const TqzPagePicture one = Picture(1), two = Picture(99);
    {
        TqzPDFCacheManager cache(dir.path());
        ASSERT_TRUE(cache.Push(0u, 1, one));
        ASSERT_TRUE(cache.Push(0u, 2, Bytes(two)));
        auto back = cache.LookupPage(0u, 2);
        ASSERT_TRUE(back);
        EXPECT_EQ(Bytes(*back), Bytes(two));
        // A page pushed again replaces the old picture.
        ASSERT_TRUE(cache.Push(0u, 2, one));
        EXPECT_EQ(Bytes(*cache.LookupPage(0u, 2)), Bytes(one));
    }
    // A later run reads the index and finds the pages without rendering.
    TqzPDFCacheManager later(dir.path());
    EXPECT_EQ(later.GetIndex(), (std::vector<std::string>{std::string(kVersion), "0"}));
    auto back = later.LookupPage(0u, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(*back), Bytes(one));
    EXPECT_FALSE(later.LookupPage(0u, 3)) << "a page never stored";
    EXPECT_FALSE(later.LookupPage(1u, 1)) << "a document never stored";
}

// An index whose first line is anything but the version wipes the whole
// cache at start; the index file itself is rewritten only by the next push
// of a new document.
TEST_F(PageCache, IndexOfAnotherVersionWipesTheCache) {
    struct Case {
        const char* name;
        std::string index;
        bool wiped;
    };
    const std::vector<Case> cases = {
        {"same version", Index({"5.0.0.297", "77"}), false},
        {"LF line ends", "5.0.0.297\n77\n", false},
        {"no final line end", "5.0.0.297\r\n77", false},
        {"older version", Index({"5.0.0.296", "77"}), true},
        {"newer version", Index({"5.0.1.0", "77"}), true},
        {"trailing space", Index({"5.0.0.297 ", "77"}), true},
        {"byte order mark", "\xEF\xBB\xBF" + Index({"5.0.0.297", "77"}), true},
        {"empty index file", "", true},
        {"hash first", Index({"77", "5.0.0.297"}), true},
        {"binary", std::string("\0\x01\x02OVPP", 7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        fs::create_directories(Folder() / "77");
        writeFile(Folder() / "77" / "1.tmp", Bytes(Picture()));
        writeFile(IndexFile(), c.index);
        TqzPDFCacheManager cache(dir.path());
        if (c.wiped) {
            EXPECT_EQ(cache.GetIndex(), std::vector<std::string>{std::string(kVersion)});
            EXPECT_TRUE(fs::is_directory(Folder())) << "the folder is made again";
            EXPECT_TRUE(fs::is_empty(Folder()));
            EXPECT_FALSE(cache.LookupPage(77u, 1));
        } else {
            EXPECT_EQ(cache.GetIndex(), (std::vector<std::string>{std::string(kVersion), "77"}));
            EXPECT_TRUE(cache.LookupPage(77u, 1));
        }
    }
}

TEST_F(PageCache, TheEleventhDocumentEvictsTheOldest) {
    TqzPDFCacheManager cache(dir.path());
    for (uint32_t h = 1; h <= 10; ++h) ASSERT_TRUE(cache.Push(h * 1000, 1, Picture()));
    EXPECT_EQ(cache.GetIndex().size(), 11u);
    ASSERT_TRUE(cache.Push(11000, 1, Picture()));
    std::vector<std::string> expected{std::string(kVersion)};
    for (uint32_t h = 2; h <= 11; ++h) expected.push_back(std::to_string(h * 1000));
    EXPECT_EQ(cache.GetIndex(), expected);
    EXPECT_FALSE(fs::exists(Folder() / "1000"));
    EXPECT_EQ(FolderNames().size(), 10u);
    EXPECT_EQ(readFile(IndexFile()), [&] {
        std::string t;
        for (const auto& l : expected) t += l + "\r\n";
        return t;
    }());

    // Lowering the limit to five evicts the six oldest at the next new
    // document, leaving four and the new one.
    cache.SetMaxDocuments(5);
    ASSERT_TRUE(cache.Push(12000, 1, Picture()));
    EXPECT_EQ(cache.GetIndex(), (std::vector<std::string>{std::string(kVersion), "8000", "9000", "10000", "11000", "12000"}));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"10000", "11000", "12000", "8000", "9000"}));
}

TEST_F(PageCache, EvictionWalksPastEntriesWithoutAFolder) {
    TqzPDFCacheManager cache(dir.path());
    for (uint32_t h = 1; h <= 3; ++h) ASSERT_TRUE(cache.Push(h, 1, Picture()));
    fs::remove_all(Folder() / "1");  // deleted by hand
    // Pop(3) visits two entries: "1" has no folder and stays, "2" goes.
    cache.Pop(3);
    EXPECT_EQ(cache.GetIndex(), (std::vector<std::string>{std::string(kVersion), "1", "3"}));
    EXPECT_FALSE(fs::exists(Folder() / "2"));
    EXPECT_TRUE(fs::exists(Folder() / "3"));
    cache.Pop(1);  // visits nothing
    cache.Pop(-5);
    EXPECT_EQ(cache.GetIndex().size(), 3u);

    // A document whose folder was deleted by hand is stored again and its hash
    // appended a second time.
    fs::remove_all(Folder() / "3");
    ASSERT_TRUE(cache.Push(3, 1, Picture()));
    EXPECT_EQ(cache.GetIndex(), (std::vector<std::string>{std::string(kVersion), "1", "3", "3"}));
    EXPECT_TRUE(cache.LookupPage(3, 1));
}

// What stands in a page file decides: only a whole picture of our format is
// a hit; everything else is a miss, and pushing the page again mends it.
TEST_F(PageCache, AnythingButAReadablePictureIsAMiss) {
    const std::string good = Bytes(Picture(5));
    std::string otherVersion = good;
    otherVersion[4] = char(otherVersion[4] + 1);  // the version follows the magic
    // A picture of a build that did not yet draw signature fields'
    // appearances on screen: its pages are drawn anew.
    std::string beforeSignatures = good;
    beforeSignatures[4] = char(7);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"truncated", [&](const fs::path& f) { writeFile(f, good.substr(0, good.size() / 2)); }},
        {"one byte short", [&](const fs::path& f) { writeFile(f, good.substr(0, good.size() - 1)); }},
        {"one byte more", [&](const fs::path& f) { writeFile(f, good + "x"); }},
        {"empty", [&](const fs::path& f) { writeFile(f, ""); }},
        {"a PDF", [&](const fs::path& f) { writeFile(f, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"); }},
        {"an EMF+ header", [&](const fs::path& f) { writeFile(f, std::string("\x01\x00\x00\x00\x6C\x00\x00\x00", 8) + std::string(100, '\0')); }},
        {"another version", [&](const fs::path& f) { writeFile(f, otherVersion); }},
        {"version 7, before signatures showed", [&](const fs::path& f) { writeFile(f, beforeSignatures); }},
        {"a folder", [&](const fs::path& f) { fs::create_directory(f); }},
        {"a link to a good picture", [&](const fs::path& f) {
             writeFile(dir / "elsewhere.ovpp", good);
             fs::create_symlink(dir / "elsewhere.ovpp", f);
         }},
        {"a dangling link", [&](const fs::path& f) { fs::create_symlink(dir / "nothing", f); }},
        {"a fifo", [&](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"unreadable", [&](const fs::path& f) {
             writeFile(f, good);
             fs::permissions(f, fs::perms::none);
         }},
    };
    TqzPDFCacheManager cache(dir.path());
    ASSERT_TRUE(cache.Push(9, 1, good));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path page = cache.PageFileName(9, 1);
        fs::remove_all(page);
        c.make(page);
        if (std::string_view(c.name) == "unreadable" && ::geteuid() == 0) {
            fs::remove_all(page);
            continue;  // root reads it anyway
        }
        EXPECT_FALSE(cache.LookupPage(9, 1));
        if (fs::is_directory(fs::symlink_status(page))) fs::remove(page);
        ASSERT_TRUE(cache.Push(9, 1, good)) << "pushed again over what was there";
        auto back = cache.LookupPage(9, 1);
        ASSERT_TRUE(back);
        EXPECT_EQ(Bytes(*back), good);
        EXPECT_FALSE(fs::is_symlink(page));
    }
    EXPECT_EQ(readFile(dir / "elsewhere.ovpp"), good) << "a link's target is never written through";
    for (int32_t bad : {0, -1, INT32_MIN}) {
        EXPECT_FALSE(cache.LookupPage(9, bad));
        EXPECT_FALSE(cache.Push(9, bad, good));
    }
}

TEST_F(PageCache, DocumentsMustBeInTheIndex) {
    {
        TqzPDFCacheManager cache(dir.path());
        ASSERT_TRUE(cache.Push(5, 1, Picture()));
    }
    // The folder stays but the index no longer lists it: not cached.
    writeFile(IndexFile(), Index({"5.0.0.297"}));
    TqzPDFCacheManager cache(dir.path());
    EXPECT_FALSE(cache.LookupPage(5, 1));
}

// Index lines are read from a shared folder: one that is not a hash must
// never lead eviction to a path, not even the cache folder itself.
TEST_F(PageCache, HostileIndexLinesNeverNameAPath) {
    fs::create_directories(dir / "outside");
    writeFile(dir / "outside" / "keep", "x");
    fs::create_directories(Folder() / "0012");
    fs::create_directories(Folder() / "4294967296");
    writeFile(IndexFile(), Index({"5.0.0.297", "..", "../outside", "", "/", std::string(dir.path() / "outside"), ".",
                                  "0012", "4294967296", "-1", "+5", " 7"}));
    TqzPDFCacheManager cache(dir.path());
    ASSERT_EQ(cache.GetIndex().size(), 12u);
    cache.SetMaxDocuments(1);
    ASSERT_TRUE(cache.Push(42, 1, Picture()));
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
    EXPECT_TRUE(fs::exists(Folder() / "0012"));
    EXPECT_TRUE(fs::exists(Folder() / "4294967296"));
    EXPECT_TRUE(cache.LookupPage(42, 1));
    // A large index is not read at all; the cache then counts as foreign.
    writeFile(IndexFile(), "5.0.0.297\r\n" + std::string(TqzPDFCacheManager::kMaxIndexFileBytes, '1'));
    TqzPDFCacheManager big(dir.path());
    EXPECT_EQ(big.GetIndex(), std::vector<std::string>{std::string(kVersion)});
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
}

TEST_F(PageCache, RemovalNeverFollowsLinks) {
    fs::create_directories(dir / "outside" / "deep");
    writeFile(dir / "outside" / "deep" / "keep", "x");
    writeFile(dir / "outside" / "file", "y");
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "a" / "b" / "c");
    writeFile(tree / "a" / "b" / "c" / "f", "1");
    writeFile(tree / "top", "2");
    fs::create_directory_symlink(dir / "outside", tree / "a" / "dirlink");
    fs::create_symlink(dir / "outside" / "file", tree / "a" / "b" / "filelink");
    fs::create_symlink(dir / "missing", tree / "dangling");
    ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0600), 0);
    TqzPDFCacheManager::DeleteFolderTree(tree);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(dir / "outside" / "deep" / "keep"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "file"));

    // A link standing for the folder itself goes as a link.
    fs::create_directory_symlink(dir / "outside", dir / "link");
    TqzPDFCacheManager::DeleteFolderTree(dir / "link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "outside" / "deep" / "keep"));

    // The cache folder made a link by someone: switching the cache off
    // removes the link, not what it points to.
    fs::create_directory_symlink(dir / "outside", Folder());
    TqzPDFCacheManager cache(dir.path());
    cache.DeActivate();
    EXPECT_TRUE(fs::exists(dir / "outside" / "deep" / "keep"));
    TqzPDFCacheManager::DeleteFolderTree(dir / "not there");  // nothing to do
}

TEST_F(PageCache, SwitchingOffAndOn) {
    TqzPDFCacheManager cache(dir.path());
    ASSERT_TRUE(cache.Push(1, 1, Picture()));
    cache.DeActivate();
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(cache.GetIndex().empty());
    EXPECT_FALSE(cache.LookupPage(1, 1));
    EXPECT_FALSE(cache.Push(1, 1, Picture())) << "nothing is stored while switched off";
    EXPECT_FALSE(fs::exists(Folder()));
    cache.Activate();
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(cache.GetIndex(), std::vector<std::string>{std::string(kVersion)});
    ASSERT_TRUE(cache.Push(1, 1, Picture()));
    EXPECT_EQ(readFile(IndexFile()), Index({"5.0.0.297", "1"}));
}

TEST_F(PageCache, FailuresToStoreAreReportedNotThrown) {
    // The document folder's name is taken by a file: the file goes.
    fs::create_directories(Folder());
    writeFile(Folder() / "3", "not a folder");
    TqzPDFCacheManager cache(dir.path());
    EXPECT_TRUE(cache.Push(3, 1, Picture()));
    EXPECT_TRUE(cache.LookupPage(3, 1));
    // A base folder that cannot be made.
    writeFile(dir / "plainfile", "x");
    TqzPDFCacheManager nowhere(dir / "plainfile");
    EXPECT_FALSE(nowhere.Push(1, 1, Picture()));
    EXPECT_FALSE(nowhere.LookupPage(1, 1));
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(Folder() / "3", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(cache.Push(3, 2, Picture()));
    EXPECT_TRUE(cache.LookupPage(3, 1)) << "the old pages stay";
    fs::permissions(Folder() / "3", fs::perms::owner_all);
}

// Processes share the folder: while another process replaces a page over and
// over, a reader sees the old picture or the new one, never a part of one.
TEST_F(PageCache, AReaderNeverSeesAHalfWrittenPage) {
    const std::string small = Bytes(Picture(3));
    TqzPagePicture large(600, 800, 96, 96);
    for (int i = 0; i < 4000; ++i) {
        QPainterPath p;
        p.addEllipse(i % 500, i % 700, 30, 20);
        large.FillPath(p, qRgb(i % 256, 0, 0));
    }
    const std::string big = Bytes(large);
    TqzPDFCacheManager cache(dir.path());
    ASSERT_TRUE(cache.Push(8, 1, small));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TqzPDFCacheManager writer(dir.path());
        for (int i = 0; i < 300; ++i) writer.Push(8, 1, i % 2 ? small : big);
        ::_exit(0);
    }
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        auto back = cache.LookupPage(8, 1);
        ASSERT_TRUE(back) << "round " << i;
        const std::string b = Bytes(*back);
        ASSERT_TRUE(b == small || b == big);
        ++hits;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Folder() / "8")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"1.tmp"}) << "no temporary file stays behind";
}

TEST_F(PageCache, TheProcessWideCacheLivesInTheUsersCacheFolder) {
    FreePDFCacheManager();
    EXPECT_EQ(PDFCacheManager(), nullptr);
    const fs::path base = orivant::cacheHome() / "Orivant";
    fs::remove_all(base);
    TqzPDFCacheManager* made = CreateDefaultPDFCacheManager();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(PDFCacheManager(), made);
    EXPECT_EQ(CreateDefaultPDFCacheManager(), made) << "one instance";
    EXPECT_EQ(made->GetFolderPath(), base / "Pendrake");
    EXPECT_EQ(Mode(base), 0700u);
    EXPECT_EQ(made->GetMaxDocuments(), 10);
    ASSERT_TRUE(made->Push(1, 1, Picture()));
    EXPECT_EQ(Mode(base / "Pendrake"), 0700u);

    TqzPDFCacheManager* other = ReplacePDFCacheManager(dir.path());
    EXPECT_EQ(PDFCacheManager(), other);
    EXPECT_EQ(other->GetFolderPath(), Folder());
    FreePDFCacheManager();
    EXPECT_EQ(PDFCacheManager(), nullptr);
    EXPECT_TRUE(fs::exists(base / "Pendrake" / "1" / "1.tmp")) << "the files outlive the instance";
    fs::remove_all(base);
}

}  // namespace
