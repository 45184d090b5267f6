#include "PDParser.h"

#include "CryptStream.h"
#include "EOFStream.h"
#include "LazyFilterStream.h"
#include "PDArray.h"
#include "PDCommand.h"
#include "PDDictionary.h"
#include "PDError.h"
#include "PDFilterManager.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PDXRef.h"
#include "CryptStandardSecurity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

bool isPDFWhite(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

constexpr std::string_view kEndStream = "endstream";
// How far past the declared end a missing "endstream" is looked for.
constexpr int64_t kEndStreamSearch = 1 << 20;

}  // namespace

TqzPDParser::TqzPDParser(TqzPDXRef* AXRef, std::unique_ptr<TqzPDLexer> ALexer, bool AAllowStreams)
    : FXRef(AXRef), FLexer(std::move(ALexer)), FAllowStreams(AAllowStreams) {
    if (FLexer && FLexer->GetStream()) FLexer->GetStream()->Reset();
    Refill();
}

TqzPDParser::~TqzPDParser() = default;

int64_t TqzPDParser::GetPosition() { return FLexer ? FLexer->GetPosition() : 0; }

TqzStream* TqzPDParser::GetStream() { return FLexer ? FLexer->GetStream() : nullptr; }

TqzPDObjectSource* TqzPDParser::Doc() const { return FXRef ? FXRef->GetParentDoc() : nullptr; }

const TqzEncryptionSettings* TqzPDParser::Encryption() const {
    TqzPDObjectSource* doc = Doc();
    return doc ? doc->GetDecryption() : nullptr;
}

void TqzPDParser::Refill() {
    FBufObject1 = FLexer ? FLexer->GetObject() : std::make_unique<TqzPDError>();
    FBufEnd1 = GetPosition();
    FBufObject2 = FLexer ? FLexer->GetObject() : std::make_unique<TqzPDError>();
    FBufEnd2 = GetPosition();
}

void TqzPDParser::ShiftTokens() {
    if (FInlineImage <= 0) {
        if (FBufObject2 && FBufObject2->IsCommand("ID")) {
            FLexer->SkipChar();
            FInlineImage = 1;
        }
    } else {
        FInlineImage = FInlineImage > 1 ? 0 : FInlineImage + 1;
    }
    FBufObject1 = std::move(FBufObject2);
    FLastEnd = std::exchange(FBufEnd1, FBufEnd2);
    if (FInlineImage <= 0) FBufObject2 = FLexer->GetObject();
    else FBufObject2 = std::make_unique<TqzPDNull>();
    FBufEnd2 = GetPosition();
}

TqzPDObjectPtr TqzPDParser::GetObject(std::string_view AFileKey, TqzCryptAlgorithm, int32_t,
                                      uint32_t AObjNum, uint32_t AGenNum) {
    if (FInlineImage == 2) {
        // The caller read the inline image's data from the stream; go on
        // from where it stopped.
        Refill();
        FInlineImage = 0;
    }
    const bool decrypt = !AFileKey.empty();
    if (decrypt && FBufObject1->IsCommand("<<")) {
        // A cross-reference stream's dictionary is never encrypted, and
        // which one it is shows only after it was read: strings are
        // decrypted once the whole object is known.
        TqzPDObjectPtr result = ReadObject({false, true, AObjNum, AGenNum}, 0);
        auto* stream = PDAs<TqzPDStream>(result.get());
        if (!(stream && stream->GetDict()->IsDict("XRef")) && Encryption())
            DecryptStrings(result.get(), {true, true, AObjNum, AGenNum}, 0);
        return result;
    }
    return ReadObject({decrypt, decrypt, AObjNum, AGenNum}, 0);
}

std::string TqzPDParser::DecryptBytes(const TqzPDString& AString, const TRequest& AReq) {
    const TqzEncryptionSettings* enc = Encryption();
    // A hex string's digits are the encrypted bytes, taken plainly.
    const std::string raw =
        AString.IsHexString() ? StandardSecurity::HexToBytes(AString.GetString()) : AString.GetString();
    std::string key = enc->GetFileKey();
    if (key.empty()) key.assign(static_cast<size_t>(enc->GetKeyLength()), '\0');
    return StandardSecurity::DecryptData(enc->GetStringMethod(), key, raw, AReq.ObjNum, AReq.GenNum);
}

