#pragma once
// The JBIG2Decode stage: decodes the embedded JBIG2 data of a PDF image
// (with the /JBIG2Globals stream of the image's /DecodeParms) into rows of
// one-bit pixels, 0 = black. Nothing is encoded.

#include "FilterStream.h"
#include "JBIG2Decoder.h"

#include <string>
#include <vector>

class TqzPDArray;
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
    // With the globals as a stream (may be null; read once, now).
    TqzJBIG2Stream(TqzStream* AStream, TqzStream* AGlobalCtx, bool AIsWhiteHigh, bool AStreamOwned);
    // Without a decoder: every read gives no data.
    TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned);

    TqzStreamType GetType() override { return stJBIG2; }
    // nullptr for a stream made without a decoder.
    TqzJBIG2Decoder* Decoder() { return static_cast<TqzJBIG2Decoder*>(FDecoder.get()); }

    // The white-is-high flag is kept for the caller; the rows come out
    // 0 = black whatever it says, and the image's /Decode array is applied
    // by the image, not here.
    bool isWhiteHigh() const { return FIsWhiteHigh; }
    // A /Decode array of [1 0] clears the white-is-high flag.
    void SetDecodeArray(TqzPDArray* ADecode);
    // A globals stream kept for the caller (counted); decoding uses the
    // globals given at construction.
    TqzStream* getGlobalCtx() const { return FGlobalCtx.get(); }
    void setGlobalCtx(TqzStream* AGlobalCtx) { FGlobalCtx = TqzStreamRef::share(AGlobalCtx); }
    // The inner (encoded) stream, reset to its start.
    TqzStream* Stream();
    // A JBIG2 page has no whole-picture file form: its rows come out
    // through the reads, and AOut is left as it is.
    void GetDecodedStream(std::string& AOut);

    // The decoded bytes of the /JBIG2Globals stream of AParms (or of ADict's
    // /DecodeParms); empty when there is no such stream or it cannot be read.
    static std::vector<uint8_t> ReadGlobals(TqzPDBaseObject* AParms, TqzPDDictionary* ADict);

private:
    TqzStreamRef FGlobalCtx;
    bool FIsWhiteHigh = true;
};
