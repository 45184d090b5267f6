#include "PDObjectWriter.h"

#include "FileStream.h"
#include "FlateEncode.h"
#include "LazyFilterStream.h"
#include "PDFilterManager.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDReal.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PDXRef.h"
#include "CryptStandardSecurity.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

constexpr size_t kFlushAt = 64 * 1024;
// A stream is written decoded only when its decoded data stay below this;
// a larger one is copied as it was read.
constexpr size_t kMaxDecodedStream = 256u << 20;

// Filters whose data we decode without loss and can encode again (as Flate).
bool isGeneralFilter(std::string_view AName) {
    static constexpr std::string_view kNames[] = {"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCIIHexDecode",
                                                  "AHx", "ASCII85Decode", "A85", "RunLengthDecode", "RL"};
    return std::find(std::begin(kNames), std::end(kNames), AName) != std::end(kNames);
}

// The names of a /Filter value; false when it is neither a name nor an array of names.
bool filterNames(TqzPDBaseObject* AFilter, std::vector<std::string>& ANames) {
    if (!AFilter || AFilter->IsNull()) return true;
    if (auto* n = PDAs<TqzPDName>(AFilter)) {
        ANames.push_back(n->GetValue());
        return true;
    }
    auto* a = PDAs<TqzPDArray>(AFilter);
    if (!a) return false;
    for (int32_t i = 0; i < a->GetLength(); ++i) {
        auto* n = a->NameObjAt(i);
        if (!n) return false;
        ANames.push_back(n->GetValue());
    }
    return true;
}

// Reads AStream from its start; false when it gives more than AMax bytes.
bool readAll(TqzStream* AStream, std::string& AOut, size_t AMax) {
    AOut.clear();
    if (!AStream) return true;
    AStream->Reset();
    std::array<uint8_t, 65536> chunk;
    for (;;) {
        const uint32_t n = AStream->Read(std::span<uint8_t>(chunk));
        if (n == 0) return true;
        if (AOut.size() + n > AMax) return false;
        AOut.append(reinterpret_cast<const char*>(chunk.data()), n);
    }
}

// A real as text that reads back as the same value in our reader and in
// others: the shortest fixed notation that gives back the same double
// (never an exponent, which older readers refuse). A
// whole value past 32 bits keeps a point: as bare digits it would come back
// as an integer, which readers keep in 32 or 64 bits (or refuse). NaN has no
// value to keep and is written as 0; an infinity as the largest double.
std::string realText(double AValue) {
    if (std::isnan(AValue)) return "0";
    if (std::isinf(AValue))
        AValue = AValue > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    if (AValue == 0) return "0";
    // The shortest fixed text that reads back as the same double (at most
    // 309 integer digits, or 0. and 323 more for the smallest subnormal).
    std::array<char, 400> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), AValue, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    std::string text(buf.data(), end);
    if (text.find('.') == std::string::npos && std::fabs(AValue) > 2147483647.0) text += ".0";
    return text;
}

bool deepChanged(TqzPDBaseObject* AObject, int ADepth) {
    if (!AObject) return false;
    if (AObject->GetIsChanged()) return true;
    if (ADepth >= kPDMaxNesting) return false;
    if (auto* s = PDAs<TqzPDStream>(AObject)) return deepChanged(s->GetDict(), ADepth + 1);
    if (auto* a = PDAs<TqzPDArray>(AObject)) {
        for (auto& e : a->GetStore()->FElements)
            if (e && e->IsDirect() && deepChanged(e.get(), ADepth + 1)) return true;
        return false;
    }
    if (auto* d = PDAs<TqzPDDictionary>(AObject)) {
        for (auto& e : d->GetStore()->FEntries)
            if (e.second && e.second->IsDirect() && deepChanged(e.second.get(), ADepth + 1)) return true;
    }
    return false;
}

}  // namespace

TqzPDObjectWriter::TqzPDObjectWriter(TqzStream* AOut, TqzPDXRef* AXRef, TqzPDObjectSource* ADoc,
                                     TNumbering ANumbering, bool AOnlyChanged)
    : FOut(AOut), FXRef(AXRef), FDoc(ADoc), FNumbering(ANumbering), FOnlyChanged(AOnlyChanged) {
    FBuffer.reserve(kFlushAt + 4096);
}

