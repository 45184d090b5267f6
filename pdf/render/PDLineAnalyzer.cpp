#include "PDLineAnalyzer.h"

#include "PDTextAccents.h"
#include "PDTextBidi.h"
#include "PDTextDuplicates.h"
#include "PDTextRows.h"
#include "qzWidestrings.h"

#include <algorithm>
#include <cmath>

namespace {

// A gap between where one character's advance ends and where the next one
// starts is a word gap from this share of a space's width on: wide enough
// for kerning and tracking inside words, narrow enough for the spaces of
// tightly justified lines. Gaps are measured by the pen, not between the
// glyphs' ink, whose side bearings and overhangs (a tabular "1", an "f")
// are as wide as a word gap.
constexpr double kWordGap = 0.5;
// Where a superscript or subscript meets text on the baseline, the change
// of size and height already sets the two apart, so any deliberate gap
// (a typesetter's space after a script, an italic letter's overhang
// before one) makes them two words; this share of the script's size is
// more than rounding of positions can make. A script set flush, as in a
// chemical formula, stays in its word.
constexpr double kScriptWordGap = 0.05;
using TqzElement = TqzFormatingTextElement;
using TqzLineElement = TqzFormatingLineElement;

// Runs of a line in the order they stand along it: by the x of their
// boxes, or, for a line of turned runs only, by where their pens start
// along the first one's direction.
void SortAlongLine(std::vector<TqzElement*>& AItems) {
    const bool turned = !AItems.empty() && std::all_of(AItems.begin(), AItems.end(), [](const TqzElement* E) {
        return E->FBaseline.Turned && !E->FText.empty();
    });
    // Lines joined one after the other are in order already: a look is
    // cheaper than a sort for a line joined from thousands of pieces.
    if (!turned) {
        const auto byX = [](const TqzElement* A, const TqzElement* B) {
            return A->FBoundingRect.GetX() < B->FBoundingRect.GetX();
        };
        if (!std::is_sorted(AItems.begin(), AItems.end(), byX)) std::stable_sort(AItems.begin(), AItems.end(), byX);
        return;
    }
    const TqzRunBaseline axis = AItems.front()->FBaseline;
    std::vector<std::pair<double, TqzElement*>> keyed;
    keyed.reserve(AItems.size());
    for (TqzElement* e : AItems) keyed.emplace_back(e->PenOn(e->PenLeft(0), axis), e);
    const auto byKey = [](const auto& A, const auto& B) { return A.first < B.first; };
    if (std::is_sorted(keyed.begin(), keyed.end(), byKey)) return;
    std::stable_sort(keyed.begin(), keyed.end(), byKey);
    for (size_t i = 0; i < keyed.size(); ++i) AItems[i] = keyed[i].second;
}

// The box of the gap between two characters' boxes: on each page axis the
// stretch between them where they are apart, else the stretch they cover.
TqzFormatingRect GapBetween(const TqzFormatingRect& A, const TqzFormatingRect& B) {
    const auto stretch = [](double ALeft1, double ARight1, double ALeft2, double ARight2) {
        if (ARight1 <= ALeft2) return std::pair(ARight1, ALeft2);
        if (ARight2 <= ALeft1) return std::pair(ARight2, ALeft1);
        return std::pair(std::min(ALeft1, ALeft2), std::max(ARight1, ARight2));
    };
    const auto [left, right] = stretch(A.Left(), A.Right(), B.Left(), B.Right());
    const auto [top, bottom] = stretch(A.Top(), A.Bottom(), B.Top(), B.Bottom());
    return TqzFormatingRect(left, top, right - left, bottom - top);
}

// Appends a character with its rectangle to an element; the rectangle is
// its pen span too.
void Append(TqzElement& AElement, char16_t AChar, const TqzFormatingRect& ARect) {
    if (AElement.FCharPen.size() == AElement.FCharBoundingRect.size())
        AElement.FCharPen.push_back({ARect.Left(), ARect.Right()});
    AElement.FText.push_back(AChar);
    AElement.FCharBoundingRect.push_back(ARect);
}

// The pen's gap from the last character of APrevious to the first of
// ANext, along APrevious's measure.
double PenGap(const TqzElement& APrevious, const TqzElement& ANext) {
    if (APrevious.FText.empty() || ANext.FText.empty()) return 0;
    return ANext.PenOn(ANext.PenLeft(0), APrevious.FBaseline) - APrevious.PenRight(APrevious.FText.size() - 1);
}

// The gap from APrevious to ANext from which a space goes between them; AS
// is the space width the two go by.
double WordGapBetween(const TqzElement& APrevious, const TqzElement& ANext, double AS) {
    const bool previousScript = APrevious.FTextAlignment != TqzFormatingTextAlignment::ftaBaseLine;
    const bool nextScript = ANext.FTextAlignment != TqzFormatingTextAlignment::ftaBaseLine;
    if (previousScript == nextScript) return kWordGap * AS;
    const TqzElement& script = previousScript ? APrevious : ANext;
    const double size = script.FBaseline.Upright ? script.FBaseline.Size : script.FFont.Size;
    return std::min(kWordGap * AS, kScriptWordGap * size);
}

// Fills the gap after AElement, up to ANext, with ACount copies of AChar,
// splitting the gap between their rectangles (and, in a turned run, their
// pen spans along it).
void Pad(TqzElement& AElement, char16_t AChar, int ACount, const TqzElement& ANext, double AGapRight) {
    const TqzFormatingRect last = AElement.FCharBoundingRect.empty()
                                      ? AElement.FBoundingRect
                                      : AElement.FCharBoundingRect.back();
    if (!AElement.FBaseline.Turned || AElement.FText.empty() || ANext.FText.empty() ||
        AElement.FCharPen.size() != AElement.FCharBoundingRect.size() || ANext.FCharBoundingRect.empty()) {
        const double left = last.Right();
        const double width = std::max(0.0, AGapRight - left) / ACount;
        for (int i = 0; i < ACount; ++i)
            Append(AElement, AChar, TqzFormatingRect(left + i * width, last.GetY(), width, last.GetHeight()));
        return;
    }
    // The gap's box is cut along the page axis the run goes along most.
    const TqzRunBaseline& b = AElement.FBaseline;
    const TqzFormatingRect gap = GapBetween(last, ANext.FCharBoundingRect.front());
    const double from = AElement.PenRight(AElement.FText.size() - 1);
    const double step = std::max(0.0, ANext.PenOn(ANext.PenLeft(0), b) - from) / ACount;
    const bool acrossX = std::abs(b.DirX) >= std::abs(b.DirY);
    const double forward = acrossX ? b.DirX : b.DirY;
    const double extent = (acrossX ? gap.GetWidth() : gap.GetHeight()) / ACount;
    for (int i = 0; i < ACount; ++i) {
        const int k = forward >= 0 ? i : ACount - 1 - i;
        TqzFormatingRect r = gap;
        if (acrossX) r.SetX(gap.GetX() + k * extent), r.SetWidth(extent);
        else r.SetY(gap.GetY() + k * extent), r.SetHeight(extent);
        AElement.FText.push_back(AChar);
        AElement.FCharBoundingRect.push_back(r);
        AElement.FCharPen.push_back({from + i * step, from + (i + 1) * step});
    }
}

// Moves the elements of AFrom into AInto, keeping them sorted by x.
void Join(TqzLineElement& AInto, TqzLineElement& AFrom) {
    AInto.FDocItems.insert(AInto.FDocItems.end(), AFrom.FDocItems.begin(), AFrom.FDocItems.end());
    AFrom.FDocItems.clear();
    SortAlongLine(AInto.FDocItems);
    AInto.ComputeBounds();
}

// The run of a line with the largest font, for its space width.
const TqzElement& LargestRun(const TqzLineElement& ALine) {
    const TqzElement* best = ALine.FDocItems.front();
    for (const TqzElement* e : ALine.FDocItems)
        if (e->FFont.Size > best->FFont.Size) best = e;
    return *best;
}

// Whether a line is made of turned runs only, all going its first one's
// way.
bool TurnedLine(const TqzLineElement& ALine) {
    if (ALine.FDocItems.empty()) return false;
    const TqzRunBaseline& first = ALine.FDocItems.front()->FBaseline;
    return std::all_of(ALine.FDocItems.begin(), ALine.FDocItems.end(), [&](const TqzElement* E) {
        return !E->FText.empty() && E->FBaseline.SameWayAs(first);
    });
}

// Where a line stands: from where to where along its way, how long, and
// its place across its way.
struct TqzLinePlace {
    double Start = 0, End = 0, Length = 0, Across = 0;
};

// Whether two lines are both of turned runs going one way, so that they
// are placed along their way rather than by their boxes.
bool TurnedOneWay(const TqzLineElement& A, const TqzLineElement& B) {
    return TurnedLine(A) && TurnedLine(B) && A.FDocItems.front()->FBaseline.SameWayAs(B.FDocItems.front()->FBaseline);
}

// The place of ALine: by its box on the page, or, with AAlong (see
// TurnedOneWay), along the baseline of AAxis's first run from the pen of
// its first character to that of its last.
TqzLinePlace PlaceOf(const TqzLineElement& ALine, const TqzLineElement& AAxis, bool AAlong) {
    const TqzFormatingRect& r = ALine.FBoundingRect;
    if (!AAlong) return {r.GetX(), r.Right(), r.GetWidth(), r.GetY()};
    const TqzRunBaseline& axis = AAxis.FDocItems.front()->FBaseline;
    const TqzElement& first = *ALine.FDocItems.front();
    const TqzElement& last = *ALine.FDocItems.back();
    TqzLinePlace place;
    double x = 0, y = 0;
    first.PenPoint(first.PenLeft(0), x, y);
    place.Start = axis.Along(x, y);
    place.Across = axis.Across(x, y);
    place.End = last.PenOn(last.PenRight(last.FText.size() - 1), axis);
    place.Length = place.End - place.Start;
    return place;
}

}  // namespace

