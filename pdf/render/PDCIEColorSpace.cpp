#include "PDCIEColorSpace.h"

#include "PDColorParams.h"

#include <cmath>

TqzPDCIEColorSpace::TqzPDCIEColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    const auto white = ReadNumberArray<3>(dict, "WhitePoint", {1, 1, 1});
    const auto black = ReadNumberArray<3>(dict, "BlackPoint", {0, 0, 0});
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
}

TqzPDDictionary* TqzPDCIEColorSpace::ParamDict() const { return ColorSpaceParamDict(FBaseObject); }

namespace {
// The screen's white, D65, with Y = 1.
constexpr double kD65X = 0.950456, kD65Z = 1.088754;
// XYZ to the Bradford cone responses, and back.
constexpr double kBradford[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
constexpr double kBradfordInverse[3][3] = {
    {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
}  // namespace

const double kXYZToLinearRGB[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

bool TqzPDCIEColorSpace::HasUsableWhite() const {
    for (double v : {FWhiteX, FWhiteY, FWhiteZ})
        if (!(std::isfinite(v) && v > 0)) return false;
    return true;
}

double TqzPDCIEColorSpace::ScreenGamma(double ALinear) {
    if (!(ALinear > 0)) return 0;  // NaN too
    if (ALinear >= 1) return 1;
    return ALinear <= 0.0031308 ? 12.92 * ALinear : 1.055 * std::pow(ALinear, 1 / 2.4) - 0.055;
}

void TqzPDCIEColorSpace::XYZToScreenRGB(double X, double Y, double Z, TqzRGB& ARGB) const {
    // The space's white is carried onto the screen's (D65) by the Bradford
    // transform: scaled apart in its three cone responses. A white whose
    // responses are not all positive is scaled in X, Y and Z instead.
    const double in[3] = {X, Y, Z};
    const double white[3] = {FWhiteX, FWhiteY, FWhiteZ};
    const double d65[3] = {kD65X, 1.0, kD65Z};
    double cone[3], whiteCone[3], d65Cone[3];
    bool bradford = true;
    for (int row = 0; row < 3; ++row) {
        const double* b = kBradford[row];
        cone[row] = b[0] * in[0] + b[1] * in[1] + b[2] * in[2];
        whiteCone[row] = b[0] * white[0] + b[1] * white[1] + b[2] * white[2];
        d65Cone[row] = b[0] * d65[0] + b[1] * d65[1] + b[2] * d65[2];
        bradford = bradford && whiteCone[row] > 0;
    }
    double xyz[3];
    for (int row = 0; row < 3; ++row) {
        if (!bradford) {
            xyz[row] = in[row] * (d65[row] / white[row]);
            continue;
        }
        const double* b = kBradfordInverse[row];
        xyz[row] = 0;
        for (int k = 0; k < 3; ++k) xyz[row] += b[k] * cone[k] * (d65Cone[k] / whiteCone[k]);
    }
    int32_t out[3];
    for (int row = 0; row < 3; ++row) {
        const double* m = kXYZToLinearRGB[row];
        out[row] = FixedFromDouble(ScreenGamma(m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2]));
    }
    ARGB = {out[0], out[1], out[2]};
}
