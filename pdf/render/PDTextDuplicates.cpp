#include "PDTextDuplicates.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr double kAlong = 0.1;   // share of the size a copy may be shifted along x
constexpr double kAcross = 0.2;  // and along y

struct Placed {
    double X, Y, Size;
};

// Characters by a cell of their centre on a grid as fine as the shift a
// copy may have at their size, so a copy is looked for only in the cells
// around its own: the work stays linear however crowded the page.
struct CellKey {
    char16_t Char;
    int64_t Size, Cx, Cy;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    size_t operator()(const CellKey& K) const {
        uint64_t h = K.Char;
        for (const int64_t v : {K.Size, K.Cx, K.Cy}) h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(v);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

double SizeOf(const TqzFormatingTextElement& AElement, const TqzFormatingRect& ARect) {
    if (AElement.FBaseline.Upright && AElement.FBaseline.Size > 0) return AElement.FBaseline.Size;
    return std::max<double>(AElement.FFont.Size, ARect.GetHeight());
}

int64_t Cell(double AValue, double AStep) {
    const double c = std::floor(AValue / AStep);
    return std::isfinite(c) ? static_cast<int64_t>(std::clamp(c, -1e15, 1e15)) : 0;
}

}  // namespace

void DropDuplicateText(std::vector<std::unique_ptr<TqzFormatingTextElement>>& AItems) {
    std::unordered_map<CellKey, std::vector<Placed>, CellHash> seen;
    for (auto& element : AItems) {
        TqzFormatingTextElement& e = *element;
        const size_t count = std::min(e.FText.size(), e.FCharBoundingRect.size());
        const bool pens = e.FCharPen.size() == e.FText.size();
        std::vector<bool> drop(e.FText.size(), false);
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            const char16_t c = e.FText[i];
            const TqzFormatingRect& r = e.FCharBoundingRect[i];
            // The further units of one glyph go with its first.
            if (i > 0 && SameGlyph(e.FCharBoundingRect[i - 1], r)) {
                drop[i] = drop[i - 1];
                continue;
            }
            // Spaces carry no ink, and their default boxes line up by chance.
            if (c == u' ' || r.GetWidth() <= 0 || r.GetHeight() <= 0) continue;
            const double size = SizeOf(e, r);
            if (!(size > 0) || !std::isfinite(size)) continue;
            const Placed p{r.Left() + r.GetWidth() / 2, r.Top() + r.GetHeight() / 2, size};
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
            const int64_t bucket = std::max<int64_t>(1, std::llround(std::min(size, 1e9)));
            // The cells are at least as wide as the shift allowed at this size.
            const double stepX = kAlong * (static_cast<double>(bucket) + 0.5);
            const double stepY = kAcross * (static_cast<double>(bucket) + 0.5);
            const int64_t cx = Cell(p.X, stepX), cy = Cell(p.Y, stepY);
            bool copy = false;
            for (int64_t dx = -1; dx <= 1 && !copy; ++dx)
                for (int64_t dy = -1; dy <= 1 && !copy; ++dy) {
                    const auto found = seen.find({c, bucket, cx + dx, cy + dy});
                    if (found == seen.end()) continue;
                    for (const Placed& q : found->second)
                        if (std::abs(q.X - p.X) < kAlong * size && std::abs(q.Y - p.Y) < kAcross * size &&
                            std::abs(q.Size - size) < kAlong * size) {
                            copy = true;
                            break;
                        }
                }
            if (copy) {
                drop[i] = any = true;
                continue;
            }
            auto& cell = seen[{c, bucket, cx, cy}];
            // A cell holds what fits in it at most a few times over.
            if (cell.size() < 16) cell.push_back(p);
        }
        if (!any) continue;
        std::u16string text;
        std::vector<TqzFormatingRect> rects;
        std::vector<TqzPenSpan> pen;
        for (size_t i = 0; i < e.FText.size(); ++i) {
            if (drop[i]) continue;
            text.push_back(e.FText[i]);
            if (i < e.FCharBoundingRect.size()) rects.push_back(e.FCharBoundingRect[i]);
            if (pens) pen.push_back(e.FCharPen[i]);
        }
        e.FText = std::move(text);
        e.FCharBoundingRect = std::move(rects);
        if (pens) e.FCharPen = std::move(pen);
        if (!e.FCharBoundingRect.empty()) {
            e.FBoundingRect.SetX(e.FCharBoundingRect.front().Left());
            e.FBoundingRect.SetWidth(0);
            e.Complete();
        }
    }
    std::erase_if(AItems, [](const std::unique_ptr<TqzFormatingTextElement>& E) { return E->FText.empty(); });
}
