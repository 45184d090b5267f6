#pragma once
// Our JPEG decoder for the DCTDecode filter: baseline, extended sequential
// and progressive Huffman-coded frames with 8-bit samples and 1 to 4
// components. Samples come out component-interleaved, row by row, after the
// optional YCbCr (or YCCK) to RGB (or CMYK) transform.
//
// A sequential frame whose first scan holds every component is decoded one
// MCU row at a time while reading. Progressive frames and frames coded in
// separate scans per component are entropy-decoded whole during Reset:
// coefficients accumulate across the scans, and are turned into samples one
// MCU row at a time while reading.
//
// Decoding may be asked for at 1/2, 1/4 or 1/8 of the frame's size, for an
// image that is shown that much smaller: each 8x8 block then gives 4x4, 2x2
// or one sample, each the rounded mean of the samples the full decode gives
// there, so the rows are what averaging the full decode by areas gives
// while the planes, upsampling, colour transform and every reader after
// them handle a fraction of the samples. A subsampled component is reduced
// only by what its plane needs (the chroma of a 4:2:0 frame at 1/2 not at
// all). Every coefficient is still read; progressive frames are read whole
// as ever and only their samples are made at the smaller size.
//
// Bad data never raises: an unsupported or malformed header gives no data,
// corrupt entropy-coded data ends the data at the failing MCU row (or stops
// that scan of a whole-frame decode). Images above 2^28 pixels give no data
// and allocate nothing.

#include "DecodeIntf.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

struct DCTCompInfo {
    int id = 0;
    int hSample = 1, vSample = 1;
    int quantTable = 0;
    int prevDC = 0;
    // Blocks per line and lines of blocks of this component's plane (whole MCUs).
    int blocksWide = 0, blocksHigh = 0;
    // Samples one block gives across and down at the scale in force: 8
    // divided by the part of the scale this component takes itself (a
    // subsampled one takes less, its plane then needing less spreading).
    int blockW = 8, blockH = 8;
    // Output row y takes plane line y * yNum / yDen; output column x plane
    // column xMap[x], which is x itself when xSame.
    int yNum = 1, yDen = 1;
    bool xSame = true;
};

struct DCTScanInfo {
    std::array<bool, 4> comp{};  // component takes part in the scan
    int numComps = 0;
    std::array<int, 4> dcHuffTable{}, acHuffTable{};
    int firstCoeff = 0, lastCoeff = 63;
    int ah = 0, al = 0;
};

// Canonical Huffman table: per code length the first symbol index, first
// code and number of codes, plus a one-step look-up for short codes.
struct DCTHuffTable {
    static constexpr int LookBits = 9;
    std::array<int32_t, 17> firstSym{};
    std::array<int32_t, 17> firstCode{};
    std::array<int32_t, 17> numCodes{};
    std::array<uint8_t, 256> sym{};
    // Entry: length << 8 | symbol; length 0 when the code is longer than LookBits.
    std::array<uint16_t, 1 << LookBits> look{};
    bool defined = false;
};

class TqzDCTDecode : public TqzDecode {
public:
    // AStream is the JPEG data (not owned); AColorXForm the /ColorTransform
    // value, -1 when the dictionary has none.
    TqzDCTDecode(TqzStream* AStream, int AColorXForm);
    ~TqzDCTDecode() override;

    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    int ReadRawChar() override { return GetChar(); }
    // Reads the headers and prepares (or, for whole-frame images, decodes)
    // the image. Raises ExInvalidStream without an input stream and
    // ExOutofMemory when a buffer cannot be had.
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;
    void Close();

    // After Reset: the frame's size and component count (0 without an image).
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int NumComps() const { return FNumComps; }
    // The size of the rows given: the frame's size divided by the scale and
    // rounded up (equal to Width() and Height() at full size).
    int OutWidth() const { return FOutW; }
    int OutHeight() const { return FOutH; }

    // The scale's divisor for the next Reset: 1, 2, 4 or 8 (others are
    // taken as 1).
    void SetScale(int ADivisor) { FScaleWanted = ADivisor; }
    int Scale() const { return FScaleWanted; }

    static constexpr uint64_t MaxPixels = uint64_t(1) << 28;

private:
    bool ReadHeader();
    bool ReadFrameInfo(int AMarker);
    bool ReadHuffmanTables();
    bool ReadQuantTables();
    bool ReadRestartInterval();
    bool ReadJFIFMarker();
    bool ReadAdobeMarker();
    bool ReadScanInfo();
    bool SkipSegment();
    int Read16();
    // The next byte of the JPEG data, or -1 at its end. The data is taken
    // from the input stream a block at a time.
    int ReadByte() {
        if (FInPos == FInEnd && !RefillInput()) return -1;
        return FInBuf[FInPos++];
    }
    bool RefillInput();
    int ReadMarker();

