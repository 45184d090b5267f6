// LZW and RunLength: hand-made code streams for the table rules (clear,
// end, impossible codes, width changes, a full table), and data written by
// ghostscript's and libtiff's encoders, which must decode byte for byte.
#include "FilterTestSupport.h"
#include "LZWStream.h"
#include "PDBaseExceptions.h"
#include "RunLengthStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace filtertest;
using orivant::test::TempDir;
using namespace std::string_literals;

namespace {

// Packs LZW codes most significant bit first at the widths a decoder with
// the given EarlyChange expects.
std::string lzwCodes(const std::vector<int>& codes, int earlyChange) {
    // acc holds bits not yet written: at most 7 left over plus a 12-bit code, so 32 bits are
    // enough. Codes 65 and 257 pack as 001000001 100000001 and come out as the bytes 20 C0 40 in
    // hex, the last one padded with zero bits.
    std::string out;
    uint32_t acc = 0;
    int bits = 0, width = 9, next = 258;
    bool first = true;
    for (int code : codes) {
        acc = (acc << width) | static_cast<uint32_t>(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<char>(acc >> (bits - 8)));
            bits -= 8;
        }
        acc &= (1u << bits) - 1;
        if (code == 256) {
            // The clear code itself has gone out at the old width; the reset counts from the next
            // code on.
            width = 9, next = 258, first = true;
        } else if (code == 257) {
            break;
        } else if (first) {
            // The first code after the start or a clear has no code before it to extend, so it
            // adds no table entry and next stays at 258.
            first = false;
        } else if (next < 4096) {
            ++next;
            // EarlyChange 1 switches one code sooner: after 254 literals next is 511, and 511 + 1
            // gives 10 bits, while EarlyChange 0 waits for 512, after 255. At 4096 next stops and
            // the width stays 12.
            int n = next + earlyChange;
            width = n >= 2048 ? 12 : n >= 1024 ? 11 : n >= 512 ? 10 : 9;
        }
    }
    if (bits > 0) out.push_back(static_cast<char>(acc << (8 - bits)));
    return out;
}

std::string decodeLZW(const std::string& encoded, int earlyChange, const std::string& what) {
    auto s = chain("LZWDecode", encoded, parms({{"EarlyChange", earlyChange}}));
    return decodeAllWays(*s, what);
}

TEST(LZWDecode, CodeTableRules) {
    std::vector<int> literals;
    std::string literalBytes;
    for (int i = 0; i < 5000; ++i) {
        // 37 is odd, so 256 steps pass through all byte values before the pattern repeats.
        literals.push_back((i * 37) % 256);
        literalBytes.push_back(static_cast<char>((i * 37) % 256));
    }
    // The values go out as plain literals, yet each one after the first still adds a table entry,
    // so n decides which widths a case reaches: 600 ends in 10-bit codes, 2100 in 12-bit ones, and
    // 5000 fills the table.
    auto upTo = [&](size_t n) {
        std::vector<int> v(literals.begin(), literals.begin() + static_cast<long>(n));
        v.push_back(257);
        return v;
    };
    struct Case { const char* name; std::vector<int> codes; std::string expected; };
    // In "entries", 66 defines 258 as AB and 258 defines 259 as BA, which gives A B AB BA. In "the
    // entry being defined", 258 is used before it is complete, so it stands for the previous
    // string plus its own first byte, AA. An impossible code ends the output, and what was decoded
    // before it is kept.
    const Case cases[] = {
        {"literals", {65, 66, 67, 257}, "ABC"},
        {"entries", {65, 66, 258, 259, 257}, "ABABBA"},
        {"the entry being defined", {65, 258, 257}, "AAA"},
        {"clear in the middle", {65, 66, 67, 256, 68, 259, 257}, "ABCD"},  // 259 is undefined again
        {"clear, then new entries", {65, 66, 256, 67, 68, 258, 257}, "ABCDCD"},
        {"257 ends the data", {65, 257, 66, 67}, "A"},
        {"code above the next free one", {65, 66, 300, 67, 257}, "AB"},
        {"first code is an undefined entry", {258, 65, 257}, ""},
        {"end of input without 257", {65, 66}, "AB"},
        {"widths change around 511 and 512", upTo(600), literalBytes.substr(0, 600)},
        {"widths change around 1023 and 2047", upTo(2100), literalBytes.substr(0, 2100)},
        {"the table stops at 4096 entries", upTo(5000), literalBytes},
    };
    for (int early : {0, 1}) {
        for (const auto& c : cases) {
            std::string what = std::string(c.name) + ", EarlyChange " + std::to_string(early);
            std::string got = decodeLZW(lzwCodes(c.codes, early), early, what);
            EXPECT_EQ(got.size(), c.expected.size()) << what;
            EXPECT_TRUE(got == c.expected) << what;
        }
    }
    // The wrong EarlyChange misreads the codes from the first width change on.
    std::string wrong = decodeLZW(lzwCodes(upTo(600), 1), 0, "wrong EarlyChange");
    // Both settings read the first 254 codes at 9 bits, so a prefix of 250 bytes must still agree;
    // the 255th code is written with 10 bits but read with 9.
    EXPECT_FALSE(wrong == literalBytes.substr(0, 600));
    EXPECT_TRUE(wrong.substr(0, 250) == literalBytes.substr(0, 250));
}