uint32_t TqzPDObjectWriter::WriteObject(TqzPDBaseObject& AObject, TqzStream* AOut, bool AOnlyChanged,
                                        TqzPDXRef* AXRef) {
    if (!AOut) throw ExInvalidStream();
    if (AObject.IsCommand() || AObject.IsEOF() || AObject.IsError()) return 0;
    TqzPDObjectWriter writer(AOut, AXRef, AXRef ? AXRef->GetParentDoc() : nullptr,
                             AOnlyChanged ? TNumbering::Keep : TNumbering::Renumber, AOnlyChanged);
    writer.WriteRoot(&AObject);
    writer.Flush();
    return static_cast<uint32_t>(writer.Written());
}

void TqzPDObjectWriter::WriteBody(TqzPDBaseObject& AObject) {
    switch (AObject.GetType()) {
    case otBoolean: Put(static_cast<TqzPDBoolean&>(AObject).GetValue() ? "true" : "false"); break;
    case otInteger: PutInt(static_cast<TqzPDInteger&>(AObject).GetValue64()); break;
    // Fixed notation, the shortest text that reads back the same (never an exponent).
    case otReal: Put(realText(static_cast<TqzPDReal&>(AObject).GetValue())); break;
    // A literal string is escaped; the stored value stays as it is.
    case otString: WriteString(static_cast<TqzPDString&>(AObject)); break;
    case otName: WriteName(static_cast<TqzPDName&>(AObject).GetValue()); break;
    case otNull: Put("null"); break;
    case otArray: WriteArray(static_cast<TqzPDArray&>(AObject)); break;
    // Keys are written with name escaping (#xx).
    case otDict: WriteDictionary(static_cast<TqzPDDictionary&>(AObject)); break;
    // Points at the number the save gives the referenced object.
    case otIndirectRef: WriteReference(static_cast<TqzPDIndirectRef&>(AObject)); break;
    case otStream: WriteStream(static_cast<TqzPDStream&>(AObject)); break;
    // Commands, end of input and error tokens have no syntax of their own.
    case otCommand: case otEOF: case otError: case otNone: break;
    }
}

TqzPDObjectWriter::~TqzPDObjectWriter() = default;

bool TqzPDObjectWriter::IsDeepChanged(TqzPDBaseObject* AObject) { return deepChanged(AObject, 0); }

void TqzPDObjectWriter::Put(std::string_view AText) {
    if (AText.size() >= kFlushAt) {
        // Large data go straight through instead of being copied twice.
        Flush();
        FBuffer.assign(AText);
        Flush();
        FBuffer.shrink_to_fit();
        FBuffer.reserve(kFlushAt + 4096);
        return;
    }
    FBuffer.append(AText);
    if (FBuffer.size() >= kFlushAt) Flush();
}

void TqzPDObjectWriter::PutInt(int64_t AValue) {
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, AValue);
    Put(std::string_view(text, static_cast<size_t>(r.ptr - text)));
}

void TqzPDObjectWriter::Flush() {
    if (FBuffer.empty()) return;
    if (!FOut) throw ExInvalidStream();
    uint32_t written = 0;
    try {
        written = FOut->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FBuffer.data()), FBuffer.size()));
    } catch (const std::system_error& e) {
        throw ExFileWriteError(std::string("File write error: ") + e.code().message());
    }
    if (written != FBuffer.size()) throw ExFileWriteError("File write error: the output took only part of the data");
    FFlushed += FBuffer.size();
    FBuffer.clear();
}

bool TqzPDObjectWriter::IsWritten(uint32_t AOldNumber) const {
    return AOldNumber < FWrittenOld.size() && FWrittenOld[AOldNumber] == 2;
}

int64_t TqzPDObjectWriter::BodyOffset(uint32_t ANumber) const {
    return ANumber < FBodyOffsets.size() ? FBodyOffsets[ANumber] : -1;
}

