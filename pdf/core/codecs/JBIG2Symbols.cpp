/*
 * Decodes a symbol dictionary: a list of small bitmaps that other segments pick from by index. The
 * constructor reads just the header and leaves the stream at the coded data; the first
 * GetDictionary call runs Decode, which gathers imported symbols, sets up contexts and tables,
 * decodes new symbols one height class at a time and lastly selects the exported ones. Nearly
 * every value comes from one stream in a fixed order, so adding, dropping or moving a read shifts
 * everything after it. Dictionaries that refer to this one may also copy its retained contexts.
 */
#include "JBIG2Symbols.h"

#include "JBIG2Generic.h"
#include "JBIG2Huffman.h"
#include "JBIG2MMR.h"
#include "JBIG2Refinement.h"
#include "JBIG2Text.h"

#include <cstring>

// The integer contexts shared by refinement and aggregation (those of a
// text region), and the stream the dictionary reads its Huffman codes from.
struct TqzSymbolDictionary::TextState {
    // The symbol code length has to be final here, so Decode creates this after fixing
    // FsbSymCodeLen. One instance serves the whole dictionary, which lets the statistics carry on
    // from symbol to symbol.
    explicit TextState(int ASymCodeLen) : contexts(ASymCodeLen) {}
    jbig2::TqzTextContexts contexts;
};

TqzSymbolDictionary::TqzSymbolDictionary(TqzSegmentHeader& AHeader, TqzIOStream Asis)
    : FSegmentHdr(AHeader), FsubInputStream(std::move(Asis)) {
    TqzIOStream& s = FsubInputStream;
    // Flags of 0x0C00, for example, mean arithmetic coding, no refinement and template 3, so a
    // single adaptive pixel pair follows.
    const uint16_t flags = s.GetU16();
    FIsHuffmanEncoded = flags & 1;
    FuserefinementAggregation = (flags >> 1) & 1;
    FsdHuffDecodeHieghtSelection = (flags >> 2) & 3;
    FsdHuffDecodeWidthSelection = (flags >> 4) & 3;
    FsdHuffBMSizeSelection = (flags >> 6) & 1;
    FsdHuffAggInstanceSelection = (flags >> 7) & 1;
    FIsCodingContextUsed = (flags >> 8) & 1;
    FIsCodingContextretained = (flags >> 9) & 1;
    FsdTemplate = (flags >> 10) & 3;
    Fsdrtemplate = (flags >> 12) & 1;
    if (!FIsHuffmanEncoded) {
        const int pairs = FsdTemplate == 0 ? 4 : 1;
        for (size_t i = 0; i < size_t(pairs); ++i) {
            FsdATX[i] = s.GetS8();
            FsdATY[i] = s.GetS8();
        }
    }
    // Only refinement template 0 has adaptive pixels, stored as two signed x, y pairs.
    if (FuserefinementAggregation && Fsdrtemplate == 0)
        for (auto& v : FsdrAT) v = s.GetS8();
    FAmountOfExportSymbolss = s.GetU32();
    FAmountOfNewSymbolss = s.GetU32();
    // Settings without meaning in the chosen mode are zeroed so that stray header bits cannot
    // steer Decode. Plain Huffman dictionaries, for instance, use no contexts and so neither take
    // over nor retain them.
    if (FIsHuffmanEncoded) {
        FsdTemplate = 0;
        if (!FuserefinementAggregation) FIsCodingContextUsed = FIsCodingContextretained = false;
    } else {
        FsdHuffBMSizeSelection = FsdHuffDecodeWidthSelection = FsdHuffDecodeHieghtSelection = 0;
        if (!FuserefinementAggregation) FsdHuffAggInstanceSelection = 0;
    }
}

const std::vector<TqzBitmapPtr>& TqzSymbolDictionary::GetDictionary() {
    if (!FDecoded) {
        // Set before decoding, so a failed attempt is not repeated on a stream that has already
        // been read partway. The first caller gets the original exception, later ones the general
        // one below.
        FDecoded = true;
        try {
            Decode();
        } catch (...) {
            FFailed = true;
            FExportSymbols.clear();
            FArithmeticDecoder.reset();
            FiDecoder.reset();
            FText.reset();
            throw;
        }
        // Only what later segments need outlives the decoding.
        FiDecoder.reset();
        FArithmeticDecoder.reset();
        FText.reset();
        FcxIADH.reset();
        FcxIADW.reset();
        FcxIAAI.reset();
        FcxIAEX.reset();
        // Retained contexts stay for a later dictionary to copy in its own Decode.
        if (!FIsCodingContextretained) FCX.reset(), FCXR.reset();
    }
    if (FFailed) throw TqzJBIG2Exception("JBIG2 symbol dictionary cannot be decoded");
    return FExportSymbols;
}

