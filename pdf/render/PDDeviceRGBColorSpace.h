/*
 * Declares a three-component colour space that adds no fields, so conversions depend on nothing
 * but the colour they are given.
 */
#pragma once
// DeviceRGB: red, green and blue.

#include "PDColorSpace.h"

class TqzPDDeviceRGBColorSpace : public TqzPDColorSpace {
public:
    TqzPDDeviceRGBColorSpace() = default;

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return 3; }
    TqzColorSpaceMode GetMode() const override { return csDeviceRGB; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    // The copy is built anew because this class has no state to hand on.
    std::unique_ptr<TqzPDColorSpace> Copy() const override { return std::make_unique<TqzPDDeviceRGBColorSpace>(); }
};
