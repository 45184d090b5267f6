/*
 * Checks numbers before they are stored. Each check gives back what it was handed, or a limited
 * copy, so a setter can use the result at once; a number out of bounds goes to refuse, which
 * throws and never returns. Rect and Color apply the single-number checks to each of their parts.
 */
#include "PDNumberCheck.h"

#include "PDRect.h"
#include "qzCommon.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace PDNumberCheck {

namespace {

// NaN and the infinities are spelled out here. Other numbers are cut to 40 characters, as 1e300 in
// fixed notation would fill the message with digits.
[[noreturn]] void refuse(std::string_view AWhat, double AValue, std::string_view ARange) {
    const std::string shown = std::isnan(AValue) ? "NaN"
                              : std::isinf(AValue) ? (AValue < 0 ? "-infinity" : "infinity")
                                                   : FloatToPDFStr(AValue).substr(0, 40);
    throw ExBadNumber("Bad number: " + std::string(AWhat) + " " + shown + " is not " + std::string(ARange));
}

}  // namespace

double Coordinate(double AValue, std::string_view AWhat) {
    // Finiteness is tested by itself because NaN compares false with both bounds and would pass.
    if (!std::isfinite(AValue) || std::fabs(AValue) > kMaxCoordinate)
        refuse(AWhat, AValue, "a position or size from -1000000 to 1000000");
    return AValue;
}

const TqzPDRect& Rect(const TqzPDRect& ARect, std::string_view AWhat) {
    for (const double v : {ARect.GetLeft(), ARect.GetTop(), ARect.GetRight(), ARect.GetBottom()}) Coordinate(v, AWhat);
    // The caller's own rectangle comes back, so the result of a temporary must not be kept.
    return ARect;
}

double Width(double AValue, std::string_view AWhat) {
    if (!std::isfinite(AValue) || AValue < 0 || AValue > kMaxCoordinate)
        refuse(AWhat, AValue, "a width from 0 to 1000000");
    return AValue;
}

double Seconds(double AValue, std::string_view AWhat) {
    if (!std::isfinite(AValue) || AValue < 0 || AValue > kMaxSeconds)
        refuse(AWhat, AValue, "a time from 0 to 1000000 seconds");
    return AValue;
}

TqzPDColorValue Color(const TqzPDColorValue& AColor, std::string_view AWhat) {
    TqzPDColorValue out = AColor;
    for (double& c : out.Value) c = Fraction(c, AWhat);
    return out;
}

// Infinity is refused, not clamped to 1; 1.5 becomes 1.
double Fraction(double AValue, std::string_view AWhat) {
    if (!std::isfinite(AValue)) refuse(AWhat, AValue, "a finite number");
    return std::clamp(AValue, 0.0, 1.0);
}

}  // namespace PDNumberCheck
