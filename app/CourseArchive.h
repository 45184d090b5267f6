#pragma once
// The course archive: copies of course files in one folder, listed by name.

#include <filesystem>
#include <string>
#include <vector>

namespace orivant::app {

// Names (without the extension) of the regular files in the folder whose
// name ends in ".ovt" in any letter case, in the order the folder lists
// them. A missing folder gives an empty list.
std::vector<std::string> ListCourseFiles(const std::filesystem::path& AFolder);

// Copies a file into the folder under its own name, replacing a file of that
// name. False when the copy failed.
bool CopyIntoArchive(const std::filesystem::path& AFileName, const std::filesystem::path& AFolder);

}  // namespace orivant::app
