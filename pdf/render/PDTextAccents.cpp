#include "PDTextAccents.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using TqzElement = TqzFormatingTextElement;

// How far an accent's ink may stand off its letter's, as a share of the
// letter's font size: TeX leaves about a seventh of an em between a letter
// and the accent over it (capitals included, their accents are raised);
// a cedilla or an ogonek touches its letter. Text of the next line is a
// good part of an em further away.
constexpr double kAboveGap = 0.3;
constexpr double kBelowGap = 0.2;
// How far right of a letter's ink the centre of its accent may lie, as a
// share of its font size: a slanted font's skew. A spacing accent of its
// own (a circumflex in "x^2") stands a good part of an em further right.
constexpr double kSkew = 0.1;
// The tallest ink of a letter, and the least it rises above its baseline
// (a lowercase letter rises some 0.45), as shares of its font size.
constexpr double kLetterHeight = 1.05;
constexpr double kLetterRise = 0.2;
// Letter boxes looked at, over the whole page, before composing gives up:
// far more than any real page needs, and a bound on a page of glyphs
// crowded onto one spot.
constexpr size_t kWorkBudget = 4'000'000;

struct TqzSpacingAccent {
    char16_t Spacing, Mark;
    bool Below;
};

constexpr TqzSpacingAccent kSpacingAccents[] = {
    {0x0060, 0x0300, false},  // grave
    {0x02CB, 0x0300, false},  // modifier grave
    {0x00B4, 0x0301, false},  // acute
    {0x02CA, 0x0301, false},  // modifier acute
    {0x005E, 0x0302, false},  // circumflex
    {0x02C6, 0x0302, false},  // modifier circumflex
    {0x007E, 0x0303, false},  // tilde
    {0x02DC, 0x0303, false},  // small tilde
    {0x00AF, 0x0304, false},  // macron
    {0x02C9, 0x0304, false},  // modifier macron
    {0x02D8, 0x0306, false},  // breve
    {0x02D9, 0x0307, false},  // dot above
    {0x00A8, 0x0308, false},  // dieresis
    {0x02DA, 0x030A, false},  // ring
    {0x02DD, 0x030B, false},  // double acute
    {0x02C7, 0x030C, false},  // caron
    {0x00B8, 0x0327, true},   // cedilla
    {0x02DB, 0x0328, true},   // ogonek
};

bool IsBaseLetter(char16_t AChar) {
    const QChar c(AChar);
    return !c.isSurrogate() && c.isLetter();
}

bool UsableBox(const TqzFormatingRect& R) {
    return std::isfinite(R.GetX()) && std::isfinite(R.GetY()) && std::isfinite(R.GetWidth()) &&
           std::isfinite(R.GetHeight()) && R.GetWidth() > 0 && R.GetHeight() > 0;
}

double SizeOf(const TqzElement& AElement) {
    return AElement.FBaseline.Size > 0 ? AElement.FBaseline.Size : std::max(1, AElement.FFont.Size);
}

TqzFormatingRect Union(const TqzFormatingRect& A, const TqzFormatingRect& B) {
    const double left = std::min(A.Left(), B.Left()), top = std::min(A.Top(), B.Top());
    return TqzFormatingRect(left, top, std::max(A.Right(), B.Right()) - left,
                            std::max(A.Bottom(), B.Bottom()) - top);
}

struct TqzCharRef {
    TqzElement* Element = nullptr;
    size_t Index = 0;
    const TqzFormatingRect& Box() const { return Element->FCharBoundingRect[Index]; }
};

// What happens to the characters of one run.
struct TqzRunEdit {
    std::vector<bool> Drop;
    // Marks a letter takes, nearest first, and its grown box.
    std::vector<std::u16string> Marks;
    std::vector<TqzFormatingRect> Boxes;
    std::vector<std::vector<bool>> Below;
};

// Whether a letter's ink is shaped like a letter's: at most an em tall and
// rising above its baseline. A mathematics font without Unicode names calls
// its big operators (a union, a sum) by a letter's code, and draws them
// taller, or hanging from the baseline.
bool Letterlike(const TqzCharRef& ALetter) {
    const TqzFormatingRect& l = ALetter.Box();
    const TqzRunBaseline& b = ALetter.Element->FBaseline;
    const double size = SizeOf(*ALetter.Element);
    if (l.GetHeight() > kLetterHeight * size) return false;
    return l.Top() < b.Y - kLetterRise * size;
}

