/*
 * Decodes text regions by drawing dictionary symbols at positions read from the data. The
 * TqzTextRegion constructor parses the fixed header into FParams. GetRegionBitmap then joins the
 * symbols of the referred dictionaries, sets up either Huffman tables or arithmetic contexts, has
 * DecodeTextRegion draw the instances and caches the result. DecodeTextRegion takes all its state
 * through its arguments, so a caller other than TqzTextRegion can pass its own decoder and
 * contexts. In Huffman mode the symbol code table must be read from the same stream just before
 * the instances.
 */
#include "JBIG2Text.h"

namespace {

// A non-null ATable selects Huffman coding; otherwise AInt and ACX are dereferenced, so both must
// be set. The result may be OOB, which callers either test for or reject through Require.
int64_t DecodeValue(const TqzHuffmanTable* ATable, TqzIOStream& AStream, TqzArithmeticIntegerDecoder* AInt,
                    TqzCX* ACX) {
    if (ATable) return ATable->Decode(AStream);
    return AInt->Decode(*ACX);
}

// Only the symbol spacing in DecodeTextRegion gives OOB a meaning. Everywhere else the marker has
// to be stopped here, before it enters the coordinate or size arithmetic as a number.
int64_t Require(int64_t AValue) {
    if (AValue == jbig2::OOB) throw TqzJBIG2Exception("JBIG2 unexpected out-of-band value");
    return AValue;
}

// Values past this cannot place anything on a bitmap within the cap.
constexpr int64_t MaxCoordinate = int64_t(1) << 40;

// Applied to the strip and cursor positions after each addition, so the next addition starts from
// at most 2^40 in magnitude.
int64_t Bounded(int64_t AValue) {
    if (AValue > MaxCoordinate || AValue < -MaxCoordinate)
        throw TqzJBIG2Exception("JBIG2 symbol placement out of range");
    return AValue;
}

// Reads the symbol ID Huffman table that follows a Huffman text region's
// header: run-code lengths, then the code length of every symbol.
std::unique_ptr<TqzHuffmanTable> ReadSymbolCodeTable(TqzIOStream& AStream, size_t ANumSymbols) {
    std::vector<TqzCode> runLines;
    // The 35 run codes each have a 4-bit length. Values 0 to 31 are themselves a symbol's code
    // length, while 32 to 34 are repeats.
    for (int i = 0; i < 35; ++i) runLines.push_back(TqzCode{int32_t(AStream.GetBits(4)), 0, i, false, -1});
    const TqzHuffmanTable runTable(std::move(runLines));
    std::vector<TqzCode> lines;
    lines.reserve(ANumSymbols);
    while (lines.size() < ANumSymbols) {
        const int64_t rc = runTable.Decode(AStream);
        int32_t len = 0;
        int64_t repeat = 1;
        if (rc < 32) {
            len = int32_t(rc);
        } else if (rc == 32) {
            // Repeats the last length 3 to 6 times. With no earlier symbol there is nothing to
            // repeat, so 0 is used.
            len = lines.empty() ? 0 : lines.back().FPrefixlength;
            repeat = 3 + AStream.GetBits(2);
        } else if (rc == 33) {
            // Here and in the next branch len stays 0: runs of 3 to 10, or 11 to 138, symbols
            // without a code.
            repeat = 3 + AStream.GetBits(3);
        } else {
            repeat = 11 + AStream.GetBits(7);
        }
        // A run that passes the last symbol is cut. With 8 of 10 lengths known, a run of 5 adds
        // only 2. The list size before each append is the ID of the symbol being described.
        for (int64_t k = 0; k < repeat && lines.size() < ANumSymbols; ++k)
            lines.push_back(TqzCode{len, 0, int32_t(lines.size()), false, -1});
    }
    // The instance data starts on a byte boundary after the table.
    AStream.SkipBits();
    return std::make_unique<TqzHuffmanTable>(std::move(lines));
}

}  // namespace

