/*
 * Declares a three-component colour space that adds its own a and b limits and three channel
 * factors to what its CIE base holds, and overrides the conversions to gray, RGB and CMYK.
 */
#pragma once
// CIE L*a*b*: converted to RGB through XYZ with fixed sRGB primaries, each
// channel normalised by the white point's own product.

#include "PDCIEColorSpace.h"

class TqzPDLabColorSpace : public TqzPDCIEColorSpace {
public:
    explicit TqzPDLabColorSpace(TqzPDBaseObject* ABaseObject);

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return 3; }
    TqzColorSpaceMode GetMode() const override { return csLab; }
    void GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                          double MaxImgPixel) const override;
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    // The caller owns the result, typed as the base class.
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    double GetAMin() const { return FAMin; }
    double GetAMax() const { return FAMax; }
    double GetBMin() const { return FBMin; }
    double GetBMax() const { return FBMax; }

private:
    void ComputeNormalisers();

    // All four limits start at zero, and the getters hand them out exactly as stored.
    double FAMin = 0, FAMax = 0, FBMin = 0, FBMax = 0;
    double FKR = 0, FKG = 0, FKB = 0;
};
