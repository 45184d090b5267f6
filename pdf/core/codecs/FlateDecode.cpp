/*
 * Inflates zlib-framed deflate data into a sliding window and hands the bytes out singly or in
 * bulk, through a row predictor when one is in use. Start checks the two header bytes; FillWindow
 * then alternates between BeginBlock, which picks the block type and its tables, and DecodeHuffman
 * or CopyStored, which append output. Readers call FillWindow only once FOutPos has caught up with
 * FOutEnd. Bit buffer, tables and block state live in members, so a block can pause at the window
 * limit and resume on the next fill.
 */
#include "FlateDecode.h"

#include "StreamExceptions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr size_t kHistory = 32768;   // the farthest a deflate distance reaches
constexpr size_t kChunk = 65536;     // bytes decoded per fill at most
constexpr size_t kMaxMatch = 258;
// A match may start one byte below kDecodeLimit and still write 258 bytes; the extra kMaxMatch
// lets DecodeHuffman test the limit once per symbol and not per copied byte.
constexpr size_t kWindowSize = kHistory + kChunk + kMaxMatch;
constexpr size_t kDecodeLimit = kHistory + kChunk;

// Lengths for symbols 257..287; 286 and 287 decode like 285.
constexpr std::array<uint8_t, 31> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr std::array<uint16_t, 31> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,
                                                  17, 19, 23, 27, 31, 35, 43, 51, 59,  67,  83,
                                                  99, 115, 131, 163, 195, 227, 258, 258, 258};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Distance symbol 10 has base 33 and four extra bits, covering 33 to 48; the last symbol reaches
// 24577 + 8191 = 32768, exactly kHistory.
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The order in which the code-length code lengths arrive.
constexpr std::array<uint8_t, 19> kCodeLenCodeMap = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

// Deflate packs Huffman codes starting from their most significant bit, while the bit buffer holds
// the first bit received as bit 0, so a table index needs the code mirrored: 110 becomes 011.
uint32_t ReverseBits(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// Canonical Huffman code from the lengths, as a table indexed by the next
// maxLen input bits. No completeness check: entries no code reaches stay
// invalid (length 0), and over-subscribed codes overwrite earlier entries.
void BuildCodeTable(const uint8_t* ALengths, int n, TqzFlateHuffManTab& ATable) {
    int maxLen = 0;
    // Lengths must stay below 16, the size of count and next; the callers pass at most 7, 9 and
    // 15.
    std::array<int, 16> count{};
    for (int i = 0; i < n; ++i) {
        maxLen = std::max<int>(maxLen, ALengths[i]);
        ++count[ALengths[i]];
    }
    ATable.maxLen = maxLen;
    ATable.codes.assign(size_t(1) << maxLen, TqzFlateCode{});
    if (maxLen == 0) return;
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    count[0] = 0;
    // First code of each length: symbol lengths 2, 1, 3, 3 give 0, 2 and 6 for lengths 1 to 3, so
    // symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and 111.
    for (int len = 1; len <= maxLen; ++len) {
        code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
        next[len] = code;
    }
    const size_t size = ATable.codes.size();
    for (int sym = 0; sym < n; ++sym) {
        int len = ALengths[sym];
        if (len == 0) continue;
        uint32_t c = next[len]++ & ((1u << len) - 1);
        const TqzFlateCode entry{static_cast<uint16_t>(len), static_cast<uint16_t>(sym)};
        // Each code fills every index whose low len bits match it, whatever follows: with maxLen
        // 3, code 10 mirrors to 01 and lands in entries 1 and 5.
        for (size_t i = ReverseBits(c, len); i < size; i += size_t(1) << len) ATable.codes[i] = entry;
    }
}

struct FixedTables {
    TqzFlateHuffManTab lit;
    TqzFlateHuffManTab dist;
    FixedTables() {
        std::array<uint8_t, 288> l{};
        std::fill(l.begin(), l.begin() + 144, 8);
        std::fill(l.begin() + 144, l.begin() + 256, 9);
        std::fill(l.begin() + 256, l.begin() + 280, 7);
        std::fill(l.begin() + 280, l.end(), 8);
        BuildCodeTable(l.data(), 288, lit);
        std::array<uint8_t, 30> d;
        d.fill(5);
        BuildCodeTable(d.data(), 30, dist);  // codes 30 and 31 stay invalid
    }
};

// Built once, read by every decoder on any thread.
const FixedTables& Fixed() {
    static const FixedTables tables;
    return tables;
}

}  // namespace

