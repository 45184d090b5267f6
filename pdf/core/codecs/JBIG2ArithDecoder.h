#pragma once
// The MQ arithmetic decoder of JBIG2 with its context tables, and the
// integer decoders built on it (IAx values and IAID symbol IDs).
//
// Past the end of its data the decoder reads 0xFF bytes, so it meets a
// marker and feeds 1 bits from then on. Encoders may leave out the last
// bytes of their data when those 1 bits decode the same (so a run of white
// at the end of a region may be no data at all), but a region declared far
// larger than its data would be decoded from made-up bits for as long as it
// is big. So once the decoder is fed made-up bytes it takes only so many
// more decisions (jbig2::PastEndDecisions, more for longer data, and then
// what the image's budget still allows for made-up data) and then raises
// TqzJBIG2Exception: the caller keeps what was decoded, and the rest of the
// region stays blank.

#include "JBIG2IOStream.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace jbig2 {
// The out-of-band result of the integer and Huffman decoders.
inline constexpr int64_t OOB = std::numeric_limits<int64_t>::max();

// The probability estimation table of the MQ coder: per state the LPS
// probability, the next state after an MPS and after an LPS, and whether an
// LPS swaps the MPS.
struct TqzQeRow {
    uint16_t qe;
    uint8_t nmps, nlps, sw;
};
extern const TqzQeRow QeTable[47];

// The same table per context byte (state << 1 | MPS): the LPS probability
// in the low 16 bits, the byte after an MPS in bits 16-23 and after an LPS
// (the swap applied) in bits 24-31, so that a decision reads one entry.
extern const std::array<uint32_t, 94> ContextTable;
}  // namespace jbig2

// One table of coding contexts: per context the probability state (0 to 46)
// and the more probable symbol, packed as state << 1 | MPS, all starting 0.
class TqzCX {
public:
    explicit TqzCX(size_t ASize) : FStates(ASize, 0) {}
    size_t Size() const { return FStates.size(); }
    uint8_t& operator[](size_t AIndex) { return FStates[AIndex]; }
    uint8_t* Data() { return FStates.data(); }
    void Reset() { std::fill(FStates.begin(), FStates.end(), 0); }

private:
    std::vector<uint8_t> FStates;
};

class TqzArithmeticDecoder {
public:
    // Starts (INITDEC) at the reader's current byte; decodes from there to
    // the end of the reader's window. Past its own allowance of decisions on
    // made-up data it draws on the reader's budget.
    explicit TqzArithmeticDecoder(const TqzIOStream& Aiis);
    // Starts on the given bytes; only its own allowance past their end.
    explicit TqzArithmeticDecoder(std::span<const uint8_t> AData);

    // One decision in context ACx of the table.
    int Decode(TqzCX& ATable, uint32_t ACx);

    // The decoder's state held in locals for a run of decisions (a row of a
    // generic region): the context table's bytes may alias any member, so
    // a loop on the members themselves reloads and stores them at every
    // decision. Made from a decoder, it decodes on its own copy; Store()
    // hands the state back, which must happen before the decoder itself is
    // used again (the destructor does it too). Decisions are the same, one
    // for one, as the decoder's own.
    class Hot {
    public:
        explicit Hot(TqzArithmeticDecoder& ADecoder) : FOwner(ADecoder) { Load(); }
        ~Hot() { Store(); }
        Hot(const Hot&) = delete;
        Hot& operator=(const Hot&) = delete;

        // One decision in context ACx of the states AStates; raises
        // TqzJBIG2Exception (the state stored first) past the allowance.
        [[gnu::always_inline]] inline int Decode(uint8_t* AStates, uint32_t ACx);
        inline void Store();
        inline void Load();
        // Feeds the next byte of the data into the code register.
        [[gnu::always_inline]] inline void ByteIn();

    private:
        // The countdown to the next look at the allowance ran out at
        // ALeft: the new countdown. Given values, not this object, so that
        // the object's address never leaves the decoding loop and its
        // fields stay in registers.
        static int64_t Recount(TqzArithmeticDecoder& AOwner, int64_t AMadeUpBytes, int64_t ALeft);

        TqzArithmeticDecoder& FOwner;
        const uint8_t* FBytes = nullptr;
        int64_t FSize = 0;
        int64_t FPos = 0;
        uint32_t Fc = 0;
        uint32_t Fa = 0;
        int Fct = 0;
        int64_t FMadeUpBytes = 0;
        // Decisions left before the allowance past the end is looked at
        // again (while no byte is made up, a large number).
        int64_t FLeft = 0;
    };
    // Bytes of the data consumed so far (the position of the next byte in).
    int64_t GetPosition() const { return FPos; }
    // Bytes fed that the data does not hold: the 1 bits fed at a marker or
    // past the end of the data.
    int64_t GetMadeUpBytes() const { return FMadeUpBytes; }
    // Decisions taken since the first made-up byte.
    int64_t GetDecisionsPastEnd() const { return FDecisionsPastEnd; }
    // Counts ADecisions more against the limit past the end, for work done
    // without decisions (a row copied by typical prediction); raises like
    // Decode once the limit is passed.
    void ChargePastEnd(int64_t ADecisions);

private:
    void Init();
    void ByteIn();
    // Past the allowance: more from the budget's allowance for made-up
    // data, or TqzJBIG2Exception when it has none left.
    void ExtendPastEnd();
    uint8_t ByteAt(int64_t APos) const {
        return APos < int64_t(FData.size()) ? FData[size_t(APos)] : 0xFF;
    }

