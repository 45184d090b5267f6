/*
 * Turns a calibrated three-component colour into gray, RGB or CMYK. The constructor reads the
 * gammas and the matrix once and folds the matrix with the screen matrix into FABCToScreen, so a
 * conversion to RGB needs only Linear, one matrix step and the screen curve. Gray and RGB check
 * HasUsableWhite first and fall back to the plain RGB rules without it; CMYK is derived from the
 * RGB result.
 */
#include "PDCalRGBColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"

#include <algorithm>
#include <cmath>

TqzPDCalRGBColorSpace::TqzPDCalRGBColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    // An absent Gamma gives 1 for each component; one in a wrong form gives zeros, which Linear
    // then takes as 1.
    const auto gamma = ReadNumberArray<3>(dict, "Gamma", {1, 1, 1});
    FGammaR = gamma[0], FGammaG = gamma[1], FGammaB = gamma[2];
    FMatrix = ReadNumberArray<9>(dict, "Matrix", {});
    // The conversion takes an absent matrix as the identity, as PDF does;
    // the stored matrix stays as read.
    FXYZMatrix = dict->LookUp("Matrix") ? FMatrix : TqzMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The matrix rows are the XYZ of the A, B and C primaries; with the
    // screen matrix they make one step from the gamma-applied components.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Red from the B component (row 0, col 1), for example, sums screen elements 0, 1, 2
            // times matrix elements 3, 4, 5.
            double v = 0;
            for (int k = 0; k < 3; ++k) v += FXYZToScreen[size_t(row * 3 + k)] * FXYZMatrix[size_t(col * 3 + k)];
            FABCToScreen[size_t(row * 3 + col)] = std::isfinite(v) ? v : 0;
        }
}

void TqzPDCalRGBColorSpace::Linear(const TqzColor& AColor, double AABC[3]) const {
    const double gamma[3] = {FGammaR, FGammaG, FGammaB};
    for (int i = 0; i < 3; ++i) {
        const double v = std::clamp(FixedToDouble(AColor.Comps[i]), 0.0, 1.0);
        // A gamma that is zero, negative or not finite counts as 1. With 2.2, a component of 0.5
        // becomes about 0.218.
        const double g = std::isfinite(gamma[i]) && gamma[i] > 0 ? gamma[i] : 1.0;
        AABC[i] = g == 1 ? v : std::pow(v, g);
    }
}

void TqzPDCalRGBColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    if (!HasUsableWhite()) {
        GrayColor = RGBRuleGray(Color.Comps[0], Color.Comps[1], Color.Comps[2], 0.299, 0.587, 0.114);
        return;
    }
    double abc[3];
    Linear(Color, abc);
    // Gray needs only luminance: elements 1, 4 and 7 are the Y of the three primaries, taken
    // relative to the white's Y.
    const double y = FXYZMatrix[1] * abc[0] + FXYZMatrix[4] * abc[1] + FXYZMatrix[7] * abc[2];
    GrayColor = FixedFromDouble(ScreenGamma(y / FWhiteY));
}

void TqzPDCalRGBColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    if (!HasUsableWhite()) {
        RGBRuleRGB(Color.Comps[0], Color.Comps[1], Color.Comps[2], RGBColor);
        return;
    }
    double abc[3];
    Linear(Color, abc);
    const auto& m = FABCToScreen;
    RGBColor = {FixedFromDouble(ScreenGamma(m[0] * abc[0] + m[1] * abc[1] + m[2] * abc[2])),
                FixedFromDouble(ScreenGamma(m[3] * abc[0] + m[4] * abc[1] + m[5] * abc[2])),
                FixedFromDouble(ScreenGamma(m[6] * abc[0] + m[7] * abc[1] + m[8] * abc[2]))};
}

void TqzPDCalRGBColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    TqzRGB rgb;
    GetRGB(Color, rgb);
    RGBRuleCMYK(rgb.R, rgb.G, rgb.B, CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDCalRGBColorSpace::Copy() const {
    return std::make_unique<TqzPDCalRGBColorSpace>(FBaseObject);  // same parameters, no tag
}
