#pragma once
// Undoes the TIFF (2) and PNG (10..15) row predictors over the bytes a
// decoder delivers through its source stream's ReadRawChar (a row at a time
// through ReadRaw). FLine holds FPixBytes guard bytes that stay 0 and then
// the current row; between rows it keeps the previous row, which the PNG
// predictors read as "up".

#include "Stream.h"

#include <cstdint>
#include <span>
#include <vector>

class TqzStreamPredictor {
public:
    // AStream supplies the unpredicted bytes and is not owned. The predictor
    // is usable (IsOk) only for positive sizes whose row size fits 31 bits.
    TqzStreamPredictor(TqzStream* AStream, int32_t APredictor, int32_t AComponents, int32_t AWidth,
                       int32_t ABits);

    bool IsOk() const { return FOk; }
    // Next predicted byte, or -1 at the end of the data.
    int ReadChar();
    // The byte the next ReadChar returns, or -1.
    int LookChar();
    // Bulk form of ReadChar: copies whole rows out; returns the number stored.
    uint32_t Read(std::span<uint8_t> Buffer);
    // Back to the state before the first row, so a rewound decoder starts
    // predicting from a blank row again.
    void Reset();

private:
    bool PredictNextRow();
    void UndoTiffRow();

    TqzStream* FStream;
    int32_t FPredictor;
    int32_t FWidth = 0;
    int32_t FComps = 0;
    int32_t FBits = 0;
    int32_t FValues = 0;
    int32_t FPixBytes = 0;
    int32_t FLineIndex = 0;
    int32_t FRowBytes = 0;
    std::vector<uint8_t> FLine;
    std::vector<uint8_t> FPrevLine;  // the row above, while a Paeth row is undone
    std::vector<uint8_t> FRaw;       // the row as read, before undoing
    bool FOk = false;
    bool FIsEOF = false;
};
