#pragma once
// Fax decoding (the CCITTFaxDecode filter): bilevel rows coded with the
// one-dimensional (K = 0), mixed one- and two-dimensional (K > 0) or pure
// two-dimensional (K < 0) schemes, delivered as packed rows of
// (Columns + 7) / 8 bytes, eight pixels a byte, most significant first;
// white is 1 and black 0 unless BlackIs1 inverts the bytes (padding bits
// at the end of a row are 0 before that inversion).
//
// Bad data never raise: codes that are not in the tables are skipped bit by
// bit, rows of the wrong length are cut or completed to Columns, and with
// EndOfLine the decoder picks up again at the next EOL after a damaged row.
//
// A row is held as its changing elements: the positions where a run ends,
// alternately white and black runs, the last one Columns. Runs of length 0
// cancel out when they are added, so a row never holds more than
// Columns + 1 positions however its codes run, and the row serves as the
// next row's reference exactly as its pixels are. Positions are 32-bit:
// Columns above 2^28 give no data (no image that wide can be drawn), and
// one stream gives at most 2^28 pixels, as decoded images are capped there.

#include "DecodeIntf.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ccitt {
struct TCodeEntry;
}

class TqzCCITTDecode : public TqzDecode {
public:
    static constexpr int32_t kMaxColumns = int32_t(1) << 28;
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    // AEncoding is K; Columns below 1 count as 1, Rows below 0 as 0 (no
    // fixed count). ExOutofMemory when the row arrays cannot be had.
    TqzCCITTDecode(TqzStream* AStream, int32_t AEncoding, bool AEndOfLine, bool AByteAlign,
                   int32_t AColumns, int32_t ARows, bool AEndOfBlock, bool ABlack);

    int LookChar() override;
    int GetChar() override;
    // Rewinds the inner stream and starts decoding again from the first row.
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;

private:
    // Bit reader: bytes enter FInputBuf at the bottom, bits leave at the top.
    bool FillBits(int ACount);
    // The next ACount bits (at most 24); past the end of the input the held
    // bits are padded with zeros, and with no bits held the result is -1.
    int LookBits(int ACount);
    void EatBits(int ACount);
    // Drops zero bits while the next 12 bits are all zero (fill before an EOL).
    void SkipZeroFill();
    // Drops bits until the next 12 are an EOL; false at the end of the input.
    bool SkipToEOL();
    void DropPartialByte() { EatBits(FInputBits % 8); }
    // Treats the input as ended (after too long a search).
    void AbandonInput();

    // A white or black run code by its table; -1 at the end of the input.
    int ReadRunCode(const ccitt::TCodeEntry* ATable, int AWidth);
    int ReadModeCode();
    // With K > 0 the bit before a row says how it is coded (1: one-dimensional).
    void ReadRowTag();
    // A whole run: make-up codes and the terminating code; -1 at the end of
    // the input.
    int32_t ReadRun(bool AWhite);

    void RestartState();
    void StartData();
    bool NextRow();
    // The rows themselves; each returns false when nothing of the row was
    // decoded. AEnded: the input (or its valid codes) ran out in the row.
    bool DecodeTwoDimRow(bool& AError, bool& AEnded);
    bool DecodeOneDimRow(bool& AError, bool& AEnded);
    void AddChange(int32_t APosition);
    int32_t RefAt(size_t AIndex) const {
        return AIndex < FRefCount ? FRefLine[AIndex] : FColumns;
    }
    // Index of b1: the first element of the reference row right of APosition
    // whose index has the parity of AIndex (the colour it starts).
    size_t FindB1(size_t AIndex, int32_t APosition) const;
    uint32_t EmitRowBytes(uint8_t* ADest, uint32_t ACount);

    TqzStream* FStream;
    int32_t FEncoding;
    bool FEndOfLine;
    bool FByteAlign;
    int32_t FColumns;
    int32_t FRows;
    bool FEndOfBlock;
    bool FBlack;
    bool FTooWide = false;
    int64_t FMaxRows = 1;

    bool FStarted = false;  // the fill and EOL before the first row are read
    bool FEof = false;      // no row follows the current one
    bool FSawEOL = false;   // the data have used EOL codes
    bool FNextLine2D = false;
    int64_t FRow = 0;

    uint64_t FInputBuf = 0;
    int FInputBits = 0;
    bool FInputEnded = false;
    std::array<uint8_t, 4096> FChunk{};
    uint32_t FChunkPos = 0;
    uint32_t FChunkEnd = 0;

    std::vector<int32_t> FCodingLine;  // changing elements of the current row
    size_t FCodingCount = 0;
    std::vector<int32_t> FRefLine;     // ... and of the row above
    size_t FRefCount = 0;

    int32_t FOutPos = 0;  // next pixel of the current row to deliver
    size_t FIndextoCoding = 0;  // the run holding it
    int FBuffer = -1;     // the byte LookChar holds, or -1
};
