#include "FileStream.h"

#include <algorithm>
#include <limits>

TqzFileStream::TqzFileStream(std::shared_ptr<TqzPlatformStream> FileStream, int64_t AStart,
                             int64_t ALength, bool ALimited)
    : FFile(std::move(FileStream)),
      FStart(std::max<int64_t>(AStart, 0)),
      FLength(std::max<int64_t>(ALength, 0)),
      FLimited(ALimited),
      FPosition(FStart),
      FAbsPos(FStart) {
    if (FFile) FFile->Seek(FStart, TSeekOrigin::soBeginning);
}

TqzFileStream::~TqzFileStream() { Close(); }

int64_t TqzFileStream::WindowEnd() const {
    if (!FLimited) return std::numeric_limits<int64_t>::max();
    return FLength > std::numeric_limits<int64_t>::max() - FStart
               ? std::numeric_limits<int64_t>::max()
               : FStart + FLength;
}

bool TqzFileStream::FillBuffer() {
    if (!FFile) return false;
    int64_t end = WindowEnd();
    if (FLimited && (FAbsPos >= end || GetPosition() >= end)) return false;
    size_t want = FFillSize;
    if (FLimited) want = static_cast<size_t>(std::min<int64_t>(want, end - FAbsPos));
    if (FBuffer.size() < want) FBuffer.resize(want);
    FFillSize = std::min(FFillSize * 2, kMaxBufferSize);
    size_t got = FFile->ReadAt(FAbsPos, std::span<uint8_t>(FBuffer.data(), want));
    FPosition += FBufferIndex;
    FAbsPos += static_cast<int64_t>(got);
    FBufferIndex = 0;
    FBufferCount = static_cast<uint32_t>(got);
    return got > 0;
}

int TqzFileStream::LookChar() {
    if (FBufferIndex >= FBufferCount && !FillBuffer()) return -1;
    return FBuffer[FBufferIndex];
}

int TqzFileStream::GetChar() {
    if (FBufferIndex >= FBufferCount && !FillBuffer()) return -1;
    return FBuffer[FBufferIndex++];
}

int64_t TqzFileStream::GetSize() { return FFile ? FFile->GetSize() : 0; }

void TqzFileStream::Reset() {
    if (FFile) FFile->Seek(FStart, TSeekOrigin::soBeginning);
    FAbsPos = FPosition = FStart;
    FBufferIndex = FBufferCount = 0;
    FFillSize = kBufferSize;
}

void TqzFileStream::SetPosition(int64_t APosition, TSeekOrigin ADirection) {
    if (!FFile) return;
    // A seek relative to the current position starts from where this window
    // reads, not from wherever another window left the shared file.
    FFile->Seek(GetPosition(), TSeekOrigin::soBeginning);
    FAbsPos = FPosition = FFile->Seek(APosition, ADirection);
    FBufferIndex = FBufferCount = 0;
    FFillSize = kBufferSize;
}

uint32_t TqzFileStream::Write(std::span<const uint8_t> Buffer) {
    if (!FFile) return 0;
    return static_cast<uint32_t>(FFile->Write(Buffer));
}

uint32_t TqzFileStream::Write(uint8_t AByte) {
    return Write(std::span<const uint8_t>(&AByte, 1));
}

void TqzFileStream::Close() {
    TqzBaseStream::Close();
    if (FFile) FFile->Seek(FStart, TSeekOrigin::soBeginning);
    // The buffer goes: a stream object keeps its window for as long as the
    // document is open, and a window read once to its end (an embedded
    // font, an image) would hold its largest fill for nothing. A read after
    // this goes on where the last one stopped.
    FPosition += FBufferIndex;
    FAbsPos = FPosition;
    FBufferIndex = FBufferCount = 0;
    FFillSize = kBufferSize;
    std::vector<uint8_t>().swap(FBuffer);
}

TqzRef<TqzBaseStream> TqzFileStream::MakeSubStream(int64_t AStart, int64_t ALength,
                                                   bool ALimited) {
    return TqzMakeRef<TqzFileStream>(FFile, AStart, ALength, ALimited);
}

void TqzFileStream::MoveStart(int64_t Delta) {
    int64_t start;
    if (__builtin_add_overflow(FStart, Delta, &start) || start < 0) start = 0;
    FStart = start;
    // Reading goes on from the new start, where the position now says it is.
    FBufferIndex = FBufferCount = 0;
    FAbsPos = FPosition = FStart;
    FFillSize = kBufferSize;
}
