#pragma once
// Pattern: colours are patterns, not components. An uncoloured pattern
// takes its colour from the components given with it, read through the
// underlying space of [/Pattern base]. The graphics state takes a pattern
// colour's RGB from its first three components directly.

#include "PDColorSpace.h"

class TqzPDPatternColorSpace : public TqzPDColorSpace {
public:
    // ABaseObject is the [/Pattern base] array, or nullptr (or a one-element
    // array) for a space without an underlying space.
    explicit TqzPDPatternColorSpace(TqzPDBaseObject* ABaseObject = nullptr, int ADepth = 0);
    ~TqzPDPatternColorSpace() override;

    void GetDefaultColor(TqzColor&) const override {}
    int32_t GetNoOfComps() const override { return 0; }
    TqzColorSpaceMode GetMode() const override { return csPattern; }
    void GetGray(TqzColor, int32_t& GrayColor) const override { BlackGray(GrayColor); }
    void GetRGB(TqzColor, TqzRGB& RGBColor) const override { BlackRGB(RGBColor); }
    void GetCMYK(TqzColor, TqzCMYK& CMYKColor) const override { BlackCMYK(CMYKColor); }
    std::unique_ptr<TqzPDColorSpace> Copy() const override;
    // The underlying space of an uncoloured pattern, or nullptr.
    TqzPDColorSpace* GetUnder() const { return FUnder.get(); }

private:
    TqzPDPatternColorSpace(const TqzPDPatternColorSpace& AOther);
    std::unique_ptr<TqzPDColorSpace> FUnder;
    int FDepth = 0;
};
