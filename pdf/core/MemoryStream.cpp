/*
 * Reads and writes a shared memory buffer through windows that each track their own offset, FPos.
 * Reads stop at the window's end or the buffer's end, whichever comes first; writes are not held
 * to the window. The buffer has a position of its own that all its windows disturb, so code that
 * depends on it first seeks to FPos and afterwards takes the result back.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <limits>

TqzMemoryStream::TqzMemoryStream(std::shared_ptr<TqzPlatformMemoryStream> AMemStream,
                                 int64_t AStart, int64_t ALength, bool ALimited, bool AIsOwned)
    : FMemStream(AMemStream ? std::move(AMemStream) : std::make_shared<TqzPlatformMemoryStream>()),
      FStart(std::max<int64_t>(AStart, 0)),
      FLength(std::max<int64_t>(ALength, 0)),
      FLimited(ALimited),
      FIsOwned(AIsOwned),
      FPos(FStart) {
    FMemStream->Seek(FStart, TSeekOrigin::soBeginning);
}

TqzMemoryStream::~TqzMemoryStream() { Close(); }

// The first offset past the window: start 100 and length 50 give 150. The sum is capped at the
// largest int64_t instead of overflowing, and an unlimited window ignores FLength.
int64_t TqzMemoryStream::WindowEnd() const {
    if (!FLimited) return std::numeric_limits<int64_t>::max();
    return FLength > std::numeric_limits<int64_t>::max() - FStart
               ? std::numeric_limits<int64_t>::max()
               : FStart + FLength;
}

int TqzMemoryStream::LookChar() {
    if (FPos >= WindowEnd()) return -1;
    const auto& data = FMemStream->Data();
    if (FPos < 0 || FPos >= static_cast<int64_t>(data.size())) return -1;
    return data[static_cast<size_t>(FPos)];
}

int TqzMemoryStream::GetChar() {
    int c = LookChar();
    if (c >= 0) ++FPos;
    return c;
}

uint32_t TqzMemoryStream::Read(std::span<uint8_t> Buffer) {
    // Same result as GetChar in a loop, in one copy.
    int64_t end = std::min<int64_t>(WindowEnd(), FMemStream->GetSize());
    if (FPos < 0 || FPos >= end) return 0;
    size_t n = std::min<size_t>({Buffer.size(), static_cast<size_t>(end - FPos),
                                 std::numeric_limits<uint32_t>::max()});
    n = FMemStream->ReadAt(FPos, Buffer.first(n));
    FPos += static_cast<int64_t>(n);
    return static_cast<uint32_t>(n);
}

int64_t TqzMemoryStream::GetSize() { return FMemStream->GetSize(); }

void TqzMemoryStream::Reset() {
    FPos = FStart;
    FisSaved = true;
}

void TqzMemoryStream::SetPosition(int64_t APosition, TSeekOrigin ADirection) {
    // A relative seek must count from this window's position, not from where another window left
    // the buffer.
    FMemStream->Seek(FPos, TSeekOrigin::soBeginning);
    FPos = FMemStream->Seek(APosition, ADirection);
}

uint32_t TqzMemoryStream::Write(std::span<const uint8_t> Buffer) {
    FMemStream->Seek(FPos, TSeekOrigin::soBeginning);
    size_t n = FMemStream->Write(Buffer);
    FPos = FMemStream->GetPosition();
    return static_cast<uint32_t>(n);
}

uint32_t TqzMemoryStream::Write(uint8_t AByte) {
    return Write(std::span<const uint8_t>(&AByte, 1));
}

void TqzMemoryStream::Close() {
    TqzBaseStream::Close();
    // Only a Close that follows a Reset rewinds; otherwise the position stays where reading
    // stopped.
    if (FisSaved) {
        FPos = FStart;
        FisSaved = false;
    }
}

TqzRef<TqzBaseStream> TqzMemoryStream::MakeSubStream(int64_t AStart, int64_t ALength,
                                                     bool ALimited) {
    // AStart counts from the start of the buffer, not of this window.
    return TqzMakeRef<TqzMemoryStream>(FMemStream, AStart, ALength, ALimited, false);
}

// FLength is kept, so a limited window's end moves too: 100 to 150 moved by 20 becomes 120 to 170.
// The read position is dropped for the new start.
void TqzMemoryStream::MoveStart(int64_t Delta) {
    FStart = std::max<int64_t>(FStart + Delta, 0);
    FPos = FStart;
}

TqzRef<TqzMemoryStream> MakeMemoryStream(std::string_view ABytes) {
    return TqzMakeRef<TqzMemoryStream>(std::make_shared<TqzPlatformMemoryStream>(ABytes), 0, 0,
                                       false, true);
}