uint32_t TqzPDObjectWriter::NumberFor(uint32_t AOldNumber) {
    if (FNumbering == TNumbering::Keep || !FDoc) return AOldNumber;
    if (AOldNumber < FNewNumber.size() && FNewNumber[AOldNumber] != 0) return FNewNumber[AOldNumber];
    if (AOldNumber == TqzPDBaseObject::kDirect || !FDoc->GetObject(AOldNumber)) return 0;
    if (AOldNumber >= FNewNumber.size()) {
        const size_t size = std::max<size_t>(AOldNumber + 1, FNewNumber.size() * 2);
        FNewNumber.resize(size, 0);
        FWrittenOld.resize(size, 0);
    }
    const uint32_t number = FXRef ? FXRef->GetLastObjectNumber() + 1 : AOldNumber;
    if (FXRef) FXRef->SetLastObjectNumber(number);
    FNewNumber[AOldNumber] = number;
    FWrittenOld[AOldNumber] = 1;
    FQueue.push_back(AOldNumber);
    return number;
}

void TqzPDObjectWriter::DrainQueue() {
    while (!FQueue.empty()) {
        const uint32_t old = FQueue.front();
        FQueue.pop_front();
        TqzPDBaseObject* object = FDoc ? FDoc->GetObject(old) : nullptr;
        TqzPDNull null;
        WriteIndirect(object ? object : &null, FNewNumber[old], 0, FClearObject != 0 && old == FClearObject);
        FWrittenOld[old] = 2;
    }
}

void TqzPDObjectWriter::WriteIndirect(TqzPDBaseObject* AObject, uint32_t ANumber, uint32_t AGen, bool AClear) {
    if (AGen > TqzPDBaseObject::kMaxGeneration) AGen = 0;
    if (FXRef) FXRef->SetEntry(ANumber, TqzPDXRefEntry(static_cast<uint64_t>(Position()), AGen, xeUnCompressed));
    PutInt(ANumber);
    Put(' ');
    PutInt(AGen);
    Put(" obj\r\n");
    if (ANumber >= FBodyOffsets.size()) FBodyOffsets.resize(std::max<size_t>(ANumber + 1, FBodyOffsets.size() * 2), -1);
    FBodyOffsets[ANumber] = Position();
    const TCurrent saved = FCurrent;
    const uint32_t own = AObject->GetObjNumber();
    FCurrent = {ANumber, AGen, AClear || (FClearObject != 0 && own == FClearObject), false,
                FRoomObject != 0 && own == FRoomObject};
    FDepth = 0;
    WriteBody(*AObject);
    FCurrent = saved;
    Put(AObject->IsStream() ? "\r\nendstream\r\nendobj\r\n" : "\r\nendobj\r\n");
    if (FNumbering == TNumbering::Keep) {
        const uint32_t old = AObject->GetObjNumber();
        if (old != TqzPDBaseObject::kDirect) {
            if (old >= FWrittenOld.size()) FWrittenOld.resize(std::max<size_t>(old + 1, FWrittenOld.size() * 2), 0);
            FWrittenOld[old] = 2;
        }
    }
}

uint32_t TqzPDObjectWriter::WriteRoot(TqzPDBaseObject* AObject) {
    if (!AObject || AObject->IsCommand() || AObject->IsEOF() || AObject->IsError()) return 0;
    // A reference carries its target's numbers: it is written as a value.
    if (AObject->IsDirect() || AObject->IsIndirectRef()) {
        WriteBody(*AObject);
        DrainQueue();
        return 0;
    }
    const uint32_t old = AObject->GetObjNumber();
    if (FNumbering == TNumbering::Keep) {
        if (FOnlyChanged && !IsDeepChanged(AObject)) return 0;
        const uint32_t gen = AObject->GetGenNumber();
        WriteIndirect(AObject, old, gen == TqzPDBaseObject::kDirect ? 0 : gen);
        return old;
    }
    uint32_t number = 0;
    if (FDoc && FDoc->GetObject(old) == AObject) {
        number = NumberFor(old);
    } else {
        // An object of no document (or not the one cached under its number).
        number = FXRef ? FXRef->GetLastObjectNumber() + 1 : old;
        if (FXRef) FXRef->SetLastObjectNumber(number);
        WriteIndirect(AObject, number, 0);
    }
    DrainQueue();
    return number;
}

void TqzPDObjectWriter::WriteValue(TqzPDBaseObject* AValue) {
    // A stray keyword or error token inside a container has no value: null
    // keeps the place (writing nothing would pair keys with the wrong values
    // and shift array elements). A stream can only stand as an object of its
    // own, never inside another (its data would end the container).
    if (!AValue || FDepth >= kPDMaxNesting || AValue->IsCommand() || AValue->IsError() || AValue->IsEOF() ||
        AValue->IsStream()) {
        Put("null");
        return;
    }
    ++FDepth;
    WriteBody(*AValue);
    --FDepth;
}

