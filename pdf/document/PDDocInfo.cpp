/*
 * Reads and writes the document's information dictionary through a cache of UTF-8 strings, one per
 * entry. A getter fills its empty cache from the dictionary; a setter clears it and writes a hex
 * string, so the next read decodes what was written. Producer differs: it is stored as a literal,
 * and its cache is filled before the constructor overwrites the entry.
 */
#include "PDDocInfo.h"

#include "PDBaseDoc.h"
#include "PDDate.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDString.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <algorithm>
#include <cctype>

namespace {
// An odd count fails, since two digits make a byte: "ABC" is then encoded as three characters.
// Empty text passes.
bool IsHexDigits(std::string_view S) {
    return S.size() % 2 == 0 &&
           std::all_of(S.begin(), S.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The bytes a string object stands for: a hex string's digits decoded.
std::string StringBytes(const TqzPDString& AString) {
    if (!AString.IsHexString()) return AString.GetString();
    std::string bytes;
    HexTextToBytes(AString.GetString(), bytes);
    return bytes;
}
}  // namespace

std::string PDFTextToUTF8(std::string_view ABytes) {
    // The marks are tested before the PDFDocEncoding fallback, which would turn the mark bytes
    // into characters of the text.
    if (ABytes.size() >= 2 && static_cast<uint8_t>(ABytes[0]) == 0xFE && static_cast<uint8_t>(ABytes[1]) == 0xFF)
        return WideStrToUTF8(UTF16BEToWideStr(ABytes.substr(2)));
    if (ABytes.starts_with("\xEF\xBB\xBF")) return std::string(ABytes.substr(3));
    return WideStrToUTF8(PDFDocToWideStr(ABytes));
}

std::string PDFStringToUTF8(TqzPDBaseObject* AObject) {
    auto* s = PDAs<TqzPDString>(AObject);
    return s ? PDFTextToUTF8(StringBytes(*s)) : std::string();
}

TqzPDDocInfo::TqzPDDocInfo(TqzPDDocument* AParentDoc, TqzPDCatalog* ACatalog)
    : FParentDoc(AParentDoc), FCatalog(ACatalog) {
    TqzPDBaseDoc* base = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
    FPDFInfoObj = base ? base->GetDocInfo() : nullptr;
    // Producer keeps answering the file's own until a caller sets one.
    GetProducer();
    WriteProducer(kProducer);
}

const std::string& TqzPDDocInfo::Cached(std::string& AField, std::string_view AKey) {
    // Empty means "not read yet", so an entry that is present but empty is decoded again at each
    // call.
    if (AField.empty() && FPDFInfoObj)
        if (auto* s = FPDFInfoObj->StringEntry(AKey)) AField = PDFTextToUTF8(StringBytes(*s));
    return AField;
}

const std::string& TqzPDDocInfo::CachedDate(std::string& AField, std::string_view AKey) {
    if (AField.empty() && FPDFInfoObj)
        if (auto* s = FPDFInfoObj->StringEntry(AKey)) {
            const TqzPDDate date(StringBytes(*s));
            // Day 5, month 3, year 2024 at 9:07:00 gives "5/3/2024/ 9:7:0".
            AField = std::to_string(date.GetDay()) + "/" + std::to_string(date.GetMonth()) + "/" +
                     std::to_string(date.GetYear()) + "/ " + std::to_string(date.GetHour()) + ":" +
                     std::to_string(date.GetMinutes()) + ":" + std::to_string(date.GetSeconds());
        }
    return AField;
}

void TqzPDDocInfo::SetHex(std::string& ACache, std::string_view AKey, std::string_view AHexText) {
    // The getter reads the entry written next time.
    ACache.clear();
    if (!FPDFInfoObj) return;
    // Plain text made only of hex digits is taken as hex: "2024" is stored as the two bytes 20 and
    // 24.
    std::string hex = IsHexDigits(AHexText) ? std::string(AHexText) : StrToHexText(AHexText);
    FPDFInfoObj->SetKeyValue(AKey, std::make_unique<TqzPDString>(std::move(hex), true));
}

void TqzPDDocInfo::SetProducer(std::string_view AValue) {
    // The cache is set directly, so the getter answers this value even without a dictionary.
    FProducer = AValue;
    WriteProducer(AValue);
}

void TqzPDDocInfo::WriteProducer(std::string_view AValue) {
    if (FPDFInfoObj) FPDFInfoObj->SetKeyValue("Producer", std::make_unique<TqzPDString>(std::string(AValue), false));
}

void TqzPDDocInfo::GetInfo(std::string_view InfoKey, std::string& Value) {
    if (InfoKey == "Author") Value = GetAuthor();
    else if (InfoKey == "Subject") Value = GetSubject();
    else if (InfoKey == "Producer") Value = GetProducer();
    else if (InfoKey == "Title") Value = GetTitle();
    else if (InfoKey == "Creator") Value = GetCreator();
    else if (InfoKey == "Keywords") Value = GetKeyword();
    else if (InfoKey == "ModDate") Value = GetModeDate();
    else if (InfoKey == "CreationDate") Value = GetCreateDate();
}

// Values follow the setters' rule: hex text for each key but Producer, which takes plain text.
void TqzPDDocInfo::SetDocInfo(std::string_view InfoKey, std::string_view Value) {
    if (InfoKey == "Author") SetAuthor(Value);
    else if (InfoKey == "Producer") SetProducer(Value);
    else if (InfoKey == "Subject") SetSubject(Value);
    else if (InfoKey == "Keywords") SetKeyword(Value);
    else if (InfoKey == "Title") SetTitle(Value);
    else if (InfoKey == "Creator") SetCreator(Value);
    else if (InfoKey == "CreationDate") SetCreateDate(Value);
    else if (InfoKey == "ModDate") SetModeDate(Value);
}

std::string TqzPDDocInfo::GetXMLMetaData() { return FParentDoc ? FParentDoc->GetXMPMetadata() : std::string(); }
