/*
 * Reads course files through POSIX descriptors in two independent ways. ReadCourseTrailer opens a
 * file for one call, decodes its last 255 bytes and closes it again. TCourseStream keeps its
 * descriptor for reading and seeking, and covers the whole file, trailer included. Both rest on
 * the same two helpers, one to open and one to read.
 */
#include "CourseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace orivant::app {

namespace {

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO from blocking
// the open; the check that follows refuses it anyway.
int openRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    // The check is made on the open descriptor, not the path, so the file checked is the file
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Reads until the buffer is full, the end, or an error: bytes read or -1.
long readFully(int fd, std::span<std::byte> buffer, off_t* at) {
    // With an offset, pread leaves the file position alone; without one, read moves it on. A short
    // read is continued where it stopped.
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = at ? ::pread(fd, buffer.data() + done, buffer.size() - done, *at + off_t(done))
                             : ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    return long(done);
}

}  // namespace

void ReadCourseTrailer(const std::filesystem::path& AFileName, std::uint8_t& AKind,
                       std::string& AIdentifier) {
    // Set first, so that every early return below reports no course.
    AKind = CourseKindNone;
    AIdentifier.clear();
    const int fd = openRegularFile(AFileName);
    if (fd < 0) return;
    std::array<std::byte, CourseTrailerSize> trailer{};
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= off_t(CourseTrailerSize);
    if (ok) {
        // In a file of 1000 bytes the trailer starts at 745.
        off_t at = st.st_size - off_t(CourseTrailerSize);
        ok = readFully(fd, trailer, &at) == long(CourseTrailerSize);
    }
    ::close(fd);
    if (!ok) return;

    // The length byte counts the bytes after it; only 254 follow.
    const std::size_t length = std::min<std::size_t>(std::to_integer<unsigned>(trailer[0]), CourseTrailerSize - 1);
    if (length >= 1) {
        const auto digit = std::to_integer<unsigned char>(trailer[1]);
        if (digit >= '0' && digit <= '9') AKind = std::uint8_t(digit - '0');
    }
    // Byte 2, the separator, is skipped. L = 10 takes 8 bytes, from index 3 to 10; the largest,
    // 254, ends exactly at the last byte, index 254.
    if (length > 2)
        AIdentifier.assign(reinterpret_cast<const char*>(trailer.data()) + 3, length - 2);
}

TCourseStream::~TCourseStream() {
    if (FHandle >= 0) ::close(FHandle);
}

bool TCourseStream::Open(const std::filesystem::path& AFileName) {
    // The old file is closed first, so a failed Open leaves the stream closed, not on the earlier
    // file.
    if (FHandle >= 0) ::close(FHandle);
    FHandle = openRegularFile(AFileName);
    return FHandle >= 0;
}

int TCourseStream::Read(std::span<std::byte> Buffer) {
    if (FHandle < 0) return -1;
    // The result is an int, so one call reads at most INT_MAX bytes.
    const auto count = std::min<std::size_t>(Buffer.size(), INT_MAX);
    return int(readFully(FHandle, Buffer.first(count), nullptr));
}

std::int64_t TCourseStream::Seek(std::int64_t Offset, int Origin) {
    if (FHandle < 0) return -1;
    int whence = 0;
    switch (Origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return -1;
    }
    // A position past the end is accepted here; Read then returns 0.
    const off_t pos = ::lseek(FHandle, off_t(Offset), whence);
    return pos < 0 ? -1 : std::int64_t(pos);
}

}  // namespace orivant::app
