// ASCII85 and ASCIIHex: the decoders on hand-made texts and on what
// ghostscript's encode filters write, the encoders against Python's base-85
// encoder and the hex format.
#include "ASCII85Stream.h"
#include "ASCIIHexStream.h"
#include "FilterTestSupport.h"
#include "PDBaseExceptions.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace filtertest;
using orivant::test::TempDir;

namespace {

// Runs the ASCII85 and ASCIIHex filters in both directions. Decoders are mostly built by filter
// name through chain() and drained, while encoders are set on a memory stream and write into
// another, whose content is then compared and decoded back. The tables pair an input with its
// expected bytes; the expected side is a std::string because it may hold zero bytes, at which a C
// string would end. Tests that need an outside tool ask for it first.
struct Case {
    const char* text;
    std::string expected;
};

TEST(ASCII85Decode, Texts) {
    // A short group of n characters is filled up with the highest digit, 84, and yields n - 1
    // bytes. "88/" has the digits 23, 23, 14; with 84, 84 behind them the value is 0x48691A88,
    // whose first two bytes are "Hi". Filling up with 0 would give "Hh". A single character such
    // as "8" therefore yields nothing. "z" stands for four zero bytes and may only come between
    // groups.
    const Case cases[] = {
        {"9jqo^~>", "Man "},
        {"88/~>", "Hi"},
        {"~>", ""},
        {"", ""},
        {"z", std::string(4, '\0')},
        {"z!<~>", std::string(4, '\0') + "\x01"},
        {" 9j\tq\r\no ^ ~>", "Man "},
        {"87cURDZ~>", "Hello"},
        {"s8W*~>", "\xff\xff\xff"},
        {"@:E_WzG^0~>", std::string("abcd\0\0\0\0xy", 10)},
        // Without "~>" the last short group is padded like any other.
        {"9jqo^", "Man "},
        {"87cURDZ", "Hello"},
        {"88/", "Hi"},
        {"s8W*", "\xff\xff\xff"},
        {"8", ""},
        // Data behind the end marker is never read.
        {"88/~>9jqo^", "Hi"},
    };
    for (const auto& c : cases) {
        auto s = chain("ASCII85Decode", c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(decodeAllWays(*s, c.text), c.expected) << c.text;
        EXPECT_EQ(s->GetStream()->GetType(), stASCII85);
    }
    auto abbreviated = chain("A85", "88/~>");
    EXPECT_EQ(drainBytes(*abbreviated), "Hi");
}

TEST(ASCII85Decode, GhostscriptEncodedData) {
    ORIVANT_REQUIRE_TOOL("gs");
    TempDir dir;
    // With 100000 bytes of sample, a multiple of 4, the nine zeros start on a group boundary: they
    // make two all-zero groups, and the ninth shares the last group with "end".
    std::string data = sampleData().substr(0, 100000) + std::string(9, '\0') + "end";
    // Cutting 0 to 3 bytes off the 100012 leaves 4, 3, 2 or 1 bytes in the last group, so each way
    // to end the data is met.
    for (size_t tail : {size_t(0), size_t(1), size_t(2), size_t(3)}) {
        std::string in = data.substr(0, data.size() - tail);
        std::string encoded = gsFilter(dir, in, "/ASCII85Encode");
        ASSERT_FALSE(encoded.empty());
        auto s = chain("ASCII85Decode", encoded);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print both long strings.
        EXPECT_TRUE(decodeAllWays(*s, "gs ascii85") == in) << tail;
    }
}

TEST(ASCII85Encode, MatchesPythonsEncoder) {
    ORIVANT_REQUIRE_TOOL("python3");
    TempDir dir;
    // 5, 6 and 7 leave one, two and three bytes over after a full group; 5003 is the only size
    // long enough for the zero groups below.
    const size_t sizes[] = {0, 1, 5, 6, 7, 5003};
    std::vector<std::string> datas, ours;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string data = sampleData().substr(20000, sizes[i]);
        // Bytes 4 to 11 are exactly the second and third group. Zeros that straddled a boundary
        // would not give two "z".
        if (data.size() >= 12) data.replace(4, 8, std::string(8, '\0'));  // "z" groups
        auto in = MakeMemoryStream(data);
        TqzASCII85Stream encoder(in.get(), false);
        auto out = MakeMemoryStream();
        // A count of 0 means the whole input. The result is the number of characters written, not
        // of bytes read.
        uint32_t written = encoder.Write(out.get(), 0);
        ours.emplace_back(out->GetMemStream()->View());
        EXPECT_EQ(written, ours.back().size());
        orivant::test::writeFile(dir / ("data" + std::to_string(i)), data);
        datas.push_back(data);
    }
    // One interpreter start for all of them, one encoding per line.
    auto py = sh("cd " + quote(dir.path()) +
                 " && python3 -c \"import base64\nfor i in range(" + std::to_string(std::size(sizes)) +
                 "): print(base64.a85encode(open('data%d' % i,'rb').read(), adobe=True).decode()[2:])\"");
    // Line i belongs to sizes[i]. Python puts "<~" in front, which [2:] cuts off, and doesn't wrap
    // its output, so each encoding stays on one line. Should Python fail, the expected text is
    // empty and the comparison fails, as even empty data encodes to "~>".
    std::istringstream lines(py.out);
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(ours[i], expected) << sizes[i];
        auto back = chain("ASCII85Decode", ours[i]);
        EXPECT_TRUE(drainBytes(*back) == datas[i]) << sizes[i];
    }
    // Count limits the bytes taken.
    auto in = MakeMemoryStream("Man is");
    TqzASCII85Stream encoder(in.get(), false);
    auto out = MakeMemoryStream();
    // Four of the six bytes make one full group: "Man " is 1298230816, in base 85 the digits 24,
    // 73, 80, 78, 61, and adding 33 to each gives "9jqo^".
    encoder.Write(out.get(), 4);
    EXPECT_EQ(out->GetMemStream()->View(), "9jqo^~>");
}

