// The JBIG2 decoder's building blocks: bitmap blitting and cutting against
// a pixel-by-pixel model, the bit reader, the standard Huffman tables and
// user code tables.
#include "JBIG2Bitmap.h"
#include "JBIG2Huffman.h"
#include "JBIG2IOStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TqzImageBitmap randomBitmap(int w, int h, std::mt19937& rng) {
    TqzImageBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, int(rng() & 1));
    return b;
}

int combine(int t, int s, FCombinationOPerator op) {
    switch (op) {
        case OROP: return t | s;
        case ANDOP: return t & s;
        case XOROP: return t ^ s;
        case XNOROP: return t == s;
        case REPLACEOP: return s;
    }
    return s;
}

bool spareBitsClear(const TqzImageBitmap& b) {
    if (b.GetWidth() % 8 == 0) return true;
    const uint8_t mask = uint8_t(0xFF >> (b.GetWidth() % 8));
    for (int y = 0; y < b.GetHeight(); ++y)
        if (b.Row(y)[b.GetRowStride() - 1] & mask) return false;
    return true;
}

// Bits written most significant first, as the decoders read them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    void put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
    }
    void put(const std::string& bits) {
        for (char c : bits) put(uint64_t(c - '0'), 1);
    }
    TqzIOStream reader() const {
        return TqzIOStream(std::make_shared<const std::vector<uint8_t>>(bytes), nullptr);
    }
};

}  // namespace

// Blit with every operator at offsets on and off byte boundaries, partly
// or wholly outside the target, against the pixel model; the spare bits
// after each row stay clear.
TEST(JBIG2Primitives, BlitMatchesThePixelModel) {
    std::mt19937 rng(5);
    const FCombinationOPerator ops[] = {OROP, ANDOP, XOROP, XNOROP, REPLACEOP};
    for (int round = 0; round < 400; ++round) {
        const int tw = 1 + int(rng() % 40), th = 1 + int(rng() % 12);
        const int sw = 1 + int(rng() % 30), sh = 1 + int(rng() % 10);
        const int x = int(rng() % 60) - 20, y = int(rng() % 24) - 8;
        const FCombinationOPerator op = ops[rng() % 5];
        TqzImageBitmap target = randomBitmap(tw, th, rng);
        const TqzImageBitmap before = target;
        const TqzImageBitmap source = randomBitmap(sw, sh, rng);
        target.Blit(source, x, y, op);
        for (int j = 0; j < th; ++j)
            for (int i = 0; i < tw; ++i) {
                const int si = i - x, sj = j - y;
                const bool covered = si >= 0 && sj >= 0 && si < sw && sj < sh;
                const int want = covered ? combine(before.GetPixel(i, j), source.GetPixel(si, sj), op)
                                         : before.GetPixel(i, j);
                ASSERT_EQ(target.GetPixel(i, j), want)
                    << "target " << tw << "x" << th << " source " << sw << "x" << sh << " at " << x << ","
                    << y << " op " << op << " pixel " << i << "," << j;
            }
        ASSERT_TRUE(spareBitsClear(target));
    }
}

// Cutting a rectangle (symbols from a collective bitmap, patterns from a
// pattern dictionary), also reaching past the source's edges.
TEST(JBIG2Primitives, RegionOfInterestMatchesThePixelModel) {
    std::mt19937 rng(6);
    const TqzImageBitmap source = randomBitmap(45, 13, rng);
    struct Case {
        int x, y, w, h;
    } cases[] = {{8, 0, 8, 13}, {0, 0, 45, 13}, {3, 2, 11, 5}, {40, 10, 9, 6}, {-3, -2, 7, 4}, {17, 4, 1, 1}};
    for (const Case& c : cases) {
        const TqzBitmapPtr cut = source.GetRegionOfInterest(c.x, c.y, c.w, c.h);
        ASSERT_EQ(cut->GetWidth(), c.w);
        ASSERT_EQ(cut->GetHeight(), c.h);
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
                EXPECT_EQ(cut->GetPixel(i, j), source.GetPixel(c.x + i, c.y + j)) << c.x << "," << c.y;
        EXPECT_TRUE(spareBitsClear(*cut));
    }
    // A whole byte column comes out unchanged.
    const TqzBitmapPtr column = source.GetRegionOfInterest(8, 0, 8, 13);
    for (int y = 0; y < 13; ++y) EXPECT_EQ(column->Row(y)[0], source.Row(y)[1]);
    // Bitmaps without columns (symbols of width 0 exist) cut and blit to nothing.
    const TqzImageBitmap empty(0, 5);
    EXPECT_EQ(empty.GetRegionOfInterest(-3, 0, 4, 5)->GetPixel(3, 0), 0);
    TqzImageBitmap target = source;
    target.Blit(empty, -2, 0, REPLACEOP);
    EXPECT_EQ(target.GetByteArray(), source.GetByteArray());
    // Sizes beyond the cap are refused before anything is allocated.
    EXPECT_THROW(TqzImageBitmap(1 << 20, 1 << 20), TqzJBIG2Exception);
    EXPECT_THROW(TqzImageBitmap(-1, 5), TqzJBIG2Exception);
}

