/*
 * Converts between gray, RGB and CMYK by plain arithmetic on 16.16 components, without shared
 * state. Results are limited to [0, 65536], so components outside that range may be passed in.
 */
#include "PDColorRules.h"

int32_t GrayRuleGray(int32_t AC0) { return ClampFixed(AC0); }

void GrayRuleRGB(int32_t AC0, TqzRGB& ARGB) {
    const int32_t v = ClampFixed(AC0);
    ARGB = {v, v, v};
}

void GrayRuleCMYK(int32_t AC0, TqzCMYK& ACMYK) {
    // The subtraction is done in 64 bits because 65536 minus a large negative component would
    // overflow 32 bits.
    ACMYK = {0, 0, 0, ClampFixed(int64_t(kFixedOne) - AC0)};
}

int32_t RGBRuleGray(int32_t AC0, int32_t AC1, int32_t AC2, double AWR, double AWG, double AWB) {
    return RoundClampFixed(AWR * AC0 + AWG * AC1 + AWB * AC2 + 0.5);
}

void RGBRuleRGB(int32_t AC0, int32_t AC1, int32_t AC2, TqzRGB& ARGB) {
    ARGB = {ClampFixed(AC0), ClampFixed(AC1), ClampFixed(AC2)};
}

// The ink common to all three complements moves into K. RGB (32768, 16384, 49152) has the
// complements (32768, 49152, 16384); the smallest, 16384, becomes K and the result is (16384,
// 32768, 0, 16384).
void RGBRuleCMYK(int32_t AC0, int32_t AC1, int32_t AC2, TqzCMYK& ACMYK) {
    const int32_t c = ClampFixed(int64_t(kFixedOne) - AC0);
    const int32_t m = ClampFixed(int64_t(kFixedOne) - AC1);
    const int32_t y = ClampFixed(int64_t(kFixedOne) - AC2);
    int32_t k = c < m ? c : m;
    if (y < k) k = y;
    ACMYK = {c - k, m - k, y - k, k};
}

// The three ink weights add up to 1, so equal amounts of C, M and Y darken about as much as that
// amount of K alone.
int32_t CMYKRuleGray(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3) {
    return RoundClampFixed(double(kFixedOne) - AC3 - 0.3 * AC0 - 0.59 * AC1 - 0.11 * AC2 + 0.5);
}

void CMYKRuleCMYK(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3, TqzCMYK& ACMYK) {
    ACMYK = {ClampFixed(AC0), ClampFixed(AC1), ClampFixed(AC2), ClampFixed(AC3)};
}

namespace {

// RGB of each corner of the ink cube, indexed by the bits C M Y K (C highest).
constexpr double kCorners[16][3] = {
    {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.9490, 0},          {0.1098, 0.1020, 0},
    {0.9255, 0, 0.5490},      {0.1412, 0, 0},           {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},
    {0, 0.6784, 0.9373},      {0, 0.0588, 0.1412},      {0, 0.6510, 0.3137},      {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235}, {0, 0, 0},
};

}  // namespace

void CMYKRuleRGB(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3, TqzRGB& ARGB) {
    const double ink[4] = {FixedToDouble(AC0), FixedToDouble(AC1), FixedToDouble(AC2), FixedToDouble(AC3)};
    double r = 0, g = 0, b = 0;
    for (int corner = 0; corner < 16; ++corner) {
        double x = 1;
        // Each corner weighs the product of the ink where its bit is set and of one minus the ink
        // where it is not; the sixteen weights add up to 1. With C at 0.5 and no other ink,
        // corners 0 and 8 weigh half each, so red is 0.5 × 1 + 0.5 × 0 = 0.5.
        for (int i = 0; i < 4; ++i) x *= (corner >> (3 - i)) & 1 ? ink[i] : 1 - ink[i];
        r += x * kCorners[corner][0];
        g += x * kCorners[corner][1];
        b += x * kCorners[corner][2];
    }
    ARGB = {ClampFixed(FixedFromDouble(r)), ClampFixed(FixedFromDouble(g)), ClampFixed(FixedFromDouble(b))};
}
