#pragma once
// Segments of a JBIG2 data stream: the segment header with its referred-to
// segments, the base classes of segment data (dictionaries and regions),
// the region segment information every region starts with, and the
// registry that makes the data object of a segment type.

#include "JBIG2Bitmap.h"
#include "JBIG2Huffman.h"
#include "JBIG2IOStream.h"

#include <cstdint>
#include <memory>
#include <vector>

class TqzSegmentHeader;
class TqzJBIG2Document;

// The decoded data of one segment; created on first request and kept.
class TqzISegmentData {
public:
    virtual ~TqzISegmentData() = default;
};

// Segments that hold bitmaps for others: symbol and pattern dictionaries.
class TqzIDictionary : public TqzISegmentData {
public:
    // Decodes on the first call; the same list afterwards.
    virtual const std::vector<TqzBitmapPtr>& GetDictionary() = 0;
};

// Region segment information (width, height, position, external operator).
struct TqzRegionSegmentInformation {
    int32_t FbitmapWidth = 0;
    int32_t FbitmapHeight = 0;
    int32_t FxLocation = 0;
    int32_t FyLocation = 0;
    FCombinationOPerator FCombOPerator = OROP;

    // Reads the 17-byte field; raises TqzJBIG2Exception when the size is
    // beyond the bitmap cap or the data ends.
    void ParseHeader(TqzIOStream& Asis);
};

class TqzIRegion : public TqzISegmentData {
public:
    virtual TqzBitmapPtr GetRegionBitmap() = 0;
    // The bitmap handed over to its only user: the region lets go of it
    // (and of what it was decoded from), so a page drawn from its regions
    // does not keep each of them beside itself. A later GetRegionBitmap
    // decodes again.
    TqzBitmapPtr TakeRegionBitmap() {
        TqzBitmapPtr bm = GetRegionBitmap();
        ForgetRegionBitmap();
        return bm;
    }
    const TqzRegionSegmentInformation& GetRegionInfo() const { return FregionInfo; }

protected:
    virtual void ForgetRegionBitmap() = 0;

    TqzRegionSegmentInformation FregionInfo;
};

// The data of a code table segment: a user Huffman table.
class TqzTableSegment : public TqzISegmentData {
public:
    explicit TqzTableSegment(TqzIOStream Asis) : FTable(Asis) {}
    const std::shared_ptr<const TqzHuffmanTable>& GetTable() const { return FTable.GetTable(); }

private:
    TqzTable FTable;
};

// The data of a profiles segment: the profiles it lists change nothing in
// decoding, so nothing is read from it.
class TqzProfiles : public TqzISegmentData {
public:
    explicit TqzProfiles(const TqzIOStream&) {}
};

class TqzSegmentHeader {
public:
    // Parses the header at the reader's position, resolving referred-to
    // segments through ADocument (only segments before this one can be
    // found). In the sequential organisation the data follows the header;
    // in the random-access one the document places it later
    // (SetSegmentDataStartOffset). Raises TqzJBIG2Exception on a damaged
    // or short header.
    TqzSegmentHeader(TqzJBIG2Document& ADocument, int AOrganisationType, TqzIOStream& AIOStream);

    uint32_t GetSegmentNumber() const { return FSegmentNr; }
    int GetSegmentType() const { return FSEgmentType; }
    uint32_t GetPageAssocoation() const { return FPageAssocoation; }
    int64_t GetSegmentDataLength() const { return FsegmentDataLength; }
    int64_t GetSegmentDataStartOffset() const { return FsegmentDataStartOffset; }
    void SetSegmentDataLength(int64_t ALength) { FsegmentDataLength = ALength; }
    // Places the data at AOffset in the document's bytes; the data length
    // is the header's, cut to what the bytes hold from there.
    void SetSegmentDataStartOffset(int64_t AOffset);
    // The data length the header states (0xFFFFFFFF: unknown).
    uint32_t GetDeclaredDataLength() const { return FDeclaredDataLength; }
    int64_t GetSegmentHeaderLength() const { return FsegmentHeaderLength; }
    bool HasUnknownLength() const { return FUnknownLength; }
    // Referred-to segments in header order; a number that was not found
    // has no entry.
    const std::vector<TqzSegmentHeader*>& GetRTSegments() const { return FrtSegments; }
    // A reader over the segment's data.
    TqzIOStream GetDataInputStream() const;
    // The segment's data object, parsed on the first request; nullptr for a
    // type that has no data object. Raises TqzJBIG2Exception when the data
    // header is damaged (and again on every later request).
    TqzISegmentData* GetSegmentData();
    TqzJBIG2Document& GetDocument() const { return FDocument; }

private:
    TqzJBIG2Document& FDocument;
    TqzIOStream FIOStream;
    uint32_t FSegmentNr = 0;
    int FSEgmentType = 0;
    bool FRetainFlag = false;
    uint32_t FPageAssocoation = 0;
    std::vector<TqzSegmentHeader*> FrtSegments;
    int64_t FsegmentHeaderLength = 0;
    int64_t FsegmentDataLength = 0;
    int64_t FsegmentDataStartOffset = 0;
    uint32_t FDeclaredDataLength = 0;
    bool FUnknownLength = false;
    std::unique_ptr<TqzISegmentData> FsegmentData;
};

namespace jbig2 {
// The file organisations: all headers first, then all data (random
// access), or each header followed by its data (sequential, also the
// organisation PDF embeds).
inline constexpr int RandomAccess = 0;
inline constexpr int Sequential = 1;
// Segment types with a data object.
enum SegmentType {
    SymbolDictionary = 0,
    IntermediateText = 4,
    ImmediateText = 6,
    ImmediateLosslessText = 7,
    PatternDictionary = 16,
    IntermediateHalftone = 20,
    ImmediateHalftone = 22,
    ImmediateLosslessHalftone = 23,
    IntermediateGeneric = 36,
    ImmediateGeneric = 38,
    ImmediateLosslessGeneric = 39,
    IntermediateRefinement = 40,
    ImmediateRefinement = 42,
    ImmediateLosslessRefinement = 43,
    PageInformation = 48,
    EndOfPage = 49,
    EndOfStripe = 50,
    EndOfFile = 51,
    Profiles = 52,
    Tables = 53,
};
// The region types drawn onto a page.
bool IsImmediateRegion(int AType);
bool IsRegion(int AType);
// The referred-to segments of one type, in header order.
std::vector<TqzSegmentHeader*> ReferredOfType(const TqzSegmentHeader& AHeader, int AType);
// The user Huffman tables of the referred-to code table segments, in
// header order.
std::vector<std::shared_ptr<const TqzHuffmanTable>> UserTables(const TqzSegmentHeader& AHeader);
// Bits needed for ANumber values: ceil(log2(ANumber)), 0 for 0 or 1.
int CeilLog2(uint64_t ANumber);
}  // namespace jbig2
