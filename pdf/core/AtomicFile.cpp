#include "AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void raise(const std::string& AWhat) {
    throw std::system_error(errno, std::generic_category(), AWhat);
}

// The file a name stands for: a symbolic link is followed to its target.
std::filesystem::path resolveTarget(const std::filesystem::path& ATarget) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(ATarget, ec)) return ATarget;
    std::filesystem::path real = std::filesystem::weakly_canonical(ATarget, ec);
    return ec ? ATarget : real;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

TqzAtomicFile::TqzAtomicFile(const std::filesystem::path& ATarget) : FTarget(resolveTarget(ATarget)) {
    std::filesystem::path folder = FTarget.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + FTarget.filename().string() + ".XXXXXX")).string();
    const int handle = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (handle < 0) raise(FTarget.string());
    FTemp = pattern;
    FStream = std::make_unique<TqzPlatformFileStream>(handle);
    // mkstemp makes the file private; the saved file gets the target's
    // permissions, or those a new file would get.
    struct stat st {};
    const mode_t mode = ::stat(FTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    ::fchmod(handle, mode);
}

TqzAtomicFile::~TqzAtomicFile() {
    if (FDone) return;
    FStream.reset();
    ::unlink(FTemp.c_str());
}

void TqzAtomicFile::Commit() {
    try {
        FStream->Flush();
        FStream->Close();
    } catch (...) {
        FStream.reset();
        ::unlink(FTemp.c_str());
        FDone = true;
        throw;
    }
    FStream.reset();
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
        const int error = errno;
        ::unlink(FTemp.c_str());
        FDone = true;
        throw std::system_error(error, std::generic_category(), FTarget.string());
    }
    FDone = true;
    // The rename itself is made durable by flushing the folder.
    std::filesystem::path folder = FTarget.parent_path();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