void AddWordSpaces(TqzFormatingTextElement& AElement) {
    const size_t count = std::min(AElement.FText.size(), AElement.FCharBoundingRect.size());
    if (count < 2) return;
    // A space measured as a single pixel is too coarse to go by.
    const double s = ScreenTextWidth(AElement.FFont, u" ") == 1 ? 2.2 : AElement.SpaceWidth();
    TqzElement out;
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = AElement.FText[i];
        out.FText.push_back(c);
        out.FCharBoundingRect.push_back(AElement.FCharBoundingRect[i]);
        out.FCharPen.push_back({AElement.PenLeft(i), AElement.PenRight(i)});
        if (i + 1 == count || c == u' ' || AElement.FText[i + 1] == u' ') continue;
        if (AElement.PenLeft(i + 1) - AElement.PenRight(i) > kWordGap * s) {
            const TqzFormatingRect& r = AElement.FCharBoundingRect[i];
            const double right = std::max(r.Right(), AElement.FCharBoundingRect[i + 1].Left());
            out.FText.push_back(u' ');
            if (AElement.FBaseline.Turned)
                out.FCharBoundingRect.push_back(GapBetween(r, AElement.FCharBoundingRect[i + 1]));
            else
                out.FCharBoundingRect.emplace_back(r.Right(), r.GetY(), right - r.Right(), r.GetHeight());
            out.FCharPen.push_back({AElement.PenRight(i), AElement.PenLeft(i + 1)});
            changed = true;
        }
    }
    if (!changed) return;
    // Characters beyond the rectangles (none in practice) keep their place.
    out.FText.append(AElement.FText, count);
    AElement.FText = std::move(out.FText);
    AElement.FCharBoundingRect = std::move(out.FCharBoundingRect);
    AElement.FCharPen = std::move(out.FCharPen);
}

