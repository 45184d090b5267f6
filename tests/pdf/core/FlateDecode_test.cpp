// The inflater against zlib: data compressed by the zlib library at every
// level, strategy and window size must decode exactly as zlib-flate decodes
// it, including cut-off data; hand-made bit streams show the edge cases;
// our encoder's output must inflate with zlib-flate.
#include "EmbededStream.h"
#include "FilterTestSupport.h"
#include "FlateEncode.h"
#include "FlateStream.h"
#include "PDBaseExceptions.h"
#include "StreamExceptions.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace filtertest;
using orivant::test::TempDir;
using orivant::test::readFile;
using orivant::test::writeFile;

namespace {

// One deflate call does the whole job, so the buffer must hold the complete result. Z_STREAM_END
// proves it did, while Z_OK would mean output was still waiting. The result carries the two-byte
// zlib header and ends with a four-byte Adler-32 checksum, which the cut tests count on.
std::string zlibCompress(std::string_view data, int level, int windowBits, int strategy) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    // deflateBound depends on the settings given to deflateInit2, so it can only be asked after
    // that call.
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    // next_in is not a const pointer in zlib's default interface; deflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string inflateOurs(std::string_view compressed, const std::string& what) {
    auto s = chain("FlateDecode", compressed);
    // A missing filter is recorded as a failure and an empty string goes back, so the caller's
    // loop carries on with its other cases.
    if (!s) {
        ADD_FAILURE() << what;
        return {};
    }
    return decodeAllWays(*s, what);
}

// What zlib-flate gives for the data (it writes what it decoded before a cut).
std::string zlibFlate(const TempDir& dir, std::string_view compressed) {
    writeFile(dir / "in.z", compressed);
    // The exit status is ignored on purpose of the cut-data tests, where the tool fails but what
    // it wrote still counts. The redirection empties "out" first, so no result of an earlier call
    // in the same directory can be read back.
    sh("zlib-flate -uncompress < " + quote(dir / "in.z") + " > " + quote(dir / "out"));
    return readFile(dir / "out");
}

// Deflate bit streams by hand: fields least significant bit first, Huffman
// codes most significant bit first.
class Bits {
public:
    // Sends the low n bits of v, lowest first: put(1, 2) sends 1 then 0, which is block type 1,
    // fixed Huffman codes.
    Bits& put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bit((v >> i) & 1);
        return *this;
    }
    Bits& code(uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i) bit((c >> i) & 1);
        return *this;
    }
    // Fixed-code literal/length symbol.
    Bits& lit(int sym) {
        // The four ranges are the fixed code table of deflate: 'H' (72) becomes 0x78 in 8 bits,
        // 256 (end of block) seven zero bits, and 285 becomes 0xC5 in 8 bits. Extra length bits
        // are not written, so a length symbol that has them needs a put() after it; 257 (length 3)
        // and 285 (length 258) have none.
        if (sym < 144) return code(0x30 + sym, 8);
        if (sym < 256) return code(0x190 + sym - 144, 9);
        if (sym < 280) return code(sym - 256, 7);
        return code(0xC0 + sym - 280, 8);
    }
    // Fixed distance codes are plain 5-bit numbers, so the unassigned codes 30 and 31 can be
    // written too. Symbols 0 to 3 mean distances 1 to 4 and take no extra bits.
    Bits& dist(int sym) { return code(sym, 5); }
    Bits& align() {
        while (n_ % 8) bit(0);
        return *this;
    }
    // The zlib header is put in front only here, so align() counts from the start of the deflate
    // data; two whole bytes do not shift the boundary. No checksum is added, so these streams also
    // need a decoder that does without one.
    std::string bytes() const { return "\x78\x9C" + out_; }
private:
    void bit(uint32_t b) {
        // Bytes fill from the lowest bit up, and a new one starts at every eighth bit. put(1,
        // 1).put(1, 2) sends 1, 1, 0 and leaves the byte 0x03; unused high bits stay zero.
        if (n_ % 8 == 0) out_.push_back(0);
        out_.back() = static_cast<char>(out_.back() | (b << (n_ % 8)));
        ++n_;
    }
    std::string out_;
    size_t n_ = 0;
};