TqzFlateDecode::TqzFlateDecode(TqzStream* AFilterStream, TqzStream* AStream, int32_t APredictor,
                               int32_t AColumns, int32_t AColors, int32_t ABits)
    : FStream(AStream) {
    // Predictor 1 means plain bytes. A predictor that is not ok after construction is dropped, and
    // the inflated bytes then go out unpredicted.
    if (APredictor != 1) {
        FStreamPred = std::make_unique<TqzStreamPredictor>(AFilterStream, APredictor, AColors,
                                                           AColumns, ABits);
        if (!FStreamPred->IsOk()) FStreamPred.reset();
    }
}

TqzFlateDecode::~TqzFlateDecode() = default;

void TqzFlateDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    if (FStreamPred) FStreamPred->Reset();
    FStarted = false;
    Start();
}

void TqzFlateDecode::Start() {
    FStarted = true;
    FOutPos = FOutEnd = 0;
    FTotalOut = 0;
    FCodeBuffer = 0;
    FCodeSize = 0;
    FInputEnded = false;
    FCompressedBlock = false;
    FEndOfBlock = true;
    FFinalBlock = false;
    FDone = true;  // until the header is accepted
    if (!FStream) return;
    int cmf = FStream->GetChar();
    if (cmf < 0) return;
    int flg = FStream->GetChar();
    if (flg < 0) return;
    if ((cmf & 15) != 8) return;                 // not deflate
    // The two header bytes read as one big-endian number must divide by 31: 0x78 0x9C gives 30876
    // = 31 * 996.
    if ((cmf * 256 + flg) % 31 != 0) return;     // header check fails
    if (flg & 32) return;                        // preset dictionary: we have none
    FDone = false;
}

bool TqzFlateDecode::Refill(int ABits) {
    // Callers ask for at most 16 bits, so no more than 23 are held after a refill and the 64-bit
    // buffer cannot overflow.
    while (FCodeSize < ABits) {
        if (FInputEnded) return false;
        int c = FStream->GetChar();
        if (c < 0) {
            FInputEnded = true;
            return false;
        }
        // Bits above FCodeSize are always zero; the OR relies on that, and so does TakeSymbol when
        // it looks up a code near the end of the input.
        FCodeBuffer |= static_cast<uint64_t>(c) << FCodeSize;
        FCodeSize += 8;
    }
    return true;
}

// Asking for 0 bits gives 0 and reads nothing, as symbols without extra bits and an already
// aligned stored block need. On failure the held bits stay in place.
inline int TqzFlateDecode::TakeBits(int n) {
    if (FCodeSize < n && !Refill(n)) return -1;
    int v = static_cast<int>(FCodeBuffer & ((uint64_t(1) << n) - 1));
    FCodeBuffer >>= n;
    FCodeSize -= n;
    return v;
}

// Peeks maxLen bits, then drops only the length of the code found, leaving the rest for the next
// read; -1 means an unassigned or cut-off code.
inline int TqzFlateDecode::TakeSymbol(const TqzFlateHuffManTab& ATable) {
    // At the end of the input the bits still held may complete a shorter
    // code: the missing bits look up as zeros, and the entry counts when its
    // code fits in what is held.
    if (FCodeSize < ATable.maxLen) Refill(ATable.maxLen);
    const TqzFlateCode& e = ATable.codes[FCodeBuffer & ((uint64_t(1) << ATable.maxLen) - 1)];
    if (e.length == 0 || e.length > FCodeSize) return -1;
    FCodeBuffer >>= e.length;
    FCodeSize -= e.length;
    return e.value;
}

void TqzFlateDecode::Fail() {
    FEndOfBlock = true;
    FDone = true;
}