void jbig2::DecodeTextRegion(const TqzTextParams& AParams, const std::vector<TqzBitmapPtr>& ASymbols,
                             TqzIOStream& AStream, TqzArithmeticDecoder* ADecoder, TqzTextContexts* AContexts,
                             TqzCX& AGR, TqzImageBitmap& ARegion) {
    TqzJBIG2Budget& budget = AStream.Budget();
    budget.Charge(int64_t(AParams.FWidth) * AParams.FHeight / 8);
    TqzImageBitmap* region = &ARegion;
    region->Fill(AParams.FdefaultPixel);
    const bool huff = AParams.FIsHuffmanEncoded;
    std::unique_ptr<TqzArithmeticIntegerDecoder> intDecoder;
    if (!huff) {
        if (!ADecoder || !AContexts) throw TqzJBIG2Exception("JBIG2 text region without a decoder");
        intDecoder = std::make_unique<TqzArithmeticIntegerDecoder>(*ADecoder);
    }
    TqzArithmeticIntegerDecoder* iad = intDecoder.get();
    TqzTextContexts* cx = AContexts;
    const int64_t strips = int64_t(1) << AParams.FlogSBStrips;
    const int corner = AParams.FreferenceCorner;
    const bool transposed = AParams.FisTransposed;

    auto decodeDT = [&]() {
        return Require(DecodeValue(huff ? AParams.FdtTable : nullptr, AStream, iad, cx ? &cx->FcxIADT : nullptr));
    };
    // The first value is negated, and each strip then adds its own step. With 4 rows to a strip, a
    // first value of 1 gives -4, and a following step of 3 moves to -4 + 12 = 8.
    int64_t stript = Bounded(-decodeDT() * strips);
    int64_t firsts = 0;
    int64_t instances = 0;
    // The count is tested only between strips; within a strip, the OOB spacing is what ends the
    // loop.
    while (instances < AParams.FAmountofSymbolsInstances) {
        stript = Bounded(stript + decodeDT() * strips);
        bool first = true;
        int64_t curs = 0;
        for (;;) {
            // A fixed cost for each pass, because the area charge further down is 0 for an empty
            // symbol.
            budget.Charge(16);
            if (first) {
                // The first position of a strip is relative to the first position of the strip
                // before, not to where that strip ended. With firsts at 10, a value of 5 starts
                // the new strip at 15.
                firsts = Bounded(firsts + Require(DecodeValue(huff ? AParams.FfsTable : nullptr, AStream, iad,
                                                              cx ? &cx->FcxIAFS : nullptr)));
                curs = firsts;
                first = false;
            } else {
                const int64_t ids =
                    DecodeValue(huff ? AParams.FdsTable : nullptr, AStream, iad, cx ? &cx->FcxIADS : nullptr);
                // This test has to come before the addition, since OOB is a marker and not a
                // distance.
                if (ids == OOB) break;
                // curs stands on the last pixel of the previous symbol, not one past it, because
                // the advances below add the size minus 1.
                curs = Bounded(curs + ids + AParams.FsbdsOffset);
            }
            int64_t curt = 0;
            // One-row strips carry no offset in the data, so reading one here would put all later
            // codes out of step.
            if (strips != 1)
                curt = huff ? AStream.GetBits(AParams.FlogSBStrips) : Require(iad->Decode(cx->FcxIAIT));
            const int64_t t = stript + curt;
            int64_t id;
            if (huff) {
                id = AParams.FsymbolCodeTable ? Require(AParams.FsymbolCodeTable->Decode(AStream))
                                              : int64_t(AStream.GetBits(AParams.FsymbolCodeLength));
            } else {
                id = iad->DecodeIAID(cx->FcxIAID, AParams.FsymbolCodeLength);
            }
            // Null entries are refused along with bad IDs because the symbol is dereferenced
            // below.
            if (id < 0 || id >= int64_t(ASymbols.size()) || !ASymbols[size_t(id)])
                throw TqzJBIG2Exception("JBIG2 symbol ID out of range");
            int ri = 0;
            if (AParams.FuseRefinement) ri = huff ? AStream.GetBit() : int(Require(iad->Decode(cx->FcxIARI)));
            TqzBitmapPtr symbol = ASymbols[size_t(id)];
            if (ri) {
                // The four deltas must be read in this order, width, height, x, y, as they follow
                // each other in the data.
                const int64_t rdw = Require(DecodeValue(huff ? AParams.FrdwTable : nullptr, AStream, iad,
                                                        cx ? &cx->FcxIARDW : nullptr));
                const int64_t rdh = Require(DecodeValue(huff ? AParams.FrdhTable : nullptr, AStream, iad,
                                                        cx ? &cx->FcxIARDH : nullptr));
                const int64_t rdx = Require(DecodeValue(huff ? AParams.FrdxTable : nullptr, AStream, iad,
                                                        cx ? &cx->FcxIARDX : nullptr));
                const int64_t rdy = Require(DecodeValue(huff ? AParams.FrdyTable : nullptr, AStream, iad,
                                                        cx ? &cx->FcxIARDY : nullptr));
                TqzRefinementParams rp;
                const int64_t gw = symbol->GetWidth() + rdw, gh = symbol->GetHeight() + rdh;
                if (gw < 0 || gh < 0 || gw > INT32_MAX || gh > INT32_MAX)
                    throw TqzJBIG2Exception("JBIG2 refined symbol size out of range");
                rp.FWidth = int32_t(gw);
                rp.FHeight = int32_t(gh);
                rp.FTemplate = AParams.Fsbrtemplate;
                rp.FgrAt = AParams.FsbrAT;
                // The shift rounds down, so half of the size change goes into the offset: rdw -3
                // and rdx 1 give -2 + 1 = -1.
                rp.FreferenceDX = ClampReferenceOffset((rdw >> 1) + rdx);
                rp.FreferenceDY = ClampReferenceOffset((rdh >> 1) + rdy);
                if (huff) {
                    // The refinement data is a byte-aligned block of rsize bytes with an
                    // arithmetic decoder of its own. AGR is still shared, so the context state
                    // carries over from one refined instance to the next.
                    const int64_t rsize = Require(AParams.FrsizeTable->Decode(AStream));
                    AStream.SkipBits();
                    const int64_t start = AStream.GetStreamPos();
                    TqzIOStream refData(AStream, start, rsize);
                    TqzArithmeticDecoder refDecoder(refData.Window());
                    symbol = DecodeRefinement(refDecoder, AGR, rp, *symbol, budget);
                    // The next code is found from the stated size, however many bytes the
                    // refinement decoder consumed.
                    AStream.SetStreamPos(start + rsize);
                } else {
                    // Only the local pointer changes; the entry in ASymbols still points to the
                    // unrefined bitmap.
                    symbol = DecodeRefinement(*ADecoder, AGR, rp, *symbol, budget);
                }
            }
            const int64_t wi = symbol->GetWidth(), hi = symbol->GetHeight();
            budget.Charge(wi * hi / 8);
            // The cursor moves by the symbol's extent once, before drawing if the reference corner
            // is at the far end and after drawing if not. For width 5 and curs 10, TOPRIGHT moves
            // to 14 and draws from 14 - 4 = 10; TOPLEFT draws from 10 and then moves to 14.
            if (!transposed && (corner == TOPRIGHT || corner == BOTTOMRIGHT)) curs += wi - 1;
            if (transposed && (corner == BOTTOMLEFT || corner == BOTTOMRIGHT)) curs += hi - 1;
            const int64_t s = curs;
            // The reference point (s, t), or (t, s) transposed, is the named
            // corner of the symbol.
            int64_t x = transposed ? t : s;
            int64_t y = transposed ? s : t;
            // Blit is given the top left position, so right and bottom corners are moved back by
            // the size minus 1.
            if (corner == TOPRIGHT || corner == BOTTOMRIGHT) x -= wi - 1;
            if (corner == BOTTOMLEFT || corner == BOTTOMRIGHT) y -= hi - 1;
            region->Blit(*symbol, x, y, AParams.FCombOPerator);
            if (!transposed && (corner == TOPLEFT || corner == BOTTOMLEFT)) curs += wi - 1;
            if (transposed && (corner == TOPLEFT || corner == TOPRIGHT)) curs += hi - 1;
            ++instances;
        }
    }
}

