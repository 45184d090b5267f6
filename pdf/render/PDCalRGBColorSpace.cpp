#include "PDCalRGBColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"

TqzPDCalRGBColorSpace::TqzPDCalRGBColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ColorSpaceParamDict(ABaseObject);
    if (!dict) return;
    const auto white = ReadNumberArray<3>(dict, "WhitePoint", {1, 1, 1});
    const auto black = ReadNumberArray<3>(dict, "BlackPoint", {0, 0, 0});
    const auto gamma = ReadNumberArray<3>(dict, "Gamma", {1, 1, 1});
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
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
    auto copy = std::make_unique<TqzPDCalRGBColorSpace>(FBaseObject);
    copy->FWhiteX = FWhiteX, copy->FWhiteY = FWhiteY, copy->FWhiteZ = FWhiteZ;
    copy->FBlackX = FBlackX, copy->FBlackY = FBlackY, copy->FBlackZ = FBlackZ;
    copy->FGammaR = FGammaR, copy->FGammaG = FGammaG, copy->FGammaB = FGammaB;
    copy->FMatrix = FMatrix;
    return copy;
}