TqzLineAnalyzer::TqzLineAnalyzer(TqzTextItems& ATextItemList, TqzWideStringList& AFinalList)
    : FTextItemList(ATextItemList), FFinalList(AFinalList) {
    if (!FTextItemList.empty()) FTextItemList.back()->Complete();
}

void TqzLineAnalyzer::Analyze() {
    DropDuplicateText(FTextItemList);
    for (const auto& e : FTextItemList) PutInPageOrder(*e);
    ComposeAccents(FTextItemList);
    std::vector<TqzElement*> items, vertical;
    items.reserve(FTextItemList.size());
    for (const auto& e : FTextItemList) (e->FVertical ? vertical : items).push_back(e.get());
    std::vector<std::vector<TqzElement*>> rows = GroupTextRows(items);
    for (auto& row : rows) SortAlongLine(row);
    TqzLines lines;
    CutRows(rows, lines);
    if (!FNeedFormatting) FoldScripts(lines);
    for (TqzElement* e : items) AddWordSpaces(*e);
    if (!FNeedFormatting) {
        JoinRows(lines);
        SpaceRuns(lines);
    }
    CutColumns(std::move(vertical), lines);
    Output(lines);
}

// Vertical runs whose ink shares a stretch of x make one column; columns
// go from right to left, the runs of a column from top to bottom.
void TqzLineAnalyzer::CutColumns(std::vector<TqzElement*> AVertical, TqzLines& ALines) {
    struct Run {
        TqzElement* Element;
        double Left, Right, Top;
    };
    std::vector<Run> runs;
    runs.reserve(AVertical.size());
    for (TqzElement* e : AVertical) {
        if (e->FCharBoundingRect.empty()) continue;
        Run r{e, e->FCharBoundingRect.front().Left(), e->FCharBoundingRect.front().Right(),
              e->FCharBoundingRect.front().Top()};
        for (const TqzFormatingRect& c : e->FCharBoundingRect) {
            r.Left = std::min(r.Left, c.Left());
            r.Right = std::max(r.Right, c.Right());
            r.Top = std::min(r.Top, c.Top());
        }
        runs.push_back(r);
    }
    const auto centre = [](const Run& R) { return (R.Left + R.Right) / 2; };
    std::stable_sort(runs.begin(), runs.end(), [&](const Run& A, const Run& B) { return centre(A) > centre(B); });
    std::vector<std::vector<Run>> columns;
    double left = 0, right = 0;
    for (const Run& r : runs) {
        const double c = centre(r);
        if (columns.empty() || !(c >= left && c <= right)) {
            columns.emplace_back();
            left = r.Left, right = r.Right;
        } else {
            left = std::min(left, r.Left), right = std::max(right, r.Right);
        }
        columns.back().push_back(r);
    }
    for (auto& column : columns) {
        std::stable_sort(column.begin(), column.end(), [](const Run& A, const Run& B) { return A.Top < B.Top; });
        auto line = std::make_unique<TqzLineElement>();
        for (const Run& r : column) line->FDocItems.push_back(r.Element);
        line->ComputeBounds();
        ALines.push_back(std::move(line));
    }
}

