/*
 * Puts the fax decoder behind the common filter interface, set up once with the row layout given
 * to the constructor. The encoder gets no stream, since it never reads one; it only fills the slot
 * of the base class.
 */
#pragma once
// The CCITTFaxDecode stage: fax-coded bilevel rows for reading; nothing is
// encoded.

#include "CCITTDecode.h"
#include "CCITTEncode.h"
#include "FilterStream.h"

class TqzCCITTStream : public TqzFilterStream {
public:
    TqzCCITTStream(TqzStream* AStream, int32_t AEncoding, bool AEndOfLine, bool AByteAlign,
                   int32_t AColumns, int32_t ARows, bool AEndOfBlock, bool ABlack,
                   bool AStreamOwned)
        : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzCCITTDecode>(AStream, AEncoding, AEndOfLine, AByteAlign,
                                                    AColumns, ARows, AEndOfBlock, ABlack);
        FEncoder = std::make_unique<TqzCCITTEncode>();
    }
    TqzStreamType GetType() override { return stCCITTFax; }
};
