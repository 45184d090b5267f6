#pragma once
// Character maps in PostScript CMap syntax: a small tokenizer, the parser
// that turns a CMap text into range and single-code tables, and the CMap of
// a composite font (identity, embedded or predefined with the collection's
// Unicode map).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TqzPDStream;

class TqzPSTokenizer {
public:
    static constexpr size_t kMaxToken = 256;
    explicit TqzPSTokenizer(std::string_view AData) : FData(AData) {}
    // The next token; false (and an empty token) at the end of the data.
    bool GetNextToken(std::string& Token);

private:
    std::string_view FData;
    size_t FPos = 0;
};

struct TqzCIDRange {
    uint32_t CIDStart = 0;
    uint32_t CIDEnd = 0;
    int64_t Code = 0;  // value of CIDStart
    uint32_t Order = 0;  // place among all definitions; later ones win
    // False for a destination of several characters: the value (its first
    // character) stays along the range while the text's last unit steps.
    bool Steps = true;
};

struct TqzCIDCode {
    uint32_t CID = 0;  // the source code
    int64_t Code = 0;  // the mapped value
    uint32_t Order = 0;
};

// One code space range: codes of Bytes bytes whose every byte lies within
// the bytes of Low and High at the same place.
struct TqzCodeSpaceRange {
    uint32_t Low = 0;
    uint32_t High = 0;
    int Bytes = 1;
};

class TqzPDCMapParser {
public:
    // Gives the text of a CMap named by "usecmap", or nothing.
    using TqzCMapResolver = std::function<std::optional<std::string>(std::string_view)>;
    // Parents are followed this deep at most.
    static constexpr int kMaxUseCMapDepth = 4;
    // Ranges and single codes beyond these counts are dropped.
    static constexpr size_t kMaxEntries = 1u << 20;
    // Code space ranges beyond this count are dropped: every code read
    // tries them in turn, and real maps declare a handful.
    static constexpr size_t kMaxCodeSpaces = 256;

    // Parses the whole text; never raises and keeps what it read up to a
    // malformed entry.
    explicit TqzPDCMapParser(std::string_view AText, const TqzCMapResolver& AResolver = {}, int ADepth = 0);

    // The range look-up: the last range holding Index wins; -1 without one.
    int64_t GetCID(uint32_t Index) const;
    // The value of Index by whichever definition came last, a single code
    // or a range (a map's own definitions come after its parent's); -1
    // without one. A Unicode destination gives its first character, a
    // surrogate pair read as the one code point it stands for.
    int64_t GetCode(uint32_t Index) const;
    // The whole text (UTF-16) that definition maps Index to when it is more
    // than one character (a ligature such as "ffi", an Arabic lam-alef),
    // whose first character is GetCode's value; else empty. Along a range
    // the text's last unit goes up by one per code.
    std::u16string GetText(uint32_t Index) const;
    // True when the last definition of Index is a bfchar with an empty
    // destination ("<0003> <>"): the code stands for no characters at all.
    bool MapsToNothing(uint32_t Index) const;

    // Reads one code at APos of ABytes by the code space ranges; sets ALength
    // to the bytes used (at least 1 while bytes remain).
    uint32_t ReadCode(std::string_view ABytes, size_t APos, int& ALength) const;

    const std::string& GetRegistry() const { return FRegistry; }
    const std::string& GetOrdering() const { return FOrdering; }
    const std::string& GetSupplement() const { return FSupplement; }
    int GetWMode() const { return FWMode; }
    size_t GetCIDCount() const { return FCIDList.size(); }
    size_t GetCodeCount() const { return FCodeList.size(); }
    const std::vector<TqzCodeSpaceRange>& GetCodeSpaces() const { return FCodeSpaces; }
    const std::string& GetUseCMap() const { return FUseCMap; }

private:
    void ReadRanges(TqzPSTokenizer& T, bool AUnicode);
    void ReadSingles(TqzPSTokenizer& T, bool AUnicode, bool& AEndCMap);
    void ReadCodeSpaces(TqzPSTokenizer& T);
    void TakeParent(const TqzPDCMapParser& AParent);
    void BuildDense();
    int64_t LookUpCode(uint32_t Index) const;
    // The last range holding Index, or nullptr.
    const TqzCIDRange* FindRange(uint32_t Index) const;
    void BuildRangeSpans();

