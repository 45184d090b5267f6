/*
 * Passes component 0 to the shared gray rules for each output form and reads no other component.
 */
#include "PDDeviceGrayColorSpace.h"

#include "PDColorRules.h"

// Components after the first keep their old values.
void TqzPDDeviceGrayColorSpace::GetDefaultColor(TqzColor& Color) const { Color.Comps[0] = 0; }

void TqzPDDeviceGrayColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    GrayColor = GrayRuleGray(Color.Comps[0]);
}

void TqzPDDeviceGrayColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    GrayRuleRGB(Color.Comps[0], RGBColor);
}

void TqzPDDeviceGrayColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    GrayRuleCMYK(Color.Comps[0], CMYKColor);
}