// The letter AAccent goes with: over its ink, nearest to it, within reach.
const TqzCharRef* LetterUnder(const TqzCharRef& AAccent, bool ABelow, const std::vector<TqzCharRef>& ALetters,
                              double AWidest, size_t& ABudget, double& AGap) {
    const TqzFormatingRect& a = AAccent.Box();
    const double cx = a.Left() + a.GetWidth() / 2, cy = a.Top() + a.GetHeight() / 2;
    // Letters by left edge: those starting at cx or before, back to the
    // widest letter's width.
    auto at = std::upper_bound(ALetters.begin(), ALetters.end(), cx,
                               [](double X, const TqzCharRef& L) { return X < L.Box().Left(); });
    const TqzCharRef* best = nullptr;
    double bestGap = 0, bestOff = 0;
    while (at != ALetters.begin() && ABudget > 0) {
        --at;
        --ABudget;
        const TqzFormatingRect& l = at->Box();
        if (l.Left() < cx - AWidest) break;
        const double size = SizeOf(*at->Element);
        // TeX sets the accent of a slanted letter to the right of the
        // upright position (by the font's skew), past the ink of a narrow
        // one, and still over the letter's advance.
        if (cx > std::max(l.Right() + kSkew * size, at->Element->PenRight(at->Index))) continue;
        if (a.GetWidth() > size || a.GetHeight() > size || !Letterlike(*at)) continue;
        double gap;
        if (ABelow) {
            if (cy <= l.Bottom()) continue;
            gap = a.Top() - l.Bottom();
            if (gap > kBelowGap * size) continue;
        } else {
            if (cy >= l.Top()) continue;
            gap = l.Top() - a.Bottom();
            if (gap > kAboveGap * size) continue;
        }
        gap = std::max(gap, 0.0);
        const double off = std::abs(cx - (l.Left() + l.GetWidth() / 2));
        if (!best || gap < bestGap || (gap == bestGap && off < bestOff)) {
            best = &*at;
            bestGap = gap;
            bestOff = off;
        }
    }
    AGap = bestGap;
    return best;
}

// The letter with its marks, composed where Unicode has the character.
std::u16string Composed(char16_t ALetter, const std::u16string& AMarks, const std::vector<bool>& ABelow) {
    // A dotless i or j under an accent above is the plain letter's.
    const bool allAbove = std::none_of(ABelow.begin(), ABelow.end(), [](bool B) { return B; });
    if (allAbove && ALetter == 0x0131) ALetter = u'i';
    if (allAbove && ALetter == 0x0237) ALetter = u'j';
    QString s{QChar(ALetter)};
    s += QString::fromUtf16(AMarks.data(), static_cast<qsizetype>(AMarks.size()));
    const QString nfc = s.normalized(QString::NormalizationForm_C);
    return std::u16string(reinterpret_cast<const char16_t*>(nfc.utf16()), static_cast<size_t>(nfc.size()));
}

void Rebuild(TqzElement& AElement, const TqzRunEdit& AEdit) {
    const size_t count = std::min(AElement.FText.size(), AElement.FCharBoundingRect.size());
    std::u16string text;
    std::vector<TqzFormatingRect> boxes;
    std::vector<TqzPenSpan> pens;
    for (size_t i = 0; i < count; ++i) {
        if (AEdit.Drop[i]) continue;
        const TqzPenSpan pen{AElement.PenLeft(i), AElement.PenRight(i)};
        const std::u16string chars =
            AEdit.Marks[i].empty() ? std::u16string(1, AElement.FText[i])
                                   : Composed(AElement.FText[i], AEdit.Marks[i], AEdit.Below[i]);
        for (char16_t c : chars) {
            text.push_back(c);
            boxes.push_back(AEdit.Boxes[i]);
            pens.push_back(pen);
        }
    }
    // Characters beyond the rectangles (none in practice) keep their place.
    text.append(AElement.FText, count);
    const bool firstGone = AEdit.Drop[0];
    AElement.FText = std::move(text);
    AElement.FCharBoundingRect = std::move(boxes);
    AElement.FCharPen = std::move(pens);
    if (AElement.FCharBoundingRect.empty()) return;
    const TqzFormatingRect& first = AElement.FCharBoundingRect.front();
    AElement.FBoundingRect.SetX(first.Left());
    // A run starts where its first character stands.
    if (firstGone) AElement.FBoundingRect.SetY(first.Bottom());
    AElement.Complete();
}

}  // namespace

