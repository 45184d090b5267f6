#pragma once
// The FlateDecode stage: our inflater (with an optional row predictor)
// for reading, zlib's deflate for writing.

#include "FilterStream.h"
#include "FlateDecode.h"
#include "FlateEncode.h"

class TqzFlateStream : public TqzFilterStream {
public:
    TqzFlateStream(TqzStream* AStream, int32_t APredictor, int32_t AColumns, int32_t AColors,
                   int32_t ABits, bool AStreamOwned)
        : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzFlateDecode>(this, AStream, APredictor, AColumns, AColors,
                                                    ABits);
        FEncoder = std::make_unique<TqzFlateEncode>(AStream);
    }
    TqzStreamType GetType() override { return stFlate; }
};
