/*
 * Turns a default-appearance string into a font by splitting it into tokens and looking back from
 * each operator to its operands. The first token gives a provisional name and style, which a
 * /BaseFont found in the font dictionary replaces. Later operators override earlier ones.
 */
#include "PDDAFont.h"

#include "PDDictionary.h"
#include "PDName.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The tokens are views into S, so its text must outlive them.
std::vector<std::string_view> Tokens(std::string_view S) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
    while (i < S.size()) {
        while (i < S.size() && blank(S[i])) ++i;
        size_t j = i;
        while (j < S.size() && !blank(S[j])) ++j;
        if (j > i) out.push_back(S.substr(i, j - i));
        i = j;
    }
    return out;
}

// Numbers as PDF writes them, never through the locale.
bool Number(std::string_view S, double& V) {
    // std::from_chars does not accept a leading plus sign.
    if (!S.empty() && S.front() == '+') S.remove_prefix(1);
    const auto r = std::from_chars(S.data(), S.data() + S.size(), V);
    // The whole token must be consumed, so "12pt" is no number.
    return r.ec == std::errc() && r.ptr == S.data() + S.size() && std::isfinite(V);
}

void ApplyFontName(TqzFont& AFont, std::string_view AText) {
    // The family ends at the first comma or hyphen, while the style is searched in the full text:
    // "Arial-BoldMT" gives Arial and bold.
    std::string name(AText.substr(0, AText.find_first_of(",-")));
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    AFont.SetName(name);
    uint8_t style = AFont.GetStyle() & ~(fsBold | fsItalic);
    if (AText.find("Bold") != std::string_view::npos) style |= fsBold;
    if (AText.find("Italic") != std::string_view::npos) style |= fsItalic;
    AFont.SetStyle(style);
}

// Clamped before scaling, so 1.5 gives 255; 0.5 gives 128.
uint32_t Component(double V) { return static_cast<uint32_t>(std::lround(std::clamp(V, 0.0, 1.0) * 255)); }

}  // namespace

TqzFont ParseDAFont(std::string_view ADA, TqzPDDictionary* AFontDict) {
    TqzFont font;
    const std::vector<std::string_view> t = Tokens(ADA);
    if (!t.empty()) {
        std::string first(t[0]);
        for (char& c : first)
            if (c == '/') c = ' ';
        ApplyFontName(font, first);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        double v = 0;
        // The bound keeps the rounded size within int32_t.
        if (t[i] == "Tf" && i > 0 && Number(t[i - 1], v) && std::abs(v) < 1e6)
            font.SetSize(static_cast<int32_t>(std::lround(v)));
        else if (t[i] == "rg" && i >= 3) {
            double r = 0, g = 0, b = 0;
            // Red goes in the low byte: "1 0 0 rg" gives 0x0000FF.
            if (Number(t[i - 3], r) && Number(t[i - 2], g) && Number(t[i - 1], b))
                font.SetColor(Component(r) | Component(g) << 8 | Component(b) << 16);
        } else if (t[i].size() > 1 && t[i][0] == '/' && AFontDict) {
            TqzPDBaseObject* f = AFontDict->LookUp(DecodePDFName(t[i].substr(1)));
            TqzPDBaseObject* base = f && f->IsDict() ? static_cast<TqzPDDictionary*>(f)->LookUp("BaseFont") : nullptr;
            if (base && base->IsName()) ApplyFontName(font, static_cast<TqzPDName*>(base)->GetValue());
        }
    }
    // Also catches sizes that round to 0, such as 0.4.
    if (font.GetSize() == 0) font.SetSize(8);
    return font;
}
