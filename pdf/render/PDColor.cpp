/*
 * Brings doubles into 32-bit and 16.16 range, testing for NaN and the limits before each cast,
 * because casting a value out of range is undefined behaviour.
 */
#include "PDColor.h"

#include <cmath>
#include <limits>

int32_t SaturateToInt32(double AValue) {
    if (std::isnan(AValue)) return 0;
    if (AValue >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (AValue <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(AValue);
}

int32_t FixedFromDouble(double AValue) { return SaturateToInt32(AValue * 65536.0); }

int32_t RoundClampFixed(double AValue) {
    if (std::isnan(AValue)) return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(AValue);
    if (r <= 0) return 0;
    if (r >= kFixedOne) return kFixedOne;
    return static_cast<int32_t>(r);
}
