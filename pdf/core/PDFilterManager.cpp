/*
 * Builds the chain of decoders through which a stream's data is read. GetFilter takes the filter
 * and parameter entries from the dictionary and has MakeDecodeFilter wrap one source in one stage
 * at a time, so in an array each stage reads from the one before it and the caller reads from the
 * last. Small helpers pull numbers and flags out of the parameters and fall back to defaults.
 * CryptFilterName looks at the dictionary alone and builds no stage.
 */
#include "PDFilterManager.h"

#include "ASCII85Stream.h"
#include "ASCIIHexStream.h"
#include "CCITTStream.h"
#include "DCTStream.h"
#include "EOFStream.h"
#include "FlateStream.h"
#include "JBIG2Stream.h"
#include "JPXStream.h"
#include "LZWStream.h"
#include "PDValues.h"
#include "RunLengthStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"

namespace {

// An entry counts only when it has the expected type; otherwise the default.
int32_t IntParam(TqzPDBaseObject* AParms, std::string_view AKey, int32_t ADefault) {
    // GetValue gives the low 32 bits, so an entry of 4294967298 reads as 2 here, not as the
    // default.
    auto* dict = PDAs<TqzPDDictionary>(AParms);
    if (!dict) return ADefault;
    auto* v = PDAs<TqzPDInteger>(dict->LookUp(AKey));
    return v ? v->GetValue() : ADefault;
}

[[maybe_unused]] bool BoolParam(TqzPDBaseObject* AParms, std::string_view AKey, bool ADefault) {
    auto* dict = PDAs<TqzPDDictionary>(AParms);
    if (!dict) return ADefault;
    auto* v = PDAs<TqzPDBoolean>(dict->LookUp(AKey));
    return v ? v->GetValue() : ADefault;
}

// ReadPredictorParms fills this by position, so the order of the fields must match the order of
// the entries read there.
struct PredictorParms {
    int32_t Predictor, Columns, Colors, Bits;
};

PredictorParms ReadPredictorParms(TqzPDBaseObject* AParms) {
    return {IntParam(AParms, "Predictor", 1), IntParam(AParms, "Columns", 1),
            IntParam(AParms, "Colors", 1), IntParam(AParms, "BitsPerComponent", 8)};
}

// An absent entry can be a null pointer or a null object; callers treat both alike.
bool IsNullObject(const TqzPDBaseObject* AObject) { return !AObject || AObject->IsNull(); }

}  // namespace

TqzStreamRef TqzPDFilterManager::MakeDecodeFilter(std::string_view AFilterName,
                                                   TqzPDBaseObject* AParms, TqzStream* AStream,
                                                   TqzPDDictionary* ADict) {
    (void)ADict;
    if (AFilterName == "FlateDecode" || AFilterName == "Fl") {
        PredictorParms p = ReadPredictorParms(AParms);
        return TqzStreamRef::adopt(
            new TqzFlateStream(AStream, p.Predictor, p.Columns, p.Colors, p.Bits, true));
    }
    if (AFilterName == "ASCIIHexDecode" || AFilterName == "AHx")
        return TqzStreamRef::adopt(new TqzASCIIHexStream(AStream));
    if (AFilterName == "ASCII85Decode" || AFilterName == "A85")
        return TqzStreamRef::adopt(new TqzASCII85Stream(AStream, true));
    // EarlyChange 1, the PDF default, means that the code width grows one code early.
    if (AFilterName == "LZWDecode" || AFilterName == "LZW") {
        PredictorParms p = ReadPredictorParms(AParms);
        return TqzStreamRef::adopt(new TqzLZWStream(AStream, true, p.Predictor, p.Columns, p.Colors,
                                                    p.Bits, IntParam(AParms, "EarlyChange", 1)));
    }
    if (AFilterName == "RunLengthDecode" || AFilterName == "RL")
        return TqzStreamRef::adopt(new TqzRunLengthStream(AStream, true));
    if (AFilterName == "CCITTFaxDecode" || AFilterName == "CCF")
        return TqzStreamRef::adopt(new TqzCCITTStream(
            AStream, IntParam(AParms, "K", 0), BoolParam(AParms, "EndOfLine", false),
            BoolParam(AParms, "EncodedByteAlign", false), IntParam(AParms, "Columns", 1728),
            IntParam(AParms, "Rows", 0), BoolParam(AParms, "EndOfBlock", true),
            BoolParam(AParms, "BlackIs1", false), true));
    // -1 marks an absent ColorTransform, which keeps it apart from a written 0 or 1.
    if (AFilterName == "DCTDecode" || AFilterName == "DCT")
        return TqzStreamRef::adopt(
            new TqzDCTStream(AStream, true, IntParam(AParms, "ColorTransform", -1)));
    if (AFilterName == "JPXDecode") return TqzStreamRef::adopt(new TqzJPXStream(AStream, true));
    if (AFilterName == "JBIG2Decode") return TqzStreamRef::adopt(new TqzJBIG2Stream(AStream, true, AParms, ADict));
    // Decryption happens below the chain (see CryptFilterName).
    if (AFilterName == "Crypt") return TqzStreamRef::share(AStream);
    // Stages wrapped around this one get no input either, so one unknown name empties the whole
    // chain.
    return TqzStreamRef::adopt(new TqzEOFStream(AStream));
}

