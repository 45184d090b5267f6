/*
 * Converts L, a, b colours to RGB by way of XYZ, and derives gray and CMYK from that RGB. The
 * constructor reads the a and b limits and works out one scale factor per channel from the white
 * point, which GetRGB then applies to each colour.
 */
#include "PDLabColorSpace.h"

#include "PDColorParams.h"
#include "PDColorRules.h"

#include <cmath>

namespace {

// Cubes larger values and follows a straight line below the limit. The two pieces meet there, both
// giving about 0.008856.
double LabInverse(double f) {
    return f >= 0.20689655172413793 ? f * f * f : 0.12841854934601665 * (f - 0.13793103448275862);
}

double UnitClip(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// 0 moved into [min, max].
double ZeroInRange(double AMin, double AMax) { return AMin > 0 ? AMin : AMax < 0 ? AMax : 0; }

}  // namespace

TqzPDLabColorSpace::TqzPDLabColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDCIEColorSpace(ABaseObject) {
    if (TqzPDDictionary* dict = ParamDict()) {
        const auto range = ReadNumberArray<4>(dict, "Range", {-100, 100, -100, 100});
        FAMin = range[0], FAMax = range[1], FBMin = range[2], FBMax = range[3];
    }
    // Outside the condition, so that the factors are set even without a parameter dictionary.
    ComputeNormalisers();
}

// Each factor is the reciprocal of what the white point itself gives in that channel, so L = 100
// with a = b = 0 comes out as 1 in every channel whose sum is not zero.
void TqzPDLabColorSpace::ComputeNormalisers() {
    double k[3];
    for (int row = 0; row < 3; ++row) {
        const double p =
            kXYZToLinearRGB[row][0] * FWhiteX + kXYZToLinearRGB[row][1] * FWhiteY + kXYZToLinearRGB[row][2] * FWhiteZ;
        // A white point that zeroes a channel leaves that channel black.
        k[row] = p == 0 ? 0 : 1 / p;
    }
    FKR = k[0], FKG = k[1], FKB = k[2];
}

void TqzPDLabColorSpace::GetDefaultColor(TqzColor& Color) const {
    Color.Comps[0] = 0;
    // Zero may lie outside the range: limits of 20 and 100 give 20.
    Color.Comps[1] = FixedFromDouble(ZeroInRange(FAMin, FAMax));
    Color.Comps[2] = FixedFromDouble(ZeroInRange(FBMin, FBMax));
}

void TqzPDLabColorSpace::GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                                          double) const {
    DecodeLow[0] = 0, DecodeRange[0] = 100;
    // The second value is a span, not an upper limit: -100 to 100 gives a low of -100 and a range
    // of 200.
    DecodeLow[1] = FAMin, DecodeRange[1] = FAMax - FAMin;
    DecodeLow[2] = FBMin, DecodeRange[2] = FBMax - FBMin;
}

void TqzPDLabColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    const double L = FixedToDouble(Color.Comps[0]);
    const double a = FixedToDouble(Color.Comps[1]);
    const double b = FixedToDouble(Color.Comps[2]);
    // For L = 50 and a = b = 0 all three values are 66 / 116, about 0.569, whose cube is 0.184 of
    // the white point.
    const double fy = (L + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const double xyz[3] = {FWhiteX * LabInverse(fx), FWhiteY * LabInverse(fy), FWhiteZ * LabInverse(fz)};
    double rgb[3];
    for (int row = 0; row < 3; ++row)
        rgb[row] =
            kXYZToLinearRGB[row][0] * xyz[0] + kXYZToLinearRGB[row][1] * xyz[1] + kXYZToLinearRGB[row][2] * xyz[2];
    // Clipping comes first because the matrix can give negative values, whose square root is not a
    // number. The root serves as the transfer curve: 0.184 becomes about 0.429.
    RGBColor.R = FixedFromDouble(std::sqrt(UnitClip(FKR * rgb[0])));
    RGBColor.G = FixedFromDouble(std::sqrt(UnitClip(FKG * rgb[1])));
    RGBColor.B = FixedFromDouble(std::sqrt(UnitClip(FKB * rgb[2])));
}

void TqzPDLabColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    TqzRGB rgb;
    GetRGB(Color, rgb);
    GrayColor = RGBRuleGray(rgb.R, rgb.G, rgb.B, 0.299, 0.587, 0.114);
}

void TqzPDLabColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    TqzRGB rgb;
    GetRGB(Color, rgb);
    RGBRuleCMYK(rgb.R, rgb.G, rgb.B, CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDLabColorSpace::Copy() const {
    return std::make_unique<TqzPDLabColorSpace>(FBaseObject);  // same parameters, no tag
}
