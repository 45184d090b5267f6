#pragma once
// A counted view of an inner stream: it lets at most FLength bytes through
// (when limited) and never repositions the inner stream. It neither owns nor
// counts the inner stream, which must outlive it.

#include "BaseStream.h"

class TqzEmbededStream : public TqzBaseStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    TqzEmbededStream(TqzStream* AStream, int32_t ALength, bool ALimited);

    uint32_t Write(std::span<const uint8_t> Buffer) override;
    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    // The bytes still allowed (negative once an unlimited view passed its count).
    int64_t GetSize() override { return FLength; }
    void Reset() override {}
    void SetPosition(int64_t, TSeekOrigin) override {}
    uint32_t Read(std::span<uint8_t> Buffer) override;
    TqzStreamType GetType() override { return stWeird; }
    TqzRef<TqzBaseStream> MakeSubStream(int64_t, int64_t, bool) override { return {}; }
    int64_t GetStart() override { return 0; }
    void MoveStart(int64_t) override {}

private:
    TqzStream* FStream;
    int32_t FLength;
    bool FLimited;
};
