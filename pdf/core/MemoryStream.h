#pragma once
// A window on a memory buffer. Each window keeps its own read position, so
// windows over one buffer can be read interleaved without disturbing each
// other. Positions are absolute offsets in the buffer.

#include "BaseStream.h"

#include <memory>
#include <string_view>

class TqzMemoryStream : public TqzBaseStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    // The buffer is shared: every window keeps it alive. AIsOwned says the
    // window was the buffer's creator (kept for callers that ask).
    TqzMemoryStream(std::shared_ptr<TqzPlatformMemoryStream> AMemStream, int64_t AStart,
                    int64_t ALength, bool ALimited, bool AIsOwned);
    ~TqzMemoryStream() override;

    uint32_t Write(std::span<const uint8_t> Buffer) override;
    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override { return FPos; }
    // Size of the whole buffer, not of the window.
    int64_t GetSize() override;
    void Reset() override;
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override;
    uint32_t Read(std::span<uint8_t> Buffer) override;
    uint32_t Write(uint8_t AByte) override;
    TqzPlatformStream* GetTStream() override { return FMemStream.get(); }
    void Close() override;
    TqzStreamType GetType() override { return stFile; }
    TqzRef<TqzBaseStream> MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) override;
    int64_t GetStart() override { return FStart; }
    void MoveStart(int64_t Delta) override;

    bool IsOwned() const { return FIsOwned; }
    TqzPlatformMemoryStream* GetMemStream() const { return FMemStream.get(); }

private:
    int64_t WindowEnd() const;

    std::shared_ptr<TqzPlatformMemoryStream> FMemStream;
    int64_t FStart;
    int64_t FLength;
    bool FLimited;
    bool FisSaved = false;  // a Reset happened since the last Close
    bool FIsOwned;
    int64_t FPos;           // this window's read and write position
};

// A stream over a copy of ABytes, unlimited, owning its buffer.
TqzRef<TqzMemoryStream> MakeMemoryStream(std::string_view ABytes = {});
