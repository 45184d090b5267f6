#include "JBIG2Stream.h"

#include "EVarnello.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDStream.h"
#include "PDValues.h"

#include <algorithm>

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

namespace {
// The stream dictionaries whose globals are being read on this thread,
// outermost first. Reading a globals stream decodes it through its own
// filters, and a globals stream that is itself JBIG2 data with globals
// (the image itself, or one that points back at it) would otherwise build
// its decoder again and again until the stack runs out.
thread_local std::vector<const TqzPDDictionary*> GlobalsBeingRead;
// Globals of globals mean nothing to JBIG2; a longer chain of distinct
// streams is cut here.
constexpr size_t MaxGlobalsNesting = 4;

class GlobalsReading {
public:
    explicit GlobalsReading(const TqzPDDictionary* ADict) : FPushed(ADict != nullptr) {
        if (FPushed) GlobalsBeingRead.push_back(ADict);
    }
    ~GlobalsReading() {
        if (FPushed) GlobalsBeingRead.pop_back();
    }
    GlobalsReading(const GlobalsReading&) = delete;
    GlobalsReading& operator=(const GlobalsReading&) = delete;

    static bool Refused(const TqzPDDictionary* ADict) {
        return GlobalsBeingRead.size() >= MaxGlobalsNesting ||
               std::find(GlobalsBeingRead.begin(), GlobalsBeingRead.end(), ADict) != GlobalsBeingRead.end();
    }

private:
    bool FPushed;
};
}  // namespace

std::vector<uint8_t> TqzJBIG2Stream::ReadGlobals(TqzPDBaseObject* AParms, TqzPDDictionary* ADict) {
    TqzPDStream* globals = nullptr;
    if (auto* parms = PDAs<TqzPDDictionary>(AParms))
        globals = parms->StreamEntry("JBIG2Globals");
    if (!globals && ADict) {
        if (auto* parms = ADict->DictEntry("DecodeParms"))
            globals = parms->StreamEntry("JBIG2Globals");
    }
    if (!globals) return {};
    // A globals stream already being read further out (or the image's own
    // data) is refused: the image decodes without globals.
    if (GlobalsReading::Refused(globals->GetDict()) || (ADict && globals->GetDict() == ADict)) return {};
    const GlobalsReading image(ADict);
    const GlobalsReading reading(globals->GetDict());
    return GlobalsOf(globals->GetStream());
}
