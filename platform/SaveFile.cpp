#include "SaveFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orivant {

namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

bool SaveFileReplacing(const std::filesystem::path& aTarget, std::string_view aData) {
    if (aTarget.native().find('\0') != std::string::npos || !aTarget.has_filename()) return false;
    // A symbolic link stays one: the file it names is replaced.
    std::filesystem::path target = aTarget;
    std::error_code ec;
    if (std::filesystem::is_symlink(aTarget, ec)) {
        if (auto resolved = std::filesystem::canonical(aTarget, ec); !ec) target = std::move(resolved);
    }
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // A short name of its own: one built on the target's name could pass
    // the file system's name limit. Made by the kernel with 0644 less the
    // umask.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = (folder / (".orivant-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))).native();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool written = true;
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) written = ::fchmod(fd, st.st_mode & 07777) == 0;
    written = written && writeAll(fd, aData) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace orivant
