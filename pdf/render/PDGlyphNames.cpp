#include "PDGlyphNames.h"

#include "PDGlyphListData.h"

#include <algorithm>
#include <optional>

using namespace qzfontdata;

namespace {

int HexDigit(char c, bool AnyCase) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (AnyCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of a run of hexadecimal digits; nothing for an empty run or
// another character among them.
std::optional<uint32_t> HexValue(std::string_view ADigits, bool AnyCase) {
    if (ADigits.empty()) return std::nullopt;
    uint32_t v = 0;
    for (char c : ADigits) {
        const int d = HexDigit(c, AnyCase);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

bool IsSurrogate(uint32_t V) { return V >= 0xD800 && V <= 0xDFFF; }

uint32_t UniName(std::string_view AName) {
    // "uni" and exactly four upper-case hexadecimal digits.
    if (AName.size() != 7 || AName.substr(0, 3) != "uni") return 0;
    const std::optional<uint32_t> v = HexValue(AName.substr(3), false);
    // Surrogate code units are no characters.
    return v && !IsSurrogate(*v) ? *v : 0;
}

uint32_t ListedName(std::string_view AName, bool AZapf) {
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
    return 0;
}

// The characters of one component of a glyph name: a listed name, "uni"
// with groups of four hexadecimal digits, or "u" with four to six. Digits
// of either case are taken, as readers of PDF files take them. A group
// that is no character's value (a surrogate, beyond U+10FFFF) makes the
// component stand for nothing.
std::u32string ComponentText(std::string_view APart, bool AZapf) {
    if (const uint32_t u = ListedName(APart, AZapf)) return std::u32string(1, static_cast<char32_t>(u));
    std::u32string text;
    if (APart.size() > 3 && APart.substr(0, 3) == "uni" && (APart.size() - 3) % 4 == 0) {
        for (size_t at = 3; at < APart.size(); at += 4) {
            const std::optional<uint32_t> v = HexValue(APart.substr(at, 4), true);
            if (!v || IsSurrogate(*v)) return {};
            text.push_back(static_cast<char32_t>(*v));
        }
        return text;
    }
    if (APart.size() >= 5 && APart.size() <= 7 && APart[0] == 'u') {
        const std::optional<uint32_t> v = HexValue(APart.substr(1), true);
        if (v && !IsSurrogate(*v) && *v <= 0x10FFFF) text.push_back(static_cast<char32_t>(*v));
    }
    return text;
}

}  // namespace

uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapf) {
    if (AName.empty()) return 0;
    if (const uint32_t u = ListedName(AName, AZapf)) return u;
    return UniName(AName);
}

std::u32string GlyphNameToText(std::string_view AName, bool AZapf) {
    // What follows the first full stop tells a variant of the glyph apart
    // ("beharabic.init", "uni0628.fina"); the characters are the base name's.
    AName = AName.substr(0, AName.find('.'));
    std::u32string text;
    // A ligature names its parts joined by underscores.
    while (!AName.empty()) {
        const size_t cut = AName.find('_');
        text += ComponentText(AName.substr(0, cut), AZapf);
        if (cut == std::string_view::npos) break;
        AName.remove_prefix(cut + 1);
    }
    return text;
}

uint32_t UnicodeToSymbolCode(uint32_t AUnicode) {
    const TqzUnicodeCode* first = kUnicodeToSymbol;
    const TqzUnicodeCode* last = first + kUnicodeToSymbolSize;
    const TqzUnicodeCode* it =
        std::lower_bound(first, last, AUnicode, [](const TqzUnicodeCode& e, uint32_t u) { return e.Unicode < u; });
    return (it != last && it->Unicode == AUnicode) ? it->Code : 0;
}
