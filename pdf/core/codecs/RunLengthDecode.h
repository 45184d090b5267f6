#pragma once
// Run-length decoding: a length byte L below 128 copies the next L + 1
// bytes, above 128 repeats the next byte 257 - L times, and 128 ends the
// data. A run cut short by the end of the input delivers what arrived and
// ends the data.

#include "DecodeIntf.h"
#include "Stream.h"

#include <array>

class TqzRunLengthDecode : public TqzDecode {
public:
    explicit TqzRunLengthDecode(TqzStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;

private:
    bool FillRun();
    bool HaveBytes() { return FNextChar < FBufEnd || FillRun(); }

    TqzStream* FStream;
    std::array<uint8_t, 128> FBuffer{};
    int FNextChar = 0;  // next byte of FBuffer to deliver
    int FBufEnd = 0;    // one past the last
    bool FEof = false;
};