void TqzLineAnalyzer::CutRows(std::vector<std::vector<TqzElement*>>& ARows, TqzLines& ALines) const {
    for (const auto& row : ARows) {
        if (row.empty()) continue;
        ALines.push_back(std::make_unique<TqzLineElement>());
        ALines.back()->FDocItems.push_back(row.front());
        for (size_t k = 1; k < row.size(); ++k) {
            TqzElement& p = *row[k - 1];
            TqzElement& e = *row[k];
            const double s = (p.FBoundingRect.GetHeight() >= e.FBoundingRect.GetHeight() ? p : e).SpaceWidth();
            const double gap = PenGap(p, e);
            if (FNeedFormatting) {
                if (gap > WordGapBetween(p, e, s)) {
                    const double n = std::trunc(gap / (2 * s));
                    if (n < 4) Pad(p, u' ', static_cast<int>(n) + 1, e, e.FBoundingRect.GetX());
                    else Pad(p, u'\t', 1, e, e.FBoundingRect.GetX());
                }
            } else if (gap > 2 * s) {
                ALines.push_back(std::make_unique<TqzLineElement>());
            }
            ALines.back()->FDocItems.push_back(&e);
        }
    }
    for (auto& line : ALines) line->ComputeBounds();
}

void TqzLineAnalyzer::FoldScripts(TqzLines& ALines) const {
    for (size_t i = 0; i < ALines.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            TqzLineElement& E = *ALines[i];
            TqzLineElement& F = *ALines[j];
            const TqzFormatingRect& er = E.FBoundingRect;
            const TqzFormatingRect& fr = F.FBoundingRect;
            // Only lines on one baseline, or one just above the other, can
            // fold; the rest are passed over before anything is measured.
            const bool sameY = std::abs(er.GetY() - fr.GetY()) < 0.2;
            if (!sameY && !(er.GetY() - 0.75 * er.GetHeight() < fr.GetY() && fr.GetY() < er.GetY())) continue;
            const TqzLineElement& taller = er.GetHeight() >= fr.GetHeight() ? E : F;
            const double s = taller.FDocItems.back()->SpaceWidth();
            const bool touch = std::abs(er.Right() - fr.GetX()) < s || std::abs(fr.Right() - er.GetX()) < s;
            if (sameY && (s + 2 > std::abs(fr.GetX() - er.Right()) || s + 2 > std::abs(er.GetX() - fr.Right()))) {
                Join(F, E);
                ALines.erase(ALines.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (er.GetY() - 0.75 * er.GetHeight() < fr.GetY() && er.GetHeight() > fr.GetHeight() &&
                       fr.GetY() < er.GetY() &&
                       ((fr.GetX() > er.GetX() && er.Right() > fr.Right()) ||
                        (fr.GetX() >= er.GetX() && er.Right() >= fr.Right()) || touch)) {
                for (TqzElement* e : F.FDocItems) {
                    e->FTextAlignment = TqzFormatingTextAlignment::ftaSuperScript;
                    e->FBoundingRect = TqzFormatingRect(e->FBoundingRect.GetX(), er.GetY(),
                                                        e->FBoundingRect.GetWidth(), er.GetHeight());
                }
                Join(E, F);
                ALines.erase(ALines.begin() + static_cast<std::ptrdiff_t>(j));
            } else if (er.GetY() - 0.75 * er.GetHeight() < fr.GetY() && er.GetHeight() < fr.GetHeight() &&
                       fr.GetY() < er.GetY() &&
                       ((fr.GetX() > er.GetX() && er.Right() > fr.Right()) || touch ||
                        (er.GetX() >= fr.GetX() && fr.Right() >= er.Right()))) {
                for (TqzElement* e : E.FDocItems) {
                    e->FTextAlignment = TqzFormatingTextAlignment::ftaSubScript;
                    e->FBoundingRect = TqzFormatingRect(e->FBoundingRect.GetX(), fr.GetY(),
                                                        e->FBoundingRect.GetWidth(), fr.GetHeight());
                }
                Join(F, E);
                ALines.erase(ALines.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                continue;
            }
            // The scan starts again at the line that took the other in.
            i = j;
            j = static_cast<size_t>(-1);
        }
    }
}

void TqzLineAnalyzer::JoinRows(TqzLines& ALines) const {
    size_t k = 0;
    while (k + 1 < ALines.size()) {
        TqzLineElement& K = *ALines[k];
        TqzLineElement& L = *ALines[k + 1];
        const bool along = TurnedOneWay(K, L);
        const TqzLinePlace kp = PlaceOf(K, K, along), lp = PlaceOf(L, K, along);
        const double dy = std::abs(kp.Across - lp.Across);
        if (dy <= 0.05 && kp.Start < lp.Start) {
            const double s = (K.FontSize() > L.FontSize() ? LargestRun(K) : LargestRun(L)).SpaceWidth();
            const double gap = lp.Start - kp.End;
            const double wider = std::max(kp.Length, lp.Length);
            const bool join = (s * 3 > gap && dy <= 0.01) ||
                              (lp.Start > kp.Start && std::abs(kp.Length - lp.Length) > 0.8 * wider && s * 10 > gap);
            if (join) {
                Join(K, L);
                ALines.erase(ALines.begin() + static_cast<std::ptrdiff_t>(k + 1));
                continue;
            }
        }
        ++k;
    }
}

// Runs of one line that meet with a word gap between them, and no space
// of their own at the meeting, get a space there, as the characters of one
// run do.
void TqzLineAnalyzer::SpaceRuns(TqzLines& ALines) const {
    for (const auto& line : ALines) {
        for (size_t k = 1; k < line->FDocItems.size(); ++k) {
            TqzElement& p = *line->FDocItems[k - 1];
            const TqzElement& e = *line->FDocItems[k];
            if (p.FText.empty() || e.FText.empty() || p.FCharBoundingRect.empty() || e.FCharBoundingRect.empty() ||
                p.FText.back() == u' ' || e.FText.front() == u' ')
                continue;
            const double s = (p.FBoundingRect.GetHeight() >= e.FBoundingRect.GetHeight() ? p : e).SpaceWidth();
            if (PenGap(p, e) > WordGapBetween(p, e, s)) Pad(p, u' ', 1, e, e.FCharBoundingRect.front().Left());
        }
    }
}

void TqzLineAnalyzer::Output(const TqzLines& ALines) {
    for (const auto& line : ALines) {
        auto out = std::make_unique<TqzLine>();
        out->SetYFactor(8);
        std::u16string text;
        std::vector<TqzFormatingRect> rects;
        for (const TqzElement* e : line->FDocItems) {
            text += e->FText;
            rects.insert(rects.end(), e->FCharBoundingRect.begin(), e->FCharBoundingRect.end());
        }
        // A column of vertical text reads top to bottom as it stands.
        if (!line->FDocItems.empty() && !line->FDocItems.front()->FVertical) PutInReadingOrder(text, rects);
        for (const TqzFormatingRect& r : rects)
            out->AddRect(std::make_unique<TqzPDRect>(r.Left(), r.Top(), r.Right(), r.Bottom()));
        out->SetLineText(text);
        if (FFinalList.GetOwnsObjects()) FFinalList.AddObject(text, std::move(out));
        else FFinalList.AddObject(text, out.release());
    }
}