// The bit reader: values across byte borders, -1 at the window's end,
// alignment, and windows cut to their parent.
TEST(JBIG2Primitives, BitReader) {
    BitWriter w;
    w.put("101");
    w.put(0x1234, 16);
    w.put("11111");
    w.put(0xCAFEBABE, 32);
    TqzIOStream r = w.reader();
    EXPECT_EQ(r.ReadBits(3), 5);
    EXPECT_EQ(r.ReadBits(16), 0x1234);
    r.SkipBits();
    EXPECT_EQ(r.GetStreamPos(), 3);
    EXPECT_EQ(r.GetU32(), 0xCAFEBABEu);
    EXPECT_EQ(r.ReadBit(), -1);
    EXPECT_EQ(r.ReadBits(8), -1);
    EXPECT_THROW(r.GetU8(), TqzJBIG2Exception);

    const TqzIOStream window(w.reader(), 3, 100);
    EXPECT_EQ(window.GetLength(), 4);
    TqzIOStream inner = window;
    EXPECT_EQ(inner.GetU16(), 0xCAFE);
    const TqzIOStream outside(w.reader(), 50, 10);
    EXPECT_EQ(outside.GetLength(), 0);
}

// Seeks from each origin clamped to the window, whole values read from the
// current bit, bytes read straight into a buffer, skips.
TEST(JBIG2Primitives, BitReaderSeeksAndWholeValues) {
    BitWriter w;
    w.put(0x0102030405060708ull, 64);
    w.put(0xA1B2, 16);
    const TqzIOStream whole = w.reader();
    TqzIOStream r(whole, 1, 9);  // bytes 02 .. 08 A1 B2
    EXPECT_EQ(r.ReadInt16(), 0x0203);
    EXPECT_EQ(r.ReadInt32(), 0x04050607);
    // Not aligned first: after 4 bits, the next 16 straddle three bytes.
    EXPECT_EQ(r.ReadBits(4), 0x0);
    EXPECT_EQ(r.ReadInt16(), 0x8A1B);
    EXPECT_EQ(r.ReadInt16(), -1) << "only 4 bits left";
    r.Seek(0, 0);
    EXPECT_EQ(r.ReadInt64(), 0x02030405060708A1ll);
    EXPECT_EQ(r.ReadInt64(), -1);
    struct SeekCase {
        int origin;
        int64_t offset, from, expected;
    } seeks[] = {{0, 3, 0, 3},  {0, -5, 4, 0},          {0, 100, 0, 9},        {1, 2, 4, 6},
                 {1, -9, 4, 0}, {1, INT64_MAX, 4, 9},   {1, INT64_MIN, 4, 0},  {2, 1, 0, 8},
                 {2, 20, 0, 0}, {2, -3, 0, 9},          {2, INT64_MIN, 0, 9}};
    for (const SeekCase& c : seeks) {
        r.Seek(0, c.from);
        r.Seek(c.origin, c.offset);
        EXPECT_EQ(r.GetStreamPosition(), c.expected) << c.origin << " " << c.offset;
    }
    // The bit offset stays where it was.
    r.Seek(0, 0);
    EXPECT_EQ(r.ReadBits(4), 0);
    r.Seek(0, 1);
    EXPECT_EQ(r.ReadBits(4), 3);
    r.Seek(0, 2);
    r.SkipBytes(3);
    EXPECT_EQ(r.GetStreamPos(), 5);
    r.SkipBytes(INT64_MAX);
    EXPECT_EQ(r.GetStreamPos(), 9);

    std::vector<uint8_t> buf(6, 0xEE);
    r.Seek(0, 6);
    EXPECT_EQ(r.Read(buf, 1, 10), 3) << "up to the window end";
    EXPECT_EQ(buf, (std::vector<uint8_t>{0xEE, 0x08, 0xA1, 0xB2, 0xEE, 0xEE}));
    EXPECT_EQ(r.Read(buf, 0, 1), -1) << "at the window end";
    r.Seek(0, 0);
    EXPECT_EQ(r.Read(buf, 4, 10), 2) << "up to the buffer end";
    EXPECT_EQ(buf[4], 0x02);
    EXPECT_EQ(r.Read(buf, 6, 1), 0);
    EXPECT_EQ(r.GetStreamPos(), 2);
}

