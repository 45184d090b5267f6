#include "PDTextRows.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using TqzElement = TqzFormatingTextElement;

// Baselines of one row differ by rounding at most; lines are set a whole
// font size or more apart, however tight the leading.
constexpr double kSameBaseline = 0.2;
// A superscript or subscript sits less than half its base run's size above
// or below the base's baseline, set at most this share of the base's size,
// with at least half its height (an em box from its baseline, kAscent up
// and kDescent down) within the base's, and starts or ends within a size of
// the base run.
constexpr double kScriptShift = 0.5;
constexpr double kScriptSize = 0.95;
constexpr double kScriptOverlap = 0.5;
constexpr double kScriptReach = 0.5;
constexpr double kAscent = 0.75, kDescent = 0.25;
// Runs of one line may touch or overlap by kerning; a run lying this share of
// a script's size over a row's run is text of another line above or below.
constexpr double kOverlapTolerance = 0.25;
// Rows side by side that share no stretch of x (columns set on baselines of
// their own) make one row when their baselines lie less than this share of
// the smaller font's size apart.
constexpr double kSideBySide = 0.5;
// How many rows on each side of a run's own row are looked at for a base,
// and how many of the rows above a run or row for one to join: enough for
// any real page, and a page of runs crowded onto nearby baselines is not
// weighed pair by pair.
constexpr size_t kScriptRows = 4;
constexpr size_t kRowsLookedAt = 16;

struct TqzRow {
    double Key = 0;
    bool Upright = false;
    // A row of turned runs, all along its first run's line.
    bool Turned = false;
    // The runs placed by their own position, by the left of their pen.
    std::vector<TqzElement*> Base;
    std::vector<TqzElement*> Scripts;
};

double RowY(const TqzElement& AElement) {
    return AElement.FBaseline.Upright ? AElement.FBaseline.Y : AElement.FBoundingRect.GetY();
}

double RunLeft(const TqzElement& AElement) { return AElement.PenLeft(0); }

double RunRight(const TqzElement& AElement) {
    return AElement.FText.empty() ? AElement.PenLeft(0) : AElement.PenRight(AElement.FText.size() - 1);
}

// Where a run stands on a line going ALine's way: its pen's reach along
// the line and its baseline's place across it. For a line not turned that
// is the run's pen along x and its baseline's y.
struct TqzOnLine {
    double Left = 0, Right = 0, Y = 0;
};

TqzOnLine OnLineOf(const TqzElement& AElement, const TqzRunBaseline& ALine) {
    if (!ALine.Turned) return {RunLeft(AElement), RunRight(AElement), AElement.FBaseline.Y};
    double x = 0, y = 0;
    AElement.PenPoint(RunLeft(AElement), x, y);
    return {AElement.PenOn(RunLeft(AElement), ALine), AElement.PenOn(RunRight(AElement), ALine), ALine.Across(x, y)};
}

// How far apart two runs are along ALine's way (0 when they overlap), and
// by how much they overlap.
double Distance(const TqzElement& A, const TqzElement& B, const TqzRunBaseline& ALine) {
    const TqzOnLine a = OnLineOf(A, ALine), b = OnLineOf(B, ALine);
    return std::max({0.0, b.Left - a.Right, a.Left - b.Right});
}

double Overlap(const TqzElement& A, const TqzElement& B, const TqzRunBaseline& ALine) {
    const TqzOnLine a = OnLineOf(A, ALine), b = OnLineOf(B, ALine);
    return std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
}

// Whether a run can be the base of another's script: upright, or turned
// (with a script going its way).
bool CanBeBase(const TqzElement& ABase) { return ABase.FBaseline.Upright || ABase.FBaseline.Turned; }

