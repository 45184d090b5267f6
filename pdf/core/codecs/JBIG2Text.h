#pragma once
// Text regions: instances of dictionary symbols placed in strips, each
// optionally refined, drawn into a region bitmap. A text region is a
// segment of its own and, inside a symbol dictionary, the way aggregate
// symbols are built.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Huffman.h"
#include "JBIG2Refinement.h"
#include "JBIG2Segment.h"

#include <array>

namespace jbig2 {

enum TqzReferenceCorner { BOTTOMLEFT = 0, TOPLEFT = 1, BOTTOMRIGHT = 2, TOPRIGHT = 3 };

struct TqzTextParams {
    bool FIsHuffmanEncoded = false;  // SBHUFF
    bool FuseRefinement = false;     // SBREFINE
    int FlogSBStrips = 0;
    int FreferenceCorner = TOPLEFT;
    bool FisTransposed = false;
    FCombinationOPerator FCombOPerator = OROP;
    int FdefaultPixel = 0;
    int FsbdsOffset = 0;
    int Fsbrtemplate = 0;
    std::array<int8_t, 4> FsbrAT{-1, -1, -1, -1};
    int64_t FAmountofSymbolsInstances = 0;
    int32_t FWidth = 0, FHeight = 0;
    int FsymbolCodeLength = 0;
    // Huffman tables (SBHUFF 1); no symbol ID table means IDs of
    // FsymbolCodeLength plain bits.
    const TqzHuffmanTable *FfsTable = nullptr, *FdsTable = nullptr, *FdtTable = nullptr;
    const TqzHuffmanTable *FrdwTable = nullptr, *FrdhTable = nullptr, *FrdxTable = nullptr;
    const TqzHuffmanTable *FrdyTable = nullptr, *FrsizeTable = nullptr;
    const TqzHuffmanTable* FsymbolCodeTable = nullptr;
};

// The integer contexts of text region decoding (SBHUFF 0).
struct TqzTextContexts {
    explicit TqzTextContexts(int ASymCodeLen)
        : FcxIADT(512), FcxIAFS(512), FcxIADS(512), FcxIAIT(512), FcxIARI(512), FcxIARDW(512),
          FcxIARDH(512), FcxIARDX(512), FcxIARDY(512), FcxIAID(size_t(1) << ASymCodeLen) {}
    TqzCX FcxIADT, FcxIAFS, FcxIADS, FcxIAIT, FcxIARI, FcxIARDW, FcxIARDH, FcxIARDX, FcxIARDY, FcxIAID;
};

// Decodes a text region. With SBHUFF 0, ADecoder and AContexts carry the
// arithmetic state (shared with a symbol dictionary when aggregating); with
// SBHUFF 1 the codes are read from AStream, and refinements start their own
// arithmetic decoder on the bytes they take. AGR: the refinement contexts.
// ARegion (of the region's size) is filled with the default pixel first;
// when decoding fails, the instances drawn so far stay in it.
void DecodeTextRegion(const TqzTextParams& AParams, const std::vector<TqzBitmapPtr>& ASymbols,
                      TqzIOStream& AStream, TqzArithmeticDecoder* ADecoder, TqzTextContexts* AContexts,
                      TqzCX& AGR, TqzImageBitmap& ARegion);

}  // namespace jbig2

class TqzTextRegion : public TqzIRegion {
public:
    // Parses the fixed part of the data header.
    TqzTextRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes once (symbols, the symbol ID table, then the instances).
    TqzBitmapPtr GetRegionBitmap() override;

protected:
    void ForgetRegionBitmap() override { FregionBitmap.reset(); }

private:
    TqzSegmentHeader& FSegmentHdr;
    TqzIOStream FsubInputStream;
    jbig2::TqzTextParams FParams;
    int FsbHuffFS = 0, FsbHuffDS = 0, FsbHuffDT = 0, FsbHuffRDW = 0, FsbHuffRDH = 0, FsbHuffRDX = 0,
        FsbHuffRDY = 0, FsbHuffRSize = 0;
    TqzBitmapPtr FregionBitmap;
};
