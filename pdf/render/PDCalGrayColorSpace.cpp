#include "PDCalGrayColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"
#include "PDNumber.h"

TqzPDCalGrayColorSpace::TqzPDCalGrayColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ColorSpaceParamDict(ABaseObject);
    if (!dict) return;
    const auto white = ReadNumberArray<3>(dict, "WhitePoint", {1, 1, 1});
    const auto black = ReadNumberArray<3>(dict, "BlackPoint", {0, 0, 0});
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
    PDNumberValue(dict->LookUp("Gamma"), FGamma);
}

void TqzPDCalGrayColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    GrayColor = GrayRuleGray(Color.Comps[0]);
}

void TqzPDCalGrayColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const { GrayRuleRGB(Color.Comps[0], RGBColor); }

void TqzPDCalGrayColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    GrayRuleCMYK(Color.Comps[0], CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDCalGrayColorSpace::Copy() const {
    auto copy = std::make_unique<TqzPDCalGrayColorSpace>(FBaseObject);
    copy->FWhiteX = FWhiteX, copy->FWhiteY = FWhiteY, copy->FWhiteZ = FWhiteZ;
    copy->FBlackX = FBlackX, copy->FBlackY = FBlackY, copy->FBlackZ = FBlackZ;
    copy->FGamma = FGamma;
    return copy;
}