// The runs of ARow next to AElement along x: the last one starting before
// it and the first one starting at or after it.
std::pair<const TqzElement*, const TqzElement*> Neighbours(const TqzRow& ARow, const TqzElement& AElement) {
    const auto at = std::lower_bound(ARow.Base.begin(), ARow.Base.end(), RunLeft(AElement),
                                     [](const TqzElement* E, double X) { return RunLeft(*E) < X; });
    const TqzElement* before = at == ARow.Base.begin() ? nullptr : *(at - 1);
    const TqzElement* after = at == ARow.Base.end() ? nullptr : *at;
    if (after == &AElement) after = at + 1 == ARow.Base.end() ? nullptr : *(at + 1);
    return {before, after};
}

bool Larger(const TqzElement& ABase, const TqzElement& AScript) {
    return AScript.FBaseline.Size <= kScriptSize * ABase.FBaseline.Size;
}

// Whether AScript is a superscript or subscript of ABase, another run near
// it along the line (both upright, or both turned the same way).
bool ScriptOf(const TqzElement& AScript, const TqzElement& ABase) {
    const TqzRunBaseline& s = AScript.FBaseline;
    const TqzRunBaseline& b = ABase.FBaseline;
    if (!(b.Upright ? s.Upright : s.SameWayAs(b)) || !Larger(ABase, AScript)) return false;
    const double sy = OnLineOf(AScript, b).Y;
    if (std::abs(sy - b.Y) >= kScriptShift * b.Size) return false;
    if (Distance(AScript, ABase, b) > kScriptReach * b.Size) return false;
    const double within = std::min(sy + kDescent * s.Size, b.Y + kDescent * b.Size) -
                          std::max(sy - kAscent * s.Size, b.Y - kAscent * b.Size);
    return within >= kScriptOverlap * s.Size;
}

// The run of ARow that AScript is a script of, if any: the nearer of its
// two neighbours, provided neither lies over it.
const TqzElement* BaseIn(const TqzRow& ARow, const TqzElement& AScript) {
    const auto [before, after] = Neighbours(ARow, AScript);
    const TqzElement* best = nullptr;
    for (const TqzElement* n : {before, after}) {
        if (!n) continue;
        if (Overlap(*n, AScript, n->FBaseline) > kOverlapTolerance * AScript.FBaseline.Size) return nullptr;
        if (ScriptOf(AScript, *n) &&
            (!best || Distance(AScript, *n, n->FBaseline) < Distance(AScript, *best, best->FBaseline)))
            best = n;
    }
    return best;
}

// Whether AElement has a larger run beside it in its own row: then it is
// small text of that line, not a script of another.
bool AtHome(const TqzRow& ARow, const TqzElement& AElement) {
    const auto [before, after] = Neighbours(ARow, AElement);
    for (const TqzElement* n : {before, after})
        if (n && CanBeBase(*n) && Larger(*n, AElement) &&
            Distance(AElement, *n, n->FBaseline) <= kScriptReach * n->FBaseline.Size)
            return true;
    return false;
}

// The largest font size of a row's runs.
double RowSize(const TqzRow& ARow) {
    double size = 0;
    for (const TqzElement* e : ARow.Base) size = std::max(size, e->FBaseline.Size);
    return size;
}

// Whether two rows (runs by pen left) have runs over one another along x.
bool Interleave(const TqzRow& A, const TqzRow& B) {
    size_t i = 0, j = 0;
    while (i < A.Base.size() && j < B.Base.size()) {
        const TqzElement& a = *A.Base[i];
        const TqzElement& b = *B.Base[j];
        const double tolerance = kOverlapTolerance * std::min(a.FBaseline.Size, b.FBaseline.Size);
        if (Overlap(a, b, a.FBaseline) > tolerance) return true;
        if (RunRight(a) < RunRight(b)) ++i;
        else ++j;
    }
    return false;
}

// Whether the turned run AElement goes along the line of the turned run
// ALine: the same direction, and its baseline (where its pen starts) on
// the other's.
bool AlongLineOf(const TqzElement& AElement, const TqzElement& ALine) {
    const TqzRunBaseline& e = AElement.FBaseline;
    const TqzRunBaseline& l = ALine.FBaseline;
    if (!e.SameWayAs(l)) return false;
    double x = 0, y = 0;
    AElement.PenPoint(AElement.PenLeft(0), x, y);
    return std::abs(l.Across(x, y) - l.Y) <= kSameBaseline * std::min(e.Size, l.Size);
}

