#pragma once
// Colour values in 16.16 fixed point (65536 = 1.0), shared by colour spaces,
// the graphics state, devices and image colour maps.

#include <array>
#include <cstdint>

struct TqzColor {
    // One entry per component in the order of the colour space; entries past
    // the space's component count are ignored.
    std::array<int32_t, 32> Comps{};
};

struct TqzRGB {
    int32_t R = 0, G = 0, B = 0;
};

struct TqzCMYK {
    int32_t C = 0, M = 0, Y = 0, K = 0;
};

constexpr int32_t kFixedOne = 65536;

// A 16.16 value as a double.
inline double FixedToDouble(int32_t AValue) { return AValue / 65536.0; }
// A double times 65536, truncated toward zero. Values past the 32-bit range
// saturate at its ends and a value that is not a number gives 0.
int32_t FixedFromDouble(double AValue);
// Truncation of an already scaled double to 32 bits, saturating the same way.
int32_t SaturateToInt32(double AValue);
// Limited to [0, 65536].
inline int32_t ClampFixed(int64_t AValue) {
    return AValue < 0 ? 0 : AValue > kFixedOne ? kFixedOne : static_cast<int32_t>(AValue);
}
// A 16.16 value in [0, 65536] as a byte: (v × 255 + 32768) >> 16.
inline uint8_t FixedToByte(int32_t AValue) {
    return static_cast<uint8_t>((static_cast<int64_t>(ClampFixed(AValue)) * 255 + 32768) >> 16);
}
// A value computed as ("weighted sum" + 0.5), rounded half to even, then
// limited to [0, 65536].
int32_t RoundClampFixed(double AValue);
