// Where the program's files go: beside a writable executable folder, else
// under the data home; and a runtime folder no one else can enter.
#include "AppPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class EnvGuard {
public:
    explicit EnvGuard(std::initializer_list<const char*> vars) {
        for (const char* v : vars) {
            const char* cur = std::getenv(v);
            saved_.emplace_back(v, cur ? std::optional<std::string>(cur) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (const auto& [var, value] : saved_) {
            if (value) setenv(var.c_str(), value->c_str(), 1); else unsetenv(var.c_str());
        }
    }
private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppPaths, ExecutableIsThisTestProgram) {
    fs::path exe = orivant::executablePath();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_EQ(orivant::executableFolder(), exe.parent_path());
}

TEST(AppPaths, FilesGoBesideAWritableFolderElseUnderTheDataHome) {
    EnvGuard guard{"XDG_DATA_HOME"};
    orivant::test::TempDir dir;
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(orivant::appFilesFolder(dir.path()), dir.path());
    // A folder that does not exist (or cannot be written) sends files to the data home.
    EXPECT_EQ(orivant::appFilesFolder(dir / "missing"), dir / "data" / "Orivant");
    EXPECT_TRUE(fs::is_directory(dir / "data" / "Orivant"));
    if (getuid() != 0) {
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(orivant::appFilesFolder(dir / "ro"), dir / "data" / "Orivant");
        fs::permissions(dir / "ro", fs::perms::owner_all);
    }
    // A relative XDG value is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_TRUE(orivant::dataHome().is_absolute());
}

TEST(AppPaths, CacheHomeFollowsTheXdgRules) {
    EnvGuard guard{"XDG_CACHE_HOME", "HOME"};
    setenv("HOME", "/home/someone", 1);
    struct Case {
        const char* value;  // nullptr: unset
        const char* expect;
    };
    for (const Case& c : {Case{"/var/cache/me", "/var/cache/me"}, Case{"relative/path", "/home/someone/.cache"},
                          Case{"", "/home/someone/.cache"}, Case{nullptr, "/home/someone/.cache"}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("XDG_CACHE_HOME", c.value, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(orivant::cacheHome(), fs::path(c.expect));
    }
}

TEST(AppPaths, RuntimeFolderIsPrivate) {
    EnvGuard guard{"XDG_RUNTIME_DIR", "TMPDIR"};
    orivant::test::TempDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(orivant::runtimeFolder(), dir.path());

    // Without it: a 0700 folder of our own under the temporary folder.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir.path().c_str(), 1);
    const fs::path own = dir / ("orivant-" + std::to_string(getuid()));
    auto made = orivant::runtimeFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, own);
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(orivant::runtimeFolder(), own) << "a second call reuses it";

    // Open to others, or a symbolic link planted in its place: refused.
    chmod(own.c_str(), 0755);
    EXPECT_FALSE(orivant::runtimeFolder().has_value());
    fs::remove(own);
    fs::create_directories(dir / "elsewhere");
    chmod((dir / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(dir / "elsewhere", own);
    EXPECT_FALSE(orivant::runtimeFolder().has_value());
}

}  // namespace
