#pragma once
// Where the program's own files live on Linux.
//
// The program expects some files beside its executable (the course archive,
// the link INI file, the media library folder). When that folder is not
// writable (an installed program) they live under $XDG_DATA_HOME/Orivant.
// Inter-process objects of the single-instance check live in a per-user
// runtime folder.

#include <filesystem>
#include <optional>

namespace orivant {

// Full path of the running executable (/proc/self/exe).
std::filesystem::path executablePath();
// Its folder.
std::filesystem::path executableFolder();

// exeFolder when the current user may write there, else
// $XDG_DATA_HOME/Orivant (~/.local/share/Orivant when unset), created when
// missing. Without an argument, the executable's folder.
std::filesystem::path appFilesFolder(const std::filesystem::path& exeFolder);
std::filesystem::path appFilesFolder();

// $XDG_DATA_HOME, or ~/.local/share when unset or not absolute.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
std::filesystem::path configHome();
// $XDG_CACHE_HOME, or ~/.cache when unset or not absolute.
std::filesystem::path cacheHome();

// A folder only this user can enter, for lock files and sockets:
// $XDG_RUNTIME_DIR when set to an absolute folder owned by this user, else
// <temp>/orivant-<uid>, created with mode 0700 and refused (std::nullopt)
// when it is a symbolic link, not ours, or open to others.
std::optional<std::filesystem::path> runtimeFolder();

}  // namespace orivant
