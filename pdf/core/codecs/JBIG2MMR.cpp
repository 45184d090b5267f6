#include "JBIG2MMR.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr int LookupBits = 13;

struct CodeDef {
    const char* bits;
    int16_t value;
};

enum Mode : int16_t { Pass = 0, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, Ext2D, Ext1D, EOL = -1 };

constexpr CodeDef ModeCodes[] = {
    {"0001", Pass},    {"001", Horizontal}, {"1", V0},         {"011", VR1},
    {"000011", VR2},   {"0000011", VR3},    {"010", VL1},      {"000010", VL2},
    {"0000010", VL3},  {"0000001", Ext2D},  {"000000001", Ext1D}, {"000000000001", EOL},
};

// Terminating codes 0 to 63, then the makeup codes.
constexpr CodeDef WhiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr CodeDef BlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// An EOL met where a run code is due.
constexpr CodeDef RunEOL[] = {{"000000000001", EOL}};

// Makeup codes both colours share.
constexpr CodeDef ExtendedMakeup[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

using Table = TqzMMRDecompressor::TqzCodeTable;
static_assert(std::tuple_size_v<Table> == 1 << LookupBits);

void Fill(Table& t, const CodeDef* codes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int len = 0;
        uint32_t code = 0;
        for (const char* p = codes[i].bits; *p; ++p, ++len) code = code << 1 | uint32_t(*p - '0');
        const uint32_t first = code << (LookupBits - len), count = 1u << (LookupBits - len);
        for (uint32_t k = 0; k < count; ++k) t[first + k] = TqzCodei{codes[i].value, uint8_t(len), uint16_t(code)};
    }
}

// Built once and never changed.
const Table& ModeTable() {
    static const Table t = [] {
        Table r{};
        Fill(r, ModeCodes, std::size(ModeCodes));
        return r;
    }();
    return t;
}
const Table& RunTable(bool ABlack) {
    static const Table white = [] {
        Table r{};
        Fill(r, WhiteCodes, std::size(WhiteCodes));
        Fill(r, ExtendedMakeup, std::size(ExtendedMakeup));
        Fill(r, RunEOL, std::size(RunEOL));
        return r;
    }();
    static const Table black = [] {
        Table r{};
        Fill(r, BlackCodes, std::size(BlackCodes));
        Fill(r, ExtendedMakeup, std::size(ExtendedMakeup));
        Fill(r, RunEOL, std::size(RunEOL));
        return r;
    }();
    return ABlack ? black : white;
}

}  // namespace

uint32_t TqzMMRDecompressor::Peek13() const {
    const int64_t byte = FBitPos >> 3;
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        v <<= 8;
        if (byte + i < int64_t(FData.size())) v |= FData[size_t(byte + i)];
    }
    return (v >> (24 - LookupBits - (FBitPos & 7))) & ((1u << LookupBits) - 1);
}

std::string TqzCodei::ToString() const {
    return std::to_string(FbitLength) + "/" + std::to_string(FcodeWord) + "/" + std::to_string(FrunLength);
}

const TqzCodei* TqzMMRDecompressor::UncompressGetCode(const TqzCodeTable& ATable) const {
    const TqzCodei& code = ATable[Peek13()];
    return code.FbitLength ? &code : nullptr;
}

namespace {
std::string CodeText(const TqzCodei* ACode) {
    return ACode && ACode->FbitLength ? ACode->ToString() : std::string("none");
}
}  // namespace

// At least 11 zero bits and then a 1 at the current position: fill bits
// and an EOL code.
bool TqzMMRDecompressor::AtEOL() const {
    for (int64_t i = 0;; ++i) {
        const int64_t bit = FBitPos + i;
        if (bit >= GetDataBits()) return false;
        if ((FData[size_t(bit >> 3)] >> (7 - (bit & 7))) & 1) return i >= 11;
    }
}

