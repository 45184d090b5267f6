#include "JBIG2Stream.h"

#include "EVarnello.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDStream.h"
#include "PDValues.h"

TqzJBIG2Stream::TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned, TqzPDBaseObject* AParms,
                               TqzPDDictionary* ADict)
    : TqzJBIG2Stream(AStream, AStreamOwned, ReadGlobals(AParms, ADict)) {}

TqzJBIG2Stream::TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned, std::vector<uint8_t> AGlobals)
    : TqzFilterStream(AStream, AStreamOwned) {
    FDecoder = std::make_unique<TqzJBIG2Decoder>(AStream, std::move(AGlobals));
}

namespace {
// Every byte of AGlobals; empty when there is none or it cannot be read.
std::vector<uint8_t> GlobalsOf(TqzStream* AGlobals) {
    if (!AGlobals) return {};
    try {
        std::vector<uint8_t> out = ReadWholeStream(*AGlobals);
        AGlobals->Reset();
        return out;
    } catch (const EVarnello&) {
        return {};
    }
}
}  // namespace

TqzJBIG2Stream::TqzJBIG2Stream(TqzStream* AStream, TqzStream* AGlobalCtx, bool AIsWhiteHigh, bool AStreamOwned)
    : TqzJBIG2Stream(AStream, AStreamOwned, GlobalsOf(AGlobalCtx)) {
    FIsWhiteHigh = AIsWhiteHigh;
}

TqzJBIG2Stream::TqzJBIG2Stream(TqzStream* AStream, bool AStreamOwned) : TqzFilterStream(AStream, AStreamOwned) {}

void TqzJBIG2Stream::SetDecodeArray(TqzPDArray* ADecode) {
    double first = 0;
    if (ADecode && PDNumberValue(ADecode->Get(0), first) && first == 1.0) FIsWhiteHigh = false;
}

TqzStream* TqzJBIG2Stream::Stream() {
    if (FStream) FStream->Reset();
    return FStream;
}

void TqzJBIG2Stream::GetDecodedStream(std::string&) {}

std::vector<uint8_t> TqzJBIG2Stream::ReadGlobals(TqzPDBaseObject* AParms, TqzPDDictionary* ADict) {
    std::vector<uint8_t> out;
    TqzPDStream* globals = nullptr;
    if (auto* parms = PDAs<TqzPDDictionary>(AParms))
        globals = parms->StreamEntry("JBIG2Globals");
    if (!globals && ADict) {
        if (auto* parms = ADict->DictEntry("DecodeParms"))
            globals = parms->StreamEntry("JBIG2Globals");
    }
    if (!globals) return out;
    return GlobalsOf(globals->GetStream());
}
