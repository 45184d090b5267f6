/*
 * Turns lists of table lines into binary decoding trees and reads values through them. The
 * standard tables and the tables read from a stream both end in the TqzHuffmanTable constructor,
 * which first assigns codes from the prefix lengths and then threads each code into the tree.
 * Decode walks that tree bit by bit to a line and combines the line's low value with the extra
 * bits that follow. Once constructed, a table is only read.
 */
#include "JBIG2Huffman.h"

#include <array>

namespace {

// A code is stored in 32 bits, so no longer prefix can be represented.
constexpr int MaxPrefixLength = 32;
// User tables with more lines than this are taken as damaged.
constexpr int MaxTableLines = 1 << 16;

// With lower set, the extra bits are subtracted from rangelow instead of added, so the line runs
// downwards.
struct Line {
    int32_t preflen, rangelen, rangelow;
    bool lower;
};
constexpr int32_t OOBLine = -1;

// The standard tables B.1 to B.15: PREFLEN, RANGELEN (-1: out of band),
// RANGELOW, lower-range line.
const std::vector<Line>& StandardLines(int n) {
    // The order of the rows matters: lines of equal prefix length get consecutive codes in list
    // order, so moving a row changes the codes.
    static const std::array<std::vector<Line>, 15> tables = {{
        // B.1
        {{1, 4, 0, false}, {2, 8, 16, false}, {3, 16, 272, false}, {3, 32, 65808, false}},
        // B.2
        {{1, 0, 0, false}, {2, 0, 1, false}, {3, 0, 2, false}, {4, 3, 3, false},
         {5, 6, 11, false}, {6, 32, 75, false}, {6, OOBLine, 0, false}},
        // B.3
        {{8, 8, -256, false}, {1, 0, 0, false}, {2, 0, 1, false}, {3, 0, 2, false},
         {4, 3, 3, false}, {5, 6, 11, false}, {8, 32, -257, true}, {7, 32, 75, false},
         {6, OOBLine, 0, false}},
        // B.4
        {{1, 0, 1, false}, {2, 0, 2, false}, {3, 0, 3, false}, {4, 3, 4, false},
         {5, 6, 12, false}, {5, 32, 76, false}},
        // B.5
        {{7, 8, -255, false}, {1, 0, 1, false}, {2, 0, 2, false}, {3, 0, 3, false},
         {4, 3, 4, false}, {5, 6, 12, false}, {7, 32, -256, true}, {6, 32, 76, false}},
        // B.6
        {{5, 10, -2048, false}, {4, 9, -1024, false}, {4, 8, -512, false}, {4, 7, -256, false},
         {5, 6, -128, false}, {5, 5, -64, false}, {4, 5, -32, false}, {2, 7, 0, false},
         {3, 7, 128, false}, {3, 8, 256, false}, {4, 9, 512, false}, {4, 10, 1024, false},
         {6, 32, -2049, true}, {6, 32, 2048, false}},
        // B.7
        {{4, 9, -1024, false}, {3, 8, -512, false}, {4, 7, -256, false}, {5, 6, -128, false},
         {5, 5, -64, false}, {4, 5, -32, false}, {4, 5, 0, false}, {5, 5, 32, false},
         {5, 6, 64, false}, {4, 7, 128, false}, {3, 8, 256, false}, {3, 9, 512, false},
         {3, 10, 1024, false}, {5, 32, -1025, true}, {5, 32, 2048, false}},
        // B.8
        {{8, 3, -15, false}, {9, 1, -7, false}, {8, 1, -5, false}, {9, 0, -3, false},
         {7, 0, -2, false}, {4, 0, -1, false}, {2, 1, 0, false}, {5, 0, 2, false},
         {6, 0, 3, false}, {3, 4, 4, false}, {6, 1, 20, false}, {4, 4, 22, false},
         {4, 5, 38, false}, {5, 6, 70, false}, {5, 7, 134, false}, {6, 7, 262, false},
         {7, 8, 390, false}, {6, 10, 646, false}, {9, 32, -16, true}, {9, 32, 1670, false},
         {2, OOBLine, 0, false}},
        // B.9
        {{8, 4, -31, false}, {9, 2, -15, false}, {8, 2, -11, false}, {9, 1, -7, false},
         {7, 1, -5, false}, {4, 1, -3, false}, {3, 1, -1, false}, {3, 1, 1, false},
         {5, 1, 3, false}, {6, 1, 5, false}, {3, 5, 7, false}, {6, 2, 39, false},
         {4, 5, 43, false}, {4, 6, 75, false}, {5, 7, 139, false}, {5, 8, 267, false},
         {6, 8, 523, false}, {7, 9, 779, false}, {6, 11, 1291, false}, {9, 32, -32, true},
         {9, 32, 3339, false}, {2, OOBLine, 0, false}},
        // B.10
        {{7, 4, -21, false}, {8, 0, -5, false}, {7, 0, -4, false}, {5, 0, -3, false},
         {2, 2, -2, false}, {5, 0, 2, false}, {6, 0, 3, false}, {7, 0, 4, false},
         {8, 0, 5, false}, {2, 6, 6, false}, {5, 5, 70, false}, {6, 5, 102, false},
         {6, 6, 134, false}, {6, 7, 198, false}, {6, 8, 326, false}, {6, 9, 582, false},
         {6, 10, 1094, false}, {7, 11, 2118, false}, {8, 32, -22, true}, {8, 32, 4166, false},
         {2, OOBLine, 0, false}},
        // B.11
        {{1, 0, 1, false}, {2, 1, 2, false}, {4, 0, 4, false}, {4, 1, 5, false},
         {5, 1, 7, false}, {5, 2, 9, false}, {6, 2, 13, false}, {7, 2, 17, false},
         {7, 3, 21, false}, {7, 4, 29, false}, {7, 5, 45, false}, {7, 6, 77, false},
         {7, 32, 141, false}},
        // B.12
        {{1, 0, 1, false}, {2, 0, 2, false}, {3, 1, 3, false}, {5, 0, 5, false},
         {5, 1, 6, false}, {6, 1, 8, false}, {7, 0, 10, false}, {7, 1, 11, false},
         {7, 2, 13, false}, {7, 3, 17, false}, {7, 4, 25, false}, {8, 5, 41, false},
         {8, 32, 73, false}},
        // B.13
        {{1, 0, 1, false}, {3, 0, 2, false}, {4, 0, 3, false}, {5, 0, 4, false},
         {4, 1, 5, false}, {3, 3, 7, false}, {6, 1, 15, false}, {6, 2, 17, false},
         {6, 3, 21, false}, {6, 4, 29, false}, {6, 5, 45, false}, {7, 6, 77, false},
         {7, 32, 141, false}},
        // B.14
        {{3, 0, -2, false}, {3, 0, -1, false}, {1, 0, 0, false}, {3, 0, 1, false},
         {3, 0, 2, false}},
        // B.15
        {{7, 4, -24, false}, {6, 2, -8, false}, {5, 1, -4, false}, {4, 0, -2, false},
         {3, 0, -1, false}, {1, 0, 0, false}, {3, 0, 1, false}, {4, 0, 2, false},
         {5, 1, 3, false}, {6, 2, 5, false}, {7, 4, 9, false}, {7, 32, -25, true},
         {7, 32, 25, false}},
    }};
    // n must be 1 to 15; it is not checked here, and GetTable checks its argument before the
    // tables are built.
    return tables[size_t(n - 1)];
}

}  // namespace