    std::string FOrdering, FRegistry, FSupplement, FUseCMap;
    int FWMode = 0;
    std::vector<TqzCIDRange> FCIDList;
    std::vector<TqzCIDCode> FCodeList;
    std::vector<TqzCodeSpaceRange> FCodeSpaces;
    // The codes the ranges cover as sorted, disjoint spans, each naming the
    // range that wins over it (the last defined): a range look-up is a
    // binary search, whatever the number of ranges or the code's length.
    struct RangeSpan {
        uint32_t First = 0;
        uint32_t Last = 0;
        uint32_t Range = 0;  // index in FCIDList
    };
    std::vector<RangeSpan> FRangeSpans;
    // Single codes by source code, the last entry of each winning.
    std::unordered_map<uint32_t, const TqzCIDCode*> FCodeIndex;
    // Destinations of more than one character, by the place of their
    // definition (a single code or a range).
    std::unordered_map<uint32_t, std::u16string> FTexts;
    // Codes given an empty destination, with the place of that definition
    // (a later single code or range holding the code wins over it).
    std::unordered_map<uint32_t, uint32_t> FEmptyCodes;
    // GetCode for the two-byte codes, built once the map is large.
    std::vector<int32_t> FDense;
    uint32_t FNextOrder = 0;
};

class TqzPDCMap {
public:
    // A CMap by name from the CMap folder (ACMapPath is the folder setting);
    // the identity names give identity maps, with the collection's Unicode
    // map when the collection names one. nullptr when it cannot be had.
    static std::unique_ptr<TqzPDCMap> MakeCMap(std::string_view ACollection, std::string_view ACMapName,
                                               std::string_view ACMapPath);
    // An embedded CMap: the decoded bytes of the stream; "usecmap" parents are
    // looked up in the CMap folder.
    static std::unique_ptr<TqzPDCMap> MakeCMapFromStream(TqzPDStream* AStream, std::string_view ACollection,
                                                         std::string_view ACMapName, std::string_view ACMapPath);
    // An identity map of the writing mode.
    TqzPDCMap(std::string_view ACMapName, std::string_view ACollection, int AWMode);
    // A map parsed from a CMap text.
    TqzPDCMap(std::string_view AText, std::string_view ACMapName, std::string_view ACollection,
              std::string_view ACMapPath);

    // The CID of the code starting at the 0-based byte Index of the shown
    // string (or, unless AIsEmbedded, its Unicode value through the Unicode
    // map); Processed tells how many bytes the code took.
    uint32_t GetCID(std::string_view Str, size_t Index, int& Processed, bool AIsEmbedded) const;
    // The CID alone, without the Unicode map; ACode receives the code read.
    uint16_t CodeToCID(std::string_view Str, size_t Index, int& Processed, uint32_t* ACode = nullptr) const;
    // The Unicode value (a code point, past U+FFFF too) of a CID through
    // the collection's map, or -1.
    int64_t CIDToUnicode(uint16_t ACID) const;
    // True when a predefined vertical map gives ACode another CID than its
    // horizontal twin does: the glyph is a vertical variant.
    bool IsVerticalVariant(uint32_t ACode, uint16_t ACID) const;

    const std::string& GetCollection() const { return FCollection; }
    const std::string& GetCMapName() const { return FCMapName; }
    int GetWMode() const { return FWMode; }
    const TqzPDCMapParser* GetParser() const { return FCMapParser.get(); }
    const TqzPDCMapParser* GetUCSParser() const { return FUCSParser.get(); }

private:
    void LoadUCS(std::string_view AUCSName, std::string_view ACMapPath);

    std::string FCMapName;
    std::string FCollection;
    int FWMode = 0;
    std::unique_ptr<TqzPDCMapParser> FCMapParser;
    std::unique_ptr<TqzPDCMapParser> FUCSParser;
    std::unique_ptr<TqzPDCMapParser> FHorizontalParser;
};

// The whole decoded content of a stream object, at most AMax bytes; empty on
// a decoding failure of the first byte.
std::string ReadPDStreamBytes(TqzPDStream* AStream, size_t AMax);

// The text of a predefined CMap file found through the folder setting.
std::optional<std::string> ReadCMapFile(std::string_view ACMapPath, std::string_view AName);
