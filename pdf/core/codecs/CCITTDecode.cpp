#include "CCITTDecode.h"

#include "CCITTCodes.h"
#include "StreamExceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// ReadModeCode's answers besides a mode.
constexpr int kNoBits = -1;       // the input has ended
constexpr int kInvalidCode = -2;  // bits that start no mode code

// A run longer than any row; sums of make-up codes stop growing here.
constexpr int32_t kRunCap = int32_t(1) << 29;

// Fill between rows is a few bytes at most, and an EOL follows a damaged
// row within a row's worth of data. Zeros or garbage beyond this many bits
// end the data, so a source that never ends cannot keep the decoder
// looking.
constexpr int64_t kMaxSkipBits = int64_t(1) << 24;

}  // namespace

TqzCCITTDecode::TqzCCITTDecode(TqzStream* AStream, int32_t AEncoding, bool AEndOfLine,
                               bool AByteAlign, int32_t AColumns, int32_t ARows, bool AEndOfBlock,
                               bool ABlack)
    : FStream(AStream),
      FEncoding(AEncoding),
      FEndOfLine(AEndOfLine),
      FByteAlign(AByteAlign),
      FColumns(std::max(AColumns, int32_t(1))),
      FRows(std::max(ARows, int32_t(0))),
      FEndOfBlock(AEndOfBlock),
      FBlack(ABlack) {
    FTooWide = FColumns > kMaxColumns;
    if (FTooWide) FColumns = 1;  // nothing is decoded; keep the arrays tiny
    FMaxRows = std::max<int64_t>(1, kMaxPixels / FColumns);
    // The arrays grow with the rows that need them, up to Columns + 2.
    const size_t first = std::min<size_t>(static_cast<size_t>(FColumns) + 2, 1024);
    try {
        FCodingLine.resize(first);
        FRefLine.resize(first);
    } catch (const std::bad_alloc&) {
        throw ExOutofMemory();
    }
    RestartState();
}

void TqzCCITTDecode::RestartState() {
    FStarted = false;
    FSawEOL = false;
    FEof = FTooWide;
    FNextLine2D = FEncoding < 0;
    FRow = 0;
    FInputBuf = 0;
    FInputBits = 0;
    FInputEnded = false;
    FChunkPos = FChunkEnd = 0;
    // The row above the first is white.
    FCodingLine[0] = FColumns;
    FCodingCount = 1;
    FRefCount = 0;
    FOutPos = FColumns;  // no row in hand
    FIndextoCoding = 0;
    FBuffer = -1;
}

void TqzCCITTDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    RestartState();
}

// ---- bits ----------------------------------------------------------------

bool TqzCCITTDecode::FillBits(int ACount) {
    while (FInputBits < ACount && FInputBits <= 48) {
        if (FChunkPos == FChunkEnd) {
            if (FInputEnded) break;
            uint32_t got = FStream->Read(std::span<uint8_t>(FChunk));
            if (got == 0) {
                // A stream may answer a bulk read short; its GetChar says
                // whether anything is left.
                int c = FStream->GetChar();
                if (c < 0) {
                    FInputEnded = true;
                    break;
                }
                FChunk[0] = static_cast<uint8_t>(c);
                got = 1;
            }
            FChunkPos = 0;
            FChunkEnd = got;
        }
        FInputBuf = (FInputBuf << 8) | FChunk[FChunkPos++];
        FInputBits += 8;
    }
    return FInputBits >= ACount;
}

int TqzCCITTDecode::LookBits(int ACount) {
    const uint64_t mask = (uint64_t(1) << ACount) - 1;
    if (!FillBits(ACount)) {
        if (FInputBits == 0) return -1;
        return static_cast<int>((FInputBuf << (ACount - FInputBits)) & mask);
    }
    return static_cast<int>((FInputBuf >> (FInputBits - ACount)) & mask);
}

void TqzCCITTDecode::EatBits(int ACount) {
    FInputBits -= std::min(ACount, FInputBits);
    FInputBuf &= (uint64_t(1) << FInputBits) - 1;
}

void TqzCCITTDecode::AbandonInput() {
    FInputBits = 0;
    FInputBuf = 0;
    FChunkPos = FChunkEnd = 0;
    FInputEnded = true;
}

