#pragma once
// The metrics of the 14 standard Type 1 fonts: ascent, descent, bounding
// box, default encoding and the advance of every glyph name.

#include "PDBuiltInFontData.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class TqzBuiltInFont {
public:
    // One of the 14 names (exact, case-sensitive), else nullptr.
    static std::unique_ptr<TqzBuiltInFont> MakeBuiltInFont(std::string_view FontName);

    // Advance of a glyph name in glyph-space units; -1 for an empty name or
    // one the font lacks.
    double GetWidth(std::string_view AChar) const;

    const std::string& GetName() const { return FName; }
    double GetAscent() const { return FMetrics->Ascent; }
    double GetDescent() const { return FMetrics->Descent; }
    // Lower-left x, lower-left y, upper-right x, upper-right y.
    std::array<double, 4> GetBBox() const;
    std::string_view GetEncodingName() const { return FMetrics->EncodingName; }
    const qzfontdata::TqzEncodingTable& GetDefaultBaseEnc() const { return *FMetrics->Encoding; }
    int GetSize() const { return FMetrics->WidthCount; }

private:
    explicit TqzBuiltInFont(const qzfontdata::TqzBuiltInFontMetrics& AMetrics);
    std::string FName;
    const qzfontdata::TqzBuiltInFontMetrics* FMetrics;
};

// The 14 standard names in table order.
bool IsStandardFontName(std::string_view AName);

// The glyph table of a named base encoding ("StandardEncoding",
// "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding"), else nullptr.
const qzfontdata::TqzEncodingTable* EncodingTableByName(std::string_view AName);
