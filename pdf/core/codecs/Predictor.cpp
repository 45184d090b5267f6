/*
 * Turns predicted rows back into plain bytes. ReadChar, LookChar and Read serve bytes from FLine,
 * and when FLineIndex reaches the row's end they call PredictNextRow, which reads one raw row and
 * undoes it in place over the previous one. The PNG methods are handled there byte by byte, while
 * TIFF rows are first copied and then summed by UndoTiffRow. The row buffer is therefore both
 * output and history, and Reset has to blank it before the source is read from its start again.
 */
#include "Predictor.h"

#include "StreamExceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Sample access on a row, big-endian bit order, at a bit offset.
uint32_t GetSample(const uint8_t* row, uint64_t bitPos, int bits) {
    // Collects the sample bit by bit, so it may start anywhere and cross bytes. Four bits at
    // offset 4 of the byte 0xA7 give 7.
    uint32_t v = 0;
    for (int k = 0; k < bits; ++k, ++bitPos) {
        uint8_t bit = (row[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
        v = (v << 1) | bit;
    }
    return v;
}

// Changes only the bits of this sample; its neighbours in the same byte keep their values.
void PutSample(uint8_t* row, uint64_t bitPos, int bits, uint32_t v) {
    for (int k = bits - 1; k >= 0; --k, ++bitPos) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (bitPos & 7));
        if ((v >> k) & 1)
            row[bitPos >> 3] |= mask;
        else
            row[bitPos >> 3] &= static_cast<uint8_t>(~mask);
    }
}

}  // namespace

TqzStreamPredictor::TqzStreamPredictor(TqzStream* AStream, int32_t APredictor, int32_t AComponents,
                                       int32_t AWidth, int32_t ABits)
    : FStream(AStream), FPredictor(APredictor), FWidth(AWidth), FComps(AComponents), FBits(ABits) {
    // Each early return leaves FOk false, which is how the caller learns that the sizes are
    // unusable.
    if (AWidth <= 0 || AComponents <= 0 || ABits <= 0) return;
    // Dividing the limit tests the product without computing it, so the check cannot overflow.
    if (AComponents >= kIntMax / ABits) return;
    if (AWidth >= kIntMax / AComponents / ABits) return;
    int64_t rowBits = int64_t(AWidth) * AComponents * ABits;
    if (rowBits + 7 > kIntMax) return;
    FValues = AWidth * AComponents;
    // The distance to the byte on the left, rounded up to whole bytes: 3 components of 8 bits give
    // 3, 3 of 4 bits give 2 and a single 1-bit component gives 1.
    FPixBytes = (AComponents * ABits + 7) / 8;
    // Includes the guard bytes: 10 pixels of 3 components at 8 bits take 3 + 30 = 33.
    int64_t rowBytes = FPixBytes + (rowBits + 7) / 8;
    if (rowBytes > kIntMax) return;
    FRowBytes = static_cast<int32_t>(rowBytes);
    try {
        FLine.assign(static_cast<size_t>(FRowBytes), 0);
    } catch (const std::bad_alloc&) {
        throw ExOutofMemory();
    }
    // An index at the end marks the row as used up, so the first read loads a row.
    FLineIndex = FRowBytes;
    FOk = true;
}

void TqzStreamPredictor::Reset() {
    std::fill(FLine.begin(), FLine.end(), uint8_t(0));
    FLineIndex = FRowBytes;
    FIsEOF = false;
}

int TqzStreamPredictor::ReadChar() {
    if (FIsEOF) return -1;
    if (FLineIndex >= FRowBytes && !PredictNextRow()) return -1;
    return FLine[static_cast<size_t>(FLineIndex++)];
}

int TqzStreamPredictor::LookChar() {
    if (FIsEOF) return -1;
    // Peeking may load a row, but the index stays, so the next ReadChar returns the same byte.
    if (FLineIndex >= FRowBytes && !PredictNextRow()) return -1;
    return FLine[static_cast<size_t>(FLineIndex)];
}

uint32_t TqzStreamPredictor::Read(std::span<uint8_t> Buffer) {
    size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    size_t n = 0;
    while (n < limit && !FIsEOF) {
        if (FLineIndex >= FRowBytes && !PredictNextRow()) break;
        size_t take = std::min<size_t>(limit - n, static_cast<size_t>(FRowBytes - FLineIndex));
        std::memcpy(Buffer.data() + n, FLine.data() + FLineIndex, take);
        FLineIndex += static_cast<int32_t>(take);
        n += take;
    }
    return static_cast<uint32_t>(n);
}

