#pragma once
// MMR (two-dimensional T.6 coding) for JBIG2 generic regions, the
// collective bitmaps of Huffman symbol dictionaries and the MMR planes of
// halftone regions. Codes are found with one table lookup on a 13-bit
// window.
//
// Data that ends early reads as 0 bits; an end-of-block code leaves the
// remaining rows white; a code that cannot be decoded (or the uncompressed
// mode) ends the bitmap there.

#include "JBIG2Bitmap.h"
#include "JBIG2Error.h"

#include <cstdint>
#include <span>
#include <vector>

class TqzMMRDecompressor {
public:
    explicit TqzMMRDecompressor(std::span<const uint8_t> AData) : FData(AData) {}

    // Decodes ABitmap's rows (ABitmap all white) from the current bit; then
    // passes over an end-of-block code if one follows. Consecutive calls
    // continue where the previous one stopped. Raises TqzJBIG2Exception
    // only when the work budget runs out.
    void Uncompress(TqzImageBitmap& ABitmap, jbig2::TqzJBIG2Budget& ABudget);
    // Moves to the start of the next byte.
    void AlignToByte() { FBitPos = (FBitPos + 7) & ~int64_t(7); }
    // Whole bytes consumed (a partly read byte counts).
    int64_t GetConsumedBytes() const { return (FBitPos + 7) >> 3; }

private:
    uint32_t Peek13() const;
    // A run of the colour (makeup codes added up); -1 on a bad code.
    int64_t DecodeRun(bool ABlack);
    // The changing elements of one row into FCur; false when the row
    // cannot be decoded (or an end-of-block code came first: FEnded).
    bool DecodeRow(int32_t AWidth);

    std::span<const uint8_t> FData;
    int64_t FBitPos = 0;
    bool FEnded = false;
    std::vector<int32_t> FRef, FCur;
};
