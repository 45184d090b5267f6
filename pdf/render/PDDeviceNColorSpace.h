#pragma once
// DeviceN: up to 32 named colorants, shown through the alternate space by
// the tint transform. Without a usable tint transform there is no alternate.

#include "PDColorSpace.h"
#include "PDFunction.h"

#include <string>

class TqzPDDeviceNColorSpace : public TqzPDColorSpace {
public:
    // ADepth counts the spaces around this one (the alternate is built one deeper).
    explicit TqzPDDeviceNColorSpace(TqzPDBaseObject* ABaseObject, int ADepth = 0);

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return FNoOfComps; }
    TqzColorSpaceMode GetMode() const override { return csDeviceN; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    // Empty outside the colorants.
    std::string GetColorantName(int32_t AIndex) const;
    TqzPDColorSpace* GetAlt() const { return FAlt.get(); }
    bool IsNonMarking() const { return FIsNonMarking; }

private:
    // A copy that shares the tint transform and copies the alternate.
    TqzPDDeviceNColorSpace(const TqzPDDeviceNColorSpace& AOther);
    TqzColor AltColor(const TqzColor& AColor) const;

    int32_t FNoOfComps = 0;
    std::array<std::string, 32> FNames;
    std::unique_ptr<TqzPDColorSpace> FAlt;
    // Shared by the copies of this space: a function does not change once built.
    std::shared_ptr<TqzPDFunction> FFunc;
    bool FIsNonMarking = false;
};
