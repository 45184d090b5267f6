#pragma once
// Symbol dictionaries: sets of small bitmaps (glyphs) decoded in height
// classes, generic-coded, refined from other symbols, aggregated from
// several symbols, or cut from a Huffman class's collective bitmap; some of
// them (and of the imported ones) are exported to text regions and other
// dictionaries.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Segment.h"

#include <array>
#include <memory>

class TqzSymbolDictionary : public TqzIDictionary {
public:
    // Parses the data header.
    TqzSymbolDictionary(TqzSegmentHeader& AHeader, TqzIOStream Asis);
    // Decodes on the first call; the same list afterwards. A dictionary that
    // cannot be decoded raises TqzJBIG2Exception on every call.
    const std::vector<TqzBitmapPtr>& GetDictionary() override;

    // After decoding, when the coding contexts are retained: the generic
    // and refinement contexts a later dictionary may start from.
    bool IsCodingContextRetained() const { return FIsCodingContextretained; }
    const std::shared_ptr<TqzCX>& GetGenericContexts() const { return FCX; }
    const std::shared_ptr<TqzCX>& GetRefinementContexts() const { return FCXR; }

private:
    void Decode();
    TqzBitmapPtr DecodeRefAgg(int64_t AInstances, int32_t AWidth, int32_t AHeight,
                              std::vector<TqzBitmapPtr>& ASymbols, int64_t ANumSymbols);

    TqzSegmentHeader& FSegmentHdr;
    TqzIOStream FsubInputStream;
    int Fsdrtemplate = 0;
    int FsdTemplate = 0;
    bool FIsCodingContextretained = false;
    bool FIsCodingContextUsed = false;
    int FsdHuffAggInstanceSelection = 0;
    int FsdHuffBMSizeSelection = 0;
    int FsdHuffDecodeWidthSelection = 0;
    int FsdHuffDecodeHieghtSelection = 0;
    bool FuserefinementAggregation = false;
    bool FIsHuffmanEncoded = false;
    std::array<int8_t, 4> FsdATX{}, FsdATY{};
    std::array<int8_t, 4> FsdrAT{-1, -1, -1, -1};
    uint32_t FAmountOfExportSymbolss = 0;
    uint32_t FAmountOfNewSymbolss = 0;

    bool FDecoded = false;
    bool FFailed = false;
    std::vector<TqzBitmapPtr> FExportSymbols;
    std::shared_ptr<TqzCX> FCX, FCXR;
    // Decoding state shared by every symbol of the dictionary.
    std::unique_ptr<TqzArithmeticDecoder> FArithmeticDecoder;
    std::unique_ptr<TqzArithmeticIntegerDecoder> FiDecoder;
    int FsbSymCodeLen = 0;
    std::unique_ptr<TqzCX> FcxIADH, FcxIADW, FcxIAAI, FcxIAEX;
    struct TextState;
    std::shared_ptr<TextState> FText;
};
