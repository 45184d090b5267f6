#pragma once
// CalGray: one component, a luminance through the space's gamma, shown
// on the screen through the sRGB curve.

#include "PDCIEColorSpace.h"

class TqzPDCalGrayColorSpace : public TqzPDCIEColorSpace {
public:
    explicit TqzPDCalGrayColorSpace(TqzPDBaseObject* ABaseObject);

    void GetDefaultColor(TqzColor& Color) const override { Color.Comps[0] = 0; }
    int32_t GetNoOfComps() const override { return 1; }
    TqzColorSpaceMode GetMode() const override { return csCalGray; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    double GetGamma() const { return FGamma; }

private:
    // The screen's gray (16.16) for the component.
    int32_t ScreenGray(int32_t AC0) const;

    double FGamma = 0;
};
