/*
 * Pairs the base-85 decoder and encoder as one filter stage; both work on the same inner stream
 * and so share its position.
 */
#pragma once
// The ASCII85Decode stage.

#include "ASCII85Decode.h"
#include "ASCII85Encode.h"
#include "FilterStream.h"

class TqzASCII85Stream : public TqzFilterStream {
public:
    TqzASCII85Stream(TqzStream* AStream, bool AStreamOwned) : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzASCII85Decode>(AStream);
        FEncoder = std::make_unique<TqzASCII85Encode>(AStream);
    }
    TqzStreamType GetType() override { return stASCII85; }
};
