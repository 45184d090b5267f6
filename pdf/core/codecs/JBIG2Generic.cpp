#include "JBIG2Generic.h"

#include "JBIG2MMR.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the pixels of a template's context come from while the pixel at x
// is decoded: a window of the row two above, one of the row above, and the
// pixels decoded to the left, each with the leftmost pixel in its highest
// bit. With every AT pixel at its nominal place the context is the three
// windows side by side.
struct TemplateShape {
    int row2Start, row2Bits, row2Shift;
    int row1Start, row1Bits, row1Shift;
    int row0Bits;
    int atCount;
    int atBit[4];
    int8_t atX[4], atY[4];
    uint32_t sltp;  // the context of the typical-prediction bit
};

constexpr TemplateShape Shapes[4] = {
    {-2, 5, 11, -3, 7, 4, 4, 4, {4, 10, 11, 15}, {3, -3, 2, -2}, {-1, -1, -2, -2}, 0x9B25},
    {-1, 4, 9, -2, 6, 3, 3, 1, {3}, {3}, {-1}, 0x0795},
    {-1, 3, 7, -2, 5, 2, 2, 1, {2}, {2}, {-1}, 0x00E5},
    {0, 0, 0, -3, 6, 4, 4, 1, {4}, {2}, {-1}, 0x0195},
};

// The extended template: the fixed pixels and the twelve AT pixels' bits.
constexpr int ExtFixedBit[4] = {0, 6, 7, 8};
constexpr int8_t ExtFixedX[4] = {-1, 1, 0, -1};
constexpr int8_t ExtFixedY[4] = {0, -1, -1, -1};
constexpr int ExtATBit[12] = {1, 13, 9, 14, 12, 5, 2, 3, 11, 4, 15, 10};
constexpr int8_t ExtATX[12] = {-2, 0, -2, -1, 1, 2, -3, -4, 2, 3, -2, -3};
constexpr int8_t ExtATY[12] = {0, -2, -1, -2, -2, -1, 0, 0, -2, -1, -2, -1};

// What one row of a region is decoded from and into.
struct RowJob {
    const jbig2::TqzGenericParams& params;
    TqzImageBitmap& bitmap;
    int32_t y;
    uint8_t* row;
    const uint8_t* r1;  // the row above, or null
    const uint8_t* r2;  // the row two above, or null
    int overrideCount;
    const int* overrideBit;
    const int16_t* overrideX;
    const int16_t* overrideY;
};

// One row in template ATemplate. The rows above are read a byte at a time
// into shift registers holding the bytes before, at and after the pixel's
// own (the context windows reach at most 3 pixels either side), and the
// window of each row is cut from its register by the pixel's place in its
// byte. APlain: no AT pixel away from its nominal place and no pixels to
// skip, so the decoded pixels are gathered and stored a byte at a time;
// otherwise each is stored as it comes, since a moved AT pixel may look at
// the row being decoded.
template <int ATemplate, bool APlain>
void DecodeRow(TqzArithmeticDecoder& ADecoder, uint8_t* AStates, const RowJob& AJob) {
    constexpr TemplateShape s = Shapes[ATemplate];
    constexpr uint32_t mask2 = (1u << s.row2Bits) - 1, mask1 = (1u << s.row1Bits) - 1;
    constexpr uint32_t mask0 = (1u << s.row0Bits) - 1;
    // The window's rightmost pixel in the register (bytes k - 1, k, k + 1)
    // for the first pixel of byte k.
    constexpr int shift2 = 16 - s.row2Start - s.row2Bits, shift1 = 16 - s.row1Start - s.row1Bits;
    static_assert(shift1 >= 7 && shift2 >= 7);
    const int32_t w = AJob.params.FWidth, y = AJob.y;
    const int32_t bytes = (w + 7) >> 3;
    const uint8_t *r1 = AJob.r1, *r2 = AJob.r2;
    uint8_t* row = AJob.row;
    const TqzImageBitmap* skip = AJob.params.FSkip;
    auto byteOf = [bytes](const uint8_t* ARow, int32_t AK) -> uint32_t {
        return ARow && AK < bytes ? ARow[AK] : 0u;
    };
    uint32_t l1 = byteOf(r1, 0) << 8 | byteOf(r1, 1);
    uint32_t l2 = byteOf(r2, 0) << 8 | byteOf(r2, 1);
    uint32_t w0 = 0;
    // The rows the moved AT pixels are read from: null where the pixel is
    // white whatever x is (above the top, or not decoded yet: below this
    // row, or in it at or right of the pixel being decoded).
    const uint8_t* atRow[4] = {};
    if constexpr (!APlain) {
        for (int i = 0; i < AJob.overrideCount; ++i) {
            const int32_t ay = y + AJob.overrideY[i];
            const bool decoded = AJob.overrideY[i] < 0 || (AJob.overrideY[i] == 0 && AJob.overrideX[i] < 0);
            atRow[i] = decoded && ay >= 0 ? AJob.bitmap.Row(ay) : nullptr;
        }
    }
    TqzArithmeticDecoder::Hot hot(ADecoder);
    for (int32_t k = 0; k < bytes; ++k) {
        const int n = int(std::min<int32_t>(8, w - k * 8));
        uint32_t out = 0;
        int j = 0;
        try {
            for (; j < n; ++j) {
                uint32_t cx = (((l2 >> (shift2 - j)) & mask2) << s.row2Shift) |
                              (((l1 >> (shift1 - j)) & mask1) << s.row1Shift) | w0;
                uint32_t pix = 0;
                if constexpr (APlain) {
                    pix = uint32_t(hot.Decode(AStates, cx));
                } else {
                    const int32_t x = k * 8 + j;
                    if (!(skip && skip->GetPixel(x, y))) {
                        for (int i = 0; i < AJob.overrideCount; ++i) {
                            const int bit = AJob.overrideBit[i];
                            const int32_t ax = x + AJob.overrideX[i];
                            const uint32_t p = atRow[i] && ax >= 0 && ax < w ? (atRow[i][ax >> 3] >> (7 - (ax & 7))) & 1 : 0;
                            cx = (cx & ~(1u << bit)) | (p << bit);
                        }
                        pix = uint32_t(hot.Decode(AStates, cx));
                        if (pix) row[k] |= uint8_t(0x80 >> j);
                    }
                }
                w0 = ((w0 << 1) | pix) & mask0;
                out = (out << 1) | pix;
            }
        } catch (...) {
            // The pixels decoded before the data ran out stay.
            if (APlain && j > 0) row[k] |= uint8_t(out << (8 - j));
            throw;
        }
        if constexpr (APlain) row[k] |= uint8_t(out << (8 - n));
        l1 = ((l1 << 8) | byteOf(r1, k + 2)) & 0xFFFFFF;
        l2 = ((l2 << 8) | byteOf(r2, k + 2)) & 0xFFFFFF;
    }
}