TEST(LZWDecode, GhostscriptEncodedData) {
    ORIVANT_REQUIRE_TOOL("gs");
    TempDir dir;
    const std::string data = sampleData().substr(0, 150000);
    std::string early1 = gsFilter(dir, data, "/LZWEncode");
    std::string early0 = gsFilter(dir, data, "<< /EarlyChange 0 >> /LZWEncode");
    ASSERT_FALSE(early1.empty());
    EXPECT_FALSE(early0 == early1);  // the two settings really write differently
    EXPECT_TRUE(decodeLZW(early1, 1, "gs EarlyChange 1") == data);
    EXPECT_TRUE(decodeLZW(early0, 0, "gs EarlyChange 0") == data);
    // The short filter name without parameters must decode like EarlyChange 1, the default in PDF.
    auto defaulted = chain("LZW", early1);
    EXPECT_TRUE(drainBulk(*defaulted) == data);
    EXPECT_EQ(defaulted->GetStream()->GetType(), stLZW);

    // With a PNG predictor: the rows come out of the predictor.
    std::string rows = data.substr(0, 40 * 300);
    // 300 rows of 40 bytes. The predictor puts a tag byte before each row, so the LZW data hold 41
    // bytes a row and the decoder must take the tags out again.
    std::string predicted =
        gsFilter(dir, rows, "<< /Predictor 12 /Columns 40 /Colors 1 /BitsPerComponent 8 >> /LZWEncode");
    auto s = chain("LZWDecode", predicted,
                   parms({{"Predictor", 12}, {"Columns", 40}, {"Colors", 1}, {"BitsPerComponent", 8}}));
    EXPECT_TRUE(decodeAllWays(*s, "gs LZW predictor 12") == rows);
}

// The single strip of a TIFF file written with one strip.
std::string tiffStrip(const std::string& tiff) {
    auto u16 = [&](size_t at) {
        uint8_t a = static_cast<uint8_t>(tiff.at(at)), b = static_cast<uint8_t>(tiff.at(at + 1));
        return tiff[0] == 'I' ? uint32_t(a | b << 8) : uint32_t(a << 8 | b);
    };
    auto u32 = [&](size_t at) {
        return tiff[0] == 'I' ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    // Bytes 4 to 7 hold the offset of the directory: a 2-byte entry count, then entries of 12
    // bytes.
    size_t ifd = u32(4);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        size_t e = ifd + 2 + 12 * i;
        uint32_t tag = u16(e), type = u16(e + 2), cnt = u32(e + 4);
        // Type 3 is a 16-bit value in the first two bytes of the field. Read as 32 bits in a
        // big-endian file, 123 would become 123 << 16.
        uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        // With a count of 1 the field holds the value itself; with more it would be an offset to a
        // list.
        EXPECT_TRUE((tag != 273 && tag != 279) || cnt == 1) << "more than one strip";
        if (tag == 273) offset = value;
        if (tag == 279) count = value;
    }
    return tiff.substr(offset, count);
}

