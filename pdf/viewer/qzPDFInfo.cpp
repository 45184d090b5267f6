/*
 * Passes a document's information entries between the component and the engine's information
 * object, changing their text form on the way. Texts leave the engine as UTF-8 and are handed on
 * as UTF-16; going in, they pass through WideToHexUTF16, and dates through StrToHexText. Nothing
 * is cached here, so a getter asks the engine at each call. Without an engine object the getters
 * give empty strings and the setters do nothing.
 */
#include "qzPDFInfo.h"

#include "PDDocInfo.h"
#include "qzCommon.h"

namespace {
// The engine reads text strings into UTF-8.
std::u16string Wide(const std::string& AUtf8) { return UTF8ToWideStr(AUtf8); }
}  // namespace

std::u16string TqzPDFInfo::GetTitle() const { return FPDInfo ? Wide(FPDInfo->GetTitle()) : std::u16string(); }
void TqzPDFInfo::SetTitle(std::u16string_view Value) {
    if (FPDInfo) FPDInfo->SetTitle(WideToHexUTF16(Value));
}
std::u16string TqzPDFInfo::GetAuthor() const { return FPDInfo ? Wide(FPDInfo->GetAuthor()) : std::u16string(); }
void TqzPDFInfo::SetAuthor(std::u16string_view Value) {
    if (FPDInfo) FPDInfo->SetAuthor(WideToHexUTF16(Value));
}
std::u16string TqzPDFInfo::GetSubject() const { return FPDInfo ? Wide(FPDInfo->GetSubject()) : std::u16string(); }
void TqzPDFInfo::SetSubject(std::u16string_view Value) {
    if (FPDInfo) FPDInfo->SetSubject(WideToHexUTF16(Value));
}
std::u16string TqzPDFInfo::GetKeywords() const { return FPDInfo ? Wide(FPDInfo->GetKeyword()) : std::u16string(); }
void TqzPDFInfo::SetKeywords(std::u16string_view Value) {
    if (FPDInfo) FPDInfo->SetKeyword(WideToHexUTF16(Value));
}
std::u16string TqzPDFInfo::GetCreator() const { return FPDInfo ? Wide(FPDInfo->GetCreator()) : std::u16string(); }
void TqzPDFInfo::SetCreator(std::u16string_view Value) {
    if (FPDInfo) FPDInfo->SetCreator(WideToHexUTF16(Value));
}
std::u16string TqzPDFInfo::GetProducer() const { return FPDInfo ? Wide(FPDInfo->GetProducer()) : std::u16string(); }
// The date text is handed on as the engine words it, without the UTF-16 step, and is not in the
// form SetCreationDate takes.
std::string TqzPDFInfo::GetCreationDate() const { return FPDInfo ? FPDInfo->GetCreateDate() : std::string(); }
void TqzPDFInfo::SetCreationDate(std::string_view Value) {
    if (FPDInfo) FPDInfo->SetCreateDate(StrToHexText(Value));
}
std::string TqzPDFInfo::GetModDate() const { return FPDInfo ? FPDInfo->GetModeDate() : std::string(); }
void TqzPDFInfo::SetModDate(std::string_view Value) {
    if (FPDInfo) FPDInfo->SetModeDate(StrToHexText(Value));
}
std::string TqzPDFInfo::GetXMLMetaData() const { return FPDInfo ? FPDInfo->GetXMLMetaData() : std::string(); }