// Builds one new symbol from those already known. A single instance is refined directly from one
// earlier symbol; several are drawn by the text region decoder into one bitmap. ASymbols holds the
// imports and the new symbols so far, so a symbol cannot refer to itself or to a later one.
TqzBitmapPtr TqzSymbolDictionary::DecodeRefAgg(int64_t AInstances, int32_t AWidth, int32_t AHeight,
                                               std::vector<TqzBitmapPtr>& ASymbols, int64_t ANumSymbols) {
    TqzIOStream& s = FsubInputStream;
    const bool huff = FIsHuffmanEncoded;
    if (AInstances == 1) {
        // One symbol refined from an earlier one.
        int64_t id, rdx, rdy;
        jbig2::TqzRefinementParams rp;
        rp.FWidth = AWidth;
        rp.FHeight = AHeight;
        rp.FTemplate = Fsdrtemplate;
        rp.FgrAt = FsdrAT;
        if (huff) {
            id = s.GetBits(FsbSymCodeLen);
            rdx = TqzStandardTables::GetTable(15).Decode(s);
            rdy = TqzStandardTables::GetTable(15).Decode(s);
            const int64_t bmsize = TqzStandardTables::GetTable(1).Decode(s);
            // The refinement data starts on a byte boundary, so the rest of the current byte is
            // dropped.
            s.SkipBits();
            // The code can express more IDs than exist: with 5 symbols in total it has 3 bits and
            // could say 7. In addition, symbols not yet decoded have no bitmap to refine.
            if (id >= ANumSymbols) throw TqzJBIG2Exception("JBIG2 symbol ID out of range");
            rp.FreferenceDX = jbig2::ClampReferenceOffset(rdx);
            rp.FreferenceDY = jbig2::ClampReferenceOffset(rdy);
            const int64_t start = s.GetStreamPos();
            TqzIOStream data(s, start, bmsize);
            // Each refined symbol in Huffman mode gets its own arithmetic decoder, while the
            // contexts in FCXR carry over between symbols.
            TqzArithmeticDecoder decoder(data.Window());
            TqzBitmapPtr out = jbig2::DecodeRefinement(decoder, *FCXR, rp, *ASymbols[size_t(id)], s.Budget());
            // The decoder works on its own window, so the main stream is moved past the bitmap by
            // the stated size.
            s.SetStreamPos(start + bmsize);
            return out;
        }
        auto& cx = FText->contexts;
        id = FiDecoder->DecodeIAID(cx.FcxIAID, FsbSymCodeLen);
        rdx = FiDecoder->Decode(cx.FcxIARDX);
        rdy = FiDecoder->Decode(cx.FcxIARDY);
        // Offsets are limited to about half the int range, so the casts below lose nothing and
        // there is headroom for coordinate arithmetic. Unlike the Huffman branch, this one rejects
        // larger offsets instead of clamping them.
        if (id >= ANumSymbols || rdx == jbig2::OOB || rdy == jbig2::OOB || rdx > INT32_MAX / 2 ||
            rdx < INT32_MIN / 2 || rdy > INT32_MAX / 2 || rdy < INT32_MIN / 2)
            throw TqzJBIG2Exception("JBIG2 symbol refinement out of range");
        rp.FreferenceDX = int32_t(rdx);
        rp.FreferenceDY = int32_t(rdy);
        return jbig2::DecodeRefinement(*FArithmeticDecoder, *FCXR, rp, *ASymbols[size_t(id)], s.Budget());
    }
    // Several symbols placed by a text region.
    s.Budget().Charge(int64_t(AWidth) * AHeight / 8 + 16);
    auto out = std::make_shared<TqzImageBitmap>(AWidth, AHeight);
    // A count of zero or less reads nothing further and yields the bitmap as constructed.
    if (AInstances < 1) return out;
    jbig2::TqzTextParams tp;
    tp.FIsHuffmanEncoded = huff;
    tp.FuseRefinement = true;
    // The layout is fixed for aggregates: strips of height 1 (2 to the power 0), top-left corners,
    // no transposition, and symbols combined with OR. Only the size, instance count, code length
    // and refinement settings come from the dictionary.
    tp.FlogSBStrips = 0;
    tp.FreferenceCorner = jbig2::TOPLEFT;
    tp.FisTransposed = false;
    tp.FCombOPerator = OROP;
    tp.FdefaultPixel = 0;
    tp.FsbdsOffset = 0;
    tp.Fsbrtemplate = Fsdrtemplate;
    tp.FsbrAT = FsdrAT;
    tp.FAmountofSymbolsInstances = AInstances;
    tp.FWidth = AWidth;
    tp.FHeight = AHeight;
    tp.FsymbolCodeLength = FsbSymCodeLen;
    if (huff) {
        // These are always the standard tables; user tables chosen in the dictionary header do not
        // apply inside an aggregate.
        tp.FfsTable = &TqzStandardTables::GetTable(6);
        tp.FdsTable = &TqzStandardTables::GetTable(8);
        tp.FdtTable = &TqzStandardTables::GetTable(11);
        tp.FrdwTable = tp.FrdhTable = tp.FrdxTable = tp.FrdyTable = &TqzStandardTables::GetTable(15);
        tp.FrsizeTable = &TqzStandardTables::GetTable(1);
    }
    // Copies pointers, not bitmaps, so the text decoder sees just the symbols known at this point.
    const std::vector<TqzBitmapPtr> symbols(ASymbols.begin(), ASymbols.begin() + ANumSymbols);
    jbig2::DecodeTextRegion(tp, symbols, s, FArithmeticDecoder.get(), FText ? &FText->contexts : nullptr, *FCXR,
                            *out);
    return out;
}

