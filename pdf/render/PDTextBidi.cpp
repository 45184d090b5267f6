#include "PDTextBidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

namespace {

bool IsRightToLeft(FriBidiCharType AType) { return AType == FRIBIDI_TYPE_RTL || AType == FRIBIDI_TYPE_AL; }

// Code points of a UTF-16 text, with the unit each starts at.
void Decode(std::u16string_view AText, std::vector<FriBidiChar>& AChars, std::vector<size_t>& AStarts) {
    for (size_t i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i];
        AStarts.push_back(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] < 0xE000) {
            AChars.push_back(0x10000 + ((static_cast<FriBidiChar>(c) - 0xD800) << 10) + (AText[i + 1] - 0xDC00));
            ++i;
        } else {
            AChars.push_back(c);
        }
    }
}

// The characters of one glyph's text (no surrogate pairs), given in
// reading order, in the order they show left to right within the glyph:
// its right-to-left stretches turned around, the rest kept as it reads.
std::u16string InShownOrder(std::u16string_view AText) {
    const auto n = static_cast<FriBidiStrIndex>(AText.size());
    std::vector<FriBidiChar> chars(AText.begin(), AText.end());
    std::vector<FriBidiCharType> types(AText.size());
    std::vector<FriBidiBracketType> brackets(AText.size());
    std::vector<FriBidiLevel> levels(AText.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_LTR;
    std::vector<FriBidiStrIndex> map(AText.size());
    std::iota(map.begin(), map.end(), 0);
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0 ||
        fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, map.data()) == 0)
        return std::u16string(AText.rbegin(), AText.rend());
    std::u16string shown;
    shown.reserve(AText.size());
    for (const FriBidiStrIndex k : map) shown.push_back(AText[static_cast<size_t>(k)]);
    return shown;
}

}  // namespace

void PutInPageOrder(TqzFormatingTextElement& AElement) {
    const size_t n = AElement.FText.size();
    if (n < 2 || AElement.FVertical || AElement.FCharBoundingRect.size() != n) return;
    // Only right-to-left text is drawn leftwards on purpose; upright runs
    // only, since a turned run goes leftwards on the page when read.
    if (!AElement.FBaseline.Upright || !HasRightToLeft(AElement.FText)) return;
    const bool pens = AElement.FCharPen.size() == n;
    // The glyphs: stretches of units that share one box and pen span.
    std::vector<std::pair<size_t, size_t>> glyphs;
    for (size_t i = 0; i < n; ++i) {
        const bool same = i > 0 && SameGlyph(AElement.FCharBoundingRect[i - 1], AElement.FCharBoundingRect[i]) &&
                          (!pens || (AElement.FCharPen[i - 1].Left == AElement.FCharPen[i].Left &&
                                     AElement.FCharPen[i - 1].Right == AElement.FCharPen[i].Right));
        if (same) glyphs.back().second = i + 1;
        else glyphs.emplace_back(i, i + 1);
    }
    if (glyphs.size() < 2) return;
    int leftwards = 0, rightwards = 0;
    for (size_t g = 1; g < glyphs.size(); ++g) {
        const size_t i = glyphs[g - 1].first, j = glyphs[g].first;
        const double a = (AElement.PenLeft(i) + AElement.PenRight(i)) / 2;
        const double b = (AElement.PenLeft(j) + AElement.PenRight(j)) / 2;
        if (b < a) ++leftwards;
        else if (b > a) ++rightwards;
    }
    if (leftwards <= rightwards) {
        // A run set mostly rightwards that jumps back to the left of a glyph
        // it has drawn (the words of a line given in reading order, each
        // set left to right, in one TJ) is put by its pens as well; a mark
        // placed back over its letter does not jump past it.
        bool jumpsBack = false;
        for (size_t g = 1; g < glyphs.size() && !jumpsBack; ++g)
            jumpsBack = AElement.PenRight(glyphs[g].first) <= AElement.PenLeft(glyphs[g - 1].first) + 0.01;
        if (!jumpsBack) return;
    } else {
        // Turned around, then put by where the pen places each glyph: a
        // number or a Latin word inside, drawn left to right within the
        // run, keeps its own order.
        std::reverse(glyphs.begin(), glyphs.end());
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [&](const auto& A, const auto& B) {
        return AElement.PenLeft(A.first) + AElement.PenRight(A.first) <
               AElement.PenLeft(B.first) + AElement.PenRight(B.first);
    });
    std::u16string text;
    std::vector<TqzFormatingRect> rects;
    std::vector<TqzPenSpan> pen;
    text.reserve(n);
    rects.reserve(n);
    for (auto g = glyphs.begin(); g != glyphs.end(); ++g)
        for (size_t i = g->first; i < g->second; ++i) {
            text.push_back(AElement.FText[i]);
            rects.push_back(AElement.FCharBoundingRect[i]);
            if (pens) pen.push_back(AElement.FCharPen[i]);
        }
    const double y = AElement.FBoundingRect.GetY();
    AElement.FText = std::move(text);
    AElement.FCharBoundingRect = std::move(rects);
    if (pens) AElement.FCharPen = std::move(pen);
    AElement.FBoundingRect = TqzFormatingRect(AElement.FCharBoundingRect.front().Left(), y, 0, 0);
    AElement.Complete();
}