void TqzFlateDecode::FillWindow() {
    if (!FStarted) Start();
    if (FDone) {
        // Everything is delivered: a stream object kept in a cache after
        // its data were read should not keep the window too.
        FWindow.reset();
        FOutPos = FOutEnd = 0;
        return;
    }
    if (!FStream) throw ExInvalidStream();
    if (!FWindow) FWindow = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
    // Keep the last 32 KiB as history and make room for a new chunk.
    if (FOutEnd >= kHistory + kChunk / 2) {
        std::memmove(FWindow.get(), FWindow.get() + FOutEnd - kHistory, kHistory);
        FOutPos = FOutEnd = kHistory;
    }
    while (FOutEnd < kDecodeLimit && !FDone) {
        if (FEndOfBlock) {
            if (FFinalBlock) {
                FDone = true;
                break;
            }
            if (!BeginBlock()) {
                Fail();
                break;
            }
            continue;
        }
        // Both also return true when they stop at the limit; FEndOfBlock is then still false, and
        // the next fill continues the block.
        bool ok = FCompressedBlock ? DecodeHuffman(kDecodeLimit) : CopyStored(kDecodeLimit);
        if (!ok) Fail();
    }
}

bool TqzFlateDecode::BeginBlock() {
    int header = TakeBits(3);
    if (header < 0) return false;
    FFinalBlock = (header & 1) != 0;
    switch (header >> 1) {
    case 0: {
        // Stored: skip to the byte boundary, then LEN and NLEN (NLEN is not
        // compared).
        TakeBits(FCodeSize & 7);
        int len = TakeBits(16);
        if (len < 0 || TakeBits(16) < 0) return false;
        FCompressedBlock = false;
        FBlockLength = static_cast<uint32_t>(len);
        break;
    }
    case 1:
        FCompressedBlock = true;
        FLitTab = &Fixed().lit;
        FDistTab = &Fixed().dist;
        break;
    case 2:
        FCompressedBlock = true;
        if (!ReadDynamicTables()) return false;
        FLitTab = &FLitCodeTable;
        FDistTab = &FDistCodeTable;
        break;
    default:
        return false;
    }
    FEndOfBlock = false;
    return true;
}

