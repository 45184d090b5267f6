#pragma once
// The LZWDecode stage (with an optional row predictor). We do not write
// LZW: the encoder slot writes nothing.

#include "FilterStream.h"
#include "LZWDecode.h"

class TqzLZWStream : public TqzFilterStream {
public:
    TqzLZWStream(TqzStream* AStream, bool AStreamOwned, int32_t APredictor, int32_t AColumns,
                 int32_t AColor, int32_t ABits, int32_t AEarlyChange)
        : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzLZWDecode>(this, AStream, APredictor, AColumns, AColor, ABits,
                                                  AEarlyChange);
        FEncoder = std::make_unique<TqzEncode>();
    }
    TqzStreamType GetType() override { return stLZW; }
};