void TqzMMRDecompressor::Fail(bool AWhite, const TqzCodei* ACode, int64_t ARefIndex, int64_t AA0) const {
    throw TqzJBIG2Exception("whiterun         = " + std::to_string(AWhite ? 1 : 0) + "\n" +
                            "code             = " + CodeText(ACode) + "\n" +
                            "refOffset        = " + std::to_string(ARefIndex) + "\n" +
                            "curOffset        = " + std::to_string(FCur.size()) + "\n" +
                            "bitPos           = " + std::to_string(AA0) + "\n" +
                            "Arundata.Foffset = " + std::to_string(FBitPos) + " (byte = " +
                            std::to_string(FBitPos >> 3) + ",bit = " + std::to_string(FBitPos & 7) + ")");
}

TqzMMRDecompressor::Run TqzMMRDecompressor::DecodeRun(bool ABlack, bool AConsumeEOL) {
    const Table& t = RunTable(ABlack);
    Run run;
    // Make-up codes add up to at most the widest bitmap; more of them is
    // damaged data.
    for (int guard = 0; guard < 1 << 16; ++guard) {
        const TqzCodei* code = UncompressGetCode(t);
        run.code = code;
        if (!code) {
            run.status = Run::NoCode;
            return run;
        }
        const TqzCodei& e = *code;
        if (e.FrunLength == EOL) {
            if (AConsumeEOL) FBitPos += e.FbitLength;
            run.status = Run::EndOfLine;
            return run;
        }
        FBitPos += e.FbitLength;
        run.length += e.FrunLength;
        if (e.FrunLength < 64) return run;
    }
    run.status = Run::NoCode;
    return run;
}

int TqzMMRDecompressor::DecodeLine1D(int32_t AWidth) {
    // Fill bits and EOL codes before the line; two EOLs in a row end the
    // data (the return to control).
    int eols = 0;
    while (AtEOL()) {
        while (!((FData[size_t(FBitPos >> 3)] >> (7 - (FBitPos & 7))) & 1)) ++FBitPos;
        ++FBitPos;
        ++eols;
    }
    if (eols >= 2 || FBitPos >= GetDataBits()) return -1;
    int64_t a0 = 0;
    bool white = true;
    while (a0 < AWidth) {
        const Run run = DecodeRun(!white, false);
        // A line cut short by the next line's EOL: the rest of the row keeps
        // the colour of the run it ended in, and the next line starts there.
        if (run.status == Run::EndOfLine) break;
        if (run.status == Run::NoCode) Fail(white, run.code, 0, a0);
        a0 = std::min<int64_t>(a0 + run.length, AWidth);
        if (a0 < AWidth) FCur.push_back(int32_t(a0));
        white = !white;
    }
    return int(FCur.size());
}

