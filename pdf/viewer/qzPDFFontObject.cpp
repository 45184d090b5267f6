/*
 * Copies an engine font's name, type, encoding, style and embedding into plain members in the
 * constructor, so that nothing later reaches back to the engine font.
 */
#include "qzPDFFontObject.h"

#include "PDFont.h"
#include "qzCommon.h"

#include <array>
#include <string_view>

namespace {
// Indexed by the engine's font type number, so the order must follow that enum.
constexpr std::array<std::string_view, 12> kFontTypeNames = {
    "UnknowType", "Type1",   "Type1C",    "Type1COT",  "Type3",   "TrueType",
    "TrueTypeOT", "CIDType0", "CIDType0C", "CIDType0COT", "CIDType2", "CIDType2OT"};
}  // namespace

TqzPDFFontObject::TqzPDFFontObject(const TqzPDFont* APDFont) {
    FFontType = std::string(kFontTypeNames[0]);
    if (!APDFont) return;
    // The name as the file gives it (/BaseFont, a subset tag included).
    FFontName = UTF8ToWideStr(APDFont->GetOrginalName());
    const auto t = static_cast<size_t>(APDFont->GetFontType());
    // A type number past the table keeps the "UnknowType" set at the start.
    if (t < kFontTypeNames.size()) FFontType = std::string(kFontTypeNames[t]);
    FEncodingName = APDFont->GetEncodingName();
    FBaseFont = APDFont->GetBaseFont();
    FIsBold = APDFont->IsBold();
    FIsItalic = APDFont->IsItalic();
    switch (APDFont->GetEmbeddingType()) {
        case TqzPDFFontEmbeddingType::etFull: FEmbeddingType = TqzFontEmbedding::tfeFull; break;
        case TqzPDFFontEmbeddingType::etSubset: FEmbeddingType = TqzFontEmbedding::tfeSubset; break;
        default: FEmbeddingType = TqzFontEmbedding::tfeNone; break;
    }
}
