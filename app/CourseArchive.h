#pragma once
// The course archive: copies of course files in one folder, listed by name.

#include <filesystem>
#include <string>
#include <vector>

namespace orivant::app {

struct TArchiveEntry {
    std::string Name;      // shown: the file name without its extension
    std::string FileName;  // the real file name in the folder
};

// The regular files in the folder whose name ends in ".ovt" in any letter
// case, sorted by name ignoring case. A missing folder gives an empty list.
std::vector<TArchiveEntry> ListCourseFiles(const std::filesystem::path& AFolder);

// Copies a file into the folder under its own name, replacing a file of that
// name only once the whole copy is there. A file that already is the one in
// the folder is left as it is. False when the copy failed.
bool CopyIntoArchive(const std::filesystem::path& AFileName, const std::filesystem::path& AFolder);

}  // namespace orivant::app