    void RestartState();
    bool CheckRestart();

    // Bit reader over the entropy-coded data.
    bool FillBits(int ANeed);
    int ReadBit();
    int ReadBits(int ACount);
    int DecodeHuffman(const DCTHuffTable& ATable);
    int ReceiveExtend(int ASize);

    bool ReadSequentialBlock(int16_t* ABlock, DCTCompInfo& AComp, int ADcTable, int AAcTable);
    bool ReadProgressiveBlock(int16_t* ABlock, DCTCompInfo& AComp, int ADcTable, int AAcTable);
    void ReadScan();
    void DecodeImage();
    bool ReadMCURow();
    // Whole-frame case: the samples of the next MCU row from the coefficients.
    void TransformMCURow();
    // Interleaves, upsamples and colour-transforms the MCU row held in the
    // planes into FOut.
    void EmitMCURow(int ARow);
    // One block's samples at the component's scale: ABlockW x ABlockH,
    // each 8, 4, 2 or 1.
    void TransformBlock(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut, int AStride,
                        int ABlockW, int ABlockH);
    // Builds output rows [AFirstRow, AFirstRow + ARows) from the planes,
    // whose first line belongs to pixel row APlaneRow0.
    void Upsample(int APlaneRow0, int AFirstRow, int ARows, uint8_t* AOut);
    void UpsampleYcc(int APlaneRow0, int AFirstRow, int ARows, uint8_t* AOut);
    void ColorTransform(uint8_t* ARow, size_t APixels);
    bool TableOk(int AIndex, bool AAc) const;

    TqzStream* FStream;
    int FInitialColorXForm;

    bool FProgressive = false;
    bool FInterleaved = false;
    bool FHeaderOk = false;
    int FWidth = 0, FHeight = 0;
    int FScaleWanted = 1;  // divisor asked for, taken at Reset
    int FScale = 1;        // divisor in force
    int FOutMCUHeight = 8;  // output rows an MCU row gives: FMCUHeight / FScale
    int FOutW = 0, FOutH = 0;
    int FMCUWidth = 0, FMCUHeight = 0;
    int FMCUsWide = 0, FMCUsHigh = 0;
    int FMaxH = 1, FMaxV = 1;
    std::array<DCTCompInfo, 4> FCompInfo{};
    DCTScanInfo FScanInfo;
    std::array<int, 4> FScanOrder{};  // frame component of each scan position
    int FNumComps = 0;
    int FColorXForm = -1;
    bool FGotJFIFMarker = false;
    bool FGotAdobeMarker = false;
    bool FGotFrame = false;
    int FRestartInterval = 0;
    std::array<std::array<uint16_t, 64>, 4> FQuantTables{};
    std::array<bool, 4> FQuantDefined{};
    std::array<DCTHuffTable, 4> FdcHuffTables{};
    std::array<DCTHuffTable, 4> FacHuffTables{};

    // Per component: one MCU row of samples, blocksWide * 8 bytes per line.
    std::array<std::vector<uint8_t>, 4> FPlanes;
    // Whole-frame case: per component the coefficients of every block. Taken
    // zeroed from calloc, which for large blocks maps fresh zero pages
    // instead of clearing memory that may never be touched.
    struct FreeDeleter {
        void operator()(int16_t* p) const { std::free(p); }
    };
    std::array<std::unique_ptr<int16_t[], FreeDeleter>, 4> FCoeffs;

    // Decoded, interleaved and transformed output rows waiting to be read.
    std::vector<uint8_t> FOut;
    size_t FOutPos = 0;
    size_t FOutEnd = 0;
    int FNextMCURow = 0;  // MCU row to decode next
    bool FWholeFrame = false;  // rows come from FCoeffs
    bool FDone = true;
    bool FStarted = false;  // Reset has run (a read before it runs it)

    // Input read ahead from FStream and not yet used.
    std::array<uint8_t, 4096> FInBuf{};
    uint32_t FInPos = 0, FInEnd = 0;

    int FRestartCtr = 0;
    int FRestartMarker = 0xD0;
    int FEobRun = 0;
    uint64_t FInputBuf = 0;
    int FInputBits = 0;
    int FPendingMarker = -1;  // marker met by the bit reader, not yet handled
    bool FInputEnded = false;
    bool FBitError = false;  // a bit read failed since the last check
    // Per component, the plane column of every output column.
    std::array<std::vector<int>, 4> FXMap;
};
