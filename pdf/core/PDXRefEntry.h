#pragma once
// One cross-reference entry: where an object lives (a byte offset, or the
// object stream and index holding it) and its generation. A plain value of
// sixteen bytes: a file holds one per object number.
#include <algorithm>
#include <cstdint>

enum TqzPDXRefEntrytype : uint8_t { xeFree, xeUnCompressed, xeCompressed };

class TqzPDXRefEntry {
public:
    // Offset of an entry no cross-reference section has filled: past any
    // offset a file can give (4294967295 is a real offset in a file past 4 GB).
    static constexpr uint64_t kUnfilledOffset = UINT64_MAX;

    TqzPDXRefEntry() = default;
    TqzPDXRefEntry(uint64_t AOffset, uint32_t AGenNum, TqzPDXRefEntrytype AEntryType)
        : FOffset(AOffset), FGenNum(AGenNum), FEntryType(AEntryType) {}

    TqzPDXRefEntrytype GetEntryType() const { return FEntryType; }
    void SetEntryType(TqzPDXRefEntrytype Value) { FEntryType = Value; }
    // Byte offset (uncompressed) or number of the holding object stream (compressed).
    uint64_t GetOffset() const { return FOffset; }
    void SetOffset(uint64_t Value) { FOffset = Value; }
    // Generation (at most 65535), or the index inside the object stream.
    uint32_t GetGenNum() const { return std::min<uint32_t>(FGenNum, 65535); }
    void SetGenNum(uint32_t Value) { FGenNum = Value; }

private:
    uint64_t FOffset = kUnfilledOffset;
    uint32_t FGenNum = 65535;
    TqzPDXRefEntrytype FEntryType = xeFree;
};
