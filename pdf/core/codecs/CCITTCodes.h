#pragma once
// The code tables of fax coding (ITU-T T.4 and T.6): white and black run
// lengths (terminating codes 0 to 63, make-up codes 64 to 1728, and the
// extended make-up codes 1792 to 2560 that both colours share) and the
// two-dimensional mode codes. Each table is indexed by the next bits of the
// input, most significant first: 12 bits for white codes, 13 for black
// codes, 7 for mode codes. An entry names the code those bits start with
// and its length; length 0 means no code starts that way (the first bits
// of an EOL, for instance). The tables are built at compile time and never
// change, so any number of decoders may share them.

#include <array>
#include <cstdint>

namespace ccitt {

struct TCodeEntry {
    int16_t Value = 0;   // run length, or a TMode
    uint8_t Length = 0;  // bits the code takes; 0: no code
};

enum TMode : int16_t { mdPass, mdHorizontal, mdV0, mdVR1, mdVR2, mdVR3, mdVL1, mdVL2, mdVL3 };

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;
// 000000000001: the end-of-line code, read as 12 bits.
constexpr int kEOL = 1;

extern const std::array<TCodeEntry, 1u << kWhiteBits> kWhiteTable;
extern const std::array<TCodeEntry, 1u << kBlackBits> kBlackTable;
extern const std::array<TCodeEntry, 1u << kModeBits> kModeTable;

// The encoding side: a code as its bits (right-aligned) and their count.
struct TCodeWord {
    uint16_t Bits = 0;
    uint8_t Length = 0;
};

// The code of a run length that has one: 0 to 63 (terminating), multiples
// of 64 up to 2560 (make-up; 1792 and above are the extended codes both
// colours share). Other lengths give a code of length 0.
TCodeWord RunCode(bool AWhite, int32_t ALength);
TCodeWord ModeCode(TMode AMode);

}  // namespace ccitt
