/*
 * Carries out the steps behind an all-or-nothing file replacement. The constructor makes the
 * temporary file and opens a stream on it, the caller writes, and Commit ends the stream; after
 * that Stream must not be used. Discard is the shared cleanup for failures and for the destructor.
 */
#include "PDReplacingFile.h"

#include "PlatformStream.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
[[noreturn]] void RaiseErrno(const std::string& AWhat) {
    throw std::system_error(errno, std::generic_category(), AWhat);
}
}  // namespace

TqzPDReplacingFile::TqzPDReplacingFile(std::filesystem::path ATarget) : FTarget(std::move(ATarget)) {
    std::filesystem::path folder = FTarget.parent_path();
    if (folder.empty()) folder = ".";
    // For out/a.pdf this gives out/.a.pdf.XXXXXX, whose last six characters mkstemp overwrites in
    // place. Staying in the target's folder matters because rename cannot cross file systems.
    std::string pattern = (folder / ("." + FTarget.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) RaiseErrno(FTarget.string());
    ::close(fd);
    FTemp = pattern;
    try {
        FStream = std::make_unique<TqzPlatformFileStream>(FTemp, TqzPlatformFileStream::fmOpenReadWrite);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the temporary file is removed
        // here.
        Discard();
        throw;
    }
}

TqzPDReplacingFile::~TqzPDReplacingFile() { Discard(); }

void TqzPDReplacingFile::Discard() noexcept {
    FStream.reset();
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
    FTemp.clear();
}

void TqzPDReplacingFile::Commit() {
    FStream.reset();
    // The mode: the target's when it exists, else what a new file gets.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(FTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 this gives 0644; mkstemp itself creates the file for its owner only.
        mode = 0666 & ~mask;
    }
    const int fd = ::open(FTemp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        Discard();
        errno = e;
        RaiseErrno(FTarget.string());
    }
    const bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Saved because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (!ok || ::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
        const int err = ok ? errno : e;
        Discard();
        errno = err;
        RaiseErrno(FTarget.string());
    }
    // The name no longer exists after the rename; clearing it leaves the destructor nothing to
    // unlink.
    FTemp.clear();
}
