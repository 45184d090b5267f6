#pragma once
// Our own inflater: zlib framing (RFC 1950) around deflate data (RFC 1951).
// Decoded bytes go into an output window that keeps the last 32 KiB as the
// back-reference history; bytes are handed out one at a time or in bulk.
//
// Bad data never raises: a bad header gives no data, and a corrupt block,
// an invalid code, a distance reaching before the start of the data or a
// cut in the input end the data after what was decoded up to there. The
// Adler-32 checksum is not checked.

#include "DecodeIntf.h"
#include "Predictor.h"
#include "Stream.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TqzFlateCode {
    uint16_t length = 0;  // code length in bits; 0: no code reaches this entry
    uint16_t value = 0;   // decoded symbol
};

// A single-look-up Huffman table: indexed by the next maxLen input bits in
// arrival order (least significant first).
struct TqzFlateHuffManTab {
    std::vector<TqzFlateCode> codes;
    int32_t maxLen = 0;
};

class TqzFlateDecode : public TqzDecode {
public:
    // AFilterStream is the filter stream that owns this decoder: a row
    // predictor reads the inflated bytes back through its ReadRawChar.
    // AStream is the compressed input (not owned).
    TqzFlateDecode(TqzStream* AFilterStream, TqzStream* AStream, int32_t APredictor,
                   int32_t AColumns, int32_t AColors, int32_t ABits);
    ~TqzFlateDecode() override;

    int LookChar() override;
    int GetChar() override;
    int ReadRawChar() override;
    // Rewinds the input, the inflater and the predictor. Raises
    // ExInvalidStream without an input stream.
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;
    uint32_t ReadRaw(std::span<uint8_t> Buffer) override;

    bool HasPredictor() const { return FStreamPred != nullptr; }

private:
    // Reads the zlib header from where the input stands.
    void Start();
    // Decodes more bytes into the window; afterwards FOutPos < FOutEnd
    // unless the data has ended.
    void FillWindow();
    bool BeginBlock();
    bool ReadDynamicTables();
    bool DecodeHuffman(size_t ALimit);
    bool CopyStored(size_t ALimit);
    void Fail();

    // Pulls input bytes until ABits bits are held; false when the input
    // ends first. Input is read a byte at a time and never further than the
    // current code needs, so a stream embedded in other data (an inline
    // image) stops right behind its own bytes.
    bool Refill(int ABits);
    // Hot in every block: kept inline, the refill is the rare slow path.
    [[gnu::always_inline]] inline int TakeBits(int n);
    [[gnu::always_inline]] inline int TakeSymbol(const TqzFlateHuffManTab& ATable);
    int RawByte();

    int PeekRaw() {
        if (FOutPos == FOutEnd) FillWindow();
        return FOutPos < FOutEnd ? FWindow[FOutPos] : -1;
    }

    TqzStream* FStream;
    std::unique_ptr<TqzStreamPredictor> FStreamPred;

    // Output: [0, FOutPos) delivered (the tail is history), [FOutPos,
    // FOutEnd) decoded and waiting. Allocated while there is data to decode,
    // and not cleared: only bytes decoded are ever read (a distance is
    // checked against FTotalOut), and clearing 96 KiB for each stream cost
    // more than inflating the small ones.
    std::unique_ptr<uint8_t[]> FWindow;
    size_t FOutPos = 0;
    size_t FOutEnd = 0;
    uint64_t FTotalOut = 0;  // bytes decoded since the start of the data

    bool FInputEnded = false;  // FStream gave -1; it is not asked again

    uint64_t FCodeBuffer = 0;  // bits enter above the valid ones, a byte at a time
    int FCodeSize = 0;

    TqzFlateHuffManTab FLitCodeTable;   // dynamic tables of the current block
    TqzFlateHuffManTab FDistCodeTable;
    const TqzFlateHuffManTab* FLitTab = nullptr;  // tables in use (fixed or dynamic)
    const TqzFlateHuffManTab* FDistTab = nullptr;

    bool FStarted = false;          // the header has been read
    bool FCompressedBlock = false;  // false: stored block
    uint32_t FBlockLength = 0;      // bytes left in the stored block
    bool FEndOfBlock = true;
    bool FFinalBlock = false;
    bool FDone = true;              // no more data will be decoded
};
