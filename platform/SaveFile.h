#pragma once
// Replacing a small file as a whole: the new content goes to a temporary
// file in the target's folder, reaches the disk, and is renamed over the
// target. The path is used as the file system's bytes (names need not be
// UTF-8, which a path through Qt's text would not keep).

#include <filesystem>
#include <string_view>

namespace orivant {

// True once the target holds exactly aData. On failure the target is left
// as it was and no temporary file stays behind. An existing target keeps
// its permission bits; a new one gets 0644 less the umask.
bool SaveFileReplacing(const std::filesystem::path& aTarget, std::string_view aData);

}  // namespace orivant
