#include "qzShownSpace.h"

#include "PDPage.h"

#include <algorithm>

namespace {

// One point: the inverse of the content writer's turn from the shown page
// (y from its bottom) into the box.
void ToShown(double AL, double AB, double AR, double AT, int32_t ARotation, double& AX, double& AY) {
    const double x = AX, y = AY;
    switch (ARotation) {
    case 90: AX = y - AB, AY = AR - x; break;
    case 180: AX = AR - x, AY = AT - y; break;
    case 270: AX = AT - y, AY = x - AL; break;
    default: AX = x - AL, AY = y - AB; break;
    }
}

}  // namespace

TqzRect PageRectToShown(TqzPDPage& APage, double AX1, double AY1, double AX2, double AY2) {
    const auto [l, b, r, t] = APage.GetWriteBox();
    const int32_t rotation = APage.GetWriteRotation();
    const double height = rotation == 90 || rotation == 270 ? r - l : t - b;
    ToShown(l, b, r, t, rotation, AX1, AY1);
    ToShown(l, b, r, t, rotation, AX2, AY2);
    // y from the top of the shown page, as the drawing calls measure.
    AY1 = height - AY1;
    AY2 = height - AY2;
    return {std::min(AX1, AX2), std::min(AY1, AY2), std::max(AX1, AX2), std::max(AY1, AY2)};
}
