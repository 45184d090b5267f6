#pragma once
// Glyph names to Unicode values, and Unicode values to the Symbol font's codes.

#include <cstdint>
#include <string_view>

// The Unicode value of a glyph name by the Adobe Glyph List (or the
// ZapfDingbats list when AZapf); a "uniXXXX" name the list lacks gives its
// code point; 0 for an empty or unknown name.
uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapf);

// The code of a Unicode value in the Symbol font's built-in encoding, or 0.
uint32_t UnicodeToSymbolCode(uint32_t AUnicode);
