#include "CourseArchive.h"

#include <algorithm>
#include <cctype>

namespace orivant::app {
namespace fs = std::filesystem;

std::vector<std::string> ListCourseFiles(const fs::path& AFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(AFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".ovt") names.push_back(it->path().stem().string());
    }
    return names;
}

bool CopyIntoArchive(const fs::path& AFileName, const fs::path& AFolder) {
    std::error_code ec;
    if (AFileName.native().find('\0') != std::string::npos || !fs::is_regular_file(AFileName, ec)) return false;
    fs::create_directories(AFolder, ec);
    return fs::copy_file(AFileName, AFolder / AFileName.filename(), fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace orivant::app
