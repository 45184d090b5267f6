/*
 * Stores one-bit pixels in byte-aligned rows, leftmost pixel in the top bit, and fills, cuts out
 * and combines them a byte at a time. GetRegionOfInterest and Blit both step through target bytes
 * and let Extract8 gather the eight source pixels that belong there, whatever the bit offset.
 * Spare bits after the last column are kept at 0, because Extract8 would pass them on as pixels.
 */
#include "JBIG2Bitmap.h"

#include "JBIG2Error.h"

#include <algorithm>
#include <cstring>

FCombinationOPerator CombinationOperatorFromCode(int ACode) {
    // The cast needs the enum's values for the first four operators to equal their codes; other
    // codes, negative ones included, mean replace.
    return ACode >= 0 && ACode <= 3 ? static_cast<FCombinationOPerator>(ACode) : REPLACEOP;
}

namespace jbig2 {

TqzImageBitmap::TqzImageBitmap(int32_t Awidth, int32_t Aheight) {
    // The product is taken in 64 bits, as two large sides could overflow 32 bits and slip under
    // the limit.
    if (Awidth < 0 || Aheight < 0 || int64_t(Awidth) * Aheight > jbig2::MaxPixels)
        throw TqzJBIG2Exception("JBIG2 bitmap size out of range");
    Fwidth = Awidth;
    Fheight = Aheight;
    FrowStride = (Awidth + 7) / 8;
    FbyteArray.assign(size_t(FrowStride) * size_t(Aheight), 0);
}

void TqzImageBitmap::Fill(int AValue) {
    std::fill(FbyteArray.begin(), FbyteArray.end(), AValue ? 0xFF : 0x00);
    if (AValue) ClearSpareBits();
}

void TqzImageBitmap::ClearSpareBits() {
    if ((Fwidth & 7) == 0 || FrowStride == 0) return;
    // Keeps the used bits of the last byte: for width 10, two columns are used and the mask is
    // 0xC0.
    const uint8_t mask = uint8_t(0xFF << (8 - (Fwidth & 7)));
    for (int32_t y = 0; y < Fheight; ++y) Row(y)[FrowStride - 1] &= mask;
}

// Pixels outside the row read as 0. AX = -3 gives three zeros and then the first five pixels; AX =
// 5 joins the last three bits of byte 0 to the top five of byte 1.
uint8_t TqzImageBitmap::Extract8(const uint8_t* ARow, int64_t AX) const {
    if (AX >= Fwidth || AX <= -8 || FrowStride == 0) return 0;
    if (AX < 0) return uint8_t(ARow[0] >> (-AX));
    const int64_t i = AX >> 3;
    const int shift = int(AX & 7);
    unsigned v = unsigned(ARow[i]) << 8;
    if (i + 1 < FrowStride) v |= ARow[i + 1];
    return uint8_t(v >> (8 - shift));
}

TqzBitmapPtr TqzImageBitmap::GetRegionOfInterest(int32_t Ax, int32_t Ay, int32_t Awidth,
                                                 int32_t Aheight) const {
    auto out = std::make_shared<TqzImageBitmap>(Awidth, Aheight);
    for (int32_t y = 0; y < Aheight; ++y) {
        const int64_t sy = int64_t(Ay) + y;
        // Rows outside the source keep the zeros the constructor gave them.
        if (sy < 0 || sy >= Fheight) continue;
        const uint8_t* src = Row(int32_t(sy));
        uint8_t* dst = out->Row(y);
        for (int32_t b = 0; b < out->FrowStride; ++b) dst[b] = Extract8(src, int64_t(Ax) + b * 8);
    }
    out->ClearSpareBits();
    return out;
}

uint8_t TqzImageBitmap::CombineBytes(uint8_t ATarget, uint8_t ASource, FCombinationOPerator AOp) {
    switch (AOp) {
        case OROP: return ATarget | ASource;
        case ANDOP: return ATarget & ASource;
        case XOROP: return ATarget ^ ASource;
        case XNOROP: return uint8_t(~(ATarget ^ ASource));
        case REPLACEOP: return ASource;
    }
    return ASource;
}

void TqzImageBitmap::Blit(const TqzImageBitmap& ASource, int64_t Ax, int64_t Ay,
                          FCombinationOPerator AOp) {
    // Source columns [sx0, sx1) and rows [sy0, sy1) land inside this bitmap.
    const int64_t sx0 = std::max<int64_t>(0, -Ax);
    const int64_t sx1 = std::min<int64_t>(ASource.Fwidth, int64_t(Fwidth) - Ax);
    const int64_t sy0 = std::max<int64_t>(0, -Ay);
    const int64_t sy1 = std::min<int64_t>(ASource.Fheight, int64_t(Fheight) - Ay);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    const int64_t tx0 = Ax + sx0, tx1 = Ax + sx1;  // target columns covered
    const int64_t firstByte = tx0 >> 3, lastByte = (tx1 - 1) >> 3;
    // The masks limit the first and last target bytes to the covered columns. A source 10 wide at
    // Ax = 3 covers columns 3 to 12: bytes 0 and 1, with masks 0x1F and 0xF8. When both ends fall
    // in one byte, both masks apply to it.
    const uint8_t firstMask = uint8_t(0xFF >> (tx0 & 7));
    const uint8_t lastMask = uint8_t(0xFF << (7 - ((tx1 - 1) & 7)));
    for (int64_t sy = sy0; sy < sy1; ++sy) {
        const uint8_t* src = ASource.Row(int32_t(sy));
        uint8_t* dst = Row(int32_t(Ay + sy));
        for (int64_t tb = firstByte; tb <= lastByte; ++tb) {
            uint8_t mask = 0xFF;
            if (tb == firstByte) mask &= firstMask;
            if (tb == lastByte) mask &= lastMask;
            const uint8_t s = ASource.Extract8(src, tb * 8 - Ax);
            const uint8_t t = dst[tb];
            // Target bits outside the mask are put back unchanged; without this, AND, XNOR and
            // replace would alter pixels beside the source.
            dst[tb] = uint8_t((t & ~mask) | (CombineBytes(t, s, AOp) & mask));
        }
    }
}

}  // namespace jbig2
