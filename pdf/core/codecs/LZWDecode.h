#pragma once
// LZW decoding as PDF uses it: codes of 9 to 12 bits, most significant bit
// first; 256 clears the table, 257 ends the data. EarlyChange 1 widens the
// codes one entry early, as most writers do. The table holds at most 4096
// entries; once full, codes keep 12 bits and no entries are added until a
// clear code. An impossible code ends the data.

#include "DecodeIntf.h"
#include "Predictor.h"
#include "Stream.h"

#include <array>
#include <memory>

class TqzLZWDecode : public TqzDecode {
public:
    // ALZWStream is the filter stream that owns this decoder: a row
    // predictor reads the decoded bytes back through its ReadRawChar.
    TqzLZWDecode(TqzStream* ALZWStream, TqzStream* AStream, int32_t APredictor, int32_t AColumns,
                 int32_t AColor, int32_t ABits, int32_t AEarlyChange);
    ~TqzLZWDecode() override;

    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    int ReadRawChar() override;
    // Rewinds the input, the code table and the predictor.
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;
    uint32_t ReadRaw(std::span<uint8_t> Buffer) override;

private:
    static constexpr int kTableSize = 4096;
    struct TEntry {
        int32_t length = 0;
        int32_t head = 0;  // the prefix code
        uint8_t tail = 0;
    };

    void ResetCodeTable();
    int ReadCode();
    bool DecodeNextSequence();
    bool HaveBytes() { return FSeqIndex < FSeqLength || DecodeNextSequence(); }

    TqzStream* FStream;
    std::unique_ptr<TqzStreamPredictor> FStreamPredictor;
    int32_t FEarlyChange;
    bool FEof = false;
    uint32_t FInputBuf = 0;
    int FInputBits = 0;
    std::array<TEntry, kTableSize> FDecodeTable{};
    int FNextCode = 258;
    int FNextBits = 9;
    int FPrevCode = 0;
    uint8_t FNewChar = 0;
    std::array<uint8_t, kTableSize + 1> FSeqBuf{};  // the current decoded sequence
    int FSeqLength = 0;
    int FSeqIndex = 0;
    bool FFirst = true;  // no code since the last table reset
};
