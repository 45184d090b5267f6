#pragma once
// Course files: the media or PDF bytes followed by a 255-byte trailer
// (length byte L, kind digit, separator, course identifier of L - 2 bytes,
// padding), and the read-only byte stream the player is served from.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace orivant::app {

inline constexpr std::size_t CourseTrailerSize = 255;
inline constexpr std::uint8_t CourseKindVideo = 0;
inline constexpr std::uint8_t CourseKindPDF = 1;
// Neither a digit in the trailer nor a readable trailer at all.
inline constexpr std::uint8_t CourseKindNone = 100;

// AKind: the trailer's kind digit (0 to 9), or CourseKindNone when the
// trailer holds no digit there (also for L = 0) or the file cannot be read
// as a course (missing, not a regular file, shorter than the trailer).
// AIdentifier: the identifier bytes, empty when L <= 2 or unreadable. A
// length byte of 255 counts as 254: the trailer has no byte beyond that.
void ReadCourseTrailer(const std::filesystem::path& AFileName, std::uint8_t& AKind,
                       std::string& AIdentifier);

// A course file opened read-only.
class TCourseStream {
public:
    TCourseStream() = default;
    ~TCourseStream();
    TCourseStream(const TCourseStream&) = delete;
    TCourseStream& operator=(const TCourseStream&) = delete;

    // True when the path names a regular file that could be opened.
    bool Open(const std::filesystem::path& AFileName);
    bool IsOpen() const { return FHandle >= 0; }
    // Bytes read into the buffer (fewer only at the end of the file, 0
    // there), or -1 on a read error.
    int Read(std::span<std::byte> Buffer);
    // Origin 0, 1, 2: from the start, the position, the end. The new
    // position, or -1 (unknown origin, or a position before the start).
    std::int64_t Seek(std::int64_t Offset, int Origin);

private:
    int FHandle = -1;
};

}  // namespace orivant::app
