/*
 * Turns fax codes spelled as strings of 0 and 1 into lookup tables at compile time. The same lists
 * serve both directions: MakeTable spreads each code over a decoding table indexed by upcoming
 * bits, and MakeRunWords packs the run codes as bits and length for RunCode, while ModeCode
 * searches its list directly. An edit to a list therefore reaches decoding and encoding together.
 * The static_asserts at the end stop the build if two codes of one table overlap.
 */
#include "CCITTCodes.h"

#include <string_view>

namespace ccitt {
namespace {

// Text keeps the leading zeros that a number would lose: the white codes "0111" (run 2) and
// "000111" (run 1) both have the value 7 and differ only in length.
struct TCode {
    std::string_view Bits;  // the code as written in the standard
    int16_t Value;
};

// Make-up codes shared by both colours.
constexpr TCode kExtendedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The longest code in this list has 9 bits; the 12-bit index of the white table is needed for the
// shared extended codes.
constexpr TCode kWhiteCodes[] = {
    // terminating codes
    {"00110101", 0}, {"000111", 1}, {"0111", 2}, {"1000", 3}, {"1011", 4}, {"1100", 5},
    {"1110", 6}, {"1111", 7}, {"10011", 8}, {"10100", 9}, {"00111", 10}, {"01000", 11},
    {"001000", 12}, {"000011", 13}, {"110100", 14}, {"110101", 15}, {"101010", 16},
    {"101011", 17}, {"0100111", 18}, {"0001100", 19}, {"0001000", 20}, {"0010111", 21},
    {"0000011", 22}, {"0000100", 23}, {"0101000", 24}, {"0101011", 25}, {"0010011", 26},
    {"0100100", 27}, {"0011000", 28}, {"00000010", 29}, {"00000011", 30}, {"00011010", 31},
    {"00011011", 32}, {"00010010", 33}, {"00010011", 34}, {"00010100", 35}, {"00010101", 36},
    {"00010110", 37}, {"00010111", 38}, {"00101000", 39}, {"00101001", 40}, {"00101010", 41},
    {"00101011", 42}, {"00101100", 43}, {"00101101", 44}, {"00000100", 45}, {"00000101", 46},
    {"00001010", 47}, {"00001011", 48}, {"01010010", 49}, {"01010011", 50}, {"01010100", 51},
    {"01010101", 52}, {"00100100", 53}, {"00100101", 54}, {"01011000", 55}, {"01011001", 56},
    {"01011010", 57}, {"01011011", 58}, {"01001010", 59}, {"01001011", 60}, {"00110010", 61},
    {"00110011", 62}, {"00110100", 63},
    // make-up codes
    {"11011", 64}, {"10010", 128}, {"010111", 192}, {"0110111", 256}, {"00110110", 320},
    {"00110111", 384}, {"01100100", 448}, {"01100101", 512}, {"01101000", 576},
    {"01100111", 640}, {"011001100", 704}, {"011001101", 768}, {"011010010", 832},
    {"011010011", 896}, {"011010100", 960}, {"011010101", 1024}, {"011010110", 1088},
    {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600},
    {"011000", 1664}, {"010011011", 1728},
};

// Codes here reach 13 bits, run 512 for one, which sets kBlackBits. A code longer than the table
// width would make Width - length wrap in AddCodes and break the build.
constexpr TCode kBlackCodes[] = {
    // terminating codes
    {"0000110111", 0}, {"010", 1}, {"11", 2}, {"10", 3}, {"011", 4}, {"0011", 5},
    {"0010", 6}, {"00011", 7}, {"000101", 8}, {"000100", 9}, {"0000100", 10},
    {"0000101", 11}, {"0000111", 12}, {"00000100", 13}, {"00000111", 14},
    {"000011000", 15}, {"0000010111", 16}, {"0000011000", 17}, {"0000001000", 18},
    {"00001100111", 19}, {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22},
    {"00000101000", 23}, {"00000010111", 24}, {"00000011000", 25}, {"000011001010", 26},
    {"000011001011", 27}, {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30},
    {"000001101001", 31}, {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34},
    {"000011010011", 35}, {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38},
    {"000011010111", 39}, {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42},
    {"000011011011", 43}, {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46},
    {"000001010111", 47}, {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50},
    {"000001010011", 51}, {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54},
    {"000000100111", 55}, {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58},
    {"000000101011", 59}, {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62},
    {"000001100111", 63},
    // make-up codes
    {"0000001111", 64}, {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448},
    {"0000001101100", 512}, {"0000001101101", 576}, {"0000001001010", 640},
    {"0000001001011", 704}, {"0000001001100", 768}, {"0000001001101", 832},
    {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216},
    {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600},
    {"0000001100100", 1664}, {"0000001100101", 1728},
};

// mdPass has the value 0, the same as an empty table entry, so a lookup must be judged by Length
// and not by Value. The same goes for a run of 0.
constexpr TCode kModeCodes[] = {
    {"0001", mdPass},     {"001", mdHorizontal}, {"1", mdV0},
    {"011", mdVR1},       {"000011", mdVR2},     {"0000011", mdVR3},
    {"010", mdVL1},       {"000010", mdVL2},     {"0000010", mdVL3},
};

// Reads the text as a binary number, first character highest: "0111" goes through 0, 1, 3 and 7.
// The result means nothing without the code's length.
constexpr uint32_t CodeBits(const TCode& ACode) {
    uint32_t bits = 0;
    for (char c : ACode.Bits) bits = (bits << 1) | (c == '1' ? 1u : 0u);
    return bits;
}

// Every index whose first bits are the code gets the code's entry.
template <size_t Width, size_t N>
constexpr void AddCodes(std::array<TCodeEntry, (1u << Width)>& ATable, const TCode (&ACodes)[N]) {
    for (const TCode& code : ACodes) {
        const size_t length = code.Bits.size();
        // Shifting the code to the top of the index leaves the low bits free for whatever follows
        // it in the input. White "0111" in a 12-bit table gives first = 7 << 8 = 1792 and count =
        // 256, so indexes 1792 to 2047 all answer run 2 with length 4.
        const uint32_t first = CodeBits(code) << (Width - length);
        const uint32_t count = 1u << (Width - length);
        for (uint32_t i = 0; i < count; ++i)
            ATable[first + i] = {code.Value, static_cast<uint8_t>(length)};
    }
}

template <size_t Width, size_t N>
constexpr std::array<TCodeEntry, (1u << Width)> MakeTable(const TCode (&ACodes)[N], bool AExtended) {
    // Starts with Length 0 everywhere, and indexes that no code claims keep it, which is how a
    // decoder sees an invalid code.
    std::array<TCodeEntry, (1u << Width)> table{};
    AddCodes<Width>(table, ACodes);
    if (AExtended) AddCodes<Width>(table, kExtendedMakeUp);
    return table;
}

}  // namespace

// The extern declarations in the header give these constexpr arrays external linkage; without them
// each would be private to this source file.
constexpr std::array<TCodeEntry, 1u << kWhiteBits> kWhiteTable =
    MakeTable<kWhiteBits>(kWhiteCodes, true);
constexpr std::array<TCodeEntry, 1u << kBlackBits> kBlackTable =
    MakeTable<kBlackBits>(kBlackCodes, true);
constexpr std::array<TCodeEntry, 1u << kModeBits> kModeTable = MakeTable<kModeBits>(kModeCodes, false);

namespace {

// Run codes by length: 0..63 at their length, make-up code n at 63 + n / 64.
constexpr size_t kRunSlots = 64 + 2560 / 64;

template <size_t N>
constexpr std::array<TCodeWord, kRunSlots> MakeRunWords(const TCode (&ACodes)[N]) {
    std::array<TCodeWord, kRunSlots> words{};
    auto put = [&words](const TCode& code) {
        // Keeps the slots dense and distinct: run 63 goes to slot 63, 64 to 64, 1728 to 63 + 27 =
        // 90, 1792 to 91 and 2560 to 103, the last of the 104 slots. RunCode repeats this formula,
        // so the two must change together.
        const size_t slot = code.Value < 64 ? size_t(code.Value) : size_t(63 + code.Value / 64);
        words[slot] = {static_cast<uint16_t>(CodeBits(code)), static_cast<uint8_t>(code.Bits.size())};
    };
    for (const TCode& code : ACodes) put(code);
    for (const TCode& code : kExtendedMakeUp) put(code);
    return words;
}

constexpr std::array<TCodeWord, kRunSlots> kWhiteWords = MakeRunWords(kWhiteCodes);
constexpr std::array<TCodeWord, kRunSlots> kBlackWords = MakeRunWords(kBlackCodes);

}  // namespace

// A run without a code of its own has to be split by the caller: a white run of 200 is 192
// ("010111") followed by 8 ("10011").
TCodeWord RunCode(bool AWhite, int32_t ALength) {
    // Begins out of range, so lengths that match neither branch, such as -1, 100 or 2624, end in
    // the empty word.
    size_t slot = kRunSlots;
    if (ALength >= 0 && ALength < 64) slot = size_t(ALength);
    else if (ALength >= 64 && ALength <= 2560 && ALength % 64 == 0) slot = size_t(63 + ALength / 64);
    if (slot >= kRunSlots) return {};
    return AWhite ? kWhiteWords[slot] : kBlackWords[slot];
}

TCodeWord ModeCode(TMode AMode) {
    // A linear search is enough for so short a list. mdVR1 finds "011" and gives Bits 3 with
    // Length 3; a value not listed gives Length 0.
    for (const TCode& code : kModeCodes)
        if (code.Value == AMode) return {static_cast<uint16_t>(CodeBits(code)), static_cast<uint8_t>(code.Bits.size())};
    return {};
}

// A code that started another would make the tables depend on the order
// above; check at compile time that no two codes overlap.
namespace {
// Claims the same index ranges as AddCodes and fails when one is already taken. A code "01" next
// to white "0111" would claim 1024 to 2047 and meet the range 1792 to 2047, in whichever order the
// two are listed.
template <size_t Width, size_t N>
constexpr bool PrefixFree(const TCode (&ACodes)[N], bool AExtended) {
    std::array<TCodeEntry, (1u << Width)> seen{};
    auto check = [&seen](const auto& codes) {
        for (const TCode& code : codes) {
            const size_t length = code.Bits.size();
            const uint32_t first = CodeBits(code) << (Width - length);
            for (uint32_t i = 0; i < (1u << (Width - length)); ++i) {
                if (seen[first + i].Length != 0) return false;
                // Length serves only as a taken mark here, not as a code length.
                seen[first + i].Length = 1;
            }
        }
        return true;
    };
    // Both calls share seen, so the extended codes are also tested against the codes of the colour
    // they are combined with.
    return check(ACodes) && (!AExtended || check(kExtendedMakeUp));
}
static_assert(PrefixFree<kWhiteBits>(kWhiteCodes, true));
static_assert(PrefixFree<kBlackBits>(kBlackCodes, true));
static_assert(PrefixFree<kModeBits>(kModeCodes, false));
}  // namespace

}  // namespace ccitt