bool HasRightToLeft(std::u16string_view AText) {
    // Hebrew from U+0590 on, Arabic, Syriac, Thaana, NKo and the rest up to
    // U+08FF, the presentation forms, and their supplementary planes.
    return std::any_of(AText.begin(), AText.end(), [](char16_t C) {
        return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFE) ||
               (C >= 0xD802 && C <= 0xD803) || C == 0xD83A || C == 0xD83B;
    });
}

void PutInReadingOrder(std::u16string& AText, std::vector<TqzFormatingRect>& ARects) {
    if (!HasRightToLeft(AText)) return;
    if (std::none_of(AText.begin(), AText.end(), [](char16_t C) { return IsRightToLeft(fribidi_get_bidi_type(C)); }))
        return;
    // A glyph that stands for several characters (a lam-alef, a mark with
    // its letter) holds them in reading order; their right-to-left
    // stretches are turned to the page's order first, like the rest of
    // the line, while a Latin word or a number among them keeps its order.
    if (ARects.size() == AText.size()) {
        size_t i = 0;
        while (i < AText.size()) {
            size_t j = i + 1;
            while (j < AText.size() && SameGlyph(ARects[j - 1], ARects[j])) ++j;
            const std::u16string_view glyph = std::u16string_view(AText).substr(i, j - i);
            const bool pairs = std::any_of(glyph.begin(), glyph.end(), [](char16_t C) { return C >= 0xD800 && C < 0xE000; });
            if (j - i > 1 && !pairs && HasRightToLeft(glyph)) {
                const std::u16string shown = InShownOrder(glyph);
                std::copy(shown.begin(), shown.end(), AText.begin() + static_cast<std::ptrdiff_t>(i));
            }
            i = j;
        }
    }
    std::vector<FriBidiChar> chars;
    std::vector<size_t> starts;
    chars.reserve(AText.size());
    starts.reserve(AText.size());
    Decode(AText, chars, starts);
    const auto n = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    // The line's direction: that of most of its words (a word goes by its
    // first strong letter), else of most of its letters.
    size_t rtl = 0, ltr = 0, rtlWords = 0, ltrWords = 0;
    bool inWord = false, classified = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        const FriBidiCharType t = types[i];
        const bool space = t == FRIBIDI_TYPE_WS || t == FRIBIDI_TYPE_BS || t == FRIBIDI_TYPE_SS;
        if (space) {
            inWord = false;
            continue;
        }
        if (!inWord) inWord = true, classified = false;
        const bool r = IsRightToLeft(t), l = t == FRIBIDI_TYPE_LTR;
        if (r) ++rtl;
        if (l) ++ltr;
        if ((r || l) && !classified) {
            classified = true;
            ++(r ? rtlWords : ltrWords);
        }
    }
    if (rtl == 0) return;
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    const bool fromRight = rtlWords != ltrWords ? rtlWords > ltrWords : rtl > ltr;
    FriBidiParType base = fromRight ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) return;
    // The page's order read as if it were the typed one: reordering it
    // gives the typed order back, since reversing a stretch twice is no
    // change. Marks stay where the page has them (before their letter in
    // a right-to-left stretch), so they come after it once reversed.
    std::vector<FriBidiStrIndex> map(chars.size());
    std::iota(map.begin(), map.end(), 0);
    if (fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, map.data()) == 0) return;
    const bool withRects = ARects.size() == AText.size();
    std::u16string text;
    std::vector<TqzFormatingRect> rects;
    text.reserve(AText.size());
    if (withRects) rects.reserve(ARects.size());
    for (const FriBidiStrIndex k : map) {
        const size_t from = starts[static_cast<size_t>(k)];
        const size_t to = static_cast<size_t>(k) + 1 < starts.size() ? starts[static_cast<size_t>(k) + 1] : AText.size();
        for (size_t u = from; u < to; ++u) {
            text.push_back(AText[u]);
            if (withRects) rects.push_back(ARects[u]);
        }
    }
    AText = std::move(text);
    if (withRects) ARects = std::move(rects);
}
