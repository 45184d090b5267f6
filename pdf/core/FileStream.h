#pragma once
// A buffered window on a platform stream (usually the PDF file). Every fill
// reads at an explicit 64-bit offset, so any number of windows share one
// file, each with its own buffer. Positions are absolute offsets in the file.

#include "BaseStream.h"

#include <vector>
#include <memory>

class TqzFileStream : public TqzBaseStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    // The first fill after a seek is small, since a parser jumping between
    // objects reads little at each place; every further fill in a row doubles,
    // up to kMaxBufferSize, so a long sequential read costs few system calls.
    static constexpr size_t kBufferSize = 256;
    static constexpr size_t kMaxBufferSize = 64 * 1024;

    // The platform stream is shared, never closed by the window.
    TqzFileStream(std::shared_ptr<TqzPlatformStream> FileStream, int64_t AStart, int64_t ALength,
                  bool ALimited);
    ~TqzFileStream() override;

    // Writes at the platform stream's position, bypassing the buffer.
    uint32_t Write(std::span<const uint8_t> Buffer) override;
    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override { return FPosition + static_cast<int64_t>(FBufferIndex); }
    // Size of the whole platform stream, not of the window.
    int64_t GetSize() override;
    void Reset() override;
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override;
    uint32_t Write(uint8_t AByte) override;
    TqzPlatformStream* GetTStream() override { return FFile.get(); }
    // Lets the buffer go; a read after it goes on where the last one stopped.
    void Close() override;
    TqzStreamType GetType() override { return stFile; }
    TqzRef<TqzBaseStream> MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) override;
    int64_t GetStart() override { return FStart; }
    void MoveStart(int64_t Delta) override;

    // Bytes held in the buffer by the last fill (for inspection).
    uint32_t GetBufferCount() const { return FBufferCount; }
    // Bytes the buffer holds on to (for inspection).
    size_t GetBufferBytes() const { return FBuffer.capacity(); }

private:
    bool FillBuffer();
    int64_t WindowEnd() const;

    std::shared_ptr<TqzPlatformStream> FFile;
    int64_t FStart;
    int64_t FLength;
    bool FLimited;
    std::vector<uint8_t> FBuffer;
    size_t FFillSize = kBufferSize;  // bytes the next fill asks for
    uint32_t FBufferIndex = 0;  // next unread byte of FBuffer
    uint32_t FBufferCount = 0;  // valid bytes in FBuffer
    int64_t FPosition;          // file offset of FBuffer[0]
    int64_t FAbsPos;            // file offset the next fill reads from
};
