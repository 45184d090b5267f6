#include "qzPDFFontObject.h"

#include "PDFont.h"
#include "qzCommon.h"

#include <array>
#include <string_view>

namespace {
constexpr std::array<std::string_view, 12> kFontTypeNames = {
    "UnknowType", "Type1",   "Type1C",    "Type1COT",  "Type3",   "TrueType",
    "TrueTypeOT", "CIDType0", "CIDType0C", "CIDType0COT", "CIDType2", "CIDType2OT"};
}  // namespace

// The name as the file gives it (/BaseFont, a subset tag included).
std::u16string TqzPDFFontObject::GetFontName() const {
    return FPDFont ? UTF8ToWideStr(FPDFont->GetOrginalName()) : std::u16string();
}

std::string TqzPDFFontObject::GetFontType() const {
    const auto t = FPDFont ? static_cast<size_t>(FPDFont->GetFontType()) : 0;
    return std::string(t < kFontTypeNames.size() ? kFontTypeNames[t] : kFontTypeNames[0]);
}

std::string TqzPDFFontObject::GetEncodingName() const { return FPDFont ? FPDFont->GetEncodingName() : std::string(); }

std::string TqzPDFFontObject::GetBaseFont() const { return FPDFont ? FPDFont->GetBaseFont() : std::string(); }

bool TqzPDFFontObject::GetIsBold() const { return FPDFont && FPDFont->IsBold(); }

bool TqzPDFFontObject::GetIsItalic() const { return FPDFont && FPDFont->IsItalic(); }

TqzFontEmbedding TqzPDFFontObject::GetEmbeddingType() const {
    if (!FPDFont) return TqzFontEmbedding::tfeNone;
    switch (FPDFont->GetEmbeddingType()) {
        case TqzPDFFontEmbeddingType::etFull: return TqzFontEmbedding::tfeFull;
        case TqzPDFFontEmbeddingType::etSubset: return TqzFontEmbedding::tfeSubset;
        default: return TqzFontEmbedding::tfeNone;
    }
}
