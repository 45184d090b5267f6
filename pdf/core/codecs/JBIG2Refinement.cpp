/*
 * Decodes bitmaps coded as corrections to a reference bitmap: an arithmetic decoder yields each
 * pixel under a context built from pixels already decoded and from reference pixels around the
 * same spot. The region's constructor reads only the header and picks the reference segment; the
 * pixels wait for the first GetRegionBitmap call. By then a reference must exist, either the
 * referred region's bitmap or the part of the page that TqzJBIG2Page sets beforehand.
 */
#include "JBIG2Refinement.h"

TqzBitmapPtr jbig2::DecodeRefinement(TqzArithmeticDecoder& ADecoder, TqzCX& AGR,
                                     const TqzRefinementParams& AParams, const TqzImageBitmap& AReference,
                                     TqzJBIG2Budget& ABudget) {
    auto out = std::make_shared<TqzImageBitmap>(AParams.FWidth, AParams.FHeight);
    DecodeRefinement(ADecoder, AGR, AParams, AReference, ABudget, *out);
    return out;
}

void jbig2::DecodeRefinement(TqzArithmeticDecoder& ADecoder, TqzCX& AGR, const TqzRefinementParams& AParams,
                             const TqzImageBitmap& AReference, TqzJBIG2Budget& ABudget, TqzImageBitmap& ABitmap) {
    const int32_t w = AParams.FWidth, h = AParams.FHeight;
    // The extra h makes even rows of zero width cost something.
    ABudget.Charge(int64_t(w) * h + h);
    TqzImageBitmap& bm = ABitmap;
    const TqzImageBitmap& ref = AReference;
    const int32_t dx = ClampReferenceOffset(AParams.FreferenceDX), dy = ClampReferenceOffset(AParams.FreferenceDY);
    const bool t0 = AParams.FTemplate == 0;
    const int ax1 = AParams.FgrAt[0], ay1 = AParams.FgrAt[1];
    const int ax2 = AParams.FgrAt[2], ay2 = AParams.FgrAt[3];
    // The bit order is the index into AGR, so it must stay as it is. Template 0 gives 13 bits, two
    // of them at the adjustable FgrAt positions; template 1 gives 10 and ignores FgrAt.
    auto context = [&](int32_t x, int32_t y) -> uint32_t {
        const int32_t rx = x - dx, ry = y - dy;
        if (t0) {
            return uint32_t(bm.GetPixel(x - 1, y)) | uint32_t(bm.GetPixel(x + 1, y - 1)) << 1 |
                   uint32_t(bm.GetPixel(x, y - 1)) << 2 | uint32_t(bm.GetPixel(x + ax1, y + ay1)) << 3 |
                   uint32_t(ref.GetPixel(rx + 1, ry + 1)) << 4 | uint32_t(ref.GetPixel(rx, ry + 1)) << 5 |
                   uint32_t(ref.GetPixel(rx - 1, ry + 1)) << 6 | uint32_t(ref.GetPixel(rx + 1, ry)) << 7 |
                   uint32_t(ref.GetPixel(rx, ry)) << 8 | uint32_t(ref.GetPixel(rx - 1, ry)) << 9 |
                   uint32_t(ref.GetPixel(rx + 1, ry - 1)) << 10 | uint32_t(ref.GetPixel(rx, ry - 1)) << 11 |
                   uint32_t(ref.GetPixel(rx + ax2, ry + ay2)) << 12;
        }
        return uint32_t(bm.GetPixel(x - 1, y)) | uint32_t(bm.GetPixel(x + 1, y - 1)) << 1 |
               uint32_t(bm.GetPixel(x, y - 1)) << 2 | uint32_t(bm.GetPixel(x - 1, y - 1)) << 3 |
               uint32_t(ref.GetPixel(rx + 1, ry + 1)) << 4 | uint32_t(ref.GetPixel(rx, ry + 1)) << 5 |
               uint32_t(ref.GetPixel(rx + 1, ry)) << 6 | uint32_t(ref.GetPixel(rx, ry)) << 7 |
               uint32_t(ref.GetPixel(rx - 1, ry)) << 8 | uint32_t(ref.GetPixel(rx, ry - 1)) << 9;
    };
    // The context in which only the reference pixel at (rx, ry) is set: bit 8 in template 0, bit 7
    // in template 1.
    const uint32_t sltp = t0 ? 0x0100 : 0x0080;
    int ltp = 0;
    for (int32_t y = 0; y < h; ++y) {
        // The decoded bit toggles ltp rather than setting it, so the state carries over from row
        // to row.
        if (AParams.FisTPGROn) ltp ^= ADecoder.Decode(AGR, sltp);
        uint8_t* row = bm.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            int pix = -1;
            if (ltp) {
                // Typical prediction: a pixel whose reference neighbourhood is
                // all one colour takes that colour without a decision.
                const int32_t rx = x - dx, ry = y - dy;
                const int c = ref.GetPixel(rx, ry);
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j)
                    for (int i = -1; i <= 1 && uniform; ++i)
                        if (ref.GetPixel(rx + i, ry + j) != c) uniform = false;
                if (uniform) pix = c;
            }
            // A predicted pixel takes nothing from the decoder.
            if (pix < 0) pix = ADecoder.Decode(AGR, context(x, y));
            // Bits are only ever set, so ABitmap must come in blank. The write can't be put off,
            // as the next context reads this pixel. For x = 10 it sets 0x20 in byte 1.
            if (pix) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
}

