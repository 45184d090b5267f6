/*
 * Hands the three components to the shared RGB rules for each output form; the gray weights are
 * the one thing chosen here.
 */
#include "PDDeviceRGBColorSpace.h"

#include "PDColorRules.h"

void TqzPDDeviceRGBColorSpace::GetDefaultColor(TqzColor& Color) const {
    Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0;
}

void TqzPDDeviceRGBColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    // The weights add up to 1 (0.3 + 0.59 + 0.11), with green counting most.
    GrayColor = RGBRuleGray(Color.Comps[0], Color.Comps[1], Color.Comps[2], 0.3, 0.59, 0.11);
}

void TqzPDDeviceRGBColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    RGBRuleRGB(Color.Comps[0], Color.Comps[1], Color.Comps[2], RGBColor);
}

void TqzPDDeviceRGBColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    RGBRuleCMYK(Color.Comps[0], Color.Comps[1], Color.Comps[2], CMYKColor);
}