std::string TqzCode::ToString() const {
    std::string s;
    // A line without a code has no bits to print. The first line of B.1, once assigned, prints as
    // 0/1/4/0.
    if (FCode < 0) {
        s = "?";
    } else {
        for (int i = FPrefixlength - 1; i >= 0; --i) s += ((FCode >> i) & 1) ? '1' : '0';
    }
    return s + "/" + std::to_string(FPrefixlength) + "/" + std::to_string(FRangelen) + "/" +
           std::to_string(FRangelow);
}

// Codes are numbered upwards within each length, and each length starts at twice the value that
// follows the last code of the length before. For B.1 the lengths 1, 2, 3, 3 give firstCode 0,
// then (0+1)<<1 = 2, then (2+1)<<1 = 6, so the codes are 0, 10, 110 and 111.
void TqzHuffmanTable::AssignCodes(std::vector<TqzCode>& ALines) {
    int lenMax = 0;
    for (const auto& l : ALines) {
        if (l.FPrefixlength < 0 || l.FPrefixlength > MaxPrefixLength)
            throw TqzJBIG2Exception("JBIG2 Huffman prefix length out of range");
        lenMax = std::max(lenMax, l.FPrefixlength);
    }
    std::vector<int64_t> lenCount(size_t(lenMax) + 1, 0);
    for (const auto& l : ALines) ++lenCount[size_t(l.FPrefixlength)];
    // Lines of length 0 are unused; counting them would push the first code of length 1 above 0.
    lenCount[0] = 0;
    int64_t firstCode = 0;
    for (int curLen = 1; curLen <= lenMax; ++curLen) {
        firstCode = (firstCode + lenCount[size_t(curLen - 1)]) << 1;
        int64_t code = firstCode;
        for (auto& l : ALines) {
            if (l.FPrefixlength != curLen) continue;
            // A code that needs more than curLen bits means the lengths claim too much code space.
            // Three lines of length 1 would get 0, 1 and 2, and 2 >> 1 is not zero.
            if (code >> curLen) throw TqzJBIG2Exception("JBIG2 Huffman table over-full");
            l.FCode = int32_t(uint32_t(code));
            ++code;
        }
    }
}

