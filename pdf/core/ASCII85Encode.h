#pragma once
// ASCII base-85 encoding of the inner stream's data: "z" for a group of
// four zero bytes, a last short group as one character more than its
// bytes, and "~>" at the end. No line breaks.

#include "EncodeIntf.h"
#include "Stream.h"

class TqzASCII85Encode : public TqzEncode {
public:
    explicit TqzASCII85Encode(TqzStream* AStream) : FStream(AStream) {}

    // Encodes Count bytes (0: all) from the start of the inner stream into
    // OutStream; returns the count OutStream's writes report.
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;

private:
    TqzStream* FStream;
};