TEST(LZWDecode, LibtiffEncodedData) {
    ORIVANT_REQUIRE_TOOL("tiffcp");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    const int width = 123, height = 77;
    const std::string pixels = sampleData().substr(1000, width * height * 3);
    orivant::test::writeFile(dir / "raw.rgb", pixels);
    // 1000 rows per strip is more than the 77 rows there are, so tiffcp writes the single strip
    // tiffStrip needs. The size is spelled out in the command and must match width and height.
    auto made = sh("convert -size 123x77 -depth 8 rgb:" + quote(dir / "raw.rgb") + " -compress none " +
                   quote(dir / "plain.tif") + " && tiffcp -c lzw -r 1000 " + quote(dir / "plain.tif") + " " +
                   quote(dir / "lzw.tif") + " && tiffcp -c lzw:2 -r 1000 " + quote(dir / "plain.tif") +
                   " " + quote(dir / "lzw2.tif"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string plain = decodeLZW(tiffStrip(orivant::test::readFile(dir / "lzw.tif")), 1, "tiffcp lzw");
    EXPECT_TRUE(plain == pixels);
    // Horizontal differencing is the TIFF predictor 2.
    auto s = chain("LZWDecode", tiffStrip(orivant::test::readFile(dir / "lzw2.tif")),
                   parms({{"Predictor", 2}, {"Columns", width}, {"Colors", 3}, {"BitsPerComponent", 8}}));
    EXPECT_TRUE(decodeAllWays(*s, "tiffcp lzw:2") == pixels);
}

TEST(LZWDecode, ResetInTheMiddleOfARowRestartsThePredictor) {
    // Two rows, each a tag byte 2 (add the row above) and three columns. The first row has zeros
    // above it and gives 1 2 3; the second adds 1 to each and gives 2 3 4.
    std::string rows = {2, 1, 2, 3, 2, 1, 1, 1};
    std::vector<int> codes;
    for (char c : rows) codes.push_back(static_cast<uint8_t>(c));
    codes.push_back(257);
    auto s = chain("LZWDecode", lzwCodes(codes, 1), parms({{"Predictor", 12}, {"Columns", 3}}));
    EXPECT_EQ(s->GetChar(), 1);
    EXPECT_EQ(s->GetChar(), 2);
    // One byte of the first row is still unread here. Had the old row survived the reset, the
    // output would begin with 3, or the first row would be added to it and give 2 4 6.
    s->Reset();
    EXPECT_EQ(drainBytes(*s), std::string({1, 2, 3, 2, 3, 4}));
}

TEST(RunLengthDecode, Runs) {
    struct Case { const char* name; std::string data; std::string expected; };
    // A length byte n up to 127 copies n + 1 bytes, 129 and up repeats the next byte 257 - n
    // times, and 128 ends the data: FE is 254, so D comes three times. The s suffix keeps zero
    // bytes in the string, and the split literals stop a hex escape from swallowing the letters
    // after it.
    const Case cases[] = {
        {"literal and repeat", "\x02" "ABC" "\xFE" "D" "\x80"s, "ABCDDD"},
        {"end byte stops reading", "\x00" "A" "\x80" "\x00" "B"s, "A"},
        {"no end byte", "\x00" "A" "\xFF" "B"s, "ABB"},
        {"longest runs", std::string("\x7F") + std::string(128, 'x') + "\x81" "y",
         std::string(128, 'x') + std::string(128, 'y')},
        {"literal cut short", "\x05" "AB", "AB"},
        {"repeat without its byte", "\x00" "A" "\xFE"s, "A"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        auto s = chain("RunLengthDecode", c.data);
        EXPECT_EQ(decodeAllWays(*s, c.name), c.expected) << c.name;
        EXPECT_EQ(s->GetStream()->GetType(), stRunLength);
    }
    auto abbreviated = chain("RL", "\xFD" "a\x80");
    EXPECT_EQ(drainBytes(*abbreviated), "aaaa");
}

TEST(RunLengthDecode, GhostscriptEncodedData) {
    ORIVANT_REQUIRE_TOOL("gs");
    TempDir dir;
    const std::string& data = sampleData();
    // The 0 is the record size the PostScript filter takes; with it, runs are not broken at record
    // ends.
    std::string encoded = gsFilter(dir, data, "0 /RunLengthEncode");
    ASSERT_FALSE(encoded.empty());
    auto s = chain("RunLengthDecode", encoded);
    EXPECT_TRUE(decodeAllWays(*s, "gs runlength") == data);
}

std::string runLengthEncode(std::string_view data, uint32_t count = 0) {
    auto in = MakeMemoryStream(data);
    TqzRunLengthStream encoder(in.get(), false);
    auto out = MakeMemoryStream();
    uint32_t written = encoder.Write(out.get(), count);
    // Write returns the number of encoded bytes, the end byte included, not the number of input
    // bytes.
    EXPECT_EQ(written, out->GetMemStream()->View().size());
    return std::string(out->GetMemStream()->View());
}

TEST(RunLengthEncode, Runs) {
    struct Case { const char* data; std::string expected; };
    // Two equal bytes are enough for a repeat, even between literals as in ABBA, and empty input
    // still yields the end byte.
    const Case cases[] = {
        {"AAAB", "\xFE" "A" "\x00" "B" "\x80"s},
        {"", "\x80"s},
        {"A", "\x00" "A" "\x80"s},
        {"ABCC", "\x01" "AB" "\xFF" "C" "\x80"s},
        {"ABCDD", "\x02" "ABC" "\xFF" "D" "\x80"s},
        {"ABBA", "\x00" "A" "\xFF" "B" "\x00" "A" "\x80"s},
    };
    for (const auto& c : cases) EXPECT_EQ(runLengthEncode(c.data), c.expected) << c.data;
    EXPECT_EQ(runLengthEncode(std::string(300, 'z')),
              "\x81" "z" "\x81" "z" "\xD5" "z" "\x80");  // 128 + 128 + 44
}

TEST(RunLengthEncode, RoundTripsAndGhostscriptDecodesIt) {
    const std::string& data = sampleData();
    std::string encoded = runLengthEncode(data);
    auto s = chain("RunLengthDecode", encoded);
    EXPECT_TRUE(drainBulk(*s) == data);
    // Pieces written one call at a time join into the same output.
    auto in = MakeMemoryStream(data);
    TqzRunLengthStream encoder(in.get(), false);
    auto out = MakeMemoryStream();
    // The loop relies on Write returning 0 once the end byte is out; a second end byte or a run
    // split between calls would make the output differ from the one-call result.
    while (encoder.Write(out.get(), 1000) > 0) {}
    EXPECT_TRUE(out->GetMemStream()->View() == encoded);
    // A plain return, not a skip, so the checks above still count without ghostscript.
    if (!orivant::test::haveTool("gs")) return;
    TempDir dir;
    EXPECT_TRUE(gsFilter(dir, encoded, "/RunLengthDecode", true) == data);
}

TEST(SimpleCodecs, NeedAnInnerStream) {
    // Construction accepts a null inner stream; the first use is what throws.
    TqzRunLengthDecode rl(nullptr);
    EXPECT_THROW(rl.GetChar(), ExInvalidStream);
    EXPECT_THROW(rl.Reset(), ExInvalidStream);
    TqzLZWDecode lzw(nullptr, nullptr, 1, 1, 1, 8, 1);
    EXPECT_THROW(lzw.GetChar(), ExInvalidStream);
    EXPECT_THROW(lzw.Reset(), ExInvalidStream);
    auto out = MakeMemoryStream();
    EXPECT_THROW(TqzRunLengthEncode(nullptr).Write(out.get(), 0), ExInvalidStream);
    // We write no LZW.
    auto in = MakeMemoryStream("abc");
    TqzLZWStream lzwStream(in.get(), false, 1, 1, 1, 8, 1);
    // Unlike the null cases above, this has valid input and still reports zero bytes instead of
    // throwing.
    EXPECT_EQ(lzwStream.Write(out.get(), 0), 0u);
}

}  // namespace