// The reads follow the order of the fields in the header. FsubInputStream is left just after the
// instance count, where GetRegionBitmap starts.
TqzTextRegion::TqzTextRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis)
    : FSegmentHdr(AHeader), FsubInputStream(std::move(Asis)) {
    TqzIOStream& s = FsubInputStream;
    FregionInfo.ParseHeader(s);
    const uint16_t flags = s.GetU16();
    FParams.FIsHuffmanEncoded = flags & 1;
    FParams.FuseRefinement = (flags >> 1) & 1;
    FParams.FlogSBStrips = (flags >> 2) & 3;
    FParams.FreferenceCorner = (flags >> 4) & 3;
    FParams.FisTransposed = (flags >> 6) & 1;
    FParams.FCombOPerator = CombinationOperatorFromCode((flags >> 7) & 3);
    FParams.FdefaultPixel = (flags >> 9) & 1;
    FParams.FsbdsOffset = (flags >> 10) & 0x1F;
    // Sign-extends the 5-bit field: 15 stays 15, 16 becomes -16 and 31 becomes -1.
    if (FParams.FsbdsOffset > 15) FParams.FsbdsOffset -= 32;
    FParams.Fsbrtemplate = (flags >> 15) & 1;
    if (FParams.FIsHuffmanEncoded) {
        const uint16_t hf = s.GetU16();
        FsbHuffFS = hf & 3;
        FsbHuffDS = (hf >> 2) & 3;
        FsbHuffDT = (hf >> 4) & 3;
        FsbHuffRDW = (hf >> 6) & 3;
        FsbHuffRDH = (hf >> 8) & 3;
        FsbHuffRDX = (hf >> 10) & 3;
        FsbHuffRDY = (hf >> 12) & 3;
        FsbHuffRSize = (hf >> 14) & 1;
    }
    if (FParams.FuseRefinement && FParams.Fsbrtemplate == 0)
        for (auto& v : FParams.FsbrAT) v = s.GetS8();
    // Selections left over in a region without refinement are cleared. Otherwise pick could reject
    // a value of 2, or take a user table for a code that is not read.
    if (!FParams.FuseRefinement) {
        FParams.Fsbrtemplate = 0;
        FsbHuffRDW = FsbHuffRDH = FsbHuffRDX = FsbHuffRDY = FsbHuffRSize = 0;
    }
    FParams.FAmountofSymbolsInstances = s.GetU32();
    FParams.FWidth = FregionInfo.FbitmapWidth;
    FParams.FHeight = FregionInfo.FbitmapHeight;
}

