// Row predictors: PNG types by hand-worked rows (left, up, upper-left and
// guard bytes), TIFF differencing at several sample widths, short data, bad
// sizes and rewinding. Real-file checks run with the codecs that use them.
#include "MemoryStream.h"
#include "PDBaseExceptions.h"
#include "Predictor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Supplies raw bytes through ReadRawChar, as a decoder's filter stream does.
class RawBytes : public TqzMemoryStream {
public:
    explicit RawBytes(const std::vector<uint8_t>& bytes)
        : TqzMemoryStream(std::make_shared<TqzPlatformMemoryStream>(
                              std::string(bytes.begin(), bytes.end())),
                          0, 0, false, true) {}
    int ReadRawChar() override { return GetChar(); }
};

std::vector<uint8_t> drain(TqzStreamPredictor& p) {
    std::vector<uint8_t> out;
    for (int c = p.ReadChar(); c != -1; c = p.ReadChar()) out.push_back(static_cast<uint8_t>(c));
    return out;
}

struct Case {
    const char* name;
    int predictor, colors, columns, bits;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> expected;
};

TEST(StreamPredictor, UndoesRows) {
    const Case cases[] = {
        // PNG: the type byte of each row chooses, whatever /Predictor 10..15 says.
        {"png none", 15, 1, 3, 8, {0, 1, 2, 3}, {1, 2, 3}},
        {"png up under /Predictor 10", 10, 1, 3, 8, {2, 1, 2, 3, 2, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
        {"png sub", 12, 1, 3, 8, {1, 10, 5, 5}, {10, 15, 20}},
        {"png sub wraps", 12, 1, 2, 8, {1, 200, 100}, {200, 44}},
        {"png sub, 3-byte pixels", 12, 3, 2, 8, {1, 1, 2, 3, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
        {"png sub, 16-bit samples add bytewise", 12, 1, 2, 16, {1, 0x01, 0xFF, 0x00, 0x01},
         {0x01, 0xFF, 0x01, 0x00}},
        {"png average", 12, 1, 3, 8, {0, 10, 20, 30, 3, 5, 5, 5}, {10, 20, 30, 10, 20, 30}},
        {"png paeth picks left", 12, 1, 2, 8, {4, 7, 3}, {7, 10}},
        {"png paeth picks up, then upper-left", 12, 1, 2, 8, {0, 15, 20, 4, 251, 1},
         {15, 20, 10, 16}},
        {"png sub, 1-bit rows are whole bytes", 12, 1, 9, 1, {1, 0x01, 0x80}, {0x01, 0x81}},
        {"png type above 4 copies", 12, 1, 2, 8, {0, 5, 5, 9, 1, 2}, {5, 5, 1, 2}},
        // A row cut short keeps the row above for its tail; a row with no
        // data byte at all ends the data.
        {"png short row", 12, 1, 3, 8, {0, 1, 2, 3, 0, 9}, {1, 2, 3, 9, 2, 3}},
        {"png type byte alone", 12, 1, 3, 8, {0, 1, 2, 3, 2}, {1, 2, 3}},
        // TIFF: each sample adds the same component of the pixel to its left.
        {"tiff 8-bit, 3 components", 2, 3, 2, 8, {1, 2, 3, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
        {"tiff 8-bit rows restart", 2, 1, 2, 8, {5, 1, 7, 1}, {5, 6, 7, 8}},
        {"tiff 1-bit is a running xor", 2, 1, 8, 1, {0xB0}, {0xDF}},
        {"tiff 16-bit", 2, 1, 2, 16, {0x00, 0xFF, 0x00, 0x02}, {0x00, 0xFF, 0x01, 0x01}},
        {"tiff 16-bit wraps", 2, 1, 2, 16, {0xFF, 0xFF, 0x00, 0x02}, {0xFF, 0xFF, 0x00, 0x01}},
        {"tiff 4-bit keeps padding bits", 2, 1, 3, 4, {0x12, 0x3F}, {0x13, 0x6F}},
        {"tiff 2-bit, 2 components", 2, 2, 2, 2, {0x5A}, {0x5F}},
        // Other predictor values pass rows through.
        {"unknown predictor", 3, 1, 2, 8, {1, 2, 3}, {1, 2, 3, 2}},
    };
    for (const auto& c : cases) {
        RawBytes raw(c.raw);
        TqzStreamPredictor p(&raw, c.predictor, c.colors, c.columns, c.bits);
        ASSERT_TRUE(p.IsOk()) << c.name;
        EXPECT_EQ(drain(p), c.expected) << c.name;
        EXPECT_EQ(p.ReadChar(), -1) << c.name;
        EXPECT_EQ(p.LookChar(), -1) << c.name;
    }
}

TEST(StreamPredictor, RejectsUnusableSizes) {
    struct Sizes { int colors, columns, bits; };
    const Sizes bad[] = {{1, 0, 8}, {0, 4, 8}, {1, 4, 0}, {1, -3, 8},
                         {65536, 65536, 8}, {1, 0x7FFFFFFF, 8}, {0x40000000, 1, 2}};
    RawBytes raw({0, 1, 2});
    for (const auto& s : bad) {
        TqzStreamPredictor p(&raw, 12, s.colors, s.columns, s.bits);
        EXPECT_FALSE(p.IsOk()) << s.colors << " " << s.columns << " " << s.bits;
    }
}

TEST(StreamPredictor, LookDoesNotConsumeAndBulkMatchesBytes) {
    const std::vector<uint8_t> data = {2, 1, 2, 3, 2, 1, 1, 1, 1, 4, 4, 4};
    RawBytes raw(data);
    TqzStreamPredictor p(&raw, 12, 1, 3, 8);
    EXPECT_EQ(p.LookChar(), 1);
    EXPECT_EQ(p.LookChar(), 1);
    EXPECT_EQ(p.ReadChar(), 1);
    std::vector<uint8_t> rest(20);
    rest.resize(p.Read(rest));
    EXPECT_EQ(rest, (std::vector<uint8_t>{2, 3, 2, 3, 4, 4, 8, 12}));
}

TEST(StreamPredictor, ResetStartsFromBlankRow) {
    const std::vector<uint8_t> data = {2, 1, 2, 3, 2, 1, 1, 1};
    RawBytes raw(data);
    TqzStreamPredictor p(&raw, 12, 1, 3, 8);
    auto first = drain(p);
    raw.Reset();
    p.Reset();
    EXPECT_EQ(drain(p), first);
    // Rewound mid-row as well.
    raw.Reset();
    p.Reset();
    p.ReadChar();
    raw.Reset();
    p.Reset();
    EXPECT_EQ(drain(p), first);
}

TEST(StreamPredictor, NeedsASource) {
    TqzStreamPredictor p(nullptr, 12, 1, 3, 8);
    ASSERT_TRUE(p.IsOk());
    EXPECT_THROW(p.ReadChar(), ExInvalidStream);
}

}  // namespace