TEST(FlateDecode, MatchesZlibAtEveryLevelStrategyAndWindow) {
    ORIVANT_REQUIRE_TOOL("zlib-flate");
    TempDir dir;
    const std::string& data = sampleData();
    struct Variant { std::string name; int level, windowBits, strategy; };
    std::vector<Variant> variants;
    // Level 0 makes stored blocks only; the other levels vary how hard zlib looks for repeats.
    for (int level = 0; level <= 9; ++level)
        variants.push_back({"level " + std::to_string(level), level, 15, Z_DEFAULT_STRATEGY});
    // The strategies change the kinds of symbols: huffman only has no matches at all, rle has only
    // matches at distance 1, and fixed uses no dynamic code tables.
    variants.push_back({"filtered", 6, 15, Z_FILTERED});
    variants.push_back({"huffman only", 6, 15, Z_HUFFMAN_ONLY});
    variants.push_back({"rle", 6, 15, Z_RLE});
    variants.push_back({"fixed", 6, 15, Z_FIXED});
    // Window bits 9 to 15 mean windows of 512 bytes to 32 KiB. The size is also written in the
    // first header byte, 0x18 for 9 and 0x78 for 15, so headers other than 78 are read here as
    // well.
    for (int wb = 9; wb <= 15; ++wb)
        variants.push_back({"window bits " + std::to_string(wb), 9, wb, Z_DEFAULT_STRATEGY});
    for (const auto& v : variants) {
        std::string z = zlibCompress(data, v.level, v.windowBits, v.strategy);
        std::string ours = inflateOurs(z, v.name);
        std::string theirs = zlibFlate(dir, z);
        // Sizes are compared apart from the contents, so a failure prints two numbers and not 400
        // KB of binary data.
        EXPECT_EQ(ours.size(), theirs.size()) << v.name;
        EXPECT_TRUE(ours == theirs) << v.name;
        // Comparing with the original as well catches the case where both decoders give the same
        // wrong or empty result.
        EXPECT_TRUE(ours == data) << v.name;
    }
}

TEST(FlateDecode, CutDataGivesWhatZlibGivesBeforeTheCut) {
    ORIVANT_REQUIRE_TOOL("zlib-flate");
    TempDir dir;
    const std::string data = sampleData().substr(0, 120000);
    // Level 0 puts the cut inside a stored block, levels 1 and 9 inside compressed symbols.
    for (int level : {0, 1, 9}) {
        std::string z = zlibCompress(data, level, 15, Z_DEFAULT_STRATEGY);
        // Without the checksum, the last symbols still decode.
        for (size_t cut : {z.size() - 1, z.size() - 2, z.size() - 4, z.size() - 5, z.size() - 6,
                           z.size() / 2, z.size() / 3 + 1, size_t(3), size_t(2)}) {
            // Cuts of 1 and 2 bytes end inside the checksum, a cut of 4 removes exactly the
            // checksum, and 5 or 6 also take the last deflate bytes. A length of 2 leaves the bare
            // header, 3 one byte more.
            std::string part = z.substr(0, cut);
            std::string what = "level " + std::to_string(level) + " cut at " + std::to_string(cut);
            std::string ours = inflateOurs(part, what);
            std::string theirs = zlibFlate(dir, part);
            EXPECT_EQ(ours.size(), theirs.size()) << what;
            EXPECT_TRUE(ours == theirs) << what;
        }
        // With only the four checksum bytes gone all the data must come out, which comparing with
        // the tool alone would not prove.
        EXPECT_TRUE(inflateOurs(z.substr(0, z.size() - 4), "no checksum") == data);
    }
}

TEST(FlateDecode, Headers) {
    // A single final block (bit 1, type 1) with two literals and the end symbol 256.
    const std::string fixedHi = Bits().put(1, 1).put(1, 2).lit('H').lit('i').lit(256).bytes();
    struct Case { const char* name; std::string data; std::string expected; };
    // Swaps the two header bytes. Read as a big-endian number they must divide by 31: 0x789C is
    // 30876 = 31 * 996, and 0x7801 and 0x78BB pass too, while 0x789D leaves 1. So 78 BB is refused
    // for its preset dictionary bit (0x20), not for its check.
    auto withHeader = [&](std::string h) { return h + fixedHi.substr(2); };
    const Case cases[] = {
        {"78 9C", fixedHi, "Hi"},
        {"78 01", withHeader("\x78\x01"), "Hi"},
        {"check fails", withHeader("\x78\x9D"), ""},
        {"method 9", withHeader("\x79\x9C"), ""},
        {"preset dictionary", withHeader(std::string("\x78\xBB", 2)), ""},
        {"empty", "", ""},
        {"one byte", "\x78", ""},
        {"header only", "\x78\x9C", ""},
    };
    for (const auto& c : cases) {
        auto s = chain("FlateDecode", c.data);
        // Even a bad header must give a stream object; the error shows only as a stream with no
        // data.
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(decodeAllWays(*s, c.name), c.expected) << c.name;
    }
}

