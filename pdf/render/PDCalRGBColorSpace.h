#pragma once
// CalRGB: three components, each through its gamma, then through the
// matrix to CIE XYZ, shown on the screen as sRGB relative to the space's
// white point. Without a usable white point it converts like DeviceRGB
// (gray with the weights 0.299, 0.587, 0.114).

#include "PDCIEColorSpace.h"

class TqzPDCalRGBColorSpace : public TqzPDCIEColorSpace {
public:
    explicit TqzPDCalRGBColorSpace(TqzPDBaseObject* ABaseObject);

    void GetDefaultColor(TqzColor& Color) const override { Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0; }
    int32_t GetNoOfComps() const override { return 3; }
    TqzColorSpaceMode GetMode() const override { return csCalRGB; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    double GetGammaR() const { return FGammaR; }
    double GetGammaG() const { return FGammaG; }
    double GetGammaB() const { return FGammaB; }
    const TqzMatrix& GetMatrix() const { return FMatrix; }

private:
    // The components clipped to [0, 1] and through their gammas.
    void Linear(const TqzColor& AColor, double AABC[3]) const;

    double FGammaR = 0, FGammaG = 0, FGammaB = 0;
    TqzMatrix FMatrix{};
    TqzMatrix FXYZMatrix{};    // the matrix the conversion uses
    TqzMatrix FABCToScreen{};  // gamma-applied components to linear sRGB, row by row
};
