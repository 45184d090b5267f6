#include "PDCalGrayColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"
#include "PDNumber.h"

#include <algorithm>
#include <cmath>

TqzPDCalGrayColorSpace::TqzPDCalGrayColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    PDNumberValue(dict->LookUp("Gamma"), FGamma);
}

// A calibrated gray A stands for the luminance A^Gamma relative to the
// white point, so on the screen it is that luminance through the sRGB
// curve: with Gamma 1, A = 0.5 is half the white's light (sRGB 188), not
// the device gray 128. Without a usable white point the value is taken
// as a device gray.
int32_t TqzPDCalGrayColorSpace::ScreenGray(int32_t AC0) const {
    if (!HasUsableWhite()) return GrayRuleGray(AC0);
    const double a = std::clamp(FixedToDouble(AC0), 0.0, 1.0);
    const double gamma = std::isfinite(FGamma) && FGamma > 0 ? FGamma : 1.0;
    return FixedFromDouble(ScreenGamma(std::pow(a, gamma)));
}

void TqzPDCalGrayColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    GrayColor = ScreenGray(Color.Comps[0]);
}

void TqzPDCalGrayColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    GrayRuleRGB(ScreenGray(Color.Comps[0]), RGBColor);
}

void TqzPDCalGrayColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    GrayRuleCMYK(ScreenGray(Color.Comps[0]), CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDCalGrayColorSpace::Copy() const {
    return std::make_unique<TqzPDCalGrayColorSpace>(FBaseObject);  // same parameters, no tag
}
