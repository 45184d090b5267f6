#pragma once
// The generated tables behind the standard-14 fonts: per-font metrics with
// widths sorted by glyph name (byte order), and the built-in encodings
// (256 glyph names, "" where a code is not encoded).

#include <array>
#include <cstddef>

namespace qzfontdata {

struct TqzBuiltInWidth {
    const char* Name;
    int Width;
};

struct TqzBuiltInFontMetrics {
    const char* Name;
    int Ascent;
    int Descent;
    std::array<int, 4> BBox;  // lower-left x, lower-left y, upper-right x, upper-right y
    const TqzBuiltInWidth* Widths;
    int WidthCount;
    const char* EncodingName;
    const std::array<const char*, 256>* Encoding;
};

using TqzEncodingTable = std::array<const char*, 256>;

extern const TqzEncodingTable kStandardEncoding;
extern const TqzEncodingTable kWinAnsiEncoding;
extern const TqzEncodingTable kMacRomanEncoding;
extern const TqzEncodingTable kMacExpertEncoding;
extern const TqzEncodingTable kSymbolEncoding;
extern const TqzEncodingTable kZapfDingbatsEncoding;
extern const std::array<TqzBuiltInFontMetrics, 14> kBuiltInFonts;

}  // namespace qzfontdata
