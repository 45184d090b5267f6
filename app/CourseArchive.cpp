#include "CourseArchive.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cctype>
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
    if (!fs::copy_file(AFileName, part, fs::copy_options::overwrite_existing, ec) || ec) {
        fs::remove(part, ec);
        return false;
    }
    fs::rename(part, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

}  // namespace orivant::app
