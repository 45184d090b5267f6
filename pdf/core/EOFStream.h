#pragma once
// The stage that stands in for a filter we cannot decode (an unknown name,
// or a filter array element that is not a name). It yields no data at all,
// for every kind of read, so a reader never takes encoded bytes for decoded
// ones. It keeps the chain below it alive and frees it with itself.

#include "FilterStream.h"

class TqzEOFStream : public TqzFilterStream {
public:
    using TqzFilterStream::Read;
    using TqzFilterStream::Write;

    explicit TqzEOFStream(TqzStream* AStream) : TqzFilterStream(AStream, true) {}

    uint32_t Write(std::span<const uint8_t>) override { return 0; }
    int LookChar() override { return -1; }
    int GetChar() override { return -1; }
    int64_t GetSize() override { return 0; }
    void Reset() override {
        if (FStream) FStream->Reset();
    }
    uint32_t Read(std::span<uint8_t>) override { return 0; }
    TqzStreamType GetType() override { return stWeird; }
};
