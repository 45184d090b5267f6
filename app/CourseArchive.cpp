#include "CourseArchive.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>

namespace orivant::app {
namespace fs = std::filesystem;

std::vector<TArchiveEntry> ListCourseFiles(const fs::path& AFolder) {
    std::vector<TArchiveEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(AFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".ovt") entries.push_back({it->path().stem().string(), it->path().filename().string()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TArchiveEntry& a, const TArchiveEntry& b) {
        const int byName = QString::fromStdString(a.Name).compare(QString::fromStdString(b.Name), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.FileName < b.FileName;
    });
    return entries;
}

namespace {

// Flushes a file's data, or a folder's entries, to the disk.
bool SyncToDisk(const fs::path& APath) {
    const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace

bool CopyIntoArchive(const fs::path& AFileName, const fs::path& AFolder) {
    std::error_code ec;
    if (AFileName.native().find('\0') != std::string::npos || !fs::is_regular_file(AFileName, ec)) return false;
    fs::create_directories(AFolder, ec);
    const fs::path target = AFolder / AFileName.filename();
    // Copying the archived file onto itself would empty it.
    if (fs::equivalent(AFileName, target, ec)) return true;
    // A half-written copy never takes the place of a good one, and its name
    // is not listed.
    // Its name is short and of its own, whatever the course is called: one
    // built on the course's name overflows the file system's name limit for
    // the long names courses often have.
    static std::atomic<unsigned> counter{0};
    const fs::path part =
        AFolder / (".orivant-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
    // The copy's bytes are on the disk before its name replaces the old
    // copy's: after a crash the archive holds the old course or the new one,
    // never an empty or partial file under the course's name.
    if (!fs::copy_file(AFileName, part, fs::copy_options::overwrite_existing, ec) || ec || !SyncToDisk(part)) {
        fs::remove(part, ec);
        return false;
    }
    fs::rename(part, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    // And the new name itself.
    return SyncToDisk(AFolder);
}

}  // namespace orivant::app