TEST(ASCIIHexDecode, Texts) {
    // A missing second digit counts as 0, so "414" ends in 0x40. White space is skipped, but
    // another stray character takes up a digit's place: "x1" is 0x01.
    const Case cases[] = {
        {"48656C6C6F>", "Hello"},
        {"48 65\n6c\t6C 6f>", "Hello"},
        {"4>", "\x40"},
        {">", ""},
        {"", ""},
        // The end of the input ends the data like ">": no invented byte.
        {"4142", "AB"},
        {"414", "A\x40"},
        // Characters that are not digits count as 0.
        {"4G>", "\x40"},
        {"x1>", "\x01"},
        {"41>42", "A"},
    };
    for (const auto& c : cases) {
        auto s = chain("ASCIIHexDecode", c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(decodeAllWays(*s, c.text), c.expected) << c.text;
        EXPECT_EQ(s->GetStream()->GetType(), stASCIIHex);
    }
    auto abbreviated = chain("AHx", "4869>");
    EXPECT_EQ(drainBytes(*abbreviated), "Hi");
}

TEST(ASCIIHexDecode, StopsReadingAtTheEndMarker) {
    auto raw = MakeMemoryStream("4142>4344");
    TqzASCIIHexStream s(raw.get());
    EXPECT_EQ(s.GetChar(), 'A');
    EXPECT_EQ(s.GetChar(), 'B');
    EXPECT_EQ(s.GetChar(), -1);
    // Four digits and the ">" have been taken and nothing behind them, so the inner stream stands
    // right after the marker.
    EXPECT_EQ(raw->GetPosition(), 5);
}

TEST(ASCIIHexDecode, GhostscriptEncodedData) {
    ORIVANT_REQUIRE_TOOL("gs");
    TempDir dir;
    const std::string data = sampleData().substr(0, 60001);
    std::string encoded = gsFilter(dir, data, "/ASCIIHexEncode");
    ASSERT_FALSE(encoded.empty());
    auto s = chain("ASCIIHexDecode", encoded);
    EXPECT_TRUE(decodeAllWays(*s, "gs asciihex") == data);
}

TEST(ASCIIHexEncode, Format) {
    std::string long65;
    // The break comes before index 64, after 64 bytes or 128 digits. The whole text is 132
    // characters long with the break and the ">".
    for (int i = 0; i < 65; ++i) long65 += (i == 64 ? "\r0A" : "0A");
    struct EncodeCase { std::string data; uint32_t count; std::string expected; };
    const EncodeCase cases[] = {
        {"\x01\xff", 0, "01FF>"},
        {"\x01\xff", 1, "01>"},
        {"", 0, ">"},
        // A carriage return before the 65th byte.
        {std::string(65, '\x0a'), 0, long65 + ">"},
    };
    for (const auto& c : cases) {
        auto in = MakeMemoryStream(c.data);
        TqzASCIIHexStream encoder(in.get());
        auto out = MakeMemoryStream();
        uint32_t written = encoder.Write(out.get(), c.count);
        std::string got(out->GetMemStream()->View());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(written, got.size());
        auto back = chain("ASCIIHexDecode", got);
        // Decoding must skip the carriage return again. As in Write(), a count of 0 stands for all
        // of the data.
        EXPECT_EQ(drainBytes(*back), c.data.substr(0, c.count ? c.count : c.data.size()));
    }
}

TEST(ASCIICodecs, NeedAnInnerStream) {
    // The decoders are built outside EXPECT_THROW: a null inner stream is accepted there and
    // raises only on use.
    TqzASCII85Decode a85(nullptr);
    EXPECT_THROW(a85.GetChar(), ExInvalidStream);
    EXPECT_THROW(a85.Reset(), ExInvalidStream);
    TqzASCIIHexDecode hex(nullptr);
    EXPECT_THROW(hex.GetChar(), ExInvalidStream);
    EXPECT_THROW(hex.Reset(), ExInvalidStream);
    auto out = MakeMemoryStream();
    EXPECT_THROW(TqzASCII85Encode(nullptr).Write(out.get(), 0), ExInvalidStream);
    EXPECT_THROW(TqzASCIIHexEncode(nullptr).Write(out.get(), 0), ExInvalidStream);
}

}  // namespace
