// The MMR decoder on hand-coded rows (the T.4/T.6 code words spelled out),
// on one-dimensional data from ImageMagick's Group 3 coder, and on
// damaged and garbage data.
#include "JBIG2Decoder.h"
#include "JBIG2Fixture.h"
#include "JBIG2MMR.h"

#include <gtest/gtest.h>

#include <random>

using namespace jbig2test;
using orivant::test::TempDir;

namespace {

constexpr int PageInfo = 48, Generic = 38;

// Code words written as '0' and '1' (spaces ignored), packed most
// significant bit first and padded with 0 bits.
std::vector<uint8_t> codeBits(const std::string& s) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : s) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

struct Decoded {
    std::vector<uint8_t> rows;
    std::string error;  // the message raised, if any
};

Decoded uncompress(const std::vector<uint8_t>& data, int w, int h) {
    TqzImageBitmap bm(w, h);
    jbig2::TqzJBIG2Budget budget(int64_t(data.size()));
    budget.Allow(int64_t(w) * h * jbig2::WorkPerPagePixel);
    TqzMMRDecompressor mmr(data);
    Decoded d;
    try {
        mmr.Uncompress(bm, budget);
    } catch (const TqzJBIG2Exception& e) {
        d.error = e.what();
    }
    d.rows = bm.GetByteArray();
    return d;
}

// The data as an immediate generic region filling a page of its size.
std::string mmrPage(const std::string& coded, int w, int h) {
    return segment(0, PageInfo, 1, pageInfo(uint32_t(w), uint32_t(h))) +
           segment(1, Generic, 1, regionInfo(uint32_t(w), uint32_t(h), 0, 0, 0) + std::string(1, '\x01') + coded);
}

// Group 3 (T.4 one-dimensional, every line after an EOL padded to a byte
// boundary) data of the picture, written by ImageMagick into a one-strip
// TIFF.
std::string group3(const Bits& b, const std::filesystem::path& dir) {
    std::string pbm = "P4\n" + std::to_string(b.w) + " " + std::to_string(b.h) + "\n";
    pbm.append(b.bytes.begin(), b.bytes.end());
    const auto in = dir / "in.pbm", out = dir / "out.tif";
    orivant::test::writeFile(in, pbm);
    std::filesystem::remove(out);
    orivant::test::run({"convert", in.string(), "-compress", "Fax", "-define",
                        "tiff:rows-per-strip=" + std::to_string(b.h), "-define", "tiff:fill-order=msb",
                        out.string()});
    return tiffStrip(orivant::test::readFile(out));
}

}  // namespace

// Rows coded by hand: the plain modes, and what damaged data does. Each
// case's rows, one byte per 8 pixels.
TEST(JBIG2MMR, HandCodedRows) {
    const std::string row0 = "001 0111 10 1";       // H W2 B3, V0: 00111000
    const std::string row2 = "001 000111 010 1";    // H W1 B1, V0: 01000000
    const std::string eol = "000000000001";
    const std::vector<uint8_t> half(8, 0x00), full(8, 0xFF);
    std::vector<uint8_t> halfBlack = half;
    halfBlack.insert(halfBlack.end(), full.begin(), full.end());
    struct Case {
        const char* name;
        std::string bits;
        int w, h;
        std::vector<uint8_t> rows;
    } cases[] = {
        {"V0 on the white line above", "1", 8, 1, {0x00}},
        {"horizontal runs 3 and 5", "001 1000 0011", 8, 1, {0x1F}},
        {"width a multiple of 8", "001 1000 0011 1", 16, 1, {0x1F, 0x00}},
        {"end of block after the first row", "001 1000 0011" + eol + eol, 8, 3, {0x1F, 0, 0}},
        // No mode code starts with nine 0 bits and a 1; one bit on, the
        // one-dimensional extension code does, which ends that row.
        {"a bit skipped, then an extension code", row0 + "000000000 1" + row2, 8, 3, {0x38, 0x00, 0x40}},
        {"an extension code ends the row", row0 + "0000001" + row2, 8, 3, {0x38, 0x00, 0x40}},
        // H with a white make-up run of 64 cut by an EOL: the run ends at
        // 64 and the row goes on (V0 to the end, black); the next row
        // follows it with two V0.
        {"an EOL inside a run", "001 11011" + eol + "1" + "1 1", 128, 2, {}},
        // Data that starts with an EOL: lines of T.4 one-dimensional runs.
        {"one-dimensional lines after an EOL",
         eol + "1011 000101 1011" + eol + "00110101 000101 10011", 16, 2, {0x0F, 0xF0, 0xFF, 0x00}},
        {"a line cut short by the next EOL", eol + "1011" + "000101" + eol + "00110101 000101 10011", 16, 2,
         {0x0F, 0xF0, 0xFF, 0x00}},
        {"a line cut short in a black run", eol + "1011" + eol + "00110101 000101 10011", 16, 2,
         {0x0F, 0xFF, 0xFF, 0x00}},
        {"fill bits before the EOLs", "0000" + eol + "1011 000101 1011" + "00" + eol + "00110101 000101 10011",
         16, 2, {0x0F, 0xF0, 0xFF, 0x00}},
        {"return to control ends the lines", eol + "1011 000101 1011" + eol + eol + eol, 16, 2,
         {0x0F, 0xF0, 0x00, 0x00}},
    };
    for (Case& c : cases) {
        if (c.rows.empty()) {
            c.rows = halfBlack;
            c.rows.insert(c.rows.end(), halfBlack.begin(), halfBlack.end());
        }
        const Decoded d = uncompress(codeBits(c.bits), c.w, c.h);
        EXPECT_EQ(d.rows, c.rows) << c.name;
        EXPECT_EQ(d.error, "") << c.name;
    }
}