TqzHuffmanTable::TqzHuffmanTable(std::vector<TqzCode> ALines) : FLines(std::move(ALines)) {
    AssignCodes(FLines);
    // The root exists even when no line has a code; Decode then reads one bit, finds no child and
    // raises.
    FNodes.emplace_back();
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TqzCode& l = FLines[i];
        if (l.FPrefixlength == 0) continue;
        int32_t node = 0;
        // Follows the code from its highest bit down, the order in which Decode reads bits, and
        // adds the nodes that do not exist yet.
        for (int b = l.FPrefixlength - 1; b >= 0; --b) {
            // Reaching a leaf with bits still to go means a line inserted earlier has a code that
            // starts this one.
            if (FNodes[size_t(node)].line >= 0)
                throw TqzJBIG2Exception("JBIG2 Huffman code is the prefix of another");
            const int bit = (uint32_t(l.FCode) >> b) & 1;
            int32_t next = FNodes[size_t(node)].child[bit];
            // Children are linked by index, because emplace_back may move all nodes and would
            // leave pointers or references dangling.
            if (next < 0) {
                next = int32_t(FNodes.size());
                FNodes[size_t(node)].child[bit] = next;
                FNodes.emplace_back();
            }
            node = next;
        }
        // A prefix code needs fewer than two nodes per line; sparse codes
        // with long prefixes may need more, but not without bound.
        if (FNodes.size() > 8 * FLines.size() + 4096)
            throw TqzJBIG2Exception("JBIG2 Huffman table too sparse");
        // This reference is taken only after the last emplace_back for this line, so it stays
        // valid while it is used.
        Node& leaf = FNodes[size_t(node)];
        // The opposite case to the check in the loop: the end node already holds a line, or longer
        // codes already pass through it.
        if (leaf.line >= 0 || leaf.child[0] >= 0 || leaf.child[1] >= 0)
            throw TqzJBIG2Exception("JBIG2 Huffman code is the prefix of another");
        leaf.line = int32_t(i);
    }
}

// With B.1, the bits 10 lead to the line with low value 16 and 8 extra bits; if those are
// 00000101, the result is 16 + 5 = 21.
int64_t TqzHuffmanTable::Decode(TqzIOStream& Aiis) const {
    int32_t node = 0;
    while (FNodes[size_t(node)].line < 0) {
        // GetBit raises at the end of the window, so a truncated code cannot loop here.
        const int bit = Aiis.GetBit();
        node = FNodes[size_t(node)].child[bit];
        if (node < 0) throw TqzJBIG2Exception("JBIG2 Huffman code matches no table line");
    }
    const TqzCode& l = FLines[size_t(FNodes[size_t(node)].line)];
    // Tested before any extra bits are read: an out-of-band line consumes its prefix only.
    if (l.FRangelen < 0) return jbig2::OOB;
    // The offset can use all 32 bits, so it is held in 64 and combined as unsigned, where overflow
    // wraps instead of being undefined. On the lower-range line of B.3, an offset of 3 gives -257
    // - 3 = -260.
    const int64_t offset = l.FRangelen ? int64_t(Aiis.GetBits(l.FRangelen)) : 0;
    // The value is computed in 32 bits, as the encoders do.
    const int32_t v = l.FIslowerrange ? int32_t(uint32_t(l.FRangelow) - uint32_t(offset))
                                      : int32_t(uint32_t(l.FRangelow) + uint32_t(offset));
    return v;
}