void TqzPDParser::DecryptStrings(TqzPDBaseObject* AObject, const TRequest& AReq, int ADepth) {
    if (!AObject || ADepth > kPDMaxNesting) return;
    if (auto* s = PDAs<TqzPDString>(AObject)) {
        s->SetString(DecryptBytes(*s, AReq));
        s->SetIsHex(false);
    } else if (auto* a = PDAs<TqzPDArray>(AObject)) {
        for (int32_t i = 0; i < a->GetLength(); ++i) DecryptStrings(a->GetRefObj(i), AReq, ADepth + 1);
    } else if (auto* d = PDAs<TqzPDDictionary>(AObject)) {
        for (int32_t i = 0; i < d->GetLength(); ++i) DecryptStrings(d->GetValueRefObj(i), AReq, ADepth + 1);
    } else if (auto* st = PDAs<TqzPDStream>(AObject)) {
        DecryptStrings(st->GetDict(), AReq, ADepth + 1);
    }
}

TqzPDObjectPtr TqzPDParser::ReadObject(const TRequest& AReq, int ADepth) {
    TqzPDBaseObject* cur = FBufObject1.get();
    if (cur->IsCommand("[") || cur->IsCommand("<<")) {
        if (ADepth >= kPDMaxNesting) {
            // Too deep: the opening token becomes an error and reading goes
            // on flat, so no input can exhaust the stack.
            ShiftTokens();
            return std::make_unique<TqzPDError>();
        }
        return cur->IsCommand("[") ? ReadArray(AReq, ADepth) : ReadDictionary(AReq, ADepth);
    }
    // Every token passes here: the kind is asked of the object (a virtual
    // call) rather than found by a cast through the class tree.
    if (auto* integer = PDAs<TqzPDInteger>(cur)) {
        const int64_t n = integer->GetValue64();
        TqzPDObjectPtr token = std::move(FBufObject1);
        ShiftTokens();
        auto* gen = PDAs<TqzPDInteger>(FBufObject1.get());
        if (gen && FBufObject2->IsCommand("R")) {
            const int64_t g = gen->GetValue64();
            ShiftTokens();
            ShiftTokens();
            // Numbers no object can have name nothing (object 0 is never one).
            const bool valid = n > 0 && n <= UINT32_MAX && g >= 0 && g <= UINT32_MAX;
            return std::make_unique<TqzPDIndirectRef>(valid ? static_cast<uint32_t>(n) : 0u,
                                                      valid ? static_cast<uint32_t>(g) : 0u);
        }
        return token;
    }
    if (cur->IsString() && AReq.DecryptStrings) return ReadString(AReq);
    // The token itself is the object (no copy of a long string).
    TqzPDObjectPtr result = std::move(FBufObject1);
    ShiftTokens();
    return result;
}

TqzPDObjectPtr TqzPDParser::ReadArray(const TRequest& AReq, int ADepth) {
    ShiftTokens();
    const size_t first = FArrayItems.size();
    while (!FBufObject1->IsCommand("]") && !FBufObject1->IsEOF())
        if (TqzPDObjectPtr item = ReadObject(AReq, ADepth + 1)) FArrayItems.push_back(std::move(item));
    ShiftTokens();
    const size_t count = FArrayItems.size() - first;
    auto array = std::make_unique<TqzPDArray>(TqzArray::Make(Doc(), static_cast<uint32_t>(count)));
    auto& elements = array->GetStore()->FElements;
    for (size_t i = first; i < FArrayItems.size(); ++i) elements.push_back(std::move(FArrayItems[i]));
    FArrayItems.resize(first);
    array->SetIsChanged(false);
    return array;
}

