#pragma once
// The generic refinement region: a bitmap coded relative to a reference
// bitmap (an earlier region, a symbol, or the page itself), as a segment of
// its own and as the engine behind refined symbols.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Segment.h"

#include <array>

namespace jbig2 {

struct TqzRefinementParams {
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int FTemplate = 0;
    bool FisTPGROn = false;
    int32_t FreferenceDX = 0;
    int32_t FreferenceDY = 0;
    // GRAT1 (x, y) on the bitmap being decoded, GRAT2 (x, y) on the reference.
    std::array<int8_t, 4> FgrAt{-1, -1, -1, -1};
};

// Decodes a AParams-sized bitmap refining AReference with the 8192-entry
// refinement contexts AGR.
TqzBitmapPtr DecodeRefinement(TqzArithmeticDecoder& ADecoder, TqzCX& AGR, const TqzRefinementParams& AParams,
                              const TqzImageBitmap& AReference, TqzJBIG2Budget& ABudget);

}  // namespace jbig2

class TqzGenericRefinementRegion : public TqzIRegion {
public:
    TqzGenericRefinementRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes once. The reference is the referred-to region's bitmap, or
    // the one set by SetPageReference.
    TqzBitmapPtr GetRegionBitmap() override;
    // True when the segment refers to no region: it then refines the part
    // of the page under it, which the page hands over first.
    bool RefinesPage() const { return FReferenceSegment == nullptr; }
    void SetPageReference(TqzBitmapPtr AReference) { FreferenceBitmap = std::move(AReference); }

private:
    TqzIOStream FsubInputStream;
    TqzSegmentHeader* FReferenceSegment = nullptr;
    jbig2::TqzRefinementParams FParams;
    TqzBitmapPtr FreferenceBitmap;
    TqzBitmapPtr FregionBitmap;
};
