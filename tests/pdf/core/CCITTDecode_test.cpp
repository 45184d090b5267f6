// Fax decoding on hand-made code streams: each mode and run rule, EOL
// codes with and without byte alignment, the ends of the data (RTC, EOFB,
// Rows), resynchronisation after a damaged row, and input that must neither
// write outside the row arrays nor keep the decoder busy for ever.
#include "CCITTStream.h"
#include "FaxFixtures.h"
#include "MemoryStream.h"
#include "PDBaseExceptions.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace filtertest;
using namespace faxtest;

namespace {

// Codes used below, from the tables of T.4.
namespace w {
constexpr const char* r0 = "00110101";
constexpr const char* r2 = "0111";
constexpr const char* r3 = "1000";
constexpr const char* r4 = "1011";
constexpr const char* r7 = "1111";
constexpr const char* r8 = "10011";
constexpr const char* r10 = "00111";
}  // namespace w
namespace b {
constexpr const char* r0 = "0000110111";
constexpr const char* r3 = "10";
constexpr const char* r4 = "011";
constexpr const char* r5 = "0011";
constexpr const char* r8 = "000101";
constexpr const char* r10 = "0000100";
}  // namespace b
constexpr const char* P = "0001";
constexpr const char* H = "001";
constexpr const char* V0 = "1";
constexpr const char* VR1 = "011";
constexpr const char* VR3 = "0000011";
constexpr const char* VL2 = "000010";
constexpr const char* VL3 = "0000010";
constexpr const char* EOL = "000000000001";

std::string hex(const std::string& bytes) {
    std::string s;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

std::string decodeFax(const std::string& data, std::initializer_list<Param> p,
                      const std::string& what) {
    auto s = chain("CCITTFaxDecode", data, parms(p));
    if (!s) {
        ADD_FAILURE() << what << ": no stream";
        return {};
    }
    return decodeAllWays(*s, what);
}

struct Case {
    const char* name;
    std::initializer_list<Param> parms;
    std::string data;
    std::string expected;  // hex
};

template <class... Codes>
std::string bits(Codes... codes) {
    BitWriter bw;
    (bw.put(codes), ...);
    return bw.bytes();
}

TEST(CCITTDecode, RowsFromHandMadeCodes) {
    // Rows of 8 pixels for the EOL cases: white, black, 3 white + 5 black.
    const std::string rowW = std::string(w::r8);
    const std::string rowB = std::string(w::r0) + b::r8;
    const std::string rowWB = std::string(w::r3) + b::r5;
    // The same rows coded two-dimensionally, each against the one before.
    const std::string row2W = V0;
    const std::string row2B = std::string(H) + w::r0 + b::r8;
    const std::string row2WB = std::string(VR3) + V0;

    auto eolRows = [&](int fill) {  // 0: none, 1: EOL ends on a byte, 2: EOL starts on one
        BitWriter bw;
        for (const std::string& r : {rowW, rowB, rowWB}) {
            if (fill == 1) bw.alignToEnd(12);
            if (fill == 2) bw.align();
            bw.put(EOL).put(r);
        }
        return bw.bytes();
    };
    auto alignedRows2D = [&] {
        BitWriter bw;
        for (const std::string& r : {row2W, row2B, row2WB}) bw.align().put(r);
        return bw.bytes();
    };
    std::string rtc;
    for (int i = 0; i < 6; ++i) rtc += EOL;
    std::string rtc2D;
    for (int i = 0; i < 6; ++i) rtc2D += std::string(EOL) + "1";

    const Case cases[] = {
        {"V0 against the white row above", {{"K", -1}, {"Columns", 8}}, bits(V0), "ff"},
        {"V0 with BlackIs1", {{"K", -1}, {"Columns", 8}, {"BlackIs1", true}}, bits(V0), "00"},
        {"Columns 0 is taken as 1", {{"K", -1}, {"Columns", 0}}, bits(V0), "80"},
        {"a short last byte is padded", {{"K", -1}, {"Columns", 13}}, bits(V0), "fff8"},
        {"one-dimensional rows", {{"K", 0}, {"Columns", 8}}, bits(rowW, rowB, rowWB), "ff00e0"},
        {"a white run past Columns is clipped",
         {{"K", 0}, {"Columns", 8}},
         bits(w::r10, w::r8),
         "ffff"},
        {"a black run past Columns is clipped",
         {{"K", 0}, {"Columns", 8}},
         bits(w::r3, b::r10, w::r8),
         "e0ff"},
        {"make-up and terminating codes add up",
         {{"K", 0}, {"Columns", 211}},
         bits("11011", "01000", "000011001000", "0000110111", "10011"),  // w 64+11, b 128+0, w 8
         std::string(18, 'f') + "e0" + std::string(30, '0') + "1fe0"},
        {"two-dimensional modes",
         {{"K", -1}, {"Columns", 16}},
         bits(H, w::r4, b::r4, V0,           // F0 FF
              V0, VR1, V0,                   // F0 7F
              P, VL2, V0,                    // FF FC
              VL3, V0,                       // FF E0
              H, w::r0, b::r3, V0, V0),      // 1F E0
         "f0fff07ffffcffe01fe0"},
        {"a zero-length run leaves no trace in the row below",
         {{"K", -1}, {"Columns", 8}},
         bits(H, w::r2, b::r0, H, w::r3, b::r3, V0, V0),
         "f8f8"},
        {"EOL before every row", {{"K", 0}, {"Columns", 8}, {"EndOfLine", true}}, eolRows(0),
         "ff00e0"},
        {"aligned, each EOL ending on a byte",
         {{"K", 0}, {"Columns", 8}, {"EndOfLine", true}, {"EncodedByteAlign", true}},
         eolRows(1),
         "ff00e0"},
        {"aligned, each EOL starting on a byte",
         {{"K", 0}, {"Columns", 8}, {"EndOfLine", true}, {"EncodedByteAlign", true}},
         eolRows(2),
         "ff00e0"},
        {"aligned, each EOL starting on a byte, EOLs not promised",
         {{"K", 0}, {"Columns", 8}, {"EncodedByteAlign", true}},
         eolRows(2),
         "ff00e0"},
        {"aligned, each EOL ending on a byte, EOLs not promised",
         {{"K", 0}, {"Columns", 8}, {"EncodedByteAlign", true}},
         eolRows(1),
         "ff00e0"},
        {"aligned rows without EOL whose fill and first code look like one",
         {{"K", 0}, {"Columns", 31}, {"EncodedByteAlign", true}},
         BitWriter().put("00000010 11").align().put("00000010 11").bytes(),  // w29 b2
         "fffffff8fffffff8"},
        {"aligned two-dimensional rows without EOL",
         {{"K", -1}, {"Columns", 8}, {"EncodedByteAlign", true}},
         alignedRows2D(),
         "ff00e0"},
        {"mixed rows tagged after each EOL",
         {{"K", 2}, {"Columns", 8}, {"EndOfLine", true}},
         bits(EOL, "1", rowW, EOL, "0", row2B, EOL, "1", rowWB),
         "ff00e0"},
        {"RTC ends one-dimensional data",
         {{"K", 0}, {"Columns", 8}},
         bits(EOL, rowW, EOL, rowB, rtc, EOL, rowWB),
         "ff00"},
        {"RTC ends mixed data",
         {{"K", 1}, {"Columns", 8}},
         bits(EOL, "1", rowW, EOL, "0", row2B, rtc2D, EOL, "1", rowWB),
         "ff00"},
        {"EOFB ends two-dimensional data",
         {{"K", -1}, {"Columns", 8}},
         bits(row2W, row2B, EOL, EOL, row2WB),
         "ff00"},
        {"Rows ends the data without EndOfBlock",
         {{"K", 0}, {"Columns", 8}, {"Rows", 2}, {"EndOfBlock", false}},
         eolRows(0),
         "ff00"},
        {"Rows 1 before more two-dimensional rows",
         {{"K", -1}, {"Columns", 8}, {"Rows", 1}, {"EndOfBlock", false}},
         bits(V0, V0, V0),
         "ff"},
        {"Rows does not end data that end with a block",
         {{"K", 0}, {"Columns", 8}, {"Rows", 2}},
         eolRows(0),
         "ff00e0"},
        {"a damaged row is left behind at the next EOL",
         {{"K", 0}, {"Columns", 8}, {"EndOfLine", true}},
         bits(EOL, w::r10, "111111", EOL, rowWB),
         "ffe0"},
        {"without EndOfLine the damage decodes as a row",
         {{"K", 0}, {"Columns", 8}},
         bits(EOL, w::r10, "111111", EOL, rowWB),  // w7 b2 clipped
         "fffee0"},
        {"no data", {{"K", -1}, {"Columns", 8}}, "", ""},
        {"only fill", {{"K", 0}, {"Columns", 8}}, std::string(100, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(decodeFax(c.data, c.parms, c.name)), c.expected);
    }
}

TEST(CCITTDecode, LookCharHoldsTheByte) {
    auto s = chain("CCITTFaxDecode", bits(H, w::r4, b::r4, V0, V0, VR1, V0),
                   parms({{"K", -1}, {"Columns", 16}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetStream()->GetType(), stCCITTFax);
    EXPECT_EQ(s->LookChar(), 0xF0);
    EXPECT_EQ(s->LookChar(), 0xF0);
    EXPECT_EQ(s->GetChar(), 0xF0);
    EXPECT_EQ(s->LookChar(), 0xFF);
    // A bulk read hands out the held byte first.
    uint8_t buf[8];
    EXPECT_EQ(s->Read(std::span<uint8_t>(buf, 2)), 2u);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0xF0);
    // Reset in the middle starts over.
    s->Reset();
    EXPECT_EQ(hex(drainBytes(*s)), "f0fff07f");
}

TEST(CCITTDecode, TheFilterNamesAndTheirParameters) {
    const std::string data = bits(V0, V0);
    for (const char* name : {"CCITTFaxDecode", "CCF"}) {
        // K defaults to 0 and Columns to 1728: a V0 code is no white run,
        // so the row differs from the two-dimensional one.
        auto def = chain(name, data);
        ASSERT_TRUE(def) << name;
        EXPECT_NE(drainBytes(*def).substr(0, 216), std::string(216, '\xff')) << name;
        auto s = chain(name, data, parms({{"K", -1}, {"Columns", 1728}}));
        EXPECT_EQ(drainBytes(*s), std::string(2 * 216, '\xff')) << name;
        // Entries of the wrong type count as absent.
        auto d = std::make_unique<TqzPDDictionary>();
        d->Add("K", std::make_unique<TqzPDInteger>(-1));
        d->Add("Columns", std::make_unique<TqzPDInteger>(8));
        d->Add("BlackIs1", std::make_unique<TqzPDInteger>(1));
        auto t = chain(name, data, std::move(d));
        EXPECT_EQ(hex(drainBytes(*t)), "ffff") << name;
    }
}

TEST(CCITTDecode, MissingInnerStreamRaises) {
    TqzCCITTStream s(nullptr, -1, false, false, 8, 0, true, false, false);
    EXPECT_THROW(s.GetChar(), ExInvalidStream);
    EXPECT_THROW(s.Reset(), ExInvalidStream);
}

// ---- hostile input --------------------------------------------------------

// A source that never ends: the same bytes over and over.
class EndlessStream : public TqzStream {
public:
    explicit EndlessStream(std::string APattern) : FPattern(std::move(APattern)) {}
    using TqzStream::Read;
    uint32_t Write(std::span<const uint8_t>) override { return 0; }
    int LookChar() override { return uint8_t(FPattern[FAt]); }
    int GetChar() override {
        const int c = uint8_t(FPattern[FAt]);
        FAt = (FAt + 1) % FPattern.size();
        return c;
    }
    int64_t GetPosition() override { return 0; }
    TqzStream* GetBaseStream() override { return this; }
    TqzStream* GetUndecodedStream() override { return this; }
    int64_t GetSize() override { return -1; }
    void Reset() override { FAt = 0; }
    void SetPosition(int64_t, TSeekOrigin) override {}
    TqzStreamType GetType() override { return stWeird; }

private:
    std::string FPattern;
    size_t FAt = 0;
};

// Drains a stream in large pieces without keeping the bytes; returns the
// count and whether every byte was `only` (when only >= 0).
template <class TSource>
std::pair<uint64_t, bool> countBytes(TSource& s, int only = -1) {
    std::vector<uint8_t> buf(1 << 20);
    uint64_t total = 0;
    bool same = true;
    for (;;) {
        const uint32_t got = s.Read(std::span<uint8_t>(buf));
        if (only >= 0)
            for (uint32_t i = 0; i < got && same; ++i) same = buf[i] == only;
        total += got;
        if (got < buf.size()) break;
    }
    return {total, same};
}

TEST(CCITTDecode, DataThatNeverEndsStopAtThePixelCap) {
    // White 1728 + 0 and black 1728 + 0, five bytes for 3456 pixels.
    const std::string longRuns = bits("010011011", w::r0, "0000001100101", b::r0);
    ASSERT_EQ(longRuns.size(), 5u);
    struct EndlessCase {
        const char* name;
        std::string pattern;
        int32_t k, columns;
        bool endOfLine;
        uint64_t bytes;  // expected output
    };
    constexpr uint64_t cap = uint64_t(1) << 28;  // pixels
    const EndlessCase cases[] = {
        // Zero fill that never reaches an EOL ends the data.
        {"zeros, one-dimensional", std::string(1, '\0'), 0, 1728, true, 0},
        {"zeros, two-dimensional", std::string(1, '\0'), -1, 1728, false, 0},
        // V0 rows of one bit each, until the rows hold 2^28 pixels.
        {"V0 for ever", "\xff", -1, 1 << 20, false, cap / 8},
        {"runs for ever", longRuns, 0, 1 << 20, false, cap / 8},
        // Damaged rows and no EOL to pick up at: the search gives up.
        {"no EOL after a damaged row", "\x55", 0, 1 << 20, true, (1 << 20) / 8},
    };
    for (const EndlessCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto endless = TqzStreamRef::adopt(new EndlessStream(c.pattern));
        TqzCCITTStream s(endless.get(), c.k, c.endOfLine, false, c.columns, 0, true, false, false);
        auto [count, same] = countBytes(s);
        (void)same;
        EXPECT_EQ(count, c.bytes);
    }
}

TEST(CCITTDecode, ColumnsAndRowsAreCapped) {
    // Wider than any image we draw: no data, and no giant arrays.
    auto tooWide = chain("CCITTFaxDecode", bits(V0), parms({{"K", -1}, {"Columns", (1 << 28) + 1}}));
    EXPECT_EQ(tooWide->GetChar(), -1);
    auto widest = chain("CCITTFaxDecode", bits(V0), parms({{"K", -1}, {"Columns", 2147483647}}));
    EXPECT_EQ(widest->GetChar(), -1);
    // Eight V0 rows of 2^26 pixels: the first four reach 2^28 pixels.
    auto s = chain("CCITTFaxDecode", "\xff", parms({{"K", -1}, {"Columns", 1 << 26}, {"Rows", 8},
                                                    {"EndOfBlock", false}}));
    auto [count, allWhite] = countBytes(*s, 0xFF);
    EXPECT_EQ(count, uint64_t(4) << 23);
    EXPECT_TRUE(allWhite);
}

TEST(CCITTDecode, ZeroLengthRunsNeverOverfillARow) {
    // Thousands of empty runs in rows of one and two pixels, in every
    // coding; the sanitizer build checks that nothing is written outside.
    std::string manyEmpty;
    for (int i = 0; i < 5000; ++i) manyEmpty += std::string(w::r0) + b::r0;
    const Case cases[] = {
        {"one-dimensional", {{"K", 0}, {"Columns", 2}}, bits(manyEmpty, w::r2), "c0"},
        {"one pixel", {{"K", 0}, {"Columns", 1}}, bits(manyEmpty, w::r0, b::r4), "00"},
        {"horizontal mode",
         {{"K", -1}, {"Columns", 2}},
         bits(H, manyEmpty.substr(0, 18), H, w::r0, b::r0, H, w::r2, b::r0),
         "c0"},
        {"mixed", {{"K", 1}, {"Columns", 3}}, bits("1", manyEmpty, w::r3), "e0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(decodeFax(c.data, c.parms, c.name)), c.expected);
    }
}

TEST(CCITTDecode, RandomInputEndsQuietly) {
    std::mt19937 rng(4242);
    const int32_t widths[] = {1, 7, 8, 13, 100, 1728, 2560, 32767, 32768, 40000};
    for (int round = 0; round < 400; ++round) {
        std::string input(rng() % 1000, '\0');
        for (auto& c : input) c = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
        const int k = static_cast<int>(rng() % 5) - 2;
        const int32_t columns = widths[rng() % std::size(widths)];
        auto p = parms({{"K", k},
                        {"Columns", columns},
                        {"Rows", static_cast<int>(rng() % 3 == 0 ? rng() % 50 : 0)},
                        {"EndOfLine", rng() % 2 == 0},
                        {"EncodedByteAlign", rng() % 2 == 0},
                        {"EndOfBlock", rng() % 2 == 0},
                        {"BlackIs1", rng() % 2 == 0}});
        auto s = chain("CCITTFaxDecode", input, std::move(p));
        ASSERT_TRUE(s);
        const std::string bytes = drainBytes(*s);
        EXPECT_EQ(bytes.size() % static_cast<size_t>((columns + 7) / 8), 0u) << "round " << round;
        s->Reset();
        ASSERT_TRUE(drainBulk(*s) == bytes) << "round " << round;
        EXPECT_EQ(s->GetChar(), -1);
    }
}

}  // namespace