void TqzCCITTDecode::SkipZeroFill() {
    // Zero bits go one at a time while the next 12 are zero; the same in
    // steps: keep 11 of a stretch of zeros that a 1 ends, and all of a
    // stretch that the input ends (padding reads as zeros).
    int64_t skipped = 0;
    for (;;) {
        FillBits(56);
        if (FInputBits == 0) return;
        if (FInputBuf == 0) {
            if (FInputEnded) {
                EatBits(FInputBits);
                return;
            }
            skipped += FInputBits - 11;
            if (skipped > kMaxSkipBits) {
                AbandonInput();
                return;
            }
            EatBits(FInputBits - 11);
            continue;
        }
        const int zeros = FInputBits - (64 - std::countl_zero(FInputBuf));
        if (zeros >= 12) EatBits(zeros - 11);
        return;
    }
}

bool TqzCCITTDecode::SkipToEOL() {
    for (int64_t skipped = 0; skipped <= kMaxSkipBits; ++skipped) {
        const int code = LookBits(12);
        if (code < 0) return false;
        if (code == ccitt::kEOL) return true;
        EatBits(1);
    }
    AbandonInput();
    return false;
}

// ---- codes ---------------------------------------------------------------

int TqzCCITTDecode::ReadRunCode(const ccitt::TCodeEntry* ATable, int AWidth) {
    const int bits = LookBits(AWidth);
    if (bits < 0) return -1;
    const ccitt::TCodeEntry& e = ATable[bits];
    if (e.Length == 0) {
        // Not a code: step over one bit as a run of 1, so decoding moves on.
        EatBits(1);
        return 1;
    }
    EatBits(e.Length);
    return e.Value;
}

int TqzCCITTDecode::ReadModeCode() {
    const int bits = LookBits(ccitt::kModeBits);
    if (bits < 0) return kNoBits;
    const ccitt::TCodeEntry& e = ccitt::kModeTable[static_cast<size_t>(bits)];
    if (e.Length == 0) return kInvalidCode;
    EatBits(e.Length);
    return e.Value;
}

int32_t TqzCCITTDecode::ReadRun(bool AWhite) {
    int32_t run = 0;
    for (;;) {
        const int code = AWhite ? ReadRunCode(ccitt::kWhiteTable.data(), ccitt::kWhiteBits)
                                : ReadRunCode(ccitt::kBlackTable.data(), ccitt::kBlackBits);
        if (code < 0) return -1;
        if (run < kRunCap) run += code;
        if (code < 64) return run;
    }
}

// ---- rows ----------------------------------------------------------------

void TqzCCITTDecode::AddChange(int32_t APosition) {
    APosition = std::clamp(APosition, int32_t(0), FColumns);
    if (FCodingCount > 0) {
        const int32_t last = FCodingLine[FCodingCount - 1];
        if (last >= FColumns) return;  // the row is complete
        if (APosition <= last) {
            // A run of length 0: it and the run before join the run after,
            // so the two changes cancel out.
            --FCodingCount;
            return;
        }
    }
    if (FCodingCount == FCodingLine.size()) {
        // Positions rise strictly and end at Columns, so Columns + 2 entries
        // always suffice; the check keeps writes inside the array whatever.
        const size_t limit = static_cast<size_t>(FColumns) + 2;
        if (FCodingCount >= limit) return;
        try {
            FCodingLine.resize(std::min(limit, FCodingLine.size() * 2));
        } catch (const std::bad_alloc&) {
            throw ExOutofMemory();
        }
    }
    FCodingLine[FCodingCount++] = APosition;
}

size_t TqzCCITTDecode::FindB1(size_t AIndex, int32_t APosition) const {
    int32_t v;
    while ((v = RefAt(AIndex)) <= APosition && v < FColumns) AIndex += 2;
    return AIndex;
}

