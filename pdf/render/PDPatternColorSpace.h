#pragma once
// Pattern: colours are patterns, not components. The graphics state takes
// a pattern colour's RGB from its first three components directly.

#include "PDColorSpace.h"

class TqzPDPatternColorSpace : public TqzPDColorSpace {
public:
    // ABaseObject is the [/Pattern ...] array, or nullptr for the space the
    // interpreter makes for cs and CS.
    explicit TqzPDPatternColorSpace(TqzPDBaseObject* ABaseObject = nullptr) : TqzPDColorSpace(ABaseObject) {}

    void GetDefaultColor(TqzColor&) const override {}
    int32_t GetNoOfComps() const override { return 0; }
    TqzColorSpaceMode GetMode() const override { return csPattern; }
    void GetGray(TqzColor, int32_t& GrayColor) const override { BlackGray(GrayColor); }
    void GetRGB(TqzColor, TqzRGB& RGBColor) const override { BlackRGB(RGBColor); }
    void GetCMYK(TqzColor, TqzCMYK& CMYKColor) const override { BlackCMYK(CMYKColor); }
    std::unique_ptr<TqzPDColorSpace> Copy() const override {
        return std::make_unique<TqzPDPatternColorSpace>(FBaseObject);
    }
    // The underlying space of an uncoloured pattern: never read, so nullptr.
    TqzPDColorSpace* GetUnder() const { return nullptr; }
};