TqzPDObjectPtr TqzPDParser::ReadDictionary(const TRequest& AReq, int ADepth) {
    ShiftTokens();
    const size_t first = FDictItems.size();
    while (!FBufObject1->IsCommand(">>") && !FBufObject1->IsEOF()) {
        auto* name = PDAs<TqzPDName>(FBufObject1.get());
        if (!name) {
            ShiftTokens();
            continue;
        }
        TqzPDKey key(name->GetValue());
        ShiftTokens();
        if (FBufObject1->IsEOF() || FBufObject1->IsError()) break;
        if (FBufObject1->IsCommand(">>")) {
            // A key without a value before the end: null, not the delimiter.
            FDictItems.push_back({std::move(key), std::make_unique<TqzPDNull>()});
            break;
        }
        if (TqzPDObjectPtr value = ReadObject(AReq, ADepth + 1))
            FDictItems.push_back({std::move(key), std::move(value)});
    }
    const size_t count = FDictItems.size() - first;
    auto dict = std::make_unique<TqzPDDictionary>(TqzDict::Make(Doc(), static_cast<uint32_t>(count)));
    auto& entries = dict->GetStore()->FEntries;
    for (size_t i = first; i < FDictItems.size(); ++i) entries.push_back(std::move(FDictItems[i]));
    FDictItems.resize(first);
    if (FAllowStreams && FBufObject1->IsCommand(">>") && FBufObject2->IsCommand("stream"))
        return ReadStream(std::move(dict), AReq);
    ShiftTokens();
    dict->SetIsChanged(false);
    return dict;
}

bool TqzPDParser::MatchesAt(int64_t APos, std::string_view AText, int64_t& AAfter) {
    TqzPlatformStream* file = GetStream() ? GetStream()->GetTStream() : nullptr;
    if (!file || APos < 0) return false;
    std::array<uint8_t, 64> buf{};
    const size_t got = file->ReadAt(APos, std::span<uint8_t>(buf));
    size_t i = 0;
    while (i < got && isPDFWhite(buf[i])) ++i;
    if (got - i < AText.size() || std::memcmp(buf.data() + i, AText.data(), AText.size()) != 0)
        return false;
    AAfter = APos + static_cast<int64_t>(i + AText.size());
    return true;
}

int64_t TqzPDParser::FindStreamEnd(int64_t AStart, int64_t ALength, int64_t& AAfterEnd) {
    TqzPlatformStream* file = GetStream() ? GetStream()->GetTStream() : nullptr;
    if (!file) return -1;
    if (ALength >= 0 && MatchesAt(AStart + ALength, kEndStream, AAfterEnd)) return ALength;
    const int64_t size = file->GetSize();
    // The declared length is wrong: look for the keyword byte by byte (the
    // data may be binary, so it is never lexed).
    const int64_t limit =
        std::min(size, AStart + std::min<int64_t>(std::max<int64_t>(ALength, 0), size) * 2 + kEndStreamSearch);
    std::string chunk(65536 + kEndStream.size(), '\0');
    for (int64_t pos = AStart; pos < limit;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), limit - pos));
        const size_t got = file->ReadAt(pos, std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), want));
        if (got == 0) break;
        const size_t at = std::string_view(chunk.data(), got).find(kEndStream);
        if (at != std::string_view::npos) {
            int64_t end = pos + static_cast<int64_t>(at);
            AAfterEnd = end + static_cast<int64_t>(kEndStream.size());
            // The end-of-line before the keyword is not data.
            uint8_t eol[2] = {0, 0};
            if (end - AStart >= 2 && file->ReadAt(end - 2, std::span<uint8_t>(eol, 2)) == 2) {
                if (eol[0] == 13 && eol[1] == 10) end -= 2;
                else if (eol[1] == 10 || eol[1] == 13) end -= 1;
            } else if (end - AStart == 1 && file->ReadAt(end - 1, std::span<uint8_t>(eol, 1)) == 1 &&
                       (eol[0] == 10 || eol[0] == 13)) {
                end -= 1;
            }
            return end - AStart;
        }
        if (got <= kEndStream.size()) break;
        pos += static_cast<int64_t>(got - kEndStream.size());
    }
    return -1;
}

