#include "JBIG2Generic.h"

#include "JBIG2MMR.h"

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

inline uint32_t PixelOf(const uint8_t* ARow, int64_t AX, int32_t AWidth) {
    if (!ARow || AX < 0 || AX >= AWidth) return 0;
    return (ARow[AX >> 3] >> (7 - (AX & 7))) & 1;
}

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
    int8_t overrideX[4], overrideY[4];
    if (!ext) {
        for (int i = 0; i < s.atCount; ++i) {
            if (AParams.FgbAtX[size_t(i)] == s.atX[i] && AParams.FgbAtY[size_t(i)] == s.atY[i]) continue;
            overrideBit[overrideCount] = s.atBit[i];
            overrideX[overrideCount] = AParams.FgbAtX[size_t(i)];
            overrideY[overrideCount] = AParams.FgbAtY[size_t(i)];
            ++overrideCount;
        }
    }
    const uint32_t row2Mask = (1u << s.row2Bits) - 1, row1Mask = (1u << s.row1Bits) - 1;
    const uint32_t row0Mask = (1u << s.row0Bits) - 1;
    const int32_t stride = ABitmap.GetRowStride();
    const TqzImageBitmap* skip = AParams.FSkip;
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
        const uint8_t* r1 = y >= 1 ? ABitmap.Row(y - 1) : nullptr;
        const uint8_t* r2 = y >= 2 ? ABitmap.Row(y - 2) : nullptr;
        uint32_t w2 = 0, w1 = 0, w0 = 0;
        for (int i = 0; i < s.row2Bits; ++i) w2 = (w2 << 1) | PixelOf(r2, s.row2Start + i, w);
        for (int i = 0; i < s.row1Bits; ++i) w1 = (w1 << 1) | PixelOf(r1, s.row1Start + i, w);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t pix = 0;
            if (!(skip && skip->GetPixel(x, y))) {
                uint32_t cx;
                if (ext) {
                    cx = 0;
                    for (int i = 0; i < 4; ++i)
                        cx |= uint32_t(ABitmap.GetPixel(x + ExtFixedX[i], y + ExtFixedY[i])) << ExtFixedBit[i];
                    for (size_t i = 0; i < 12; ++i)
                        cx |= uint32_t(ABitmap.GetPixel(x + AParams.FgbAtX[i], y + AParams.FgbAtY[i]))
                              << ExtATBit[i];
                } else {
                    cx = (w2 << s.row2Shift) | (w1 << s.row1Shift) | w0;
                    for (int i = 0; i < overrideCount; ++i) {
                        cx &= ~(1u << overrideBit[i]);
                        cx |= uint32_t(ABitmap.GetPixel(x + overrideX[i], y + overrideY[i])) << overrideBit[i];
                    }
                }
                pix = uint32_t(ADecoder.Decode(AGB, cx));
                if (pix) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
            w0 = ((w0 << 1) | pix) & row0Mask;
            w1 = ((w1 << 1) | PixelOf(r1, int64_t(x) + s.row1Start + s.row1Bits, w)) & row1Mask;
            w2 = ((w2 << 1) | PixelOf(r2, int64_t(x) + s.row2Start + s.row2Bits, w)) & row2Mask;
        }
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
