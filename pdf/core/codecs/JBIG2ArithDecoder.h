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
}  // namespace jbig2

// One table of coding contexts: per context the probability state (0 to 46)
// and the more probable symbol, packed as state << 1 | MPS, all starting 0.
class TqzCX {
public:
    explicit TqzCX(size_t ASize) : FStates(ASize, 0) {}
    size_t Size() const { return FStates.size(); }
    uint8_t& operator[](size_t AIndex) { return FStates[AIndex]; }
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
