#pragma once
// Separation: one tint of a named colorant, shown through its alternate
// space by the tint transform.

#include "PDColorSpace.h"
#include "PDFunction.h"

#include <string>

class TqzPDSeparationColorSpace : public TqzPDColorSpace {
public:
    // ADepth counts the spaces around this one (the alternate is built one deeper).
    explicit TqzPDSeparationColorSpace(TqzPDBaseObject* ABaseObject, int ADepth = 0);

    void GetDefaultColor(TqzColor& Color) const override;
    int32_t GetNoOfComps() const override { return 1; }
    TqzColorSpaceMode GetMode() const override { return csSeparation; }
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    const std::string& GetColorantName() const { return FName; }
    TqzPDColorSpace* GetAlt() const { return FAlt.get(); }
    TqzPDFunction* GetFunction() const { return FFunc.get(); }
    bool IsNonMarking() const { return FIsNonMarking; }

private:
    // A copy that shares the tint transform and copies the alternate.
    TqzPDSeparationColorSpace(const TqzPDSeparationColorSpace& AOther);
    // The alternate colour of a tint through the tint transform (all
    // outputs 0 without one).
    TqzColor AltColor(double ATint) const;

    std::string FName;
    std::unique_ptr<TqzPDColorSpace> FAlt;
    // Shared by the copies of this space: a function does not change once built.
    std::shared_ptr<TqzPDFunction> FFunc;
    bool FIsNonMarking = false;
};
