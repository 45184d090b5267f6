#pragma once
// A file's path as Qt's file classes take it. Qt names files with text,
// which cannot hold a name that is not UTF-8; such a file is reached through
// a descriptor of its folder, held open for the rest of the process (one per
// folder), as /proc/self/fd/N/<name>. Only the folder's name may be other
// than UTF-8: the file's own name must be text.

#include <QString>

#include <filesystem>

namespace orivant {

// makeFolder: the folder is made first when missing (for a file about to be
// written).
QString QtPathOf(const std::filesystem::path& aPath, bool makeFolder = false);

}  // namespace orivant
