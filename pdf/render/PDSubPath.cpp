/*
 * Collects the points of one subpath as segments are added, and keeps a segment count beside them.
 * The constructor stores the start point and nothing here removes points, so the list is never
 * empty and its front and back can be read unchecked.
 */
#include "PDSubPath.h"

#include <algorithm>

TqzPDSubPath::TqzPDSubPath(double X1, double Y1) { FPoints.push_back({X1, Y1, false}); }

std::unique_ptr<TqzPDSubPath> TqzPDSubPath::Copy() const { return std::make_unique<TqzPDSubPath>(*this); }

// The count starts at 1 for a bare start point, so the first segment only sets the flag: one line
// gives 1, two give 2.
void TqzPDSubPath::CountSegment() {
    if (FIsIncreased)
        ++FCount;
    else
        FIsIncreased = true;
}

void TqzPDSubPath::LineTo(double X1, double Y1) {
    FPoints.push_back({X1, Y1, false});
    CountSegment();
}

void TqzPDSubPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    FPoints.push_back({X1, Y1, true});
    FPoints.push_back({X2, Y2, true});
    FPoints.push_back({X3, Y3, false});
    CountSegment();
}

void TqzPDSubPath::ClosePath() {
    const Point& first = FPoints.front();
    const Point& last = FPoints.back();
    // The comparison is exact, so an end point off by a rounding error still gets a closing line.
    if (last.X != first.X || last.Y != first.Y) LineTo(first.X, first.Y);
    FClosed = true;
}

const TqzPDSubPath::Point& TqzPDSubPath::At(int32_t Index) const {
    const auto last = static_cast<int32_t>(FPoints.size()) - 1;
    return FPoints[static_cast<size_t>(std::clamp(Index, 0, last))];
}

double TqzPDSubPath::X(int32_t Index) const { return At(Index).X; }
double TqzPDSubPath::Y(int32_t Index) const { return At(Index).Y; }

bool TqzPDSubPath::Curve(int32_t Index) const {
    if (Index < 0 || Index >= static_cast<int32_t>(FPoints.size())) return false;
    return FPoints[static_cast<size_t>(Index)].Curve;
}

double TqzPDSubPath::LastX() const { return FPoints.back().X; }
double TqzPDSubPath::LastY() const { return FPoints.back().Y; }

void TqzPDSubPath::AddOffset(double Dx, double Dy) {
    for (auto& p : FPoints) {
        p.X += Dx;
        p.Y += Dy;
    }
}
