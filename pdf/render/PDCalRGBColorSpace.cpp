#include "PDCalRGBColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"

TqzPDCalRGBColorSpace::TqzPDCalRGBColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    const auto gamma = ReadNumberArray<3>(dict, "Gamma", {1, 1, 1});
    FGammaR = gamma[0], FGammaG = gamma[1], FGammaB = gamma[2];
    FMatrix = ReadNumberArray<9>(dict, "Matrix", {});
}

void TqzPDCalRGBColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    GrayColor = RGBRuleGray(Color.Comps[0], Color.Comps[1], Color.Comps[2], 0.299, 0.587, 0.114);
}

void TqzPDCalRGBColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    RGBRuleRGB(Color.Comps[0], Color.Comps[1], Color.Comps[2], RGBColor);
}

void TqzPDCalRGBColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    RGBRuleCMYK(Color.Comps[0], Color.Comps[1], Color.Comps[2], CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDCalRGBColorSpace::Copy() const {
    return std::make_unique<TqzPDCalRGBColorSpace>(FBaseObject);  // same parameters, no tag
}
