/*
 * Sets up a run-length decoder and encoder over the same AStream, held in members of the filter
 * base, which alone receives the ownership flag.
 */
#pragma once
// The RunLengthDecode stage.

#include "FilterStream.h"
#include "RunLengthDecode.h"
#include "RunLengthEncode.h"

class TqzRunLengthStream : public TqzFilterStream {
public:
    TqzRunLengthStream(TqzStream* AStream, bool AStreamOwned) : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzRunLengthDecode>(AStream);
        FEncoder = std::make_unique<TqzRunLengthEncode>(AStream);
    }
    TqzStreamType GetType() override { return stRunLength; }
};
