#include "PDCIEColorSpace.h"

#include "PDColorParams.h"

#include <array>
#include <cmath>

TqzPDCIEColorSpace::TqzPDCIEColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    TqzPDDictionary* dict = ParamDict();
    if (!dict) return;
    const auto white = ReadNumberArray<3>(dict, "WhitePoint", {1, 1, 1});
    const auto black = ReadNumberArray<3>(dict, "BlackPoint", {0, 0, 0});
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
    if (HasUsableWhite()) FXYZToScreen = ScreenMatrixFor(FWhiteX, FWhiteY, FWhiteZ);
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

namespace {

// The sRGB transfer curve, exact.
double SRGBCurve(double ALinear) {
    return ALinear <= 0.0031308 ? 12.92 * ALinear : 1.055 * std::pow(ALinear, 1 / 2.4) - 0.055;
}

// The curve sampled at 4096 steps over [0, 1]; between samples it is
// interpolated, which stays within a thousandth of an 8-bit level.
constexpr int kCurveSteps = 4096;
const std::array<double, kCurveSteps + 1>& CurveTable() {
    static const std::array<double, kCurveSteps + 1> table = [] {
        std::array<double, kCurveSteps + 1> t{};
        for (int i = 0; i <= kCurveSteps; ++i) t[size_t(i)] = SRGBCurve(double(i) / kCurveSteps);
        return t;
    }();
    return table;
}

}  // namespace

double TqzPDCIEColorSpace::ScreenGamma(double ALinear) {
    if (!(ALinear > 0)) return 0;  // NaN too
    if (ALinear >= 1) return 1;
    const auto& table = CurveTable();
    const double at = ALinear * kCurveSteps;
    const int i = static_cast<int>(at);
    const double f = at - i;
    return table[size_t(i)] + f * (table[size_t(i) + 1] - table[size_t(i)]);
}

std::array<double, 9> TqzPDCIEColorSpace::ScreenMatrixFor(double AWhiteX, double AWhiteY, double AWhiteZ) {
    // The space's white is carried onto the screen's (D65) by the Bradford
    // transform: scaled apart in its three cone responses. A white whose
    // responses are not all positive is scaled in X, Y and Z instead.
    const double white[3] = {AWhiteX, AWhiteY, AWhiteZ};
    const double d65[3] = {kD65X, 1.0, kD65Z};
    double adapt[3][3];
    double whiteCone[3], d65Cone[3];
    bool bradford = true;
    for (int row = 0; row < 3; ++row) {
        const double* b = kBradford[row];
        whiteCone[row] = b[0] * white[0] + b[1] * white[1] + b[2] * white[2];
        d65Cone[row] = b[0] * d65[0] + b[1] * d65[1] + b[2] * d65[2];
        bradford = bradford && whiteCone[row] > 0;
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (!bradford) {
                adapt[row][col] = row == col ? d65[row] / white[row] : 0;
                continue;
            }
            double v = 0;
            for (int k = 0; k < 3; ++k) v += kBradfordInverse[row][k] * (d65Cone[k] / whiteCone[k]) * kBradford[k][col];
            adapt[row][col] = v;
        }
    std::array<double, 9> out{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k) out[size_t(row * 3 + col)] += kXYZToLinearRGB[row][k] * adapt[k][col];
    return out;
}
