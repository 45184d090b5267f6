#include "PDGlyphNames.h"

#include "PDGlyphListData.h"

#include <algorithm>

using namespace qzfontdata;

namespace {

uint32_t UniName(std::string_view AName) {
    // "uni" and exactly four upper-case hexadecimal digits.
    if (AName.size() != 7 || AName.substr(0, 3) != "uni") return 0;
    uint32_t v = 0;
    for (char c : AName.substr(3)) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return 0;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    // Surrogate code units are no characters.
    return (v >= 0xD800 && v <= 0xDFFF) ? 0 : v;
}

}  // namespace

uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapf) {
    if (AName.empty()) return 0;
    const TqzGlyphUnicode* first = AZapf ? kZapfGlyphList : kAdobeGlyphList;
    const TqzGlyphUnicode* last = first + (AZapf ? kZapfGlyphListSize : kAdobeGlyphListSize);
    const TqzGlyphUnicode* it = std::lower_bound(
        first, last, AName, [](const TqzGlyphUnicode& e, std::string_view n) { return std::string_view(e.Name) < n; });
    if (it != last && AName == it->Name) return it->Unicode;
    if (AZapf) {
        // Names the dingbats list lacks that fonts use for these dingbats.
        if (AName == "four") return 0x2714;
        if (AName == "l") return 0x25CF;
    }
    return UniName(AName);
}

uint32_t UnicodeToSymbolCode(uint32_t AUnicode) {
    const TqzUnicodeCode* first = kUnicodeToSymbol;
    const TqzUnicodeCode* last = first + kUnicodeToSymbolSize;
    const TqzUnicodeCode* it =
        std::lower_bound(first, last, AUnicode, [](const TqzUnicodeCode& e, uint32_t u) { return e.Unicode < u; });
    return (it != last && it->Unicode == AUnicode) ? it->Code : 0;
}