TEST(FlateDecode, HandMadeBlocks) {
    struct Case { const char* name; std::string data; std::string expected; };
    std::string stored(65535, '\0');
    // i * 7 alone would repeat every 256 bytes. Adding i / 251 makes bytes 256 apart differ, so a
    // piece copied from one such step away is noticed.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<char>(i * 7 + i / 251);
    Bits storedBlock;
    // 65535 is the largest length the 16-bit field holds, and the 0 after it is its required
    // complement. The three block bits padded to one byte, these four bytes and the zlib header
    // make 7 bytes before the data, hence the 40000 - 7 in the cut case below.
    storedBlock.put(1, 1).put(0, 2).align().put(65535, 16).put(0, 16);
    std::string storedData = storedBlock.bytes() + stored;
    // What was decoded before an error is kept, and nothing after it appears. Expected sizes
    // follow from the symbols: one literal and a 258-byte copy give 259, two such copies 517.
    // dist(1) means distance 2, which reaches too far back after the single 'x'. In the case of 31
    // distance codes, the 5-bit field 30 stands for 30 + 1, one more than deflate's 30 usable
    // codes.
    const Case cases[] = {
        {"distance 1, length 258 repeats the byte",
         Bits().put(1, 1).put(1, 2).lit('a').lit(285).dist(0).lit(256).bytes(), std::string(259, 'a')},
        {"length symbols 286 and 287 copy 258 bytes",
         Bits().put(1, 1).put(1, 2).lit('b').lit(286).dist(0).lit(287).dist(0).lit(256).bytes(),
         std::string(517, 'b')},
        {"distance code 30 ends the data",
         Bits().put(1, 1).put(1, 2).lit('c').lit('d').lit(257).dist(30).lit('e').lit(256).bytes(), "cd"},
        {"distance code 31 ends the data",
         Bits().put(1, 1).put(1, 2).lit('c').lit(257).dist(31).lit(256).bytes(), "c"},
        {"distance before the first byte ends the data",
         Bits().put(1, 1).put(1, 2).lit('x').lit(257).dist(1).lit('y').lit(256).bytes(), "x"},
        {"empty stored block, then a fixed block",
         Bits().put(0, 1).put(0, 2).align().put(0, 16).put(0xFFFF, 16)
             .put(1, 1).put(1, 2).lit('o').lit('k').lit(256).bytes(), "ok"},
        {"block type 3 ends the data",
         Bits().put(0, 1).put(1, 2).lit('o').lit(256).put(1, 1).put(3, 2).bytes(), "o"},
        {"31 distance codes end the data at that block",
         Bits().put(0, 1).put(1, 2).lit('o').lit('k').lit(256)
             .put(1, 1).put(2, 2).put(0, 5).put(30, 5).put(15, 4).put(0, 32).bytes(), "ok"},
        {"a whole 64 KiB stored block", storedData, stored},
        {"stored block cut short gives what arrived", storedData.substr(0, 40000),
         stored.substr(0, 40000 - 7)},
        {"final block stops the data", Bits().put(1, 1).put(1, 2).lit('z').lit(256)
             .put(1, 1).put(1, 2).lit('q').lit(256).bytes(), "z"},
    };
    for (const auto& c : cases) {
        auto s = chain("FlateDecode", c.data);
        ASSERT_TRUE(s) << c.name;
        std::string got = decodeAllWays(*s, c.name);
        EXPECT_EQ(got.size(), c.expected.size()) << c.name;
        EXPECT_TRUE(got == c.expected) << c.name;
    }
}

TEST(FlateDecode, HostileDataEndsQuietly) {
    std::mt19937 rng(7);
    std::string z = zlibCompress(sampleData().substr(0, 50000), 6, 15, Z_DEFAULT_STRATEGY);
    for (int round = 0; round < 200; ++round) {
        std::string bad = z;
        // Index 2 onwards spares the zlib header, so the damage reaches the block decoder and is
        // not stopped at the header check. The fixed seed makes every run damage the same bytes.
        for (int k = 0; k < 4; ++k) bad[2 + rng() % (bad.size() - 2)] = static_cast<char>(rng());
        auto s = chain("FlateDecode", bad);
        // The contents are not compared, because damaged data may decode to other bytes without
        // any error. The read has to come to an end without an exception.
        std::string out = drainBulk(*s);
        EXPECT_LE(out.size(), 50000u + 258u * 64);  // never more than the bits could say
    }
}

