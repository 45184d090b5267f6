#pragma once
// The ASCIIHexDecode stage; it always keeps its inner stream.

#include "ASCIIHexDecode.h"
#include "ASCIIHexEncode.h"
#include "FilterStream.h"

class TqzASCIIHexStream : public TqzFilterStream {
public:
    explicit TqzASCIIHexStream(TqzStream* AStream) : TqzFilterStream(AStream, true) {
        FDecoder = std::make_unique<TqzASCIIHexDecode>(AStream);
        FEncoder = std::make_unique<TqzASCIIHexEncode>(AStream);
    }
    TqzStreamType GetType() override { return stASCIIHex; }
};
