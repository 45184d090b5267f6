#pragma once
// Where predefined CMap files are found: the folder setting when given
// (backslashes count as separators), then CMAPS beside the executable, then
// ./CMAPS, then poppler-data's folder (name directly or one folder down),
// then ghostscript's. Names taken from a PDF are refused unless
// they are plain file names; only regular files of bounded size count.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// The largest CMap file accepted.
constexpr std::uintmax_t kMaxCMapFileSize = 16u << 20;

// A name of only A-Z a-z 0-9 . _ + -, not empty and without "..".
bool IsSafeCMapName(std::string_view AName);

// The folders searched, in order, for a setting (UTF-8; empty for none).
std::vector<std::filesystem::path> CMapFolders(std::string_view ASetting);

// The CMap file for AName, or nothing.
std::optional<std::filesystem::path> FindCMapFile(std::string_view ASetting, std::string_view AName);
