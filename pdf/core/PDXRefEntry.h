#pragma once
// One cross-reference entry: where an object lives (a byte offset, or the
// object stream and index holding it) and its generation.
#include "qzObject.h"

#include <algorithm>
#include <cstdint>

enum TqzPDXRefEntrytype { xeFree, xeUnCompressed, xeCompressed };

class TqzPDXRefEntry : public TqzObject {
public:
    // Offset of an entry no cross-reference section has filled.
    static constexpr uint64_t kUnfilledOffset = 0xFFFFFFFF;

    TqzPDXRefEntry() = default;
    TqzPDXRefEntry(uint64_t AOffset, uint32_t AGenNum, TqzPDXRefEntrytype AEntryType)
        : FEntryType(AEntryType), FOffset(AOffset), FGenNum(AGenNum) {}

    TqzPDXRefEntrytype GetEntryType() const { return FEntryType; }
    void SetEntryType(TqzPDXRefEntrytype Value) { FEntryType = Value; }
    // Byte offset (uncompressed) or number of the holding object stream (compressed).
    uint64_t GetOffset() const { return FOffset; }
    void SetOffset(uint64_t Value) { FOffset = Value; }
    // Generation (at most 65535), or the index inside the object stream.
    uint32_t GetGenNum() const { return std::min<uint32_t>(FGenNum, 65535); }
    void SetGenNum(uint32_t Value) { FGenNum = Value; }

private:
    TqzPDXRefEntrytype FEntryType = xeFree;
    uint64_t FOffset = kUnfilledOffset;
    uint32_t FGenNum = 65535;
};