bool TqzFlateDecode::ReadDynamicTables() {
    int hlit = TakeBits(5), hdist = TakeBits(5), hclen = TakeBits(4);
    if (hlit < 0 || hdist < 0 || hclen < 0) return false;
    const int litCount = hlit + 257, distCount = hdist + 1, lenCount = hclen + 4;
    if (litCount > 288 || distCount > 30 || lenCount > 19) return false;

    std::array<uint8_t, 19> clLengths{};
    for (int i = 0; i < lenCount; ++i) {
        int v = TakeBits(3);
        if (v < 0) return false;
        clLengths[kCodeLenCodeMap[static_cast<size_t>(i)]] = static_cast<uint8_t>(v);
    }
    TqzFlateHuffManTab clTable;
    BuildCodeTable(clLengths.data(), 19, clTable);

    // Both alphabets share one run of lengths, since a repeat may cross from the literal lengths
    // into the distance lengths.
    std::array<uint8_t, 288 + 30> lengths{};
    const int total = litCount + distCount;
    int i = 0;
    uint8_t previous = 0;
    while (i < total) {
        int sym = TakeSymbol(clTable);
        if (sym < 0) return false;
        int repeat;
        uint8_t value;
        if (sym < 16) {
            lengths[static_cast<size_t>(i++)] = previous = static_cast<uint8_t>(sym);
            continue;
        } else if (sym == 16) {
            int r = TakeBits(2);
            if (r < 0) return false;
            repeat = r + 3;
            value = previous;
        } else if (sym == 17) {
            int r = TakeBits(3);
            if (r < 0) return false;
            repeat = r + 3;
            value = previous = 0;
        } else {
            int r = TakeBits(7);
            if (r < 0) return false;
            repeat = r + 11;
            value = previous = 0;
        }
        if (i + repeat > total) return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    BuildCodeTable(lengths.data(), litCount, FLitCodeTable);
    // With all distance lengths 0 the table matches nothing: a block of literals alone still
    // decodes, and a match in it ends the data.
    BuildCodeTable(lengths.data() + litCount, distCount, FDistCodeTable);
    return true;
}

bool TqzFlateDecode::DecodeHuffman(size_t ALimit) {
    uint8_t* out = FWindow.get();
    while (FOutEnd < ALimit) {
        int sym = TakeSymbol(*FLitTab);
        if (sym < 0) return false;
        if (sym < 256) {
            out[FOutEnd++] = static_cast<uint8_t>(sym);
            ++FTotalOut;
            continue;
        }
        if (sym == 256) {
            FEndOfBlock = true;
            return true;
        }
        const size_t li = static_cast<size_t>(sym - 257);
        int extra = TakeBits(kLengthExtra[li]);
        if (extra < 0) return false;
        const size_t length = kLengthBase[li] + static_cast<size_t>(extra);
        int dsym = TakeSymbol(*FDistTab);
        if (dsym < 0 || dsym >= 30) return false;
        int dextra = TakeBits(kDistExtra[static_cast<size_t>(dsym)]);
        if (dextra < 0) return false;
        const size_t distance = kDistBase[static_cast<size_t>(dsym)] + static_cast<size_t>(dextra);
        // A reference before the first byte of the data is corrupt data.
        if (distance > FTotalOut) return false;
        uint8_t* dst = out + FOutEnd;
        const uint8_t* src = dst - distance;
        // memcpy needs separate ranges. With distance 2 and length 5 after "ab", the forward loop
        // reads bytes it has just written and gives "ababa".
        if (distance >= length) {
            std::memcpy(dst, src, length);
        } else {
            for (size_t k = 0; k < length; ++k) dst[k] = src[k];  // overlapping: repeats
        }
        FOutEnd += length;
        FTotalOut += length;
    }
    return true;
}

bool TqzFlateDecode::CopyStored(size_t ALimit) {
    while (FBlockLength > 0 && FOutEnd < ALimit) {
        // Whole bytes still held in the bit buffer come first.
        if (FCodeSize >= 8) {
            FWindow[FOutEnd++] = static_cast<uint8_t>(FCodeBuffer & 0xFF);
            FCodeBuffer >>= 8;
            FCodeSize -= 8;
            --FBlockLength;
            ++FTotalOut;
            continue;
        }
        // The block data began on a byte boundary, so fewer than 8 held bits means none, and the
        // stream can be read straight into the window.
        FCodeBuffer = 0;
        size_t want = std::min<size_t>(FBlockLength, ALimit - FOutEnd);
        // The count is exact, so a bulk read never takes bytes behind the
        // block. A stream that reads in bulk only partly goes on bytewise.
        uint32_t got = FInputEnded ? 0 : FStream->Read(std::span<uint8_t>(FWindow.get() + FOutEnd, want));
        if (got == 0) {
            int c = FInputEnded ? -1 : FStream->GetChar();
            if (c < 0) {
                // Cut inside the block: what arrived is delivered, then the end.
                FInputEnded = true;
                FBlockLength = 0;
                FEndOfBlock = true;
                FDone = true;
                return true;
            }
            FWindow[FOutEnd] = static_cast<uint8_t>(c);
            got = 1;
        }
        FOutEnd += got;
        FTotalOut += got;
        FBlockLength -= got;
    }
    // When the limit stopped the copy, FBlockLength keeps the rest for the next fill. A block of
    // length 0 ends here at once.
    if (FBlockLength == 0) FEndOfBlock = true;
    return true;
}

int TqzFlateDecode::RawByte() {
    if (FOutPos == FOutEnd) FillWindow();
    return FOutPos < FOutEnd ? FWindow[FOutPos++] : -1;
}

// Bypasses the predictor, which fetches its own input through this call; going through GetChar
// would recurse. Both consume the same window, so a byte taken here never reaches the predictor.
int TqzFlateDecode::ReadRawChar() { return RawByte(); }

int TqzFlateDecode::GetChar() { return FStreamPred ? FStreamPred->ReadChar() : RawByte(); }

int TqzFlateDecode::LookChar() { return FStreamPred ? FStreamPred->LookChar() : PeekRaw(); }

uint32_t TqzFlateDecode::Read(std::span<uint8_t> Buffer) {
    return FStreamPred ? FStreamPred->Read(Buffer) : ReadRaw(Buffer);
}

uint32_t TqzFlateDecode::ReadRaw(std::span<uint8_t> Buffer) {
    const size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    size_t n = 0;
    while (n < limit) {
        if (FOutPos == FOutEnd) {
            FillWindow();
            // Still nothing after a fill means the data has ended.
            if (FOutPos == FOutEnd) break;
        }
        size_t take = std::min(limit - n, FOutEnd - FOutPos);
        std::memcpy(Buffer.data() + n, FWindow.get() + FOutPos, take);
        FOutPos += take;
        n += take;
    }
    return static_cast<uint32_t>(n);
}