// A run code that cannot be decoded raises the decoder's state; the rows
// before it stay, in the bitmap and on the page.
TEST(JBIG2MMR, UndecodableRunReportsTheState) {
    // Row 0: H W3 B5; row 1: H and twelve 0 bits, which no white code is.
    const std::vector<uint8_t> data = codeBits("001 1000 0011" "001 000000000000 1");
    const Decoded d = uncompress(data, 8, 3);
    EXPECT_EQ(d.rows, (std::vector<uint8_t>{0x1F, 0, 0}));
    EXPECT_EQ(d.error, "whiterun         = 1\n"
                       "code             = none\n"
                       "refOffset        = 0\n"
                       "curOffset        = 0\n"
                       "bitPos           = -1\n"
                       "Arundata.Foffset = 14 (byte = 1,bit = 6)");
    const TqzJBIG2Image page = DecodeJBIG2(bytes(mmrPage(std::string(data.begin(), data.end()), 8, 3)), {});
    EXPECT_EQ(page.Bits, (std::vector<uint8_t>{0x1F, 0, 0}));

    // A vertical code that would move back left of a0: row 0 H W2 B3 V0,
    // row 1 H W6 B1, then VL3 from b1 = 8.
    const Decoded back = uncompress(codeBits("001 0111 10 1" "001 1110 010 0000010"), 8, 2);
    EXPECT_EQ(back.rows, (std::vector<uint8_t>{0x38, 0}));
    EXPECT_EQ(back.error, "whiterun         = 1\n"
                          "code             = 7/2/8\n"
                          "refOffset        = 2\n"
                          "curOffset        = 2\n"
                          "bitPos           = 7\n"
                          "Arundata.Foffset = 27 (byte = 3,bit = 3)");
    TqzCodei a{8, 7, 2}, b = a;
    EXPECT_EQ(a.ToString(), "7/2/8");
    EXPECT_TRUE(a.Equals(b));
    b.FcodeWord = 3;
    EXPECT_FALSE(a.Equals(b));
}

// ImageMagick's Group 3 coder writes one-dimensional lines, each after an
// EOL padded to a byte boundary: as MMR data of a generic region they give
// the picture it coded.
TEST(JBIG2MMR, OneDimensionalDataFromTheFaxCoder) {
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    struct Case {
        int w, h;
        uint32_t seed;
    } cases[] = {{37, 11, 1}, {300, 77, 4}, {8, 50, 6}, {2000, 3, 5}};
    for (const Case& c : cases) {
        const Bits pic = picture(c.w, c.h, c.seed);
        const std::string g3 = group3(pic, dir.path());
        ASSERT_FALSE(g3.empty());
        const TqzJBIG2Image got = DecodeJBIG2(bytes(mmrPage(g3, c.w, c.h)), {});
        EXPECT_EQ(got.Width, c.w);
        EXPECT_TRUE(got.Bits == pic.bytes) << c.w << "x" << c.h;
    }
}

// Garbage of every kind, as MMR data of any size: a bitmap (or the
// decoder's state) comes back, the work stays bounded.
TEST(JBIG2MMR, GarbageData) {
    std::mt19937 rng(5);
    std::vector<std::vector<uint8_t>> inputs = {{}, std::vector<uint8_t>(4000, 0x00), std::vector<uint8_t>(4000, 0xFF),
                                                std::vector<uint8_t>(4000, 0x01), codeBits(std::string(600, '1'))};
    for (int i = 0; i < 60; ++i) {
        std::vector<uint8_t> g(1 + rng() % 3000);
        for (auto& b : g) b = uint8_t(rng());
        // Runs of zeros and EOLs make the skipping and one-dimensional paths.
        if (i % 3 == 0) g[0] = 0, g[1] = 0x01;
        if (i % 4 == 0)
            for (size_t k = 0; k < g.size(); k += 7) g[k] = 0;
        inputs.push_back(std::move(g));
    }
    for (const auto& in : inputs) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{13, 50}, std::pair{640, 40}, std::pair{3, 4000}}) {
            const Decoded d = uncompress(in, w, h);
            EXPECT_EQ(d.rows.size(), size_t((w + 7) / 8) * size_t(h));
        }
        const TqzJBIG2Image page = DecodeJBIG2(bytes(mmrPage(std::string(in.begin(), in.end()), 200, 100)), {});
        EXPECT_EQ(page.Width, 200);
        EXPECT_EQ(page.Bits.size(), 25u * 100u);
    }
}
