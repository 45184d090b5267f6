#pragma once
// Reads an image's decoded sample data row by row and unpacks each row to
// one byte per sample. Rows of 1, 2 and 4 bits start on a byte boundary;
// 16-bit samples (big-endian) are kept by their high byte. Where the data
// ends early the missing bytes read as 255. Other sample widths give no rows.

#include "Stream.h"

#include <cstdint>
#include <span>
#include <vector>

class TqzPDImageStream {
public:
    // AStream is not owned.
    TqzPDImageStream(TqzStream* AStream, int32_t AWidth, int32_t ANoComps, int32_t ANoBits);

    // False for a sample width other than 1, 2, 4, 8 or 16, or a size of 0 or less.
    bool IsOk() const { return FOk; }
    // Rewinds the underlying stream.
    void Reset();
    // The next row, unpacked: the object's own buffer, valid until the next
    // call. Empty when the stream is not usable.
    std::span<const uint8_t> GetLine();
    // The next pixel's samples (loading the next row when the current one is used up).
    bool GetPixel(std::span<uint8_t> APix);
    // The next row as it is packed (rows past the end of the data all 1
    // bits): the object's own buffer, valid until the next call. Empty when
    // the stream is not usable.
    std::span<const uint8_t> GetPackedLine();
    // Reads and discards one packed row.
    void SkipLine();
    TqzStream* GetImageStream() const { return FStream; }
    // Bytes of one packed row.
    size_t PackedRowBytes() const { return FPacked.size(); }
    // The last row read or skipped lay wholly past the end of the data, so
    // it and every row after it hold 255 samples only: a reader may take
    // them as repeats of it without reading.
    bool PastEnd() const { return FPastEnd; }

private:
    void ReadPacked();

    TqzStream* FStream;
    int32_t FWidth;
    int32_t FNoComps;
    int32_t FNoBits;
    size_t FNoVals = 0;
    std::vector<uint8_t> FImageLine;
    std::vector<uint8_t> FPacked;
    size_t FImgIdx = 0;
    bool FOk = false;
    bool FPastEnd = false;
};