void TqzPDObjectWriter::WriteName(std::string_view AName) {
    Put('/');
    if (FCurrent.Room && !AName.empty() && AName.find_first_not_of(' ') == std::string_view::npos) {
        Put(AName);
        return;
    }
    Put(EncodePDFName(AName));
}

void TqzPDObjectWriter::WriteString(const TqzPDString& AString) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto putHex = [&](std::string_view ABytes) {
        std::string text;
        text.reserve(ABytes.size() * 2 + 2);
        text.push_back('<');
        for (unsigned char c : ABytes) {
            text.push_back(kHex[c >> 4]);
            text.push_back(kHex[c & 15]);
        }
        text.push_back('>');
        Put(text);
    };
    const std::string& value = AString.GetString();
    if (ShouldEncrypt()) {
        const std::string bytes = AString.IsHexString() ? StandardSecurity::HexToBytes(value) : value;
        putHex(FCrypt.Encrypt(bytes, FCurrent.Number, FCurrent.Gen, false));
        return;
    }
    if (AString.IsHexString()) {
        // Digits (and white space) as read; anything else in the text a
        // damaged file left there (a "<" would open a dictionary) is
        // written as the bytes the digits stand for.
        if (value.find_first_not_of("0123456789abcdefABCDEF \t\r\n\f") == std::string::npos) {
            Put('<');
            Put(value);
            Put('>');
        } else {
            putHex(StandardSecurity::HexToBytes(value));
        }
        return;
    }
    std::string text;
    text.reserve(value.size() + 8);
    text.push_back('(');
    for (char c : value) {
        switch (c) {
        case 8: text += "\\b"; break;
        case 9: text += "\\t"; break;
        case 10: text += "\\n"; break;
        case 12: text += "\\f"; break;
        case 13: text += "\\r"; break;
        case '(': text += "\\("; break;
        case ')': text += "\\)"; break;
        case '\\': text += "\\\\"; break;
        default: text.push_back(c);
        }
    }
    text.push_back(')');
    Put(text);
}

void TqzPDObjectWriter::WriteReference(const TqzPDIndirectRef& ARef) {
    // A reference whose generation is not its object's names no object,
    // like one to a missing object: renumbered, it would name the object
    // that holds the number, which other readers never reach through it.
    const uint32_t refGen = ARef.GetGenNumber();
    TqzPDBaseObject* target = FNumbering == TNumbering::Renumber && FDoc && refGen != TqzPDBaseObject::kDirect
                                  ? FDoc->GetObject(ARef.GetObjNumber())
                                  : nullptr;
    const bool stale = target && target->GetGenNumber() != TqzPDBaseObject::kDirect && target->GetGenNumber() != refGen;
    const uint32_t number = stale ? 0 : NumberFor(ARef.GetObjNumber());
    if (number == 0 && FNumbering == TNumbering::Renumber && FDoc) {
        Put("null");
        return;
    }
    PutInt(number);
    Put(' ');
    const uint32_t gen = ARef.GetGenNumber();
    PutInt(FNumbering == TNumbering::Keep && gen != TqzPDBaseObject::kDirect ? gen : 0);
    Put(" R");
}

void TqzPDObjectWriter::WriteDictionary(TqzPDDictionary& ADict, const std::function<bool(std::string_view)>& ASkip,
                                        const std::function<void()>& AExtra) {
    Put("<<");
    for (auto& entry : ADict.GetStore()->FEntries) {
        const std::string_view key = entry.first.View();
        if (ASkip && ASkip(key)) continue;
        WriteName(key);
        Put(' ');
        WriteValue(entry.second.get());
        Put(' ');
    }
    if (AExtra) AExtra();
    Put(">>");
}

void TqzPDObjectWriter::WriteArray(TqzPDArray& AArray) {
    Put("[ ");
    for (auto& element : AArray.GetStore()->FElements) {
        WriteValue(element.get());
        Put(' ');
    }
    Put(']');
}

