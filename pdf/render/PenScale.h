#pragma once
// How a transform stretches a pen. The pen of a stroke is the circle of
// the line width in user space carried through the transform: an ellipse
// whose half-axes are the width's halves times the transform's largest and
// smallest stretch (the singular values of its linear part). Under a
// uniform scale both are the square root of the determinant; under x and y
// scaled differently, a vertical line is as wide as x is scaled, a
// horizontal one as y is.

#include <QTransform>

#include <algorithm>
#include <cmath>

struct TqzPenScale {
    double Min = 0;  // the least a unit length is stretched to, in any direction
    double Max = 0;  // the most
};

inline TqzPenScale PenScaleOf(const QTransform& T) {
    const double a = T.m11(), b = T.m12(), c = T.m21(), d = T.m22();
    const double sum = a * a + b * b + c * c + d * d;
    const double det = std::abs(a * d - b * c);
    const double root = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
    const double most = std::sqrt((sum + root) / 2);
    // The least from the determinant: the difference of two near squares
    // would lose it under a very unequal scale.
    TqzPenScale s{most > 0 ? det / most : 0, most};
    if (!std::isfinite(s.Min) || !std::isfinite(s.Max)) return {};
    return s;
}
