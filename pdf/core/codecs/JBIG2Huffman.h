#pragma once
// Huffman decoding of JBIG2: table lines, prefix-code assignment, the
// fifteen standard tables and user tables read from code table segments.
//
// A bit sequence that no line's code starts with, or data that ends inside
// a code, raises TqzJBIG2Exception.

#include "JBIG2ArithDecoder.h"
#include "JBIG2IOStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One table line: PREFLEN, RANGELEN (-1 marks the out-of-band line),
// RANGELOW, and whether it is the lower-range line.
struct TqzCode {
    int32_t FPrefixlength = 0;
    int32_t FRangelen = 0;
    int32_t FRangelow = 0;
    bool FIslowerrange = false;
    int32_t FCode = -1;  // assigned prefix code

    std::string ToString() const;
};

class TqzHuffmanTable {
public:
    // Assigns the prefix codes and builds the decoding tree; raises
    // TqzJBIG2Exception for lines that cannot form a prefix code.
    explicit TqzHuffmanTable(std::vector<TqzCode> ALines);

    // One value, or jbig2::OOB.
    int64_t Decode(TqzIOStream& Aiis) const;
    const std::vector<TqzCode>& Lines() const { return FLines; }
    std::string CodeTableToString() const;

    // Assigns the codes of the lines (PREFLEN 0 gets none).
    static void AssignCodes(std::vector<TqzCode>& ALines);

private:
    struct Node {
        int32_t child[2] = {-1, -1};
        int32_t line = -1;  // leaf: index into FLines
    };
    std::vector<TqzCode> FLines;
    std::vector<Node> FNodes;  // FNodes[0] is the root
};

class TqzStandardTables {
public:
    // Standard table B.ANumber (1 to 15), built once and shared.
    static const TqzHuffmanTable& GetTable(int ANumber);
};

// The data of a code table segment: its header and lines.
class TqzTable {
public:
    // Reads the whole table from the segment's data.
    explicit TqzTable(TqzIOStream& Asis);
    const std::shared_ptr<const TqzHuffmanTable>& GetTable() const { return FTable; }

    int32_t FhtOutOfBand = 0, FhtPS = 0, FhtRS = 0, FhtLow = 0, FhtHigh = 0;

private:
    std::shared_ptr<const TqzHuffmanTable> FTable;
};