void TqzPDObjectWriter::WriteFiltersAfterCrypt(TqzPDDictionary& ADict) {
    // The stages after a leading /Crypt, with their parameters.
    TqzPDBaseObject* filter = ADict.LookUp("Filter");
    if (!filter || filter->IsNull()) filter = ADict.LookUp("F");
    TqzPDBaseObject* parms = ADict.LookUp("DecodeParms");
    if (!parms || parms->IsNull()) parms = ADict.LookUp("DP");
    auto* filters = PDAs<TqzPDArray>(filter);
    if (!filters || filters->GetLength() < 2) return;
    auto* parmArray = PDAs<TqzPDArray>(parms);
    Put("/Filter [ ");
    for (int32_t i = 1; i < filters->GetLength(); ++i) {
        WriteValue(filters->GetRefObj(i));
        Put(' ');
    }
    Put("] ");
    if (!parmArray) return;
    Put("/DecodeParms [ ");
    for (int32_t i = 1; i < filters->GetLength(); ++i) {
        TqzPDBaseObject* p = i < parmArray->GetLength() ? parmArray->GetRefObj(i) : nullptr;
        if (p) WriteValue(p);
        else Put("null");
        Put(' ');
    }
    Put("] ");
}

void TqzPDObjectWriter::WriteStream(TqzPDStream& AStream) {
    TqzPDDictionary* dict = AStream.GetDict();
    if (!dict) {
        Put("<<>>");
        return;
    }
    std::vector<std::string> filters;
    const bool knownFilters = filterNames(dict->LookUp("Filter"), filters);
    const bool metadata = dict->IsDict("Metadata");
    const bool xref = dict->IsDict("XRef");
    // A stream's own crypt filter (its first stage) stays when the saved
    // file defines it, and then encrypts the data; otherwise the stage goes
    // and the data is encrypted as every other stream is (or not at all).
    std::optional<TqzCryptMethod> ownMethod;
    bool dropCrypt = false;
    if (const std::optional<std::string> own = TqzPDFilterManager::CryptFilterName(*dict)) {
        if (ShouldEncrypt()) ownMethod = FCrypt.CryptFilter(*own);
        dropCrypt = !ownMethod;
        if (dropCrypt && !filters.empty()) filters.erase(filters.begin());
    }
    TqzStream* data = AStream.GetStream();
    // The bytes as the file holds them, decrypted: below the decoding chain.
    TqzStream* raw = data;
    if (auto* lazy = dynamic_cast<TqzLazyFilterStream*>(data)) raw = lazy->GetRaw();

    // Written decoded (and compressed with Flate): data without a filter, and
    // changed data whose filters we decode without loss. Everything else is
    // written as read and keeps /Filter and /DecodeParms.
    bool decoded = false;
    if (filters.empty() && knownFilters && !metadata && !xref && data == raw) decoded = true;
    else if (!filters.empty() && knownFilters && !metadata && AStream.GetIsChanged() &&
             std::all_of(filters.begin(), filters.end(), isGeneralFilter))
        decoded = true;

    std::string bytes;
    bool ok = false;
    if (decoded) {
        try {
            ok = readAll(data, bytes, kMaxDecodedStream);
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok) {
            bytes = TqzFlateEncode::CompressBytes(bytes);
        } else {
            decoded = false;
        }
    }
    if (!decoded) {
        try {
            readAll(raw, bytes, SIZE_MAX);
        } catch (const std::exception&) {
            // Data that cannot be read at all are written empty rather than
            // failing the whole save.
            bytes.clear();
        }
    }
    if (ShouldEncrypt() && !xref && !(metadata && !FCrypt.EncryptMetadata))
        bytes = FCrypt.Encrypt(bytes, FCurrent.Number, FCurrent.Gen, true,
                               ownMethod.value_or(TqzCryptMethod::FromLevel));

    const size_t length = bytes.size();
    const bool refilter = decoded || dropCrypt;
    WriteDictionary(
        *dict,
        [refilter](std::string_view key) {
            return key == "Length" ||
                   (refilter && (key == "Filter" || key == "DecodeParms" || key == "F" || key == "DP"));
        },
        [&] {
            if (decoded) Put("/Filter /FlateDecode ");
            else if (dropCrypt) WriteFiltersAfterCrypt(*dict);
            Put("/Length ");
            PutInt(static_cast<int64_t>(length));
            Put(' ');
        });
    Put("\r\nstream\r\n");
    Put(bytes);
}