void SortByPen(std::vector<TqzElement*>& AItems) {
    std::stable_sort(AItems.begin(), AItems.end(),
                     [](const TqzElement* A, const TqzElement* B) { return RunLeft(*A) < RunLeft(*B); });
}

}  // namespace

std::vector<std::vector<TqzFormatingTextElement*>> GroupTextRows(std::vector<TqzFormatingTextElement*> AItems) {
    // Top to bottom; runs on one y keep their drawing order.
    std::stable_sort(AItems.begin(), AItems.end(),
                     [](const TqzElement* A, const TqzElement* B) { return RowY(*A) < RowY(*B); });
    std::vector<TqzRow> rows;
    std::vector<size_t> rowOf(AItems.size());
    // The rows of turned runs, in the order they were opened.
    std::vector<size_t> turnedRows;
    for (size_t i = 0; i < AItems.size(); ++i) {
        TqzElement& e = *AItems[i];
        const double y = RowY(e);
        if (e.FBaseline.Turned) {
            // A turned line reaches down the page as far as it is long, so
            // its row is found by its baseline, not by its place in y.
            size_t found = rows.size();
            for (size_t k = turnedRows.size(); k > 0 && turnedRows.size() - k < kRowsLookedAt; --k)
                if (AlongLineOf(e, *rows[turnedRows[k - 1]].Base.front())) found = turnedRows[k - 1];
            if (found == rows.size()) {
                turnedRows.push_back(rows.size());
                rows.emplace_back();
                rows.back().Key = y;
                rows.back().Turned = true;
            }
            rows[found].Base.push_back(&e);
            rowOf[i] = found;
            continue;
        }
        // Keys only grow, so the rows that can take the run are the last
        // ones; of those the first that does takes it.
        const double reach = e.FBaseline.Upright ? kSameBaseline * e.FBaseline.Size : e.FBoundingRect.GetHeight();
        size_t r = rows.size(), found = rows.size();
        while (r > 0 && rows[r - 1].Key >= y - reach && (!e.FBaseline.Upright || rows.size() - r < kRowsLookedAt)) {
            const TqzRow& row = rows[--r];
            bool takes;
            if (e.FBaseline.Upright) {
                const double smaller = std::min(e.FBaseline.Size, row.Base.front()->FBaseline.Size);
                takes = row.Upright && std::abs(row.Key - y) <= kSameBaseline * smaller;
            } else {
                const double h = e.FBoundingRect.GetHeight();
                takes = !row.Turned && (row.Key == y || (y - h < row.Key && row.Key < y + h));
            }
            if (takes) found = r;
        }
        if (found == rows.size()) {
            rows.emplace_back();
            rows.back().Key = y;
            rows.back().Upright = e.FBaseline.Upright;
        }
        rows[found].Base.push_back(&e);
        rowOf[i] = found;
    }
    for (TqzRow& row : rows) SortByPen(row.Base);
    // Where each row of turned runs stands among them.
    std::vector<size_t> turnedAt(rows.size(), 0);
    for (size_t t = 0; t < turnedRows.size(); ++t) turnedAt[turnedRows[t]] = t;

    // Scripts, larger ones first, so that a script of a script finds the
    // line its base is on.
    std::vector<size_t> order;
    for (size_t i = 0; i < AItems.size(); ++i)
        if (CanBeBase(*AItems[i]) && AItems[i]->FBaseline.Size > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) {
        return AItems[A]->FBaseline.Size > AItems[B]->FBaseline.Size;
    });
    std::unordered_map<const TqzElement*, size_t> indexOf;
    for (size_t i = 0; i < AItems.size(); ++i) indexOf.emplace(AItems[i], i);
    struct TqzMove {
        size_t Row = 0;
        const TqzElement* Base = nullptr;
    };
    std::vector<TqzMove> moves(AItems.size());
    for (size_t i : order) {
        TqzElement& e = *AItems[i];
        const size_t home = rowOf[i];
        if (AtHome(rows[home], e)) continue;
        const TqzElement* best = nullptr;
        size_t bestRow = home;
        const auto shift = [&](const TqzElement* ABase) {
            return std::abs(ABase->FBaseline.Y - OnLineOf(e, ABase->FBaseline).Y);
        };
        const auto consider = [&](size_t r) {
            if (r == home) return;
            const TqzElement* base = BaseIn(rows[r], e);
            if (base && (!best || shift(base) < shift(best))) {
                best = base;
                bestRow = r;
            }
        };
        if (e.FBaseline.Turned) {
            // The rows of turned runs opened nearest to its own.
            const size_t at = turnedAt[home];
            const size_t from = at > kScriptRows ? at - kScriptRows : 0;
            for (size_t t = from; t < std::min(turnedRows.size(), at + kScriptRows + 1); ++t) consider(turnedRows[t]);
        } else {
            const size_t from = home > kScriptRows ? home - kScriptRows : 0;
            const size_t to = std::min(rows.size(), home + kScriptRows + 1);
            for (size_t r = from; r < to; ++r)
                if (rows[r].Upright) consider(r);
        }
        if (best) moves[i] = {bestRow, best};
    }
    // Moved runs leave their own rows only now, so every run was judged
    // against the rows as the baselines made them. A script of a script
    // goes where its base went (bases are larger, so the chain ends).
    for (size_t i = 0; i < AItems.size(); ++i) {
        if (!moves[i].Base) continue;
        const TqzElement* base = moves[i].Base;
        size_t r = moves[i].Row;
        for (size_t hop = 0; hop < AItems.size(); ++hop) {
            const TqzMove& next = moves[indexOf.at(base)];
            if (!next.Base) break;
            r = next.Row;
            base = next.Base;
        }
        TqzElement& e = *AItems[i];
        std::erase(rows[rowOf[i]].Base, &e);
        const TqzRunBaseline& b = moves[i].Base->FBaseline;
        e.FTextAlignment = OnLineOf(e, b).Y < b.Y ? TqzFormatingTextAlignment::ftaSuperScript
                                                  : TqzFormatingTextAlignment::ftaSubScript;
        e.FBoundingRect.SetY(base->FBoundingRect.GetY());
        e.FBoundingRect.SetHeight(base->FBoundingRect.GetHeight());
        rows[r].Scripts.push_back(&e);
    }
    // Columns whose lines nearly agree share rows.
    std::vector<TqzRow> merged;
    for (TqzRow& row : rows) {
        if (row.Base.empty() && row.Scripts.empty()) continue;
        if (row.Upright && !row.Base.empty()) {
            const double size = RowSize(row);
            size_t into = merged.size();
            for (size_t m = merged.size();
                 m > 0 && merged.size() - m < kRowsLookedAt && merged[m - 1].Key > row.Key - kSideBySide * size; --m) {
                const TqzRow& other = merged[m - 1];
                if (other.Upright && !other.Base.empty() &&
                    row.Key - other.Key < kSideBySide * std::min(size, RowSize(other)) && !Interleave(row, other))
                    into = m - 1;
            }
            if (into < merged.size()) {
                TqzRow& other = merged[into];
                other.Base.insert(other.Base.end(), row.Base.begin(), row.Base.end());
                SortByPen(other.Base);
                other.Scripts.insert(other.Scripts.end(), row.Scripts.begin(), row.Scripts.end());
                continue;
            }
        }
        merged.push_back(std::move(row));
    }
    std::vector<std::vector<TqzElement*>> out;
    for (TqzRow& row : merged) {
        out.push_back(std::move(row.Base));
        out.back().insert(out.back().end(), row.Scripts.begin(), row.Scripts.end());
    }
    return out;
}
