/*
 * Gives memory and file storages one way of handling the position: Read and Seek work on
 * FPosition, while ReadAt, GetSize and SetSize come from the derived class. Read goes through
 * ReadAt and advances by the count obtained, so a short read leaves the position right after the
 * last byte delivered. Both Write overrides store at FPosition and move it themselves. Trouble
 * while reading a file shows up as a short count, whereas a failed write, flush, close or resize
 * raises std::system_error.
 */
#include "PlatformStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

size_t TqzPlatformStream::Read(std::span<uint8_t> ABuffer) {
    size_t n = ReadAt(FPosition, ABuffer);
    FPosition += static_cast<int64_t>(n);
    return n;
}

int64_t TqzPlatformStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
    int64_t base = 0;
    switch (AOrigin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = FPosition; break;
    case TSeekOrigin::soEnd: base = GetSize(); break;
    }
    // Saturate instead of overflowing on hostile offsets.
    int64_t target;
    if (__builtin_add_overflow(base, AOffset, &target)) return FPosition;
    // A target past the end is accepted, and a read there gives 0 bytes. From position 10,
    // soCurrent with -4 gives 6, while -11 gives -1 and leaves the position at 10.
    if (target >= 0) FPosition = target;
    return FPosition;
}

TqzPlatformMemoryStream::TqzPlatformMemoryStream(std::string_view ABytes)
    : FData(ABytes.begin(), ABytes.end()) {}

TqzPlatformMemoryStream::TqzPlatformMemoryStream(std::vector<uint8_t> ABytes)
    : FData(std::move(ABytes)) {}

size_t TqzPlatformMemoryStream::ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) {
    // This check keeps the subtraction below from wrapping. With 10 bytes stored, offset 8 and a
    // 5-byte buffer give n = 2.
    if (AOffset < 0 || AOffset >= static_cast<int64_t>(FData.size())) return 0;
    size_t n = std::min(ABuffer.size(), FData.size() - static_cast<size_t>(AOffset));
    std::memcpy(ABuffer.data(), FData.data() + AOffset, n);
    return n;
}

size_t TqzPlatformMemoryStream::Write(std::span<const uint8_t> ABuffer) {
    if (ABuffer.empty()) return 0;
    size_t end = static_cast<size_t>(FPosition) + ABuffer.size();
    if (end > FData.size()) {
        // Geometric growth keeps appending byte by byte linear overall.
        if (end > FData.capacity()) FData.reserve(std::max(end, FData.capacity() * 2));
        // When the position lies past the end, resize fills the gap with zeros: 4 bytes stored,
        // FPosition 6 and 2 bytes written give 8 bytes, with 0 at indexes 4 and 5.
        FData.resize(end);
    }
    std::memcpy(FData.data() + FPosition, ABuffer.data(), ABuffer.size());
    FPosition = static_cast<int64_t>(end);
    return ABuffer.size();
}

void TqzPlatformMemoryStream::SetSize(int64_t ASize) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(ASize, 0)));
    if (FPosition > ASize) FPosition = std::max<int64_t>(ASize, 0);
}

TqzPlatformFileStream::TqzPlatformFileStream(const std::filesystem::path& APath, TMode AMode) {
    int flags = O_CLOEXEC;
    switch (AMode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    FHandle = ::open(APath.c_str(), flags, 0644);
    if (FHandle < 0)
        throw std::system_error(errno, std::generic_category(), APath.string());
}

TqzPlatformFileStream::~TqzPlatformFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

void TqzPlatformFileStream::Flush() {
    if (FHandle >= 0 && ::fsync(FHandle) != 0)
        throw std::system_error(errno, std::generic_category(), "fsync");
}

void TqzPlatformFileStream::Close() {
    if (FHandle < 0) return;
    const int handle = FHandle;
    // Forgotten before the close, so that a throw cannot lead the destructor to close the same
    // number again, when it may already belong to another file.
    FHandle = -1;
    if (::close(handle) != 0 && errno != EINTR)
        throw std::system_error(errno, std::generic_category(), "close");
}

size_t TqzPlatformFileStream::ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) {
    if (AOffset < 0) return 0;
    size_t total = 0;
    // pread may deliver less than asked without being at the end, so only a result of 0 or an
    // error other than EINTR stops the loop.
    while (total < ABuffer.size()) {
        ssize_t n = ::pread(FHandle, ABuffer.data() + total, ABuffer.size() - total,
                            static_cast<off_t>(AOffset + static_cast<int64_t>(total)));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // an unreadable region reads as the end of the data
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

size_t TqzPlatformFileStream::Write(std::span<const uint8_t> ABuffer) {
    size_t total = 0;
    while (total < ABuffer.size()) {
        ssize_t n = ::pwrite(FHandle, ABuffer.data() + total, ABuffer.size() - total,
                             static_cast<off_t>(FPosition + static_cast<int64_t>(total)));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Counts the part already written before raising, so the position matches what the
            // file took.
            FPosition += static_cast<int64_t>(total);
            throw std::system_error(errno, std::generic_category(), "write");
        }
        total += static_cast<size_t>(n);
    }
    FPosition += static_cast<int64_t>(total);
    return total;
}

int64_t TqzPlatformFileStream::GetSize() {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

void TqzPlatformFileStream::SetSize(int64_t ASize) {
    if (::ftruncate(FHandle, static_cast<off_t>(std::max<int64_t>(ASize, 0))) != 0)
        throw std::system_error(errno, std::generic_category(), "truncate");
}
