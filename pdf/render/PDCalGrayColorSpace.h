#pragma once
// CalGray: one component; the calibration is read but converts like DeviceGray.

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
    double FGamma = 0;
};
