#include "PDCalGrayColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"
#include "PDNumber.h"

TqzPDCalGrayColorSpace::TqzPDCalGrayColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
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
    return std::make_unique<TqzPDCalGrayColorSpace>(FBaseObject);  // same parameters, no tag
}
