#pragma once
// Hexadecimal encoding: two upper-case digits per byte, a carriage return
// after every 64 bytes, ">" at the end.

#include "EncodeIntf.h"
#include "Stream.h"

class TqzASCIIHexEncode : public TqzEncode {
public:
    explicit TqzASCIIHexEncode(TqzStream* AStream) : FStream(AStream) {}

    // Encodes from the inner stream's current position, Count bytes (0:
    // to the end), into OutStream; returns the count its writes report.
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;

private:
    TqzStream* FStream;
};