// Every standard table is a complete prefix code, and decodes the values
// its lines stand for, including the lower-range, upper-range and
// out-of-band lines.
TEST(JBIG2Primitives, StandardHuffmanTables) {
    for (int n = 1; n <= 15; ++n) {
        const TqzHuffmanTable& t = TqzStandardTables::GetTable(n);
        uint64_t kraft = 0;
        for (const TqzCode& l : t.Lines())
            if (l.FPrefixlength > 0) kraft += uint64_t(1) << (32 - l.FPrefixlength);
        EXPECT_EQ(kraft, uint64_t(1) << 32) << "table B." << n;
    }
    struct Case {
        int table;
        std::string prefix;
        int rangeBits;
        uint64_t offset;
        int64_t value;
    } cases[] = {
        {1, "0", 4, 5, 5},
        {1, "10", 8, 0, 16},
        {1, "110", 16, 65535, 65807},
        {1, "111", 32, 7, 65815},
        {2, "0", 0, 0, 0},
        {2, "1110", 3, 7, 10},
        {2, "111111", 0, 0, jbig2::OOB},
        {3, "11111111", 32, 5, -262},
        {3, "11111110", 8, 0, -256},
        {3, "111110", 0, 0, jbig2::OOB},
        {3, "1111110", 32, 0, 75},
        {6, "00", 7, 127, 127},
        {8, "01", 0, 0, jbig2::OOB},
        {11, "0", 0, 0, 1},
        {14, "0", 0, 0, 0},
        {15, "0", 0, 0, 0},
        {15, "1111110", 32, 3, -28},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.put(c.prefix);
        w.put(c.offset, c.rangeBits);
        w.put(0, 8);
        TqzIOStream r = w.reader();
        EXPECT_EQ(TqzStandardTables::GetTable(c.table).Decode(r), c.value) << "B." << c.table << " " << c.prefix;
    }
    // B.1 assigns 0, 10, 110 and 111 in line order.
    const auto& b1 = TqzStandardTables::GetTable(1).Lines();
    EXPECT_EQ(b1[0].ToString(), "0/1/4/0");
    EXPECT_EQ(b1[3].ToString(), "111/3/32/65808");
}

// User tables read from a code table segment: lines from HTLOW to HTHIGH,
// the lower and upper range lines, and an out-of-band line only with HTOOB,
// whose prefix length comes from the data.
TEST(JBIG2Primitives, UserHuffmanTables) {
    for (bool oob : {true, false}) {
        BitWriter w;
        w.put(uint64_t(oob) | 2 << 1 | 2 << 4, 8);  // HTPS 3, HTRS 3
        w.put(0, 32);                               // HTLOW 0
        w.put(8, 32);                               // HTHIGH 8
        w.put(1, 3), w.put(2, 3);                   // 0..3: "0" + 2 bits
        w.put(2, 3), w.put(2, 3);                   // 4..7: "10" + 2 bits
        w.put(oob ? 4 : 3, 3);                      // lower range
        w.put(oob ? 4 : 3, 3);                      // upper range
        if (oob) w.put(3, 3);                       // out of band
        w.put(0, 8);
        TqzIOStream segment = w.reader();
        const TqzTable table(segment);
        const TqzHuffmanTable& t = *table.GetTable();
        EXPECT_EQ(t.Lines().size(), oob ? 5u : 4u);
        struct Case {
            std::string bits;
            int64_t value;
        };
        const std::vector<Case> cases =
            oob ? std::vector<Case>{{"011", 3},
                                    {"1001", 5},
                                    {"110", jbig2::OOB},
                                    {"1110" + std::string(30, '0') + "10", -3},
                                    {"1111" + std::string(29, '0') + "101", 13}}
                : std::vector<Case>{{"000", 0}, {"110" + std::string(32, '0'), -1}, {"111" + std::string(31, '0') + "1", 9}};
        for (const Case& c : cases) {
            BitWriter b;
            b.put(c.bits);
            b.put(0, 8);
            TqzIOStream r = b.reader();
            EXPECT_EQ(t.Decode(r), c.value) << c.bits << (oob ? " with HTOOB" : "");
        }
    }
    // Prefix lengths that cannot form a prefix code are refused; a code
    // that matches no line, or data that ends inside a code, raise.
    EXPECT_THROW(TqzHuffmanTable({TqzCode{1, 0, 0, false, -1}, TqzCode{1, 0, 1, false, -1},
                                  TqzCode{1, 0, 2, false, -1}}),
                 TqzJBIG2Exception);
    const TqzHuffmanTable partial({TqzCode{1, 0, 7, false, -1}, TqzCode{3, 0, 8, false, -1}});
    BitWriter bad;
    bad.put("11");
    TqzIOStream r = bad.reader();
    EXPECT_THROW(partial.Decode(r), TqzJBIG2Exception);
    BitWriter shortData;
    shortData.put("10");
    TqzIOStream s(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{}), nullptr);
    EXPECT_THROW(partial.Decode(s), TqzJBIG2Exception);
}
