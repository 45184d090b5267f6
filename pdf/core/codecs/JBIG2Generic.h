#pragma once
// The generic region: a bitmap coded pixel by pixel with the arithmetic
// decoder in one of four templates (with typical prediction and adaptive
// template pixels), or with MMR. It is a segment of its own and the engine
// under symbol dictionaries, pattern dictionaries and halftone regions.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Segment.h"

#include <array>

namespace jbig2 {

struct TqzGenericParams {
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int FgbTemplate = 0;
    bool FisTPGDon = false;
    bool FuseExtTemplates = false;
    // Adaptive pixels relative to the pixel decoded: a region's own are
    // signed bytes, but a pattern dictionary's first lies one pattern
    // width (up to 255) to the left.
    std::array<int16_t, 12> FgbAtX{};
    std::array<int16_t, 12> FgbAtY{};
    // Pixels set here are not coded and stay white (halftone skipping).
    const TqzImageBitmap* FSkip = nullptr;
};

// The nominal adaptive template pixels of a template (and what a generic
// region with few AT pixels uses for the others).
void NominalAT(int ATemplate, TqzGenericParams& AParams);

// Decodes AParams' bitmap into ABitmap (of that size, all white) with the
// 65536-entry generic contexts AGB. Raises TqzJBIG2Exception when the work
// budget or the coded data runs out; the rows decoded until then stay in
// ABitmap, and ARowsDone (when given) holds how many rows were completed.
void DecodeGenericArithmetic(TqzArithmeticDecoder& ADecoder, TqzCX& AGB, const TqzGenericParams& AParams,
                             TqzImageBitmap& ABitmap, TqzJBIG2Budget& ABudget, int32_t* ARowsDone = nullptr);

}  // namespace jbig2

class TqzGenericRegion : public TqzIRegion {
public:
    // Parses the data header; raises TqzJBIG2Exception when it is damaged.
    TqzGenericRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes once; a damaged or short coding gives the rows decoded.
    TqzBitmapPtr GetRegionBitmap() override;

protected:
    void ForgetRegionBitmap() override { FregionBitmap.reset(); }

private:
    TqzIOStream FsubInputStream;
    jbig2::TqzGenericParams FParams;
    bool FisMMREncoded = false;
    int64_t FdataOffset = 0;
    int64_t FdataLength = 0;
    TqzBitmapPtr FregionBitmap;
};
