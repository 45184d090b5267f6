/*
 * Declares a four-component colour space without fields; its conversions take the colour by value,
 * so the caller's colour stays unchanged.
 */
#pragma once
// DeviceCMYK: cyan, magenta, yellow and black inks; RGB comes from the
// ink-cube interpolation.

#include "PDColorSpace.h"

class TqzPDDeviceCMYKColorSpace : public TqzPDColorSpace {
public:
    TqzPDDeviceCMYKColorSpace() = default;

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return 4; }
    TqzColorSpaceMode GetMode() const override { return csDeviceCMYK; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    // There is no state to carry over, so a new object serves as the copy.
    std::unique_ptr<TqzPDColorSpace> Copy() const override { return std::make_unique<TqzPDDeviceCMYKColorSpace>(); }
};
