#pragma once
// CalGray: one component; the calibration is read but converts like DeviceGray.

#include "PDColorSpace.h"

class TqzPDCalGrayColorSpace : public TqzPDColorSpace {
public:
    explicit TqzPDCalGrayColorSpace(TqzPDBaseObject* ABaseObject);

    void GetDefaultColor(TqzColor& Color) const override { Color.Comps[0] = 0; }
    int32_t GetNoOfComps() const override { return 1; }
    TqzColorSpaceMode GetMode() const override { return csCalGray; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    double GetWhiteX() const { return FWhiteX; }
    double GetWhiteY() const { return FWhiteY; }
    double GetWhiteZ() const { return FWhiteZ; }
    double GetBlackX() const { return FBlackX; }
    double GetBlackY() const { return FBlackY; }
    double GetBlackZ() const { return FBlackZ; }
    double GetGamma() const { return FGamma; }

private:
    double FWhiteX = 0, FWhiteY = 0, FWhiteZ = 0;
    double FBlackX = 0, FBlackY = 0, FBlackZ = 0;
    double FGamma = 0;
};