TEST(FlateDecode, ReadBeforeResetStartsWhereTheInputStands) {
    std::string z = zlibCompress("abcabcabc", 6, 15, Z_DEFAULT_STRATEGY);
    auto raw = MakeMemoryStream(z);
    // The stream is built directly, not through the filter manager, and read with no Reset before
    // it. raw is declared first, so it outlives the decoder that points to it.
    TqzFlateStream f(raw.get(), 1, 1, 1, 8, false);
    std::string out;
    for (int c = f.GetChar(); c != -1; c = f.GetChar()) out.push_back(static_cast<char>(c));
    EXPECT_EQ(out, "abcabcabc");
    EXPECT_EQ(f.GetType(), stFlate);
    // The size is reported as 0 even though nine bytes were just decoded, so it cannot be used to
    // size a buffer.
    EXPECT_EQ(f.GetSize(), 0);
}

TEST(FlateDecode, NeedsAnInputStream) {
    // Construction accepts the null input; the exception comes only at Reset.
    TqzFlateDecode d(nullptr, nullptr, 1, 1, 1, 8);
    EXPECT_THROW(d.Reset(), ExInvalidStream);
}

TEST(FlateEncode, OutputInflatesWithZlibFlate) {
    ORIVANT_REQUIRE_TOOL("zlib-flate");
    TempDir dir;
    const std::string& data = sampleData();

    // From a buffer into the inner stream.
    auto sink = MakeMemoryStream();
    TqzFlateStream encoder(sink.get(), 1, 1, 1, 8, false);
    // Writing to the stream compresses: the packed bytes land in sink, the stream it was built
    // over.
    EXPECT_GT(encoder.Write(std::string_view(data)), 0u);
    std::string packed(sink->GetMemStream()->View());
    EXPECT_LT(packed.size(), data.size());
    EXPECT_TRUE(zlibFlate(dir, packed) == data);
    EXPECT_TRUE(inflateOurs(packed, "our encoder") == data);

    // From the inner stream's storage, appended to another stream.
    auto source = MakeMemoryStream(data);
    source->SetPosition(1000, TSeekOrigin::soBeginning);  // the whole content is taken anyway
    TqzFlateStream fromStream(source.get(), 1, 1, 1, 8, false);
    auto out = MakeMemoryStream("PREFIX");
    // Moves to the end so that the compressed data follows "PREFIX" and does not start on top of
    // it.
    out->SetPosition(0, TSeekOrigin::soEnd);
    uint32_t size = fromStream.Write(out.get(), 0);
    std::string written(out->GetMemStream()->View());
    // The returned size is that of the whole target, the six bytes of "PREFIX" included, not just
    // of what was added.
    EXPECT_EQ(size, written.size());
    // Must stop the test on failure, since substr(6) below throws if fewer than six bytes were
    // written.
    ASSERT_EQ(written.substr(0, 6), "PREFIX");
    EXPECT_TRUE(zlibFlate(dir, written.substr(6)) == data);

    // Empty input still makes a complete zlib stream.
    auto empty = MakeMemoryStream();
    TqzFlateStream emptyEncoder(empty.get(), 1, 1, 1, 8, false);
    emptyEncoder.Write(std::string_view());
    std::string emptyPacked(empty->GetMemStream()->View());
    // Two header bytes, an empty fixed block of 10 bits rounded up to two bytes, and four checksum
    // bytes make 8. The size matters because our decoder also returns "" for a broken stream, so
    // the next check alone would prove little.
    EXPECT_GE(emptyPacked.size(), 8u);
    EXPECT_EQ(inflateOurs(emptyPacked, "empty"), "");
}

}  // namespace

namespace {

// The compressor is kept between calls: a call that ends half way (its
// sink throws), a change of level, and a compression started from inside
// another one's sink must each still give exact zlib data.
TEST(FlateEncode, CompressorKeptBetweenCallsStartsCleanEachTime) {
    const std::string data = sampleData();
    auto pack = [](std::string_view AData, int ALevel) { return TqzFlateEncode::CompressBytes(AData, ALevel); };
    auto inflate = [](const std::string& APacked) {
        std::string out(sampleData().size() * 2 + 16, '\0');
        uLongf size = static_cast<uLongf>(out.size());
        // size goes in as the room available and comes back as the decoded length. uncompress
        // returns Z_OK only for a complete stream with a matching checksum, so leftovers of an
        // earlier call would show here.
        const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                      reinterpret_cast<const Bytef*>(APacked.data()), APacked.size());
        EXPECT_EQ(status, Z_OK);
        out.resize(size);
        return out;
    };

