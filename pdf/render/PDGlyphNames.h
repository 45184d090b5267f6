#pragma once
// Glyph names to Unicode values, and Unicode values to the Symbol font's codes.

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode value of a glyph name by the Adobe Glyph List (or the
// ZapfDingbats list when AZapf); a "uniXXXX" name the list lacks gives its
// code point; 0 for an empty or unknown name.
uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapf);

// The characters a glyph name stands for, as text is read from it: the
// name without the variant suffix after its first full stop, each of its
// parts joined by underscores being a listed name, "uni" with groups of
// four hexadecimal digits or "u" with four to six ("uni0628.fina" and
// "beharabic.init" give the letter, "uni0644_uni0627" and "uni06440627" the two
// letters of the ligature). Empty when no part stands for a character.
std::u32string GlyphNameToText(std::string_view AName, bool AZapf);

// The code of a Unicode value in the Symbol font's built-in encoding, or 0.
uint32_t UnicodeToSymbolCode(uint32_t AUnicode);
