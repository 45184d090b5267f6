#pragma once
// File-system steps of the page cache, done so that a folder shared with
// other processes (or tampered with) cannot lead us outside it: folders are
// made private to the user, files are replaced whole through a temporary name,
// symbolic links are never followed when reading or removing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orivant::pdfcache {

// Makes the folder and any missing parents with mode 0700. True when the
// path names a folder afterwards (links on the way, as in a home folder
// moved elsewhere, are taken as they are).
bool MakePrivateFolder(const std::filesystem::path& Folder);

// True when the path names a real folder; a symbolic link does not count.
bool IsRealFolder(const std::filesystem::path& Folder);

// Removes the folder and everything below it. Symbolic links are removed as
// links, never followed; a single entry that cannot be removed is left and
// the walk goes on. Levels deeper than a fixed bound are left in place.
void DeleteFolderTree(const std::filesystem::path& Folder);

// Writes the bytes to a fresh temporary file (mode 0600) beside FileName and
// renames it over FileName, so a reader sees the old file or the new one,
// never a part. False when any step failed (the temporary file is gone then).
bool WriteFileReplacing(const std::filesystem::path& FileName, std::string_view Bytes);

// The whole content of a regular file, not through a symbolic link, of at
// most MaxBytes bytes; std::nullopt otherwise.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& FileName, uint64_t MaxBytes);
// The same into a string the caller keeps (its memory is reused); false
// where the other gives std::nullopt, Into's content then undefined.
bool ReadRegularFile(const std::filesystem::path& FileName, uint64_t MaxBytes, std::string& Into);

}  // namespace orivant::pdfcache
