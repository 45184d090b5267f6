#pragma once
// The fixed conversion rules between the device colour models, on 16.16
// components. The device, calibrated, Lab and ICC-based spaces share them.

#include "PDColor.h"

// Gray c0: gray, RGB and CMYK.
int32_t GrayRuleGray(int32_t AC0);
void GrayRuleRGB(int32_t AC0, TqzRGB& ARGB);
void GrayRuleCMYK(int32_t AC0, TqzCMYK& ACMYK);

// RGB (c0, c1, c2): gray as the weighted sum (wr, wg, wb), RGB clamped,
// CMYK by complement and under-colour removal.
int32_t RGBRuleGray(int32_t AC0, int32_t AC1, int32_t AC2, double AWR, double AWG, double AWB);
void RGBRuleRGB(int32_t AC0, int32_t AC1, int32_t AC2, TqzRGB& ARGB);
void RGBRuleCMYK(int32_t AC0, int32_t AC1, int32_t AC2, TqzCMYK& ACMYK);

// CMYK (c0, c1, c2, c3): gray, clamped CMYK, and RGB interpolated over the
// sixteen corners of the ink cube.
int32_t CMYKRuleGray(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3);
void CMYKRuleCMYK(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3, TqzCMYK& ACMYK);
void CMYKRuleRGB(int32_t AC0, int32_t AC1, int32_t AC2, int32_t AC3, TqzRGB& ARGB);
