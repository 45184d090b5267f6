/*
 * Parses segment headers, settles which bytes of the stream belong to each segment, and turns
 * those bytes into a decoding object on demand. The header constructor reads the fields, fixes the
 * data range and resolves references through the document; GetSegmentData then passes a reader
 * over that range to the registry and keeps the resulting object. The range has to be final before
 * the first request, because moving it later does not rebuild an object already made. The
 * remaining helpers classify segment types and pick referred-to segments for the region and
 * dictionary decoders.
 */
#include "JBIG2Segment.h"

#include "JBIG2Document.h"
#include "JBIG2Generic.h"
#include "JBIG2Halftone.h"
#include "JBIG2Huffman.h"
#include "JBIG2Page.h"
#include "JBIG2Refinement.h"
#include "JBIG2Symbols.h"
#include "JBIG2Text.h"

#include <algorithm>

namespace {

// The registry: segment type to the class that decodes its data.
std::unique_ptr<TqzISegmentData> MakeSegmentData(TqzSegmentHeader& AHeader) {
    using namespace jbig2;
    TqzIOStream data = AHeader.GetDataInputStream();
    switch (AHeader.GetSegmentType()) {
        case SymbolDictionary: return std::make_unique<TqzSymbolDictionary>(AHeader, data);
        case IntermediateText:
        case ImmediateText:
        case ImmediateLosslessText: return std::make_unique<TqzTextRegion>(AHeader, data);
        case PatternDictionary: return std::make_unique<TqzPatternDictionary>(AHeader, data);
        case IntermediateHalftone:
        case ImmediateHalftone:
        case ImmediateLosslessHalftone: return std::make_unique<TqzHalftoneRegion>(AHeader, data);
        case IntermediateGeneric:
        case ImmediateGeneric:
        case ImmediateLosslessGeneric: return std::make_unique<TqzGenericRegion>(AHeader, data);
        case IntermediateRefinement:
        case ImmediateRefinement:
        case ImmediateLosslessRefinement:
            return std::make_unique<TqzGenericRefinementRegion>(AHeader, data);
        case PageInformation: return std::make_unique<TqzPageInformation>(data);
        case EndOfStripe: return std::make_unique<TqzEndOfStripe>(data);
        case Profiles: return std::make_unique<TqzProfiles>(data);
        case Tables: return std::make_unique<TqzTableSegment>(data);
        // Types without a class, such as end of page (49) and end of file (51), end up here with
        // unknown ones, so callers have to test for null.
        default: return nullptr;
    }
}

}  // namespace

void TqzRegionSegmentInformation::ParseHeader(TqzIOStream& Asis) {
    const uint32_t w = Asis.GetU32(), h = Asis.GetU32();
    FxLocation = Asis.GetS32();
    FyLocation = Asis.GetS32();
    FCombOPerator = CombinationOperatorFromCode(Asis.GetU8() & 7);
    // Each side is checked before it is cast to a signed type, and the product is taken in 64
    // bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX) || uint64_t(w) * h > uint64_t(jbig2::MaxPixels))
        throw TqzJBIG2Exception("JBIG2 region size out of range");
    FbitmapWidth = int32_t(w);
    FbitmapHeight = int32_t(h);
}

