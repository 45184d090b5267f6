#pragma once
// MMR (two-dimensional T.6 coding) for JBIG2 generic regions, the
// collective bitmaps of Huffman symbol dictionaries and the MMR planes of
// halftone regions. Codes are found with one table lookup on a 13-bit
// window.
//
// Data that ends early reads as 0 bits; an end-of-block code leaves the
// remaining rows white. Data that starts with an EOL is read as lines of
// one-dimensional (T.4) coding. On damaged data: where no mode code
// starts, the decoder tries again one bit on; an EOL inside a run ends the
// run there; an extension code ends the row; a run code that cannot be
// decoded raises TqzJBIG2Exception with the decoder's state (the rows
// decoded before it stay in the bitmap).

#include "JBIG2Bitmap.h"
#include "JBIG2Error.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One code of the MMR tables: its length in bits, its bits, and its run
// length (for the mode table, the mode; -1 for EOL).
struct TqzCodei {
    int16_t FrunLength = 0;
    uint8_t FbitLength = 0;  // 0: no code starts with these bits
    uint16_t FcodeWord = 0;

    // "<bit length>/<code word>/<run length>", in decimal.
    std::string ToString() const;
    bool Equals(const TqzCodei& AOther) const {
        return FrunLength == AOther.FrunLength && FbitLength == AOther.FbitLength && FcodeWord == AOther.FcodeWord;
    }
};

class TqzMMRDecompressor {
public:
    // A code table: the code that starts with each 13-bit window.
    using TqzCodeTable = std::array<TqzCodei, 1 << 13>;

    explicit TqzMMRDecompressor(std::span<const uint8_t> AData) : FData(AData) {}

    // Decodes ABitmap's rows (ABitmap all white) from the current bit; then
    // passes over an end-of-block code if one follows. Consecutive calls
    // continue where the previous one stopped. Raises TqzJBIG2Exception
    // when a row cannot be decoded or the work budget runs out.
    void Uncompress(TqzImageBitmap& ABitmap, jbig2::TqzJBIG2Budget& ABudget);
    // Moves to the start of the next byte.
    void AlignToByte() { FBitPos = (FBitPos + 7) & ~int64_t(7); }
    // Whole bytes consumed (a partly read byte counts).
    int64_t GetConsumedBytes() const { return (FBitPos + 7) >> 3; }

private:
    struct Run {
        enum Status { Ok, EndOfLine, NoCode } status = Ok;
        int64_t length = 0;  // make-up codes added up, so far
        const TqzCodei* code = nullptr;  // the last code looked up
    };

    int64_t GetDataBits() const { return int64_t(FData.size()) * 8; }
    uint32_t Peek13() const;
    // The code of ATable at the current bit (the position does not move);
    // nullptr when no code of the table starts there.
    const TqzCodei* UncompressGetCode(const TqzCodeTable& ATable) const;
    // True when fill bits and an EOL code come next.
    bool AtEOL() const;
    // A run of the colour (make-up codes added up). An EOL is passed over
    // only with AConsumeEOL.
    Run DecodeRun(bool ABlack, bool AConsumeEOL);
    // The changing elements of one row into FCur: their count, or -1 when
    // an end of block (or the end of the data) comes first.
    int DecodeRow(int32_t AWidth);
    int DecodeLine1D(int32_t AWidth);
    // Raises the decoder's state for a row that cannot be decoded.
    [[noreturn]] void Fail(bool AWhite, const TqzCodei* ACode, int64_t ARefIndex, int64_t AA0) const;

    std::span<const uint8_t> FData;
    int64_t FBitPos = 0;
    bool FOneDimensional = false;
    std::vector<int32_t> FRef, FCur;
};