    std::span<const uint8_t> FData;
    int64_t FPos = 0;  // position of the current byte B
    uint32_t Fc = 0;
    uint32_t Fa = 0;
    int Fct = 0;
    int64_t FMadeUpBytes = 0;
    int64_t FDecisionsPastEnd = 0;
    int64_t FPastEndLimit = 0;
    // The image's budget (null for a decoder on bare bytes).
    std::shared_ptr<jbig2::TqzJBIG2Budget> FBudget;
};

// IAx and IAID decoding (integer values and symbol IDs) over a shared
// arithmetic decoder.
class TqzArithmeticIntegerDecoder {
public:
    explicit TqzArithmeticIntegerDecoder(TqzArithmeticDecoder& Adecoder) : Fdecoder(Adecoder) {}
    // One IAx value with the 512 contexts of ACX, or jbig2::OOB.
    int64_t Decode(TqzCX& ACX);
    // One symbol ID of ASymCodeLen bits with the 2^ASymCodeLen contexts of ACX.
    int64_t DecodeIAID(TqzCX& ACX, int ASymCodeLen);

private:
    TqzArithmeticDecoder& Fdecoder;
};

namespace jbig2 {
// The countdown while no byte is made up: long enough to be looked at
// seldom, short enough never to wrap.
inline constexpr int64_t NoCountdown = int64_t(1) << 40;
}  // namespace jbig2

inline void TqzArithmeticDecoder::Hot::Load() {
    const TqzArithmeticDecoder& d = FOwner;
    FBytes = d.FData.data();
    FSize = int64_t(d.FData.size());
    FPos = d.FPos;
    Fc = d.Fc;
    Fa = d.Fa;
    Fct = d.Fct;
    FMadeUpBytes = d.FMadeUpBytes;
    FLeft = FMadeUpBytes != 0 ? d.FPastEndLimit - d.FDecisionsPastEnd : jbig2::NoCountdown;
}

inline void TqzArithmeticDecoder::Hot::Store() {
    TqzArithmeticDecoder& d = FOwner;
    d.FPos = FPos;
    d.Fc = Fc;
    d.Fa = Fa;
    d.Fct = Fct;
    d.FMadeUpBytes = FMadeUpBytes;
    if (FMadeUpBytes != 0) d.FDecisionsPastEnd = d.FPastEndLimit - FLeft;
}

inline void TqzArithmeticDecoder::Hot::ByteIn() {
    // The common case first: a byte that is not 0xFF followed by one more
    // of the data.
    if (FPos + 1 < FSize && FBytes[FPos] != 0xFF) {
        ++FPos;
        Fc += uint32_t(FBytes[FPos]) << 8;
        Fct = 8;
        return;
    }
    const uint8_t b = FPos < FSize ? FBytes[FPos] : 0xFF;
    bool madeUp = false;
    if (b == 0xFF) {
        const uint8_t b1 = FPos + 1 < FSize ? FBytes[FPos + 1] : 0xFF;
        if (b1 > 0x8F) {
            // A marker (or the end of the data): 1 bits from here on, the
            // position stays on the marker.
            Fc += 0xFF00;
            Fct = 8;
            madeUp = true;
        } else {
            ++FPos;
            Fc += uint32_t(b1) << 9;
            Fct = 7;
        }
    } else {
        ++FPos;  // past the end now: the byte read is 0xFF
        Fc += 0xFF00;
        Fct = 8;
        madeUp = true;
    }
    if (madeUp && FMadeUpBytes++ == 0) FLeft = FOwner.FPastEndLimit - FOwner.FDecisionsPastEnd;
}

inline int TqzArithmeticDecoder::Hot::Decode(uint8_t* AStates, uint32_t ACx) {
    if (--FLeft < 0) FLeft = Recount(FOwner, FMadeUpBytes, FLeft);
    uint8_t& st = AStates[ACx];
    const uint32_t entry = jbig2::ContextTable[st];
    const uint32_t qe = entry & 0xFFFF;
    const int mps = st & 1;
    int d;
    Fa -= qe;
    if ((Fc >> 16) < qe) {
        // LPS sub-interval, with the conditional exchange.
        if (Fa < qe) {
            d = mps;
            st = uint8_t(entry >> 16);
        } else {
            d = 1 - mps;
            st = uint8_t(entry >> 24);
        }
        Fa = qe;
    } else {
        Fc -= qe << 16;
        if (Fa & 0x8000) return mps;
        if (Fa < qe) {
            d = 1 - mps;
            st = uint8_t(entry >> 24);
        } else {
            d = mps;
            st = uint8_t(entry >> 16);
        }
    }
    do {
        if (Fct == 0) ByteIn();
        Fa <<= 1;
        Fc <<= 1;
        --Fct;
    } while ((Fa & 0x8000) == 0);
    return d;
}