bool TqzStreamPredictor::PredictNextRow() {
    if (!FStream) throw ExInvalidStream();
    int predictor = FPredictor;
    // PNG rows each start with a type byte, and that byte decides the method. FPredictor only
    // tells that the type bytes are there: type 2 gives 12 even when FPredictor is 15.
    if (FPredictor >= 10) {
        int type = FStream->ReadRawChar();
        if (type == -1) {
            FIsEOF = true;
            return false;
        }
        predictor = type + 10;
    }
    const size_t pix = static_cast<size_t>(FPixBytes);
    const size_t rowBytes = static_cast<size_t>(FRowBytes);
    // The row's bytes in one bulk read; a short read is the end of the data.
    FRaw.resize(rowBytes - pix);
    const size_t got = FStream->ReadRaw(std::span<uint8_t>(FRaw));
    // A type byte with no data after it also counts as the end.
    if (got == 0) {
        FIsEOF = true;
        return false;
    }
    // A short row keeps the row above for its tail.
    const size_t end = pix + got;
    uint8_t* line = FLine.data();
    const uint8_t* raw = FRaw.data();  // raw[i - pix] is the byte for line[i]
    switch (predictor) {
    case 11:  // Sub
        // Has to run left to right, since line[i - pix] must already be undone. The first pixel
        // reads the zero guard bytes.
        for (size_t i = pix; i < end; ++i)
            line[i] = static_cast<uint8_t>(line[i - pix] + raw[i - pix]);
        break;
    case 12:  // Up
        // Until it is overwritten, line[i] is still the byte of the row above.
        for (size_t i = pix; i < end; ++i) line[i] = static_cast<uint8_t>(line[i] + raw[i - pix]);
        break;
    case 13:  // Average
        // The sum is formed as int, so it does not wrap at 256: 200 and 100 average to 150.
        for (size_t i = pix; i < end; ++i)
            line[i] = static_cast<uint8_t>(((line[i - pix] + line[i]) >> 1) + raw[i - pix]);
        break;
    case 14: {  // Paeth: the upper-left byte comes from the row above
        // The loop overwrites the upper-left byte before it is needed, hence the copy.
        FPrevLine.assign(FLine.begin(), FLine.end());
        const uint8_t* prev = FPrevLine.data();
        for (size_t i = pix; i < end; ++i) {
            int left = line[i - pix], up = line[i], upLeft = prev[i - pix];
            int p = left + up - upLeft;
            int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
            // Ties go to left, then up. With left 10, up 20 and upper left 15, p is 15 and the
            // distances are 5, 5 and 0, so 15 is chosen.
            int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
            line[i] = static_cast<uint8_t>(pred + raw[i - pix]);
        }
        break;
    }
    default:  // None, unknown PNG types and non-PNG predictors
        std::memcpy(line + pix, raw, got);
        break;
    }
    // The default case has already copied the raw row into place for this step.
    if (FPredictor == 2) UndoTiffRow();
    // Output starts after the guard bytes.
    FLineIndex = FPixBytes;
    return true;
}

void TqzStreamPredictor::UndoTiffRow() {
    uint8_t* line = FLine.data();
    if (FBits == 8) {
        // At 8 bits FPixBytes equals FComps, so the first pixel adds the zero guard bytes and
        // stays as read.
        for (int32_t i = FPixBytes; i < FRowBytes; ++i)
            line[i] = static_cast<uint8_t>(line[i] + line[i - FComps]);
        return;
    }
    // Samples wider than 32 bits are not a PDF sample size; such rows pass
    // through as read.
    if (FBits > 32) return;
    const uint64_t mask = (FBits == 32) ? 0xFFFFFFFFull : ((1ull << FBits) - 1);
    // One running sum for each component, starting from 0 on every row.
    std::vector<uint64_t> sums(static_cast<size_t>(FComps), 0);
    uint8_t* row = line + FPixBytes;
    uint64_t bitPos = 0;
    // Counts samples, not bytes, so padding bits at the end of the row are left alone.
    for (int32_t s = 0; s < FValues; ++s, bitPos += static_cast<uint64_t>(FBits)) {
        uint64_t& sum = sums[static_cast<size_t>(s % FComps)];
        // The sum wraps at the sample size: with 4 bits, 15 + 3 = 18 becomes 2.
        sum = (sum + GetSample(row, bitPos, FBits)) & mask;
        PutSample(row, bitPos, FBits, static_cast<uint32_t>(sum));
    }
}