int TqzMMRDecompressor::DecodeRow(int32_t AWidth) {
    // FRef: changing elements of the row above, each a position where the
    // colour changes (white to black first), ended by the width (at least
    // three times).
    FCur.clear();
    if (FOneDimensional) return DecodeLine1D(AWidth);
    int64_t a0 = -1;
    int color = 0;  // 0 white, 1 black
    size_t bi = 0;
    const Table& modes = ModeTable();
    // Every code moves the bit position on, and past the data no code
    // matches; still, bound the codes of one row so damaged data cannot
    // make a row of more changes than it has pixels.
    for (int64_t guard = 0; a0 < AWidth; ++guard) {
        if (guard > 4 * int64_t(AWidth) + 16) Fail(color == 0, nullptr, int64_t(bi), a0);
        // b1: the first changing element right of a0 of the colour opposite
        // a0's (even entries start black runs); b2 the one after it.
        while (bi > 0 && FRef[bi - 1] > a0) --bi;
        while (FRef[bi] <= a0) ++bi;
        if ((bi & 1) != size_t(color)) ++bi;
        const int64_t b1 = FRef[std::min(bi, FRef.size() - 2)];
        const int64_t b2 = FRef[std::min(bi + 1, FRef.size() - 1)];
        const TqzCodei* code = UncompressGetCode(modes);
        if (!code) {
            // No code starts here: damaged data. Try again one bit on, until
            // the data runs out.
            if (++FBitPos >= GetDataBits()) return -1;
            --guard;  // bounded by the data, not by the row
            continue;
        }
        const TqzCodei& e = *code;
        FBitPos += e.FbitLength;
        switch (e.FrunLength) {
            case Pass: a0 = b2; break;
            case Horizontal: {
                const int64_t start = std::max<int64_t>(a0, 0);
                const Run r1 = DecodeRun(color == 1, true);
                if (r1.status == Run::NoCode) Fail(color == 0, r1.code, int64_t(bi), a0);
                if (r1.status == Run::EndOfLine) {
                    // An EOL inside the first run: the run ends where it got to.
                    a0 = std::min<int64_t>(start + r1.length, AWidth);
                    FCur.push_back(int32_t(a0));
                    color ^= 1;
                    break;
                }
                const int64_t a1 = std::min<int64_t>(start + r1.length, AWidth);
                const Run r2 = DecodeRun(color == 0, true);
                if (r2.status == Run::NoCode) Fail(color != 0, r2.code, int64_t(bi), a1);
                const int64_t a2 = std::min<int64_t>(a1 + r2.length, AWidth);
                FCur.push_back(int32_t(a1));
                if (a2 < AWidth || a2 != a1) FCur.push_back(int32_t(a2));
                a0 = a2;
                break;
            }
            case V0: case VR1: case VR2: case VR3: case VL1: case VL2: case VL3: {
                static constexpr int delta[] = {0, 1, 2, 3, -1, -2, -3};
                const int64_t a1 = b1 + delta[e.FrunLength - V0];
                if (a1 > AWidth) {
                    a0 = AWidth;  // beyond the row: the row ends
                    break;
                }
                if (a1 < std::max<int64_t>(a0, 0)) Fail(color == 0, &e, int64_t(bi), a0);
                FCur.push_back(int32_t(a1));
                a0 = a1;
                color ^= 1;
                break;
            }
            case EOL: {
                // End of block: its second code goes with it.
                const TqzCodei* next = UncompressGetCode(modes);
                if (next && next->FrunLength == EOL) FBitPos += next->FbitLength;
                return -1;
            }
            default:
                // The extension codes (uncompressed mode, not supported) end
                // the row.
                a0 = AWidth;
                break;
        }
    }
    return int(FCur.size());
}

void TqzMMRDecompressor::Uncompress(TqzImageBitmap& ABitmap, jbig2::TqzJBIG2Budget& ABudget) {
    const int32_t w = ABitmap.GetWidth(), h = ABitmap.GetHeight();
    // Data that starts with an EOL (after fill bits) is coded in lines of
    // white and black runs (T.4 one-dimensional coding), not in T.6 modes.
    if (FBitPos == 0 && AtEOL()) FOneDimensional = true;
    FRef.assign({w, w, w, w});
    for (int32_t y = 0; y < h; ++y) {
        ABudget.Charge(w + 1);
        // An end of block (or the end of the data) leaves the rows after
        // it white.
        if (DecodeRow(w) < 0) return;
        // Black runs lie between the entries 0-1, 2-3, ...
        uint8_t* row = ABitmap.Row(y);
        for (size_t i = 0; i < FCur.size(); i += 2) {
            const int32_t from = FCur[i];
            const int32_t to = i + 1 < FCur.size() ? FCur[i + 1] : w;
            for (int32_t x = from; x < to && x < w; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        FRef.assign(FCur.begin(), FCur.end());
        FRef.insert(FRef.end(), {w, w, w, w});
    }
    // The EOL codes after the rows (an end of block).
    for (int64_t guard = 0; guard < 8; ++guard) {
        const TqzCodei* e = UncompressGetCode(ModeTable());
        if (!e || e->FrunLength != EOL) break;
        FBitPos += e->FbitLength;
    }
}
