#include "PDCalRGBColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"

#include <algorithm>
#include <cmath>

TqzPDCalRGBColorSpace::TqzPDCalRGBColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    const auto gamma = ReadNumberArray<3>(dict, "Gamma", {1, 1, 1});
    FGammaR = gamma[0], FGammaG = gamma[1], FGammaB = gamma[2];
    FMatrix = ReadNumberArray<9>(dict, "Matrix", {});
    // The conversion takes an absent matrix as the identity, as PDF does;
    // the stored matrix stays as read.
    FXYZMatrix = dict->LookUp("Matrix") ? FMatrix : TqzMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

bool TqzPDCalRGBColorSpace::ToXYZ(const TqzColor& AColor, double AXYZ[3]) const {
    if (!HasUsableWhite()) return false;
    const double gamma[3] = {FGammaR, FGammaG, FGammaB};
    double abc[3];
    for (int i = 0; i < 3; ++i) {
        const double g = std::isfinite(gamma[i]) && gamma[i] > 0 ? gamma[i] : 1.0;
        abc[i] = std::pow(std::clamp(FixedToDouble(AColor.Comps[i]), 0.0, 1.0), g);
    }
    // The matrix rows are the XYZ of the A, B and C primaries.
    for (int k = 0; k < 3; ++k) {
        const double v = FXYZMatrix[k] * abc[0] + FXYZMatrix[3 + k] * abc[1] + FXYZMatrix[6 + k] * abc[2];
        AXYZ[k] = std::isfinite(v) ? v : 0;
    }
    return true;
}

void TqzPDCalRGBColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    double xyz[3];
    if (!ToXYZ(Color, xyz)) {
        GrayColor = RGBRuleGray(Color.Comps[0], Color.Comps[1], Color.Comps[2], 0.299, 0.587, 0.114);
        return;
    }
    GrayColor = FixedFromDouble(ScreenGamma(xyz[1] / FWhiteY));
}

void TqzPDCalRGBColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    double xyz[3];
    if (!ToXYZ(Color, xyz)) {
        RGBRuleRGB(Color.Comps[0], Color.Comps[1], Color.Comps[2], RGBColor);
        return;
    }
    XYZToScreenRGB(xyz[0], xyz[1], xyz[2], RGBColor);
}

void TqzPDCalRGBColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    TqzRGB rgb;
    GetRGB(Color, rgb);
    RGBRuleCMYK(rgb.R, rgb.G, rgb.B, CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDCalRGBColorSpace::Copy() const {
    return std::make_unique<TqzPDCalRGBColorSpace>(FBaseObject);  // same parameters, no tag
}
