#pragma once
// The DCTDecode stage: our JPEG decoder for reading; nothing is encoded.
// Stream() is the still-encoded JPEG data, which a saved document copies
// unchanged and which an image may hand out as a JPEG file.

#include "DCTDecode.h"
#include "FilterStream.h"

class TqzDCTStream : public TqzFilterStream {
public:
    // AColorXForm: the /ColorTransform parameter, -1 when absent.
    TqzDCTStream(TqzStream* AStream, bool AStreamOwned, int AColorXForm)
        : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzDCTDecode>(AStream, AColorXForm);
        FEncoder = std::make_unique<TqzEncode>();
    }
    TqzStream* Stream() const { return FStream; }
    TqzStreamType GetType() override { return stDCT; }
};
