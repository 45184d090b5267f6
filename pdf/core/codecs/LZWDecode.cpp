/*
 * Expands LZW codes into bytes, one sequence at a time. DecodeNextSequence reads a code, writes
 * its bytes to FSeqBuf and adds a table entry; the raw readers hand those bytes out and ask for
 * the next sequence when they run out. With a predictor, GetChar, LookChar and Read go through it
 * instead, and it fetches its input from the owning stream, which leads back to the raw readers.
 */
#include "LZWDecode.h"

#include "StreamExceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

TqzLZWDecode::TqzLZWDecode(TqzStream* ALZWStream, TqzStream* AStream, int32_t APredictor,
                           int32_t AColumns, int32_t AColor, int32_t ABits, int32_t AEarlyChange)
    : FStream(AStream), FEarlyChange(AEarlyChange) {
    if (APredictor != 1) {
        FStreamPredictor =
            std::make_unique<TqzStreamPredictor>(ALZWStream, APredictor, AColor, AColumns, ABits);
        // Unusable predictor settings drop the predictor, and the bytes come out as decoded.
        if (!FStreamPredictor->IsOk()) FStreamPredictor.reset();
    }
    ResetCodeTable();
}

TqzLZWDecode::~TqzLZWDecode() = default;

void TqzLZWDecode::ResetCodeTable() {
    // Codes 256 and 257 are reserved, so the first free entry is 258.
    FNextCode = 258;
    FNextBits = 9;
    FSeqLength = FSeqIndex = 0;
    FFirst = true;
}

// At most 11 bits are left over before a byte is added, so the buffer never holds more than 19.
// Too few bits for a whole code at the end of input give -1.
int TqzLZWDecode::ReadCode() {
    while (FInputBits < FNextBits) {
        int c = FStream->GetChar();
        if (c < 0) return -1;
        FInputBuf = (FInputBuf << 8) | static_cast<uint32_t>(c);
        FInputBits += 8;
    }
    FInputBits -= FNextBits;
    int code = static_cast<int>((FInputBuf >> FInputBits) & ((1u << FNextBits) - 1));
    FInputBuf &= (1u << FInputBits) - 1;
    return code;
}

bool TqzLZWDecode::DecodeNextSequence() {
    if (FEof) return false;
    if (!FStream) throw ExInvalidStream();
    int code;
    while ((code = ReadCode()) == 256) ResetCodeTable();
    if (code == 257 || code < 0) {
        FEof = true;
        return false;
    }
    // Saved before FSeqLength is overwritten; the new table entry needs it.
    const int prevLength = FSeqLength;
    if (code < 256) {
        FSeqBuf[0] = static_cast<uint8_t>(code);
        FSeqLength = 1;
    } else if (code < FNextCode) {
        const int length = FDecodeTable[static_cast<size_t>(code)].length;
        // Follows the prefix links from the last byte to the first, so the buffer is filled
        // backwards.
        int j = code;
        for (int i = length - 1; i > 0; --i) {
            FSeqBuf[static_cast<size_t>(i)] = FDecodeTable[static_cast<size_t>(j)].tail;
            j = FDecodeTable[static_cast<size_t>(j)].head;
        }
        FSeqBuf[0] = static_cast<uint8_t>(j);  // the chain ends at a single byte
        FSeqLength = length;
    } else if (code == FNextCode && !FFirst) {
        // The entry being defined: the previous sequence and its own first byte.
        FSeqBuf[static_cast<size_t>(prevLength)] = FNewChar;
        // FSeqBuf still holds the previous sequence, so one appended byte completes this one: code
        // 65 followed by 258 gives 65, 65.
        FSeqLength = prevLength + 1;
    } else {
        FEof = true;
        return false;
    }
    FNewChar = FSeqBuf[0];
    if (FFirst) {
        FFirst = false;
    } else if (FNextCode < kTableSize) {
        // The entry is the previous sequence plus the first byte of this one. Codes 65 and 66
        // define 258 as {2, 65, 66}.
        FDecodeTable[static_cast<size_t>(FNextCode)] = {prevLength + 1, FPrevCode, FNewChar};
        ++FNextCode;
        // With FEarlyChange 1 the width becomes 10 bits when FNextCode reaches 511, with 0 at 512.
        const int next = FNextCode + FEarlyChange;
        FNextBits = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
    FPrevCode = code;
    FSeqIndex = 0;
    return true;
}

// Must bypass the predictor, which gets its own input this way.
int TqzLZWDecode::ReadRawChar() {
    if (!HaveBytes()) return -1;
    return FSeqBuf[static_cast<size_t>(FSeqIndex++)];
}

int TqzLZWDecode::GetChar() {
    return FStreamPredictor ? FStreamPredictor->ReadChar() : ReadRawChar();
}

int TqzLZWDecode::LookChar() {
    if (FStreamPredictor) return FStreamPredictor->LookChar();
    if (!HaveBytes()) return -1;
    return FSeqBuf[static_cast<size_t>(FSeqIndex)];
}

uint32_t TqzLZWDecode::Read(std::span<uint8_t> Buffer) {
    return FStreamPredictor ? FStreamPredictor->Read(Buffer) : ReadRaw(Buffer);
}

uint32_t TqzLZWDecode::ReadRaw(std::span<uint8_t> Buffer) {
    const size_t limit = std::min<size_t>(Buffer.size(), std::numeric_limits<uint32_t>::max());
    size_t n = 0;
    while (n < limit && HaveBytes()) {
        size_t take = std::min(limit - n, static_cast<size_t>(FSeqLength - FSeqIndex));
        std::memcpy(Buffer.data() + n, FSeqBuf.data() + FSeqIndex, take);
        FSeqIndex += static_cast<int>(take);
        n += take;
    }
    return static_cast<uint32_t>(n);
}

// This is the position in the compressed input, not in the decoded output.
int64_t TqzLZWDecode::GetPosition() {
    if (!FStream) throw ExInvalidStream();
    return FStream->GetPosition();
}

void TqzLZWDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    FStream->Reset();
    if (FStreamPredictor) FStreamPredictor->Reset();
    FEof = false;
    // Bits left from the old position would shift every code after the rewind.
    FInputBits = 0;
    FInputBuf = 0;
    ResetCodeTable();
}