std::string TqzHuffmanTable::CodeTableToString() const {
    std::string s;
    for (const auto& l : FLines) s += l.ToString() + "\n";
    return s;
}

const TqzHuffmanTable& TqzStandardTables::GetTable(int ANumber) {
    if (ANumber < 1 || ANumber > 15) throw TqzJBIG2Exception("no such standard Huffman table");
    // Built once, on first use, and never changed: safe to share between
    // decoders on different threads.
    static const std::array<std::unique_ptr<TqzHuffmanTable>, 15> tables = [] {
        std::array<std::unique_ptr<TqzHuffmanTable>, 15> t;
        for (int n = 1; n <= 15; ++n) {
            std::vector<TqzCode> lines;
            // The -1 marks a code not assigned yet; the constructor fills it in.
            for (const Line& l : StandardLines(n))
                lines.push_back(TqzCode{l.preflen, l.rangelen, l.rangelow, l.lower, -1});
            t[size_t(n - 1)] = std::make_unique<TqzHuffmanTable>(std::move(lines));
        }
        return t;
    }();
    return *tables[size_t(ANumber - 1)];
}

TqzTable::TqzTable(TqzIOStream& Asis) {
    // Bit 0 announces an out-of-band line, bits 1 to 3 and 4 to 6 hold the two field widths less
    // one. Flags of 0x42 give FhtPS = 2 and FhtRS = 5.
    const uint8_t flags = Asis.GetU8();
    FhtOutOfBand = flags & 1;
    FhtPS = ((flags >> 1) & 7) + 1;
    FhtRS = ((flags >> 4) & 7) + 1;
    FhtLow = Asis.GetS32();
    FhtHigh = Asis.GetS32();
    if (FhtLow >= FhtHigh) throw TqzJBIG2Exception("JBIG2 code table range is empty");
    std::vector<TqzCode> lines;
    // Kept in 64 bits so that a last range reaching past INT32_MAX ends the loop instead of
    // overflowing.
    int64_t cur = FhtLow;
    while (cur < FhtHigh) {
        // A range length of 0 advances cur by just 1, so without this limit a wide table could
        // demand billions of lines.
        if (int(lines.size()) >= MaxTableLines) throw TqzJBIG2Exception("JBIG2 code table too long");
        const int32_t preflen = int32_t(Asis.GetBits(FhtPS));
        const int32_t rangelen = int32_t(Asis.GetBits(FhtRS));
        // FhtRS can be 8, so the field can hold up to 255; this check must come before the shift
        // below.
        if (rangelen > 32) throw TqzJBIG2Exception("JBIG2 code table range too wide");
        lines.push_back(TqzCode{preflen, rangelen, int32_t(cur), false, -1});
        // Each line starts where the previous range ends: from FhtLow 0, range lengths 4 and 8 put
        // the next lines at 16 and 272.
        cur += int64_t(1) << rangelen;
    }
    // The closing lines carry only a prefix length in the data. They must stay in the order lower,
    // upper, out-of-band, both to read the right fields and because equal lengths get their codes
    // in list order.
    lines.push_back(TqzCode{int32_t(Asis.GetBits(FhtPS)), 32, int32_t(int64_t(FhtLow) - 1), true, -1});
    lines.push_back(TqzCode{int32_t(Asis.GetBits(FhtPS)), 32, FhtHigh, false, -1});
    if (FhtOutOfBand) lines.push_back(TqzCode{int32_t(Asis.GetBits(FhtPS)), -1, 0, false, -1});
    // Prefix lengths were not checked while reading; the constructor raises if they are too long
    // or do not form a prefix code.
    FTable = std::make_shared<const TqzHuffmanTable>(std::move(lines));
}
