/*
 * Declares a one-component colour space that adds no fields of its own; each conversion depends on
 * the colour passed in alone.
 */
#pragma once
// DeviceGray: one component, 0 black to 1 white.

#include "PDColorSpace.h"

class TqzPDDeviceGrayColorSpace : public TqzPDColorSpace {
public:
    TqzPDDeviceGrayColorSpace() = default;

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return 1; }
    TqzColorSpaceMode GetMode() const override { return csDeviceGray; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    // A fresh instance is enough, since this class holds nothing to copy.
    std::unique_ptr<TqzPDColorSpace> Copy() const override { return std::make_unique<TqzPDDeviceGrayColorSpace>(); }
};
