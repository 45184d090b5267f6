/*
 * Decodes adaptive binary decisions and builds integers and symbol IDs from them. The decoder's
 * own Decode and ByteIn work through a short-lived Hot object, which loads the state and stores it
 * back when destroyed, also on an exception. Once made-up bytes are fed, decisions count against a
 * limit that ExtendPastEnd can raise from the budget. The integer decoders hold a reference to a
 * shared decoder, so values must be read in the order they were coded.
 */
#include "JBIG2ArithDecoder.h"

#include <algorithm>

namespace jbig2 {

// The row number is the state. State 45 stays put after an MPS, and state 46 leads only to itself,
// so it never adapts.
constexpr TqzQeRow QeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

namespace {
// Two entries per state, one for each MPS value. For st = 0 the row is {0x5601, 1, 1, 1}: an MPS
// leads to byte 2 (state 1, MPS 0), an LPS to byte 3 (state 1, MPS swapped to 1), and the entry is
// 0x03025601.
constexpr std::array<uint32_t, 94> MakeContextTable() {
    std::array<uint32_t, 94> t{};
    for (uint32_t st = 0; st < 94; ++st) {
        const TqzQeRow& row = QeTable[st >> 1];
        const uint32_t mps = st & 1;
        const uint32_t afterMps = uint32_t(row.nmps) << 1 | mps;
        const uint32_t afterLps = uint32_t(row.nlps) << 1 | (row.sw ? 1 - mps : mps);
        t[st] = row.qe | afterMps << 16 | afterLps << 24;
    }
    return t;
}
}  // namespace

constexpr std::array<uint32_t, 94> ContextTable = MakeContextTable();

}  // namespace jbig2

using jbig2::QeTable;

TqzArithmeticDecoder::TqzArithmeticDecoder(const TqzIOStream& Aiis)
    : FData(Aiis.Window().subspan(size_t(Aiis.GetStreamPos()))), FBudget(Aiis.SharedBudget()) {
    Init();
}

TqzArithmeticDecoder::TqzArithmeticDecoder(std::span<const uint8_t> AData) : FData(AData) { Init(); }

void TqzArithmeticDecoder::Init() {
    FPastEndLimit = jbig2::PastEndDecisions + int64_t(FData.size()) * jbig2::PastEndDecisionsPerByte;
    FPos = 0;
    Fc = uint32_t(ByteAt(0)) << 16;
    ByteIn();
    // The first byte sits in bits 16 to 23 and the second below it; the shift by 7 lines them up
    // for the first comparison. After an ordinary second byte Fct falls from 8 to 1, so one more
    // shift brings in the third.
    Fc <<= 7;
    Fct -= 7;
    Fa = 0x8000;
}

void TqzArithmeticDecoder::ByteIn() {
    Hot hot(*this);
    hot.ByteIn();
}

void TqzArithmeticDecoder::ExtendPastEnd() {
    // Drawn a piece at a time, so that a region that ends soon leaves the
    // rest to the image's other regions.
    constexpr int64_t Piece = int64_t(1) << 16;
    // Asks for at least 65536 decisions, or for the whole overshoot when one large charge exceeds
    // that. A smaller grant that leaves the count above the limit ends in the exception.
    const int64_t want = std::max(Piece, FDecisionsPastEnd - FPastEndLimit);
    const int64_t got = FBudget ? FBudget->DrawMadeUp(want) : 0;
    FPastEndLimit += got;
    if (FDecisionsPastEnd > FPastEndLimit) throw TqzJBIG2Exception("JBIG2 coded data ended");
}

void TqzArithmeticDecoder::ChargePastEnd(int64_t ADecisions) {
    if (FMadeUpBytes == 0) return;
    FDecisionsPastEnd += ADecisions;
    if (FDecisionsPastEnd > FPastEndLimit) ExtendPastEnd();
}

int TqzArithmeticDecoder::Decode(TqzCX& ATable, uint32_t ACx) {
    Hot hot(*this);
    return hot.Decode(ATable.Data(), ACx);
}

int64_t TqzArithmeticDecoder::Hot::Recount(TqzArithmeticDecoder& AOwner, int64_t AMadeUpBytes, int64_t ALeft) {
    if (AMadeUpBytes == 0) return jbig2::NoCountdown;
    // This decision is past the allowance: draw more, or stop (the Hot
    // object stores the rest of the state as the exception passes).
    AOwner.FDecisionsPastEnd = AOwner.FPastEndLimit - ALeft;
    AOwner.ExtendPastEnd();
    return AOwner.FPastEndLimit - AOwner.FDecisionsPastEnd;
}

int64_t TqzArithmeticIntegerDecoder::Decode(TqzCX& ACX) {
    uint32_t prev = 1;
    auto bit = [&]() {
        const int d = Fdecoder.Decode(ACX, prev);
        // The context is a leading 1 followed by the bits decoded so far: 1, then 3 after a 1 bit,
        // then 6 after a 0 bit. From 256 on, only the last eight bits are kept under that leading
        // 1, so the index stays below 512.
        prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
        return d;
    };
    const int s = bit();
    int bits;
    int64_t offset;
    // Each further 1 in the prefix selects a wider range that starts where the previous one ends:
    // 0 to 3, 4 to 19, 20 to 83 and so on. Prefix 10 with the value bits 0101 gives 5 + 4 = 9.
    if (!bit()) {
        bits = 2, offset = 0;
    } else if (!bit()) {
        bits = 4, offset = 4;
    } else if (!bit()) {
        bits = 6, offset = 20;
    } else if (!bit()) {
        bits = 8, offset = 84;
    } else if (!bit()) {
        bits = 12, offset = 340;
    } else {
        bits = 32, offset = 4436;
    }
    int64_t v = 0;
    for (int i = 0; i < bits; ++i) v = (v << 1) | bit();
    v += offset;
    if (s == 0) return v;
    // A negative zero has no use as a number, so that code carries the out-of-band result.
    return v > 0 ? -v : jbig2::OOB;
}

// The leading 1 gives each prefix of the ID its own context and is subtracted at the end. For
// three bits 1, 0, 1, prev runs 1, 3, 6, 13, and 13 - 8 = 5.
int64_t TqzArithmeticIntegerDecoder::DecodeIAID(TqzCX& ACX, int ASymCodeLen) {
    uint32_t prev = 1;
    for (int i = 0; i < ASymCodeLen; ++i) prev = (prev << 1) | uint32_t(Fdecoder.Decode(ACX, prev));
    return int64_t(prev) - (int64_t(1) << ASymCodeLen);
}
