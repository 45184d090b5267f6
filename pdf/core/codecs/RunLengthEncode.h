#pragma once
// Run-length encoding of the inner stream's data: runs of two or more
// equal bytes become repeat runs, everything else literal runs of at most
// 128 bytes; the data end with the byte 128. Bytes read ahead and encoded
// bytes not yet written are kept between calls.

#include "EncodeIntf.h"
#include "Stream.h"

#include <cstdint>
#include <deque>
#include <vector>

class TqzRunLengthEncode : public TqzEncode {
public:
    explicit TqzRunLengthEncode(TqzStream* AStream) : FStream(AStream) {}

    // Writes up to Count encoded bytes (0: all of them, through the end
    // byte) to OutStream, reading the inner stream from its current
    // position; returns the count OutStream's write reports.
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;

private:
    int NextInput();
    void FillRun();

    TqzStream* FStream;
    std::vector<uint8_t> FAhead;   // bytes read ahead, next first at the back
    std::deque<uint8_t> FPending;  // encoded bytes not written yet
    bool FInputEnded = false;
    bool FEndWritten = false;
};
