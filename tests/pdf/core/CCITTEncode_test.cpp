// Our fax coder against libtiff's (tiffcp): the two-dimensional data must be
// the same bytes, the one-dimensional data the same codes once libtiff's EOL
// codes are taken out; and both must decode back to the picture through our
// own decoder.
#include "CCITTEncode.h"
#include "FaxFixtures.h"

#include <gtest/gtest.h>

#include <regex>

using namespace filtertest;
using namespace faxtest;

namespace {

std::string encode(const Bilevel& img, int k) {
    return CCITTEncodeRows(img.bits, img.width, img.height, static_cast<size_t>(img.rowBytes()), k);
}

std::string decode(const std::string& data, const Bilevel& img, int k) {
    auto s = chain("CCITTFaxDecode", data,
                   parms({{"K", k}, {"Columns", img.width}, {"Rows", img.height}, {"BlackIs1", true}}));
    return drainBulk(*s);
}

std::string bitText(const std::string& bytes) {
    std::string s;
    for (char c : bytes)
        for (int b = 7; b >= 0; --b) s.push_back((static_cast<uint8_t>(c) >> b) & 1 ? '1' : '0');
    return s;
}

// Codes as bits, trailing zero padding dropped.
std::string trimmedBits(const std::string& bytes) {
    std::string s = bitText(bytes);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

Bilevel pattern(int w, int h, bool (*black)(int x, int y)) {
    Bilevel b = Bilevel::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.set(x, y, black(x, y));
    return b;
}

struct Case {
    const char* name;
    Bilevel img;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = [] {
        std::vector<Case> c;
        c.push_back({"page", pagePicture()});
        c.push_back({"run ladder", runLadder()});
        c.push_back({"40000 wide", widePicture()});
        c.push_back({"13 wide", pattern(13, 9, [](int x, int y) { return (x * 3 + y) % 5 < 2; })});
        c.push_back({"all white", pattern(100, 20, [](int, int) { return false; })});
        c.push_back({"all black", pattern(100, 20, [](int, int) { return true; })});
        c.push_back({"1 wide", pattern(1, 17, [](int, int y) { return y % 3 == 0; })});
        c.push_back({"alternating columns", pattern(64, 8, [](int x, int) { return x % 2 == 1; })});
        c.push_back({"checkerboard", pattern(31, 31, [](int x, int y) { return (x + y) % 2 == 0; })});
        c.push_back({"first pixel black", pattern(40, 6, [](int x, int y) { return x < 3 + y || x == 39; })});
        c.push_back({"diagonal steps", pattern(200, 50, [](int x, int y) { return x >= y * 4 && x < y * 4 + 9; })});
        return c;
    }();
    return all;
}

TEST(CCITTEncode, TwoDimensionalDataAreLibtiffsG4Bytes) {
    ORIVANT_REQUIRE_TOOL("tiffcp");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const FaxStrip& strip = encodeWithLibtiff(c.name, c.img, "g4");
        ASSERT_TRUE(strip.ok);
        const std::string ours = encode(c.img, -1);
        EXPECT_TRUE(ours == strip.data) << ours.size() << " bytes, libtiff " << strip.data.size();
        EXPECT_TRUE(sameRows(decode(ours, c.img, -1), c.img, true));
    }
}

TEST(CCITTEncode, OneDimensionalDataAreLibtiffsG3CodesWithoutEOL) {
    ORIVANT_REQUIRE_TOOL("tiffcp");
    // libtiff puts an EOL (eleven zeros and a one) before every row and an
    // RTC (six EOLs) at the end; run codes never hold eleven zeros in a row.
    // Zeros before an EOL's eleven belong to the code before it.
    const std::regex eol("(0*)0{11}1");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const FaxStrip& strip = encodeWithLibtiff(c.name, c.img, "g3:1d");
        ASSERT_TRUE(strip.ok);
        const std::string theirs = std::regex_replace(bitText(strip.data), eol, "$1");
        std::string want = theirs;
        while (!want.empty() && want.back() == '0') want.pop_back();
        const std::string ours = encode(c.img, 0);
        EXPECT_TRUE(trimmedBits(ours) == want);
        EXPECT_TRUE(sameRows(decode(ours, c.img, 0), c.img, true));
    }
}

TEST(CCITTEncode, KnownCodes) {
    // One white row of 8: V0 (b1 = a1 = the end), then the EOFB, 25 bits.
    EXPECT_EQ(bitText(encode(Bilevel::blank(8, 1), -1)), "1" "000000000001" "000000000001" "0000000");
    // A white run of 3000: the shared code for 2560, white 384, white 56.
    EXPECT_EQ(trimmedBits(encode(Bilevel::blank(3000, 1), 0)), "000000011111" "00110111" "01011001");
    // A first row starting with black: horizontal mode, white run 0, black
    // 10; then V0 for the white rest, which ends where the white row above ends.
    Bilevel b = Bilevel::blank(20, 1);
    for (int x = 0; x < 10; ++x) b.set(x, 0, true);
    EXPECT_EQ(bitText(encode(b, -1)).substr(0, 3 + 8 + 7 + 1 + 12), "001" "00110101" "0000100" "1" "000000000001");
    // Zero rows: the EOFB alone; data too short for the rows: nothing.
    EXPECT_EQ(encode(Bilevel::blank(8, 0), -1).size(), 3u);
    EXPECT_TRUE(CCITTEncodeRows(std::vector<uint8_t>(3), 8, 4, 1, -1).empty());
    EXPECT_TRUE(CCITTEncodeRows(std::vector<uint8_t>(3), 0, 1, 1, 0).empty());
}

}  // namespace