bool TqzCCITTDecode::DecodeTwoDimRow(bool& AError, bool& AEnded) {
    std::swap(FRefLine, FCodingLine);
    FRefCount = FCodingCount;
    FCodingCount = 0;
    int32_t a0 = -1;  // before the first pixel; its colour is white
    size_t b1 = FindB1(0, a0);
    bool any = false;
    while (FCodingCount == 0 || FCodingLine[FCodingCount - 1] < FColumns) {
        const int mode = ReadModeCode();
        if (mode < 0) {
            if (!any) return false;
            // The end of the data, or a code that is none: the row is
            // completed as it stands; with EOL codes a damaged row is left
            // behind at the next EOL, otherwise the data end here.
            if (mode == kInvalidCode) AError = true;
            if (mode == kNoBits || !FEndOfLine) AEnded = true;
            return true;
        }
        any = true;
        switch (mode) {
        case ccitt::mdPass:
            if (RefAt(b1) < FColumns) {
                a0 = RefAt(b1 + 1);
                b1 = FindB1(b1 + 2, a0);
            }
            break;
        case ccitt::mdHorizontal: {
            const bool white = FCodingCount % 2 == 0;
            const int32_t run1 = ReadRun(white);
            const int32_t run2 = run1 < 0 ? -1 : ReadRun(!white);
            if (run2 < 0) {
                AEnded = true;
                return true;
            }
            if (run1 == 0 && run2 == 0) break;
            const int64_t start = std::max(a0, int32_t(0));
            const int32_t p1 = static_cast<int32_t>(std::min<int64_t>(start + run1, FColumns));
            const int32_t p2 = static_cast<int32_t>(std::min<int64_t>(int64_t(p1) + run2, FColumns));
            AddChange(p1);
            AddChange(p2);
            a0 = p2;
            b1 = FindB1(b1, a0);
            break;
        }
        default: {
            // Vertical modes: a1 lies 0 to 3 pixels right (VR) or left (VL)
            // of b1.
            static constexpr int kShift[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
            const int64_t a1 = int64_t(RefAt(b1)) + kShift[mode];
            if (a1 >= FColumns) {
                AddChange(FColumns);
                a0 = FColumns;
                break;
            }
            if (a1 <= a0) {
                // Left of where the row already is: not a valid code here.
                AError = true;
                break;
            }
            AddChange(static_cast<int32_t>(a1));
            a0 = static_cast<int32_t>(a1);
            // The colour changed, so b1 is looked for among the other
            // elements, from the one before the old b1 on.
            b1 = FindB1(b1 > 0 ? b1 - 1 : b1 + 1, a0);
            break;
        }
        }
    }
    return true;
}

bool TqzCCITTDecode::DecodeOneDimRow(bool& AError, bool& AEnded) {
    FCodingCount = 0;
    int64_t position = 0;
    bool white = true;
    bool any = false;
    while (position < FColumns) {
        const int32_t run = ReadRun(white);
        if (run < 0) {
            AEnded = true;
            break;
        }
        any = true;
        position += run;
        if (position > FColumns) AError = true;
        AddChange(static_cast<int32_t>(std::min<int64_t>(position, FColumns)));
        white = !white;
    }
    return any;
}

void TqzCCITTDecode::ReadRowTag() {
    const int tag = LookBits(1);
    if (tag < 0) return;
    FNextLine2D = tag == 0;
    EatBits(1);
}

void TqzCCITTDecode::StartData() {
    FStarted = true;
    SkipZeroFill();
    if (LookBits(12) == ccitt::kEOL) {
        EatBits(12);
        FSawEOL = true;
    }
    if (FEncoding > 0) ReadRowTag();
}

bool TqzCCITTDecode::NextRow() {
    if (FEof) return false;
    if (!FStream) throw ExInvalidStream();
    if (!FStarted) StartData();

    bool error = false;
    bool ended = false;
    const bool got =
        FNextLine2D ? DecodeTwoDimRow(error, ended) : DecodeOneDimRow(error, ended);
    if (!got) {
        FEof = true;
        return false;
    }
    if (FCodingCount == 0 || FCodingLine[FCodingCount - 1] != FColumns) {
        AddChange(FColumns);
        error = true;
    }

    bool gotEOL = false;
    if (ended || FRow + 1 >= FMaxRows || (!FEndOfBlock && FRows > 0 && FRow + 1 >= FRows)) {
        FEof = true;
    } else {
        // Byte-aligned rows. Where EOLs are in use (promised, or seen in
        // the data), the fill stands before the EOL (writers make the EOL
        // either start or end on a byte) and the row follows the EOL
        // directly, so the EOL is looked for first and only a row without
        // one is aligned. Where they are not, the row is aligned first:
        // zero fill followed by a row that starts with zeros (a VR3 code,
        // say) could read as an EOL.
        const bool eolsInUse = FEndOfLine || FSawEOL;
        if (FByteAlign && !eolsInUse) DropPartialByte();
        SkipZeroFill();
        const int code = LookBits(12);
        if (code == ccitt::kEOL) {
            EatBits(12);
            gotEOL = FSawEOL = true;
        } else if (code < 0) {
            FEof = true;
        } else if (FByteAlign && eolsInUse) {
            DropPartialByte();
        }
    }
    if (!FEof && FEncoding > 0) ReadRowTag();
    if (!FEof && FEndOfBlock && gotEOL) {
        // A second EOL: the end of the block (six EOLs in T.4, two in T.6).
        if (LookBits(12) == ccitt::kEOL) FEof = true;
    } else if (!FEof && error && FEndOfLine && !gotEOL) {
        // Pick up again at the next EOL.
        if (SkipToEOL()) {
            EatBits(12);
            if (FEncoding > 0) ReadRowTag();
        } else {
            FEof = true;
        }
    }

    ++FRow;
    FOutPos = 0;
    FIndextoCoding = 0;
    return true;
}

// ---- output --------------------------------------------------------------

uint32_t TqzCCITTDecode::EmitRowBytes(uint8_t* ADest, uint32_t ACount) {
    const uint8_t invert = FBlack ? 0xFF : 0x00;
    uint32_t n = 0;
    while (n < ACount && FOutPos < FColumns) {
        // The row's last position is Columns, beyond FOutPos: this stops.
        while (FCodingLine[FIndextoCoding] <= FOutPos) ++FIndextoCoding;
        const int32_t runEnd = FCodingLine[FIndextoCoding];
        const bool white = FIndextoCoding % 2 == 0;
        if (runEnd - FOutPos >= 8) {
            // Whole bytes inside one run.
            const uint32_t whole =
                std::min<uint32_t>(static_cast<uint32_t>(runEnd - FOutPos) / 8, ACount - n);
            std::memset(ADest + n, (white ? 0xFF : 0x00) ^ invert, whole);
            n += whole;
            FOutPos += static_cast<int32_t>(whole * 8);
            continue;
        }
        // A byte across runs (or the row's short last byte).
        const int32_t end = std::min(FOutPos + 8, FColumns);
        unsigned byte = 0;
        size_t run = FIndextoCoding;
        for (int32_t p = FOutPos; p < end;) {
            while (FCodingLine[run] <= p) ++run;
            const int32_t e = std::min(FCodingLine[run], end);
            if (run % 2 == 0) byte |= (0xFFu >> (p - FOutPos)) & ~(0xFFu >> (e - FOutPos));
            p = e;
        }
        ADest[n++] = static_cast<uint8_t>(byte ^ invert);
        FOutPos = end;
    }
    return n;
}

int TqzCCITTDecode::LookChar() {
    if (FBuffer < 0) {
        uint8_t byte;
        if (FOutPos >= FColumns && !NextRow()) return -1;
        EmitRowBytes(&byte, 1);
        FBuffer = byte;
    }
    return FBuffer;
}

int TqzCCITTDecode::GetChar() {
    const int c = LookChar();
    FBuffer = -1;
    return c;
}

uint32_t TqzCCITTDecode::Read(std::span<uint8_t> Buffer) {
    const uint32_t limit =
        static_cast<uint32_t>(std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max()));
    uint32_t n = 0;
    if (limit > 0 && FBuffer >= 0) {
        Buffer[0] = static_cast<uint8_t>(FBuffer);
        FBuffer = -1;
        n = 1;
    }
    while (n < limit) {
        if (FOutPos >= FColumns && !NextRow()) break;
        n += EmitRowBytes(Buffer.data() + n, limit - n);
    }
    return n;
}
