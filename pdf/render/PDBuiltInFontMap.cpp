/*
 * Looks up the constant tables of the standard fonts and encodings by exact, case-sensitive name.
 * A built-in font object is only a thin view of its table row, so making one copies no metrics,
 * and an unknown name gives a null pointer rather than a default.
 */
#include "PDBuiltInFontMap.h"

#include <algorithm>
#include <cstring>

using namespace qzfontdata;

TqzBuiltInFont::TqzBuiltInFont(const TqzBuiltInFontMetrics& AMetrics) : FName(AMetrics.Name), FMetrics(&AMetrics) {}

std::unique_ptr<TqzBuiltInFont> TqzBuiltInFont::MakeBuiltInFont(std::string_view FontName) {
    for (const TqzBuiltInFontMetrics& m : kBuiltInFonts)
        if (FontName == m.Name) return std::unique_ptr<TqzBuiltInFont>(new TqzBuiltInFont(m));
    return nullptr;
}

// Returns -1 for an empty or unknown name, so callers can tell a missing glyph from one of zero
// width.
double TqzBuiltInFont::GetWidth(std::string_view AChar) const {
    if (AChar.empty()) return -1;
    const TqzBuiltInWidth* first = FMetrics->Widths;
    const TqzBuiltInWidth* last = first + FMetrics->WidthCount;
    // The binary search relies on the widths being sorted by name in byte order; an entry out of
    // place could be missed.
    const TqzBuiltInWidth* it = std::lower_bound(
        first, last, AChar, [](const TqzBuiltInWidth& e, std::string_view n) { return std::string_view(e.Name) < n; });
    if (it == last || AChar != it->Name) return -1;
    return it->Width;
}

std::array<double, 4> TqzBuiltInFont::GetBBox() const {
    return {double(FMetrics->BBox[0]), double(FMetrics->BBox[1]), double(FMetrics->BBox[2]),
            double(FMetrics->BBox[3])};
}

bool IsStandardFontName(std::string_view AName) {
    return std::any_of(kBuiltInFonts.begin(), kBuiltInFonts.end(),
                       [&](const TqzBuiltInFontMetrics& m) { return AName == m.Name; });
}

const TqzEncodingTable* EncodingTableByName(std::string_view AName) {
    if (AName == "StandardEncoding") return &kStandardEncoding;
    if (AName == "WinAnsiEncoding") return &kWinAnsiEncoding;
    if (AName == "MacRomanEncoding") return &kMacRomanEncoding;
    if (AName == "MacExpertEncoding") return &kMacExpertEncoding;
    return nullptr;
}
