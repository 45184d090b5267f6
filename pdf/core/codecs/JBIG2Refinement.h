#pragma once
// The generic refinement region: a bitmap coded relative to a reference
// bitmap (an earlier region, a symbol, or the page itself), as a segment of
// its own and as the engine behind refined symbols.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Segment.h"

#include <algorithm>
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

// The 8192 refinement contexts every refinement user needs.
inline constexpr size_t RefinementContexts = 8192;

// Reference offsets beyond this only move the reference out of reach of
// every pixel (bitmaps are far narrower); offsets from the data are
// clamped to it, so x - dx stays within an int.
inline constexpr int32_t MaxReferenceOffset = int32_t(1) << 30;
inline int32_t ClampReferenceOffset(int64_t AOffset) {
    return int32_t(std::clamp<int64_t>(AOffset, -MaxReferenceOffset, MaxReferenceOffset));
}

// Decodes ABitmap (AParams' size, all white), refining AReference with the
// 8192-entry refinement contexts AGR. When the decoder fails (its data ran
// out), the rows decoded so far stay in ABitmap.
void DecodeRefinement(TqzArithmeticDecoder& ADecoder, TqzCX& AGR, const TqzRefinementParams& AParams,
                      const TqzImageBitmap& AReference, TqzJBIG2Budget& ABudget, TqzImageBitmap& ABitmap);
// The same into a new bitmap.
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

protected:
    // The reference goes too: the page's part handed over, or the referred
    // region's bitmap, which that region still holds.
    void ForgetRegionBitmap() override {
        FregionBitmap.reset();
        FreferenceBitmap.reset();
    }

private:
    TqzIOStream FsubInputStream;
    TqzSegmentHeader* FReferenceSegment = nullptr;
    jbig2::TqzRefinementParams FParams;
    TqzBitmapPtr FreferenceBitmap;
    TqzBitmapPtr FregionBitmap;
};
