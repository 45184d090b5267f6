#include "CacheFiles.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orivant::pdfcache {
namespace fs = std::filesystem;

namespace {

// A cache folder is two levels deep; anything far deeper was not made by us.
constexpr int kMaxDepth = 64;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Empties the folder open as DirFd (which this call takes over).
void EmptyFolderAt(int DirFd, int Depth) {
    DIR* dir = ::fdopendir(DirFd);
    if (!dir) {
        ::close(DirFd);
        return;
    }
    const int fd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (Depth >= kMaxDepth) continue;
            const int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            EmptyFolderAt(sub, Depth + 1);
            ::unlinkat(fd, e->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, e->d_name, 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

bool IsRealFolder(const fs::path& Folder) {
    struct stat st {};
    return ::lstat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakePrivateFolder(const fs::path& Folder) {
    if (Folder.empty()) return false;
    struct stat st {};
    if (::stat(Folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const fs::path parent = Folder.parent_path();
    if (!parent.empty() && parent != Folder && ::stat(parent.c_str(), &st) != 0) MakePrivateFolder(parent);
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteFolderTree(const fs::path& Folder) {
    struct stat st {};
    if (::lstat(Folder.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        // A link or file standing where the folder should be: remove the
        // entry itself, never what a link points to.
        ::unlink(Folder.c_str());
        return;
    }
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) EmptyFolderAt(fd, 1);
    ::rmdir(Folder.c_str());
}

bool WriteFileReplacing(const fs::path& FileName, std::string_view Bytes) {
    // The process id and a counter keep temporary names of processes and
    // threads sharing the folder apart.
    static std::atomic<uint64_t> counter{0};
    fs::path temp = FileName;
    temp += ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) return false;
    bool ok = true;
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(fd.get(), Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd.release()) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), FileName.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ReadRegularFile(const fs::path& FileName, uint64_t MaxBytes, std::string& Into) {
    // Not blocking: a named pipe put in place of a file would otherwise
    // hold the caller until someone writes to it.
    Fd fd(::open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > MaxBytes) return false;
    Into.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < Into.size()) {
        const ssize_t n = ::read(fd.get(), Into.data() + done, Into.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // shrank while we read
        done += static_cast<size_t>(n);
    }
    Into.resize(done);
    return true;
}

std::optional<std::string> ReadRegularFile(const fs::path& FileName, uint64_t MaxBytes) {
    std::string bytes;
    if (!ReadRegularFile(FileName, MaxBytes, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace orivant::pdfcache
