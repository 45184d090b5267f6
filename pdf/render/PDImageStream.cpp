/*
 * Reads one packed row at a time from the stream into a fixed buffer and, where asked, spreads it
 * to one byte a sample in a second buffer. Every way of reading goes through ReadPacked, so whole
 * rows, packed rows, single pixels and skipped rows all move the same stream forward. Both buffers
 * are sized once in the constructor.
 */
#include "PDImageStream.h"

#include <algorithm>

namespace {
// Rows longer than this are refused: no real image has them, and the
// unpacked row must stay a modest allocation.
constexpr uint64_t kMaxRowSamples = uint64_t(1) << 28;
}  // namespace

TqzPDImageStream::TqzPDImageStream(TqzStream* AStream, int32_t AWidth, int32_t ANoComps,
                                   int32_t ANoBits)
    : FStream(AStream), FWidth(AWidth), FNoComps(ANoComps), FNoBits(ANoBits) {
    const bool bitsOk = ANoBits == 1 || ANoBits == 2 || ANoBits == 4 || ANoBits == 8 || ANoBits == 16;
    if (!AStream || !bitsOk || AWidth <= 0 || ANoComps <= 0) return;
    const uint64_t vals = uint64_t(AWidth) * uint64_t(ANoComps);
    if (vals > kMaxRowSamples) return;
    FNoVals = static_cast<size_t>(vals);
    // The 1-bit unpacking writes eight samples for each packed byte, so the buffer is rounded up:
    // 10 samples take 2 bytes and need 16 entries, of which GetLine hands out 10.
    FImageLine.assign(ANoBits == 1 ? (FNoVals + 7) / 8 * 8 : FNoVals, 0);
    FPacked.assign(static_cast<size_t>((vals * uint64_t(ANoBits) + 7) / 8), 0);
    // An index at the row's end means "used up", so the first GetPixel loads a row.
    FImgIdx = FNoVals;
    FOk = true;
}

void TqzPDImageStream::Reset() {
    if (FStream) FStream->Reset();
    FImgIdx = FNoVals;
    FPastEnd = false;
}

void TqzPDImageStream::ReadPacked() {
    uint32_t got = FStream->Read(std::span<uint8_t>(FPacked));
    // A row that is only partly filled does not count as past the end, since it still begins with
    // real data.
    FPastEnd = got == 0 && !FPacked.empty();
    std::fill(FPacked.begin() + std::min<size_t>(got, FPacked.size()), FPacked.end(), uint8_t(255));
}

std::span<const uint8_t> TqzPDImageStream::GetLine() {
    if (!FOk) return {};
    ReadPacked();
    const uint8_t* in = FPacked.data();
    uint8_t* out = FImageLine.data();
    switch (FNoBits) {
    case 8:
        std::copy(in, in + FNoVals, out);
        break;
    case 16:
        for (size_t i = 0; i < FNoVals; ++i) out[i] = in[2 * i];
        break;
    case 1:
        for (size_t i = 0; i < FPacked.size(); ++i) {
            uint8_t b = in[i];
            for (int k = 0; k < 8; ++k) out[i * 8 + k] = (b >> (7 - k)) & 1;
        }
        break;
    default: {
        const int b = FNoBits;
        const uint8_t mask = static_cast<uint8_t>((1 << b) - 1);
        const int perByte = 8 / b;
        for (size_t i = 0; i < FNoVals; ++i) {
            // Samples lie from the high bits down: at 2 bits, sample 5 is in byte 1 with a shift
            // of 8 - 2 * 2 = 4.
            int shift = 8 - b * (static_cast<int>(i % perByte) + 1);
            out[i] = (in[i / perByte] >> shift) & mask;
        }
        break;
    }
    }
    return {FImageLine.data(), FNoVals};
}

std::span<const uint8_t> TqzPDImageStream::GetPackedLine() {
    if (!FOk) return {};
    ReadPacked();
    return FPacked;
}

bool TqzPDImageStream::GetPixel(std::span<uint8_t> APix) {
    if (!FOk) return false;
    if (FImgIdx >= FNoVals) {
        GetLine();
        FImgIdx = 0;
    }
    const size_t n = std::min<size_t>(APix.size(), size_t(FNoComps));
    std::copy(FImageLine.begin() + FImgIdx, FImageLine.begin() + FImgIdx + n, APix.begin());
    // Moves on by a whole pixel even when APix took fewer samples, so the index meets FNoVals
    // exactly at the row's end.
    FImgIdx += size_t(FNoComps);
    return true;
}

void TqzPDImageStream::SkipLine() {
    if (FOk) ReadPacked();
}
