#pragma once
// Halftone coding: a pattern dictionary holds a row of equally sized
// patterns; a halftone region stores a grid of gray values (as Gray-coded
// bit planes) and draws, at each grid point, the pattern its value selects.

#include "JBIG2Segment.h"

class TqzPatternDictionary : public TqzIDictionary {
public:
    TqzPatternDictionary(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes on the first call; the same list afterwards. Data that cannot
    // be decoded gives no patterns.
    const std::vector<TqzBitmapPtr>& GetDictionary() override;

private:
    TqzIOStream FsubInputStream;
    int FhdTemplate = 0;
    bool FisMMREncoded = false;
    int32_t FhdpWidth = 0, FhdpHeight = 0;
    uint32_t FgrayMax = 0;
    bool FDecoded = false;
    std::vector<TqzBitmapPtr> Fpatterns;
};

class TqzHalftoneRegion : public TqzIRegion {
public:
    TqzHalftoneRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes once; a grid that cannot be decoded leaves the cells drawn so
    // far.
    TqzBitmapPtr GetRegionBitmap() override;

protected:
    void ForgetRegionBitmap() override { FhalftoneRegionBitmap.reset(); }

private:
    TqzSegmentHeader& FsegmentHeader;
    TqzIOStream FsubInputStream;
    int FhDefaultPixel = 0;
    FCombinationOPerator FhCombinationOperator = OROP;
    bool FhSkipEnabled = false;
    int FhTemplate = 0;
    bool FisMMREncoded = false;
    uint32_t FhGridWidth = 0, FhGridHeight = 0;
    int32_t FhGridX = 0, FhGridY = 0;
    uint16_t FhRegionX = 0, FhRegionY = 0;
    TqzBitmapPtr FhalftoneRegionBitmap;
};