// Imported symbols take the lowest IDs and new ones follow in decoding order. Export runs come
// last in the stream and count over that same numbering.
void TqzSymbolDictionary::Decode() {
    TqzIOStream& s = FsubInputStream;
    jbig2::TqzJBIG2Budget& budget = s.Budget();
    // Importing can lead into another dictionary's Decode through GetDictionary, so this guard
    // lives for the whole call.
    jbig2::TqzJBIG2Budget::Nesting nesting(budget);
    const bool huff = FIsHuffmanEncoded, refagg = FuserefinementAggregation;

    // Imports, and the contexts of the last referred dictionary.
    std::vector<TqzBitmapPtr> symbols;
    TqzSymbolDictionary* last = nullptr;
    // Lists are joined in header order: imports of 10 and 5 symbols take IDs 0 to 14, and the
    // first new symbol is 15.
    for (TqzSegmentHeader* h : jbig2::ReferredOfType(FSegmentHdr, jbig2::SymbolDictionary)) {
        auto* dict = dynamic_cast<TqzSymbolDictionary*>(h->GetSegmentData());
        if (!dict) continue;
        const auto& list = dict->GetDictionary();
        if (int64_t(symbols.size() + list.size()) > jbig2::MaxSymbols)
            throw TqzJBIG2Exception("JBIG2 symbol dictionary has too many symbols");
        symbols.insert(symbols.end(), list.begin(), list.end());
        last = dict;
    }
    const int64_t numIn = int64_t(symbols.size());
    const int64_t numNew = FAmountOfNewSymbolss;
    if (numIn + numNew > jbig2::MaxSymbols) throw TqzJBIG2Exception("JBIG2 symbol dictionary has too many symbols");
    // The contexts are copied rather than shared, because decoding here changes them and other
    // dictionaries may still start from the retained state.
    if (FIsCodingContextUsed && last && last->IsCodingContextRetained()) {
        if (last->GetGenericContexts()) FCX = std::make_shared<TqzCX>(*last->GetGenericContexts());
        if (last->GetRefinementContexts()) FCXR = std::make_shared<TqzCX>(*last->GetRefinementContexts());
    }
    if (!FCX) FCX = std::make_shared<TqzCX>(65536);
    if (!FCXR) FCXR = std::make_shared<TqzCX>(jbig2::RefinementContexts);

    // The length covers all imported and new symbols, not just those decoded so far: 10 imports
    // and 7 new ones make 17, hence 5 bits. It stays the same for the whole dictionary.
    FsbSymCodeLen = jbig2::CeilLog2(uint64_t(numIn + numNew));
    // A lone symbol would give a length of 0, but Huffman IDs take at least one bit.
    if (huff && refagg && FsbSymCodeLen == 0) FsbSymCodeLen = 1;

    // Tables: Huffman (standard or the referred user tables in order) or
    // the arithmetic decoder at the start of the coded data.
    const TqzHuffmanTable *dhTable = nullptr, *dwTable = nullptr, *bmTable = nullptr, *aggTable = nullptr;
    std::vector<std::shared_ptr<const TqzHuffmanTable>> user;
    if (huff) {
        user = jbig2::UserTables(FSegmentHdr);
        size_t next = 0;
        // Hands out user tables in the order of the calls below: height, width, bitmap size,
        // aggregate count. If height uses a standard table and width a user one, width gets the
        // first, so these calls must not be reordered. The raw pointers stay valid because user
        // holds the tables until Decode returns.
        auto userTable = [&]() -> const TqzHuffmanTable* {
            if (next >= user.size()) throw TqzJBIG2Exception("JBIG2 symbol dictionary lacks a code table");
            return user[next++].get();
        };
        static constexpr int dhStd[] = {4, 5, 0}, dwStd[] = {2, 3, 0};
        // Ruling out 2 here, with 3 going to a user table, leaves only indexes 0 and 1 for the
        // arrays above.
        if (FsdHuffDecodeHieghtSelection == 2 || FsdHuffDecodeWidthSelection == 2)
            throw TqzJBIG2Exception("JBIG2 symbol dictionary table selection not allowed");
        dhTable = FsdHuffDecodeHieghtSelection == 3 ? userTable()
                                                    : &TqzStandardTables::GetTable(dhStd[FsdHuffDecodeHieghtSelection]);
        dwTable = FsdHuffDecodeWidthSelection == 3 ? userTable()
                                                   : &TqzStandardTables::GetTable(dwStd[FsdHuffDecodeWidthSelection]);
        bmTable = FsdHuffBMSizeSelection ? userTable() : &TqzStandardTables::GetTable(1);
        aggTable = FsdHuffAggInstanceSelection ? userTable() : &TqzStandardTables::GetTable(1);
    } else {
        // Integers and bitmaps are interleaved in one arithmetic-coded run, so both go through
        // this decoder. Each kind of integer has its own contexts to keep the statistics apart.
        FArithmeticDecoder = std::make_unique<TqzArithmeticDecoder>(s);
        FiDecoder = std::make_unique<TqzArithmeticIntegerDecoder>(*FArithmeticDecoder);
        FcxIADH = std::make_unique<TqzCX>(512);
        FcxIADW = std::make_unique<TqzCX>(512);
        FcxIAAI = std::make_unique<TqzCX>(512);
        FcxIAEX = std::make_unique<TqzCX>(512);
    }
    if (refagg) FText = std::make_shared<TextState>(FsbSymCodeLen);

    jbig2::TqzGenericParams gp;
    gp.FgbTemplate = FsdTemplate;
    for (size_t i = 0; i < 4; ++i) {
        gp.FgbAtX[i] = FsdATX[i];
        gp.FgbAtY[i] = FsdATY[i];
    }

    std::vector<TqzBitmapPtr> newSymbols;
    std::vector<int32_t> widths;
    int64_t decoded = 0;
    int64_t hcHeight = 0;
    // Each pass is one height class. Heights are coded as differences: 12 then 3 gives classes of
    // height 12 and 15.
    while (decoded < numNew) {
        const int64_t hcdh = huff ? dhTable->Decode(s) : FiDecoder->Decode(*FcxIADH);
        if (hcdh == jbig2::OOB) throw TqzJBIG2Exception("JBIG2 symbol height class without a height");
        hcHeight += hcdh;
        if (hcHeight < 0 || hcHeight > INT32_MAX) throw TqzJBIG2Exception("JBIG2 symbol height out of range");
        int64_t symWidth = 0, totWidth = 0;
        const int64_t firstInClass = decoded;
        for (;;) {
            // Charged on every pass, including the one that reads the closing OOB, so classes
            // without symbols count too.
            budget.Charge(16);
            const int64_t dw = huff ? dwTable->Decode(s) : FiDecoder->Decode(*FcxIADW);
            if (dw == jbig2::OOB) break;
            if (decoded >= numNew) throw TqzJBIG2Exception("JBIG2 symbol dictionary holds more symbols than it says");
            // Widths are differences within the class and start again from 0 in the next one: 8,
            // 2, -1 gives widths 8, 10 and 9, with a total of 27.
            symWidth += dw;
            totWidth += symWidth;
            if (symWidth < 0 || symWidth > INT32_MAX || totWidth > INT32_MAX)
                throw TqzJBIG2Exception("JBIG2 symbol width out of range");
            const auto w = int32_t(symWidth), h = int32_t(hcHeight);
            if (huff && !refagg) {
                widths.push_back(w);
                // Only the width is known so far; the null holds the place until the class's
                // collective bitmap is cut up.
                newSymbols.push_back(nullptr);
            } else {
                TqzBitmapPtr bm;
                if (refagg) {
                    const int64_t instances = huff ? aggTable->Decode(s) : FiDecoder->Decode(*FcxIAAI);
                    if (instances == jbig2::OOB) throw TqzJBIG2Exception("JBIG2 aggregate without a count");
                    bm = DecodeRefAgg(instances, w, h, symbols, int64_t(symbols.size()));
                } else {
                    budget.Charge(int64_t(w) * h / 8);
                    bm = std::make_shared<TqzImageBitmap>(w, h);
                    gp.FWidth = w;
                    gp.FHeight = h;
                    jbig2::DecodeGenericArithmetic(*FArithmeticDecoder, *FCX, gp, *bm, budget);
                }
                newSymbols.push_back(bm);
                // Later refinements look symbols up here, while newSymbols serves the export step.
                symbols.push_back(bm);
            }
            ++decoded;
        }
        if (huff && !refagg) {
            // The class's collective bitmap, cut into its symbols.
            const int64_t bmsize = bmTable->Decode(s);
            if (bmsize == jbig2::OOB || bmsize < 0) throw TqzJBIG2Exception("JBIG2 collective bitmap size");
            s.SkipBits();
            // For the 27 pixel total at height 12 with three symbols, this charges 40 for the
            // pixels and 192 for the symbols.
            budget.Charge(totWidth * hcHeight / 8 + (decoded - firstInClass) * 64);
            auto collective = std::make_shared<TqzImageBitmap>(int32_t(totWidth), int32_t(hcHeight));
            const int64_t start = s.GetStreamPos();
            // Size 0 marks a bitmap stored uncompressed, row by row, rather than MMR coded.
            if (bmsize == 0) {
                const int32_t stride = collective->GetRowStride();
                budget.Charge(int64_t(stride) * hcHeight);
                for (int32_t y = 0; y < collective->GetHeight(); ++y) {
                    uint8_t* row = collective->Row(y);
                    for (int32_t b = 0; b < stride; ++b) row[b] = s.GetU8();
                }
                // Rows are read as whole bytes, so bits beyond the bitmap's width may hold
                // padding.
                collective->ClearSpareBits();
            } else {
                TqzIOStream data(s, start, bmsize);
                TqzMMRDecompressor mmr(data.Window());
                mmr.Uncompress(*collective, budget);
                // The position follows the stated size, however much the decompressor used.
                s.SetStreamPos(start + bmsize);
            }
            // Symbols stand side by side at full class height: widths 8, 10 and 9 are cut at x 0,
            // 8 and 18.
            int32_t x = 0;
            for (int64_t i = firstInClass; i < decoded; ++i) {
                const int32_t w = widths[size_t(i)];
                newSymbols[size_t(i)] = collective->GetRegionOfInterest(x, 0, w, int32_t(hcHeight));
                x += w;
            }
        }
    }

    // Export flags: alternating runs over the imported, then the new symbols.
    std::vector<TqzBitmapPtr> all(symbols.begin(), symbols.begin() + numIn);
    // With refinement or arithmetic coding, symbols already contains the new ones, which is why
    // only its first numIn entries were taken above.
    all.insert(all.end(), newSymbols.begin(), newSymbols.end());
    const int64_t total = int64_t(all.size());
    int64_t i = 0;
    bool flag = false;
    // The first run is of symbols not exported. With 10 imports and 7 new symbols, runs of 10 and
    // 7 export just the new ones, and runs of 0 and 17 export all. A zero run flips the flag
    // without advancing i, so guard ends a stream of endless zero runs.
    for (int64_t guard = 0; i < total; ++guard) {
        if (guard > 2 * total + 2) throw TqzJBIG2Exception("JBIG2 export runs do not end");
        const int64_t run = huff ? TqzStandardTables::GetTable(1).Decode(s) : FiDecoder->Decode(*FcxIAEX);
        if (run == jbig2::OOB || run < 0 || run > total - i) throw TqzJBIG2Exception("JBIG2 export run out of range");
        if (flag)
            for (int64_t k = i; k < i + run; ++k) FExportSymbols.push_back(all[size_t(k)]);
        i += run;
        flag = !flag;
    }
}
