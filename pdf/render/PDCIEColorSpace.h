#pragma once
// The CIE-based spaces (CalGray, CalRGB, Lab) share their white and black
// points, read from the space's parameter dictionary, and the way from CIE
// XYZ to the screen's RGB.

#include "PDColorSpace.h"

#include <array>

class TqzPDDictionary;

// XYZ to linear RGB with the sRGB primaries.
extern const double kXYZToLinearRGB[3][3];

class TqzPDCIEColorSpace : public TqzPDColorSpace {
public:
    double GetWhiteX() const { return FWhiteX; }
    double GetWhiteY() const { return FWhiteY; }
    double GetWhiteZ() const { return FWhiteZ; }
    double GetBlackX() const { return FBlackX; }
    double GetBlackY() const { return FBlackY; }
    double GetBlackZ() const { return FBlackZ; }

protected:
    // Reads the points when the space has a parameter dictionary; without
    // one they stay 0.
    explicit TqzPDCIEColorSpace(TqzPDBaseObject* ABaseObject);
    // The parameter dictionary, or null.
    TqzPDDictionary* ParamDict() const;

    // Whether the white point can anchor a conversion: all three positive
    // and finite. Calibrated spaces without one convert like device spaces.
    bool HasUsableWhite() const;
    // A relative luminance in [0, 1] (clipped) through the sRGB transfer curve.
    static double ScreenGamma(double ALinear);
    // XYZ (in a space's own terms, its white point giving white) to linear
    // sRGB, row by row: the white point carried onto the screen's white
    // (the relative colorimetric intent that PDF takes by default), then
    // the sRGB primaries.
    static std::array<double, 9> ScreenMatrixFor(double AWhiteX, double AWhiteY, double AWhiteZ);

    double FWhiteX = 0, FWhiteY = 0, FWhiteZ = 0;
    double FBlackX = 0, FBlackY = 0, FBlackZ = 0;
    std::array<double, 9> FXYZToScreen{};  // set when the white point is usable
};