std::optional<std::string> TqzPDFilterManager::CryptFilterName(TqzPDDictionary& ADict) {
    TqzPDBaseObject* filter = ADict.LookUp("Filter");
    if (IsNullObject(filter)) filter = ADict.LookUp("F");
    TqzPDBaseObject* parms = ADict.LookUp("DecodeParms");
    if (IsNullObject(parms)) parms = ADict.LookUp("DP");
    TqzPDName* first = PDAs<TqzPDName>(filter);
    if (auto* filters = PDAs<TqzPDArray>(filter)) {
        first = filters->GetLength() > 0 ? filters->NameObjAt(0) : nullptr;
        // Parameter arrays run parallel to the filter array, so entry 0 belongs to the first
        // filter.
        if (auto* parmArray = PDAs<TqzPDArray>(parms)) parms = parmArray->GetLength() > 0 ? parmArray->Get(0) : nullptr;
    }
    if (!first || first->GetValue() != "Crypt") return std::nullopt;
    if (auto* dict = PDAs<TqzPDDictionary>(parms))
        if (auto* name = dict->NameEntry("Name")) return name->GetValue();
    return std::string("Identity");
}

std::unique_ptr<TqzPDStream> TqzPDFilterManager::GetFilter(std::shared_ptr<TqzPDDictionary> ADict,
                                                           TqzStreamRef AStream) {
    if (!ADict) throw ExInvalidObject();
    if (!AStream) throw ExInvalidStream();

    // These clones live only until this function returns. A stage that is given a pointer to its
    // parameters must therefore take what it needs from them while it is being constructed.
    TqzPDObjectPtr filter = ADict->LookUpClone("Filter");
    if (filter->IsNull()) filter = ADict->LookUpClone("F");
    TqzPDObjectPtr parms = ADict->LookUpClone("DecodeParms");
    if (parms->IsNull()) parms = ADict->LookUpClone("DP");

    // Parameters without a filter have nothing to apply to.
    if (filter->IsNull()) return std::make_unique<TqzPDStream>(std::move(AStream), ADict);

    // The parameters are passed on as they are. An array of parameters beside a single name is not
    // a dictionary, so that stage runs with its defaults.
    if (auto* name = PDAs<TqzPDName>(filter.get())) {
        TqzStreamRef stage = MakeDecodeFilter(name->GetValue(), parms.get(), AStream.get(), ADict.get());
        return std::make_unique<TqzPDStream>(std::move(stage), ADict);
    }

    if (auto* filters = PDAs<TqzPDArray>(filter.get())) {
        // Null when the parameters are not an array. One dictionary beside several filters could
        // belong to any of them, so then no stage gets it and all use their defaults.
        auto* parmArray = PDAs<TqzPDArray>(parms.get());
        TqzStreamRef current = std::move(AStream);
        // For [/ASCII85Decode /FlateDecode], i = 0 wraps the raw stream and i = 1 wraps that
        // ASCII85 stage, so the bytes are un-ASCIIed first and inflated second. An empty array
        // leaves the raw stream as the result.
        for (int32_t i = 0; i < filters->GetLength(); ++i) {
            TqzPDObjectPtr stageParms;
            if (parmArray)
                stageParms = parmArray->GetClone(i);
            else if (filters->GetLength() == 1 && PDAs<TqzPDDictionary>(parms.get()))
                stageParms = parms->Clone();  // [/FlateDecode] with its one dictionary
            auto* stageName = filters->NameObjAt(i);
            if (!stageName) {
                // A malformed filter array: the whole chain gives no data.
                auto eof = TqzStreamRef::adopt(new TqzEOFStream(current.get()));
                return std::make_unique<TqzPDStream>(std::move(eof), ADict);
            }
            // The new stage takes its own count on the old one during the call, before the
            // assignment drops the count held by current. That is why passing a plain pointer is
            // enough.
            current = MakeDecodeFilter(stageName->GetValue(),
                                       IsNullObject(stageParms.get()) ? nullptr : stageParms.get(),
                                       current.get(), ADict.get());
        }
        return std::make_unique<TqzPDStream>(std::move(current), ADict);
    }
    return nullptr;
}