TqzPDObjectPtr TqzPDParser::ReadStream(std::unique_ptr<TqzPDDictionary> ADict, const TRequest& AReq) {
    FLexer->SkiptoNextLine();
    const int64_t start = FLexer->GetPosition();
    auto* base = dynamic_cast<TqzBaseStream*>(GetStream() ? GetStream()->GetBaseStream() : nullptr);

    TqzPDObjectPtr lengthObj = ADict->LookUpClone("Length");
    auto* lengthInt = PDAs<TqzPDInteger>(lengthObj.get());
    if (!base) {
        ShiftTokens();
        ShiftTokens();
        return std::make_unique<TqzPDError>();
    }
    int64_t after = 0;
    int64_t length = 0;
    if (!lengthInt) {
        // No usable length (missing, a real, a reference that loops): the
        // data is still there, up to the keyword that ends it. Dropping the
        // stream would lose the page's content in a save.
        length = FindStreamEnd(start, -1, after);
        if (length < 0) {
            ShiftTokens();
            ShiftTokens();
            return std::make_unique<TqzPDError>();
        }
    } else {
        length = FindStreamEnd(start, lengthInt->GetValue64(), after);
        if (length < 0) {
            // No "endstream" anywhere near: take the declared length, bounded by
            // the file, and read on after it.
            length = std::max<int64_t>(lengthInt->GetValue64(), 0);
            after = start + length;
        }
    }
    FLexer->SetPosition(after);
    Refill();

    TqzStreamRef data(base->MakeSubStream(start, length, true));
    if (!data) return std::make_unique<TqzPDError>();
    ADict->SetIsChanged(false);
    std::shared_ptr<TqzPDDictionary> dict(std::move(ADict));

    if (const TqzEncryptionSettings* enc = AReq.DecryptStreams ? Encryption() : nullptr) {
        auto* type = dict->NameEntry("Type");
        // A stream that names its own crypt filter is decrypted by that one
        // (/Identity: not at all), not by /StmF's. One the encryption
        // dictionary does not define cannot be decrypted: no data, rather
        // than bytes read with the wrong cipher.
        std::optional<TqzCryptMethod> method = enc->GetStreamMethod();
        if (const std::optional<std::string> own = TqzPDFilterManager::CryptFilterName(*dict))
            method = enc->GetCryptFilter(*own);
        if (!method) {
            data = TqzStreamRef::adopt(new TqzEOFStream(data.get()));
        } else if (*method != TqzCryptMethod::None &&
                   enc->IsStreamEncrypted(type ? std::string_view(type->GetValue()) : std::string_view{})) {
            data = TqzStreamRef::adopt(new TqzCryptStream(data.get(), *enc, AReq.ObjNum, AReq.GenNum, *method));
        }
    }
    // A stream without filters reads its window (or decryption stage)
    // directly; a chain of decoders is built when the data is first read.
    TqzPDObjectPtr filter = dict->LookUpClone("Filter");
    if (filter->IsNull()) filter = dict->LookUpClone("F");
    if (filter->IsNull()) return std::make_unique<TqzPDStream>(std::move(data), dict);
    TqzStreamRef lazy = TqzStreamRef::adopt(new TqzLazyFilterStream(dict, std::move(data)));
    return std::make_unique<TqzPDStream>(std::move(lazy), dict);
}

TqzPDObjectPtr TqzPDParser::ReadString(const TRequest& AReq) {
    auto* token = static_cast<TqzPDString*>(FBufObject1.get());
    TqzPDObjectPtr result;
    const TqzEncryptionSettings* enc = Encryption();
    if (!enc) {
        result = token->Clone();
    } else {
        result = std::make_unique<TqzPDString>(DecryptBytes(*token, AReq), token->GetObjNumber(),
                                               token->GetGenNumber(), false);
    }
    ShiftTokens();
    return result;
}
