#pragma once
// The generated glyph-name lists (sorted by name, byte order) and the
// Unicode-to-Symbol table (sorted by Unicode value).

#include <cstddef>
#include <cstdint>

namespace qzfontdata {

struct TqzGlyphUnicode {
    const char* Name;
    uint32_t Unicode;
};

struct TqzUnicodeCode {
    uint32_t Unicode;
    uint8_t Code;
};

extern const TqzGlyphUnicode kAdobeGlyphList[];
extern const size_t kAdobeGlyphListSize;
extern const TqzGlyphUnicode kZapfGlyphList[];
extern const size_t kZapfGlyphListSize;
extern const TqzUnicodeCode kUnicodeToSymbol[];
extern const size_t kUnicodeToSymbolSize;

}  // namespace qzfontdata