    // A type of its own, so the expected exception can only have come from the sink below.
    struct Stop {};
    EXPECT_THROW(TqzFlateEncode::Compress(
                     [&, fed = false](std::span<uint8_t> buf) mutable {
                         // Returning 0 tells the compressor that the input is over; the source
                         // hands out one buffer of data and then ends.
                         if (fed) return size_t(0);
                         fed = true;
                         const size_t n = std::min(buf.size(), data.size());
                         std::copy_n(data.data(), n, buf.data());
                         return n;
                     },
                     [](std::span<const uint8_t>) { throw Stop{}; }),
                 Stop);
    EXPECT_TRUE(inflate(pack(data, 1)) == data) << "after an abandoned call";
    const std::string small = data.substr(0, 300);
    // Each level differs from the one used just before it, starting from the level 1 call above,
    // so every call has to change the setting of the kept compressor.
    for (int level : {9, 1, 0, 6, 1}) EXPECT_TRUE(inflate(pack(small, level)) == small) << "level " << level;

    std::string outer, inner;
    bool nested = false;
    TqzFlateEncode::Compress(
        [&, left = std::string_view(data)](std::span<uint8_t> buf) mutable {
            const size_t n = std::min(buf.size(), left.size());
            std::copy_n(left.data(), n, buf.data());
            // The view shrinks by what was handed out; once it is empty n is 0, which ends the
            // input.
            left.remove_prefix(n);
            return n;
        },
        [&](std::span<const uint8_t> bytes) {
            // The nested call runs in the middle of the outer one and before bytes is copied, so
            // it must disturb neither the outer compressor's state nor the buffer that bytes
            // points to.
            if (!nested) inner = pack(small, 9), nested = true;
            outer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        });
    EXPECT_TRUE(inflate(outer) == data) << "the outer stream";
    EXPECT_TRUE(inflate(inner) == small) << "the nested one";
}

TEST(FlateEncode, LibraryFailureRaisesCompressionError) {
    try {
        // zlib takes levels -1 to 9, so 42 is refused when the compressor is set up. The source
        // has no input, so only the level can cause the error.
        TqzFlateEncode::Compress([](std::span<uint8_t>) { return size_t(0); },
                                 [](std::span<const uint8_t>) {}, 42);  // no such level
        FAIL() << "no exception";
    } catch (const ExCompressionError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // is 18 characters long, the number used in the next check.
        EXPECT_EQ(std::string(e.what()).rfind("Compression error ", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), 18u) << "the library's message follows";
    }
}

}  // namespace

namespace {

TEST(FlateDecode, EmbeddedDataIsReadNoFurtherThanItsOwnBytes) {
    // An inline image: the compressed bytes sit in the middle of other data,
    // read through a view that cannot read in bulk. Decoding must leave the
    // data behind the image (its checksum, then "EI") unread.
    const std::string image = sampleData().substr(0, 5000);
    // Stored blocks and Huffman-coded ones reach their end differently: by a byte count, or by an
    // end symbol that may stop in the middle of a byte.
    for (int level : {0, 1, 9}) {
        const std::string z = zlibCompress(image, level, 15, Z_DEFAULT_STRATEGY);
        auto content = MakeMemoryStream("BI ID " + z + "\nEI Q");
        // Skips the six characters of "BI ID ", so the view starts at the first compressed byte.
        content->SetPosition(6, TSeekOrigin::soBeginning);
        auto view = TqzStreamRef::adopt(new TqzEmbededStream(content.get(), 0, false));
        TqzFlateStream f(view.get(), 1, 1, 1, 8, false);
        // Larger than the 5000-byte image, so the read has to run into the end of the compressed
        // data and cannot stop just because the buffer is full.
        std::string out(6000, '\0');
        out.resize(f.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), out.size())));
        EXPECT_TRUE(out == image) << level;
        // The position just behind the checksum. With 100 compressed bytes it is 106, and the
        // checks accept 102 to 106: the checksum may be read or left, but not the line break
        // before "EI".
        const int64_t end = 6 + static_cast<int64_t>(z.size());
        EXPECT_LE(content->GetPosition(), end) << level;
        EXPECT_GE(content->GetPosition(), end - 4) << level;  // only the checksum left
    }
}

}  // namespace
