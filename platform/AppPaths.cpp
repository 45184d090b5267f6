/*
 * Works out the program's folders from the environment, /proc and the user id. Nothing is cached,
 * so a changed variable takes effect at the next call. When the executable's path cannot be read
 * it is empty, and appFilesFolder then falls back to the data folder.
 */
#include "AppPaths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orivant {
namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    return fs::temp_directory_path();
}

fs::path xdgOr(const char* var, const fs::path& fallback) {
    const char* v = std::getenv(var);
    if (v && *v && fs::path(v).is_absolute()) return v;
    return fallback;
}

bool privateFolderOfOurs(const fs::path& p) {
    // lstat looks at a symbolic link itself, which then fails the directory test. The mask 077
    // covers the group and other bits: mode 0700 passes, 0750 does not.
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

fs::path executablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path executableFolder() { return executablePath().parent_path(); }

fs::path dataHome() { return xdgOr("XDG_DATA_HOME", homeFolder() / ".local" / "share"); }
fs::path configHome() { return xdgOr("XDG_CONFIG_HOME", homeFolder() / ".config"); }
fs::path cacheHome() { return xdgOr("XDG_CACHE_HOME", homeFolder() / ".cache"); }

fs::path appFilesFolder(const fs::path& exeFolder) {
    // Creating a file in a folder takes both write and search permission.
    if (!exeFolder.empty() && access(exeFolder.c_str(), W_OK | X_OK) == 0) return exeFolder;
    fs::path folder = dataHome() / "Orivant";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path appFilesFolder() { return appFilesFolder(executableFolder()); }

std::optional<fs::path> runtimeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r && fs::path(r).is_absolute()) {
        struct stat st {};
        if (stat(r, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return fs::path(r);
    }
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    folder /= "orivant-" + std::to_string(getuid());
    // An existing folder is accepted here because an earlier run may have made it. mkdir leaves
    // its owner and mode as they were, so the check below must follow.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!privateFolderOfOurs(folder)) return std::nullopt;
    return folder;
}

}  // namespace orivant