TqzBitmapPtr TqzTextRegion::GetRegionBitmap() {
    if (FregionBitmap) return FregionBitmap;
    jbig2::TqzJBIG2Budget::Nesting nesting(FsubInputStream.Budget());
    TqzIOStream s = FsubInputStream;  // decoding starts after the fixed header each time
    std::vector<TqzBitmapPtr> symbols;
    // Symbol IDs run through the dictionaries in the order they are listed: after one with 3
    // symbols, the first symbol of the next has ID 3.
    for (TqzSegmentHeader* h : jbig2::ReferredOfType(FSegmentHdr, jbig2::SymbolDictionary)) {
        auto* dict = dynamic_cast<TqzIDictionary*>(h->GetSegmentData());
        if (!dict) continue;
        const auto& list = dict->GetDictionary();
        if (int64_t(symbols.size() + list.size()) > jbig2::MaxSymbols)
            throw TqzJBIG2Exception("JBIG2 text region has too many symbols");
        symbols.insert(symbols.end(), list.begin(), list.end());
    }
    std::unique_ptr<TqzHuffmanTable> symbolCodes;
    std::vector<std::shared_ptr<const TqzHuffmanTable>> userTables;
    std::unique_ptr<jbig2::TqzTextContexts> contexts;
    std::unique_ptr<TqzArithmeticDecoder> decoder;
    if (FParams.FIsHuffmanEncoded) {
        // Holds shared ownership of the tables while FParams refers to them by raw pointer.
        userTables = jbig2::UserTables(FSegmentHdr);
        size_t nextUser = 0;
        // A selection inside the list names a standard table, with 0 marking a forbidden value;
        // one past the list takes the next user table. For {6, 7, 0}, selection 1 gives table 7, 2
        // throws and 3 takes a user table.
        auto pick = [&](int ASelection, std::initializer_list<int> AStandard) -> const TqzHuffmanTable* {
            if (ASelection < int(AStandard.size())) {
                const int n = *(AStandard.begin() + ASelection);
                if (n == 0) throw TqzJBIG2Exception("JBIG2 text region table selection not allowed");
                return &TqzStandardTables::GetTable(n);
            }
            if (nextUser >= userTables.size()) throw TqzJBIG2Exception("JBIG2 text region lacks a code table");
            return userTables[nextUser++].get();
        };
        // The order of these calls is fixed, as each custom selection uses up the next user table.
        FParams.FfsTable = pick(FsbHuffFS, {6, 7, 0});
        FParams.FdsTable = pick(FsbHuffDS, {8, 9, 10});
        FParams.FdtTable = pick(FsbHuffDT, {11, 12, 13});
        FParams.FrdwTable = pick(FsbHuffRDW, {14, 15, 0});
        FParams.FrdhTable = pick(FsbHuffRDH, {14, 15, 0});
        FParams.FrdxTable = pick(FsbHuffRDX, {14, 15, 0});
        FParams.FrdyTable = pick(FsbHuffRDY, {14, 15, 0});
        FParams.FrsizeTable = pick(FsbHuffRSize, {1});
        // Needs the complete symbol list, because the table holds one code length for each symbol.
        symbolCodes = ReadSymbolCodeTable(s, symbols.size());
        FParams.FsymbolCodeTable = symbolCodes.get();
    } else {
        // The ID length also sizes the FcxIAID contexts: 3 bits give 8 of them.
        FParams.FsymbolCodeLength = jbig2::CeilLog2(symbols.size());
        contexts = std::make_unique<jbig2::TqzTextContexts>(FParams.FsymbolCodeLength);
        decoder = std::make_unique<TqzArithmeticDecoder>(s);
    }
    TqzCX gr(jbig2::RefinementContexts);
    auto region = std::make_shared<TqzImageBitmap>(FParams.FWidth, FParams.FHeight);
    // Only failures while drawing are absorbed. Errors from the dictionaries or tables above leave
    // the method with nothing cached, so a later call tries again.
    try {
        jbig2::DecodeTextRegion(FParams, symbols, s, decoder.get(), contexts.get(), gr, *region);
    } catch (const TqzJBIG2Exception&) {
        // The instances drawn before the failure stay.
    }
    // A partly drawn region is cached too, so the failed data is not decoded again on the next
    // call.
    FregionBitmap = region;
    return FregionBitmap;
}
