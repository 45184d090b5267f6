// The arithmetic integer decoders (IAx values with every prefix, the
// out-of-band value, IAID symbol IDs) on data written by an MQ encoder
// built from the coder's encoding procedures, and the decoder at the end of
// its data and at a marker.
#include "JBIG2ArithDecoder.h"
#include "JBIG2Encoder.h"

#include <gtest/gtest.h>

#include <random>

using jbig2test::MQEncoder;

namespace {

// IAx: sign, prefix, value bits, each decision in the context PREV.
void EncodeInt(MQEncoder& AEnc, TqzCX& ACX, int64_t AValue) {
    uint32_t prev = 1;
    auto bit = [&](int d) {
        AEnc.Encode(ACX, prev, d);
        prev = prev < 256 ? (prev << 1) | uint32_t(d) : (((prev << 1) | uint32_t(d)) & 511) | 256;
    };
    const bool oob = AValue == jbig2::OOB;
    const int s = oob || AValue < 0;
    const int64_t v = oob ? 0 : (AValue < 0 ? -AValue : AValue);
    struct Range {
        int prefixOnes, bits;
        int64_t offset;
    } ranges[] = {{0, 2, 0}, {1, 4, 4}, {2, 6, 20}, {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
    int r = 0;
    while (r < 5 && v >= ranges[r + 1].offset) ++r;
    bit(s);
    for (int i = 0; i < ranges[r].prefixOnes; ++i) bit(1);
    if (r < 5) bit(0);
    const int64_t rest = v - ranges[r].offset;
    for (int i = ranges[r].bits - 1; i >= 0; --i) bit(int((rest >> i) & 1));
}

}  // namespace

// Values at both ends of every prefix range, negative values and the
// out-of-band value, through one context table, as a symbol dictionary
// codes its heights and widths.
TEST(JBIG2ArithDecoder, IntegerValuesRoundTrip) {
    const std::vector<int64_t> values = {0,     1,     -1,   3,     4,    -4,         19,    20,
                                         83,    84,    -339, 340,   4435, 4436,       -4436, 100000,
                                         jbig2::OOB, 2,  4436 + 0xFFFFFFFFLL, 7, jbig2::OOB, -20, 0};
    MQEncoder enc;
    TqzCX encCx(512);
    for (int64_t v : values) EncodeInt(enc, encCx, v);
    const std::vector<uint8_t> data = enc.Flush();
    TqzArithmeticDecoder dec{std::span<const uint8_t>(data)};
    TqzArithmeticIntegerDecoder iad(dec);
    TqzCX cx(512);
    for (int64_t v : values) EXPECT_EQ(iad.Decode(cx), v);
}

// Symbol IDs of 0 (no decision at all), 1, 5 and 12 bits.
TEST(JBIG2ArithDecoder, SymbolIDsRoundTrip) {
    std::mt19937 rng(3);
    for (int len : {0, 1, 5, 12}) {
        std::vector<int64_t> ids;
        for (int i = 0; i < 300; ++i) ids.push_back(len ? int64_t(rng() % (1u << len)) : 0);
        MQEncoder enc;
        TqzCX encCx(size_t(1) << len);
        for (int64_t id : ids) {
            uint32_t prev = 1;
            for (int b = len - 1; b >= 0; --b) {
                const int d = int((id >> b) & 1);
                enc.Encode(encCx, prev, d);
                prev = (prev << 1) | uint32_t(d);
            }
        }
        const std::vector<uint8_t> data = enc.Flush();
        TqzArithmeticDecoder dec{std::span<const uint8_t>(data)};
        TqzArithmeticIntegerDecoder iad(dec);
        TqzCX cx(size_t(1) << len);
        for (int64_t id : ids) ASSERT_EQ(iad.DecodeIAID(cx, len), id) << len << " bits";
    }
}

// Long runs of decisions in many contexts (skewed and even), decoded in
// the same order; then the decoder sits on the marker and feeds 1 bits
// without moving past it, and data without a marker reads as 0xFF bytes.
TEST(JBIG2ArithDecoder, DecisionsAndTheEndOfData) {
    std::mt19937 rng(4);
    std::vector<std::pair<uint32_t, int>> decisions;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t cx = rng() % 64;
        const int d = cx < 32 ? int(rng() % 100 < 3) : int(rng() & 1);
        decisions.emplace_back(cx, d);
    }
    MQEncoder enc;
    TqzCX encCx(64);
    for (auto [cx, d] : decisions) enc.Encode(encCx, cx, d);
    const std::vector<uint8_t> data = enc.Flush();
    TqzArithmeticDecoder dec{std::span<const uint8_t>(data)};
    TqzCX cx(64);
    for (auto [c, d] : decisions) ASSERT_EQ(dec.Decode(cx, c), d);
    TqzCX fresh(1);
    for (int i = 0; i < 2000; ++i) dec.Decode(fresh, 0);
    EXPECT_LE(dec.GetPosition(), int64_t(data.size()) - 2);  // still on the marker

    std::vector<uint8_t> cut(data.begin(), data.end() - 2);
    TqzArithmeticDecoder cutDec{std::span<const uint8_t>(cut)};
    TqzArithmeticDecoder markedDec{std::span<const uint8_t>(data)};
    TqzCX a(64), b(64);
    for (auto [c, d] : decisions) ASSERT_EQ(cutDec.Decode(a, c), markedDec.Decode(b, c));
}
