#pragma once
// The JBIG2Decode stage: decodes the embedded JBIG2 data of a PDF image
// (with the /JBIG2Globals stream of the image's /DecodeParms) into rows of
// one-bit pixels, 0 = black. Nothing is encoded.

#include "FilterStream.h"
#include "JBIG2Decoder.h"

#include <vector>

class TqzPDBaseObject;
class TqzPDDictionary;

class TqzJBIG2Stream : public TqzFilterStream {
public:
    // The globals come from the stage parameters AParms when they name a
    // /JBIG2Globals stream, else from ADict's /DecodeParms; either may be
    // null.
    TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned, TqzPDBaseObject* AParms, TqzPDDictionary* ADict);
    // With the globals' bytes given directly.
    TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned, std::vector<uint8_t> AGlobals);
    TqzStreamType GetType() override { return stJBIG2; }
    TqzJBIG2Decoder& Decoder() { return static_cast<TqzJBIG2Decoder&>(*FDecoder); }

    // The decoded bytes of the /JBIG2Globals stream of AParms (or of ADict's
    // /DecodeParms); empty when there is no such stream or it cannot be read.
    static std::vector<uint8_t> ReadGlobals(TqzPDBaseObject* AParms, TqzPDDictionary* ADict);
};
