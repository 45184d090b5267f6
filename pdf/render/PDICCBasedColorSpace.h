#pragma once
// ICCBased: the profile is not interpreted; colours convert through the
// alternate device space (named by /Alternate, else chosen by /N).

#include "PDColorSpace.h"

class TqzPDICCBasedColorSpace : public TqzPDColorSpace {
public:
    explicit TqzPDICCBasedColorSpace(TqzPDBaseObject* ABaseObject);

    void GetDefaultColor(TqzColor& Color) const override;
    // /N, not the alternate's count.
    int32_t GetNoOfComps() const override { return FNoOfComps; }
    TqzColorSpaceMode GetMode() const override { return csICCBased; }
    void GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                          double MaxImgPixel) const override;
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    // The alternate, or nullptr when none could be chosen.
    TqzPDColorSpace* GetAlt() const { return FAlt.get(); }
    double GetRangeMin(int32_t Index) const { return FRangeMin[Index]; }
    double GetRangeMax(int32_t Index) const { return FRangeMax[Index]; }

private:
    int32_t FNoOfComps = 0;
    std::unique_ptr<TqzPDColorSpace> FAlt;
    std::array<double, 4> FRangeMin{};
    std::array<double, 4> FRangeMax{};
    TqzPDBaseObject* FICCProfileStream = nullptr;  // kept, never read
};