TqzSegmentHeader::TqzSegmentHeader(TqzJBIG2Document& ADocument, int AOrganisationType, TqzIOStream& AIOStream)
    : FDocument(ADocument), FIOStream(AIOStream) {
    const int64_t start = AIOStream.GetStreamPos();
    FSegmentNr = AIOStream.GetU32();
    const uint8_t flags = AIOStream.GetU8();
    FRetainFlag = (flags & 0x80) != 0;
    const bool longPage = (flags & 0x40) != 0;
    // The low six bits are the type. Flags of 0x46 give type 6 with the four-byte page number.
    FSEgmentType = flags & 0x3F;

    // Values 0 to 4 are the count itself, and the other five bits complete the byte. A larger
    // value marks the long form, where the next 29 bits hold the count.
    uint32_t count = AIOStream.GetBits(3);
    if (count <= 4) {
        AIOStream.GetBits(5);  // retention flags
    } else {
        count = AIOStream.GetBits(29);
        // Every referred-to segment takes at least one byte more.
        if (int64_t(count) > AIOStream.GetLength() - AIOStream.GetStreamPos())
            throw TqzJBIG2Exception("JBIG2 segment header refers to too many segments");
        // One retention bit per referred-to segment plus one for this segment, rounded up to whole
        // bytes: 7 references take 1 byte, 8 take 2.
        for (uint32_t i = 0; i < (count + 8) / 8; ++i) AIOStream.GetU8();
    }
    // References point to lower numbers, so this segment's own number sets their width: segment
    // 256 refers to 255 at most, which fits one byte.
    const int refSize = FSegmentNr <= 256 ? 8 : FSegmentNr <= 65536 ? 16 : 32;
    std::vector<uint32_t> refs(count);
    for (auto& r : refs) r = AIOStream.GetBits(refSize);
    FPageAssocoation = longPage ? AIOStream.GetU32() : AIOStream.GetU8();
    FDeclaredDataLength = AIOStream.GetU32();
    FUnknownLength = FDeclaredDataLength == 0xFFFFFFFFu;
    FsegmentHeaderLength = AIOStream.GetStreamPos() - start;
    // Placing the data uses the declared length and the unknown flag, so both are read before
    // this.
    if (AOrganisationType == jbig2::Sequential) SetSegmentDataStartOffset(AIOStream.GetStreamPos());
    else SetSegmentDataStartOffset(AIOStream.GetLength());  // no data until placed

    for (uint32_t r : refs) {
        // A segment can only refer to segments before it.
        if (r >= FSegmentNr) continue;
        if (TqzSegmentHeader* h = ADocument.FindSegment(r)) FrtSegments.push_back(h);
    }
}

// Clamping the start keeps the remaining length from going negative. With 100 bytes, offset 90 and
// a declared length of 30, the data length becomes 10. An unknown length takes everything to the
// end. Each call recomputes the length, so SetSegmentDataLength has to come after it.
void TqzSegmentHeader::SetSegmentDataStartOffset(int64_t AOffset) {
    FsegmentDataStartOffset = std::clamp<int64_t>(AOffset, 0, FIOStream.GetLength());
    const int64_t left = FIOStream.GetLength() - FsegmentDataStartOffset;
    // A length beyond the data is cut to what is there.
    FsegmentDataLength = FUnknownLength ? left : std::min<int64_t>(FDeclaredDataLength, left);
}

TqzIOStream TqzSegmentHeader::GetDataInputStream() const {
    return TqzIOStream(FIOStream, FsegmentDataStartOffset, FsegmentDataLength);
}

TqzISegmentData* TqzSegmentHeader::GetSegmentData() {
    if (!FsegmentData) FsegmentData = MakeSegmentData(*this);
    return FsegmentData.get();
}

bool jbig2::IsImmediateRegion(int AType) {
    switch (AType) {
        case ImmediateText:
        case ImmediateLosslessText:
        case ImmediateHalftone:
        case ImmediateLosslessHalftone:
        case ImmediateGeneric:
        case ImmediateLosslessGeneric:
        case ImmediateRefinement:
        case ImmediateLosslessRefinement: return true;
        default: return false;
    }
}

bool jbig2::IsRegion(int AType) {
    return IsImmediateRegion(AType) || AType == IntermediateText || AType == IntermediateHalftone ||
           AType == IntermediateGeneric || AType == IntermediateRefinement;
}

// The pointers are borrowed, and a segment the header lists twice appears twice.
std::vector<TqzSegmentHeader*> jbig2::ReferredOfType(const TqzSegmentHeader& AHeader, int AType) {
    std::vector<TqzSegmentHeader*> out;
    for (TqzSegmentHeader* h : AHeader.GetRTSegments())
        if (h->GetSegmentType() == AType) out.push_back(h);
    return out;
}

// Counts up to the first power of two that is not below ANumber: 5 and 8 both give 3.
int jbig2::CeilLog2(uint64_t ANumber) {
    int n = 0;
    while ((uint64_t(1) << n) < ANumber) ++n;
    return n;
}

// Order matters because a symbol dictionary takes its tables from this list by position. The
// shared pointers keep the tables alive for the caller.
std::vector<std::shared_ptr<const TqzHuffmanTable>> jbig2::UserTables(const TqzSegmentHeader& AHeader) {
    std::vector<std::shared_ptr<const TqzHuffmanTable>> out;
    for (TqzSegmentHeader* h : ReferredOfType(AHeader, Tables))
        if (auto* t = dynamic_cast<TqzTableSegment*>(h->GetSegmentData())) out.push_back(t->GetTable());
    return out;
}