// One row in the extended template: every pixel of the context fetched on
// its own (the twelve AT pixels may lie anywhere).
void DecodeRowExt(TqzArithmeticDecoder& ADecoder, uint8_t* AStates, const RowJob& AJob) {
    const jbig2::TqzGenericParams& p = AJob.params;
    const TqzImageBitmap& bitmap = AJob.bitmap;
    const int32_t y = AJob.y;
    TqzArithmeticDecoder::Hot hot(ADecoder);
    for (int32_t x = 0; x < p.FWidth; ++x) {
        if (p.FSkip && p.FSkip->GetPixel(x, y)) continue;
        uint32_t cx = 0;
        for (int i = 0; i < 4; ++i)
            cx |= uint32_t(bitmap.GetPixel(x + ExtFixedX[i], y + ExtFixedY[i])) << ExtFixedBit[i];
        for (size_t i = 0; i < 12; ++i)
            cx |= uint32_t(bitmap.GetPixel(x + p.FgbAtX[i], y + p.FgbAtY[i])) << ExtATBit[i];
        if (hot.Decode(AStates, cx)) AJob.row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

using RowDecoder = void (*)(TqzArithmeticDecoder&, uint8_t*, const RowJob&);

}  // namespace

void jbig2::NominalAT(int ATemplate, TqzGenericParams& AParams) {
    const TemplateShape& s = Shapes[ATemplate & 3];
    for (int i = 0; i < s.atCount; ++i) {
        AParams.FgbAtX[size_t(i)] = s.atX[i];
        AParams.FgbAtY[size_t(i)] = s.atY[i];
    }
}

void jbig2::DecodeGenericArithmetic(TqzArithmeticDecoder& ADecoder, TqzCX& AGB,
                                    const TqzGenericParams& AParams, TqzImageBitmap& ABitmap,
                                    TqzJBIG2Budget& ABudget, int32_t* ARowsDone) {
    const int32_t w = AParams.FWidth, h = AParams.FHeight;
    const int tmpl = AParams.FgbTemplate & 3;
    const TemplateShape& s = Shapes[tmpl];
    const bool ext = tmpl == 0 && AParams.FuseExtTemplates;
    // AT pixels away from their nominal place are fetched one by one.
    int overrideCount = 0;
    int overrideBit[4];
    int16_t overrideX[4], overrideY[4];
    if (!ext) {
        for (int i = 0; i < s.atCount; ++i) {
            if (AParams.FgbAtX[size_t(i)] == s.atX[i] && AParams.FgbAtY[size_t(i)] == s.atY[i]) continue;
            overrideBit[overrideCount] = s.atBit[i];
            overrideX[overrideCount] = AParams.FgbAtX[size_t(i)];
            overrideY[overrideCount] = AParams.FgbAtY[size_t(i)];
            ++overrideCount;
        }
    }
    const int32_t stride = ABitmap.GetRowStride();
    const bool plain = overrideCount == 0 && !AParams.FSkip;
    constexpr RowDecoder Plain[4] = {DecodeRow<0, true>, DecodeRow<1, true>, DecodeRow<2, true>, DecodeRow<3, true>};
    constexpr RowDecoder Fetching[4] = {DecodeRow<0, false>, DecodeRow<1, false>, DecodeRow<2, false>,
                                        DecodeRow<3, false>};
    const RowDecoder decodeRow = ext ? DecodeRowExt : plain ? Plain[tmpl] : Fetching[tmpl];
    uint8_t* states = AGB.Data();
    int ltp = 0;
    for (int32_t y = 0; y < h; ++y) {
        if (ARowsDone) *ARowsDone = y;
        ABudget.Charge(w + 1);
        uint8_t* row = ABitmap.Row(y);
        if (AParams.FisTPGDon) {
            ltp ^= ADecoder.Decode(AGB, s.sltp);
            if (ltp) {
                // Past the end of the data a copied row counts as the
                // decisions it stands for.
                ADecoder.ChargePastEnd(w);
                if (y > 0 && stride > 0) std::memcpy(row, ABitmap.Row(y - 1), size_t(stride));
                continue;
            }
        }
        const RowJob job{AParams,    ABitmap,       y,         row,      y >= 1 ? ABitmap.Row(y - 1) : nullptr,
                         y >= 2 ? ABitmap.Row(y - 2) : nullptr, overrideCount, overrideBit, overrideX, overrideY};
        decodeRow(ADecoder, states, job);
    }
    if (ARowsDone) *ARowsDone = h;
}

TqzGenericRegion::TqzGenericRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis)
    : FsubInputStream(std::move(Asis)) {
    TqzIOStream& s = FsubInputStream;
    const uint32_t w = s.GetU32();
    uint32_t h = s.GetU32();
    FregionInfo.FxLocation = s.GetS32();
    FregionInfo.FyLocation = s.GetS32();
    FregionInfo.FCombOPerator = CombinationOperatorFromCode(s.GetU8() & 7);
    const uint8_t flags = s.GetU8();
    FisMMREncoded = flags & 1;
    FParams.FgbTemplate = (flags >> 1) & 3;
    FParams.FisTPGDon = (flags >> 3) & 1;
    FParams.FuseExtTemplates = (flags >> 4) & 1;
    jbig2::NominalAT(FParams.FgbTemplate, FParams);
    if (!FisMMREncoded) {
        const int pairs = FParams.FgbTemplate == 0 ? (FParams.FuseExtTemplates ? 12 : 4) : 1;
        for (size_t i = 0; i < size_t(pairs); ++i) {
            FParams.FgbAtX[i] = s.GetS8();
            FParams.FgbAtY[i] = s.GetS8();
        }
    }
    FdataOffset = s.GetStreamPos();
    FdataLength = s.GetLength() - FdataOffset;
    // A region of unknown length ends with its row count (the height in
    // the header is then 0xFFFFFFFF).
    if (AHeader.HasUnknownLength() && FdataLength >= 4) {
        auto win = s.Window();
        const size_t e = win.size();
        const uint32_t rows = uint32_t(win[e - 4]) << 24 | uint32_t(win[e - 3]) << 16 |
                              uint32_t(win[e - 2]) << 8 | win[e - 1];
        if (h == 0xFFFFFFFFu || rows < h) h = rows;
        FdataLength -= 4;
    }
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX) || uint64_t(w) * h > uint64_t(jbig2::MaxPixels))
        throw TqzJBIG2Exception("JBIG2 region size out of range");
    FregionInfo.FbitmapWidth = int32_t(w);
    FregionInfo.FbitmapHeight = int32_t(h);
    FParams.FWidth = int32_t(w);
    FParams.FHeight = int32_t(h);
}

TqzBitmapPtr TqzGenericRegion::GetRegionBitmap() {
    if (FregionBitmap) return FregionBitmap;
    FregionBitmap = std::make_shared<TqzImageBitmap>(FParams.FWidth, FParams.FHeight);
    TqzIOStream data(FsubInputStream, FdataOffset, FdataLength);
    try {
        if (FisMMREncoded) {
            TqzMMRDecompressor mmr(data.Window());
            mmr.Uncompress(*FregionBitmap, data.Budget());
        } else {
            TqzArithmeticDecoder decoder(data);
            TqzCX gb(65536);
            jbig2::DecodeGenericArithmetic(decoder, gb, FParams, *FregionBitmap, data.Budget());
        }
    } catch (const TqzJBIG2Exception&) {
        // The rows decoded so far stay.
    }
    return FregionBitmap;
}
