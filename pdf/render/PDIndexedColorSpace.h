#pragma once
// Indexed: one component, an index into a lookup table of base-space colours.

#include "PDColorSpace.h"

#include <string>

class TqzPDIndexedColorSpace : public TqzPDColorSpace {
public:
    // ADepth counts the spaces around this one (the base is built one deeper).
    explicit TqzPDIndexedColorSpace(TqzPDBaseObject* ABaseObject, int ADepth = 0);

    void GetDefaultColor(TqzColor& Color) const override { Color.Comps[0] = 0; }
    int32_t GetNoOfComps() const override { return 1; }
    TqzColorSpaceMode GetMode() const override { return csIndexed; }
    void GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                          double MaxImgPixel) const override;
    void GetGray(TqzColor Color, int32_t& GrayColor) const override;
    void GetRGB(TqzColor Color, TqzRGB& RGBColor) const override;
    void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const override;
    std::unique_ptr<TqzPDColorSpace> Copy() const override;

    // The base colour of a colour's table entry: BaseColor keeps its
    // entries past the base's component count. A refused space leaves it as it is.
    void MapColorToBase(const TqzColor& Color, TqzColor& BaseColor) const;

    TqzPDColorSpace* GetBase() const { return FBase.get(); }
    // A base and a table: a space whose hival lies outside 0 ... 255 (or
    // that has no base) is refused and converts every colour to black.
    bool Usable() const { return FBase && !FLookup.empty(); }
    int32_t GetIndexHigh() const { return FIndexHigh; }
    // Base component count × (hival + 1) bytes, entry by entry.
    const std::string& GetLookup() const { return FLookup; }
    // The lookup string as stored in the file (hex text for a hex string).
    const std::string& GetIndexArray() const { return FIndexArray; }

private:
    // A copy of the table and of the base (which shares its tint transform).
    TqzPDIndexedColorSpace(const TqzPDIndexedColorSpace& AOther);
    std::unique_ptr<TqzPDColorSpace> FBase;
    int32_t FIndexHigh = 0;
    std::string FLookup;
    std::string FIndexArray;
};