char16_t CombiningMarkOf(char16_t AChar, bool& ABelow) {
    for (const TqzSpacingAccent& a : kSpacingAccents) {
        if (a.Spacing == AChar) {
            ABelow = a.Below;
            return a.Mark;
        }
    }
    if (AChar >= 0x0300 && AChar <= 0x036F) {
        switch (QChar(AChar).combiningClass()) {
        case 214: case 216: case 228: case 230: case 232: case 234:
            ABelow = false;
            return AChar;
        case 202: case 218: case 220: case 222: case 233:
            ABelow = true;
            return AChar;
        default:
            return 0;
        }
    }
    return 0;
}

void ComposeAccents(std::vector<std::unique_ptr<TqzFormatingTextElement>>& AItems) {
    std::vector<TqzCharRef> letters, accents;
    double widest = 0;
    for (const auto& e : AItems) {
        // Above and below are the page's only for text set upright; turned
        // text keeps its accents as drawn.
        if (!e->FBaseline.Upright) continue;
        const size_t count = std::min(e->FText.size(), e->FCharBoundingRect.size());
        for (size_t i = 0; i < count; ++i) {
            const TqzFormatingRect& r = e->FCharBoundingRect[i];
            if (!UsableBox(r)) continue;
            bool below = false;
            if (CombiningMarkOf(e->FText[i], below)) {
                accents.push_back({e.get(), i});
            } else if (IsBaseLetter(e->FText[i])) {
                letters.push_back({e.get(), i});
                const double reach = std::max(r.Right() + kSkew * SizeOf(*e), e->PenRight(i));
                widest = std::max(widest, reach - r.Left());
            }
        }
    }
    if (accents.empty() || letters.empty()) return;
    std::stable_sort(letters.begin(), letters.end(),
                     [](const TqzCharRef& A, const TqzCharRef& B) { return A.Box().Left() < B.Box().Left(); });

    struct TqzTake {
        TqzCharRef Accent;
        const TqzCharRef* Letter;
        double Gap;
        char16_t Mark;
        bool Below;
    };
    std::vector<TqzTake> takes;
    size_t budget = kWorkBudget;
    for (const TqzCharRef& a : accents) {
        bool below = false;
        const char16_t mark = CombiningMarkOf(a.Element->FText[a.Index], below);
        double gap = 0;
        if (const TqzCharRef* l = LetterUnder(a, below, letters, widest, budget, gap))
            takes.push_back({a, l, gap, mark, below});
        if (budget == 0) break;
    }
    if (takes.empty()) return;
    // Nearest marks first, so a letter with two reads as Unicode orders
    // them.
    std::stable_sort(takes.begin(), takes.end(), [](const TqzTake& A, const TqzTake& B) { return A.Gap < B.Gap; });

    std::unordered_map<TqzElement*, TqzRunEdit> edits;
    auto editOf = [&](TqzElement* AElement) -> TqzRunEdit& {
        auto [it, added] = edits.try_emplace(AElement);
        if (added) {
            const size_t count = std::min(AElement->FText.size(), AElement->FCharBoundingRect.size());
            it->second.Drop.assign(count, false);
            it->second.Marks.assign(count, {});
            it->second.Below.assign(count, {});
            it->second.Boxes.assign(AElement->FCharBoundingRect.begin(),
                                    AElement->FCharBoundingRect.begin() + static_cast<std::ptrdiff_t>(count));
        }
        return it->second;
    };
    for (const TqzTake& t : takes) {
        TqzRunEdit& accent = editOf(t.Accent.Element);
        accent.Drop[t.Accent.Index] = true;
        TqzRunEdit& letter = editOf(t.Letter->Element);
        const size_t i = t.Letter->Index;
        letter.Marks[i].push_back(t.Mark);
        letter.Below[i].push_back(t.Below);
        letter.Boxes[i] = Union(letter.Boxes[i], t.Accent.Box());
    }
    for (auto& [element, edit] : edits) Rebuild(*element, edit);
    std::erase_if(AItems, [](const std::unique_ptr<TqzElement>& E) { return E->FText.empty(); });
}
