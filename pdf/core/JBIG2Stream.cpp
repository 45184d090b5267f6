#include "JBIG2Stream.h"

#include "EVarnello.h"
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

std::vector<uint8_t> TqzJBIG2Stream::ReadGlobals(TqzPDBaseObject* AParms, TqzPDDictionary* ADict) {
    std::vector<uint8_t> out;
    TqzPDStream* globals = nullptr;
    if (auto* parms = PDAs<TqzPDDictionary>(AParms))
        globals = parms->StreamEntry("JBIG2Globals");
    if (!globals && ADict) {
        if (auto* parms = ADict->DictEntry("DecodeParms"))
            globals = parms->StreamEntry("JBIG2Globals");
    }
    if (!globals || !globals->GetStream()) return out;
    try {
        out = ReadWholeStream(*globals->GetStream());
        globals->GetStream()->Reset();
    } catch (const EVarnello&) {
        out.clear();
    }
    return out;
}
