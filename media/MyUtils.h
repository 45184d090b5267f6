#pragma once
// Small utilities of the engine: file size and its text, the command-line
// style splitter for option strings, seek flags, and the per-thread COM
// start of the old platform (nothing to do here).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::media {

// Size of a file in bytes; -1 when it does not exist (or is not a file).
std::int64_t FileSizeByName(const std::string& fileName);

// "%d Byte" up to 1024 bytes, then "%.2f KB", "%.2f MB", "%.2f GB" in units
// of 1024, always with "." as the decimal separator.
std::string FormatFileSize(std::int64_t size);

// Splits UTF-8 text into arguments by the usual command-line rules: blanks
// and tabs separate arguments outside double quotes; quotes group and are
// dropped; inside quotes a doubled quote is one literal quote; 2n
// backslashes before a quote give n backslashes, 2n+1 give n and a literal
// quote; other backslashes are kept as they are.
std::vector<std::string> ParseCmdLine(std::string_view text);

enum TSeekFlag { sfBackward, sfByte, sfAny, sfFrame };

class TSeekFlags {
public:
    constexpr TSeekFlags() = default;
    constexpr TSeekFlags(std::initializer_list<TSeekFlag> flags) {
        for (TSeekFlag f : flags) bits_ |= static_cast<unsigned>(1u << f);
    }
    constexpr bool contains(TSeekFlag f) const { return (bits_ >> f) & 1u; }
    constexpr unsigned bits() const { return bits_; }

private:
    unsigned bits_ = 0;
};

// The demuxer's seek flags: 1 backward, 2 byte, 4 any, 8 frame.
constexpr int SeekFlagsToAVFlags(TSeekFlags flags) { return static_cast<int>(flags.bits() & 0xF); }

// The engine's threads call these at their start and end; COM does not
// exist here, so they do nothing.
inline void ComInitialize() {}
inline void ComUninitialize() {}

// The button that acts as the left one (the physical right one when the
// buttons are swapped) is held down. Main thread only.
bool IsLeftButtonDown();

// printf-style text into a std::string of exactly the right size.
template <class... Args>
std::string FormatText(const char* fmt, Args... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

}  // namespace orivant::media
