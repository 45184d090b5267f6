/*
 * Hands the four components, in stored order, to the shared CMYK rules for every conversion,
 * keeping no state between calls.
 */
#include "PDDeviceCMYKColorSpace.h"

#include "PDColorRules.h"

void TqzPDDeviceCMYKColorSpace::GetDefaultColor(TqzColor& Color) const {
    Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0;
    // The fourth component is black ink, so full here with the rest at zero gives black.
    Color.Comps[3] = kFixedOne;
}

void TqzPDDeviceCMYKColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    const auto& c = Color.Comps;
    GrayColor = CMYKRuleGray(c[0], c[1], c[2], c[3]);
}

void TqzPDDeviceCMYKColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    const auto& c = Color.Comps;
    CMYKRuleRGB(c[0], c[1], c[2], c[3], RGBColor);
}

void TqzPDDeviceCMYKColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    const auto& c = Color.Comps;
    CMYKRuleCMYK(c[0], c[1], c[2], c[3], CMYKColor);
}