TqzGenericRefinementRegion::TqzGenericRefinementRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis)
    : FsubInputStream(std::move(Asis)) {
    FregionInfo.ParseHeader(FsubInputStream);
    const uint8_t flags = FsubInputStream.GetU8();
    FParams.FTemplate = flags & 1;
    FParams.FisTPGROn = (flags >> 1) & 1;
    // Template 1 has no such bytes; reading them would eat into the coded data.
    if (FParams.FTemplate == 0)
        for (auto& v : FParams.FgrAt) v = FsubInputStream.GetS8();
    FParams.FWidth = FregionInfo.FbitmapWidth;
    FParams.FHeight = FregionInfo.FbitmapHeight;
    // The first region referred to wins; with none, FReferenceSegment stays null.
    for (TqzSegmentHeader* h : AHeader.GetRTSegments())
        if (jbig2::IsRegion(h->GetSegmentType())) {
            FReferenceSegment = h;
            break;
        }
}

TqzBitmapPtr TqzGenericRefinementRegion::GetRegionBitmap() {
    if (FregionBitmap) return FregionBitmap;
    // The reference may itself be a refinement, so the call below can recurse.
    jbig2::TqzJBIG2Budget::Nesting nesting(FsubInputStream.Budget());
    if (FReferenceSegment) {
        auto* region = dynamic_cast<TqzIRegion*>(FReferenceSegment->GetSegmentData());
        if (region) FreferenceBitmap = region->GetRegionBitmap();
    }
    if (!FreferenceBitmap) throw TqzJBIG2Exception("JBIG2 refinement without a reference");
    TqzArithmeticDecoder decoder(FsubInputStream);
    TqzCX gr(jbig2::RefinementContexts);
    // Made outside the try so that it outlives a failed decode; the overload returning a new
    // bitmap would lose the finished rows.
    auto region = std::make_shared<TqzImageBitmap>(FParams.FWidth, FParams.FHeight);
    try {
        jbig2::DecodeRefinement(decoder, gr, FParams, *FreferenceBitmap, FsubInputStream.Budget(), *region);
    } catch (const TqzJBIG2Exception&) {
        // The rows decoded before the data ran out stay; the rest is blank.
    }
    // A partly decoded bitmap is kept too, so later calls don't try again.
    FregionBitmap = region;
    return FregionBitmap;
}
