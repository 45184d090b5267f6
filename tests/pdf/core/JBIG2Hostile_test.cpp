// Hostile JBIG2 input: globals streams that reach back to the image being
// decoded, regions declared far larger than their coded data, and
// refinement offsets at the ends of the integer range. Each must end
// quickly with a sound page (the sanitizer build runs these too).
#include "FilterTestSupport.h"
#include "JBIG2Decoder.h"
#include "JBIG2Document.h"
#include "JBIG2Fixture.h"
#include "JBIG2Refinement.h"
#include "JBIG2Text.h"
#include "PDFBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdio>
#include <random>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jbig2test;
using orivant::test::TempDir;

namespace {

constexpr int PageInfo = 48, Generic = 38, IntermediateGeneric = 36, Refinement = 42, PatternDict = 16,
              Halftone = 22;

Bits decode(const std::string& data) {
    TqzJBIG2Image img = DecodeJBIG2(bytes(data), {});
    return Bits{img.Width, img.Height, img.Bits};
}

// Bytes no encoder wrote: the arithmetic decoder reads them as noise and
// then runs on made-up bits.
std::string noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

// The nominal AT pixels of template 0.
const std::string AT0("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8);

int lastBlackRow(const Bits& b) {
    for (int y = b.h - 1; y >= 0; --y)
        for (int i = 0; i < b.stride(); ++i)
            if (b.bytes[size_t(y * b.stride() + i)]) return y;
    return -1;
}

std::string inverted(const std::vector<uint8_t>& bits) {
    std::string out(bits.begin(), bits.end());
    for (char& c : out) c = char(~uint8_t(c));
    return out;
}

}  // namespace

// An image whose /JBIG2Globals is the image itself, two images that are
// each other's globals, and a ring of five: reading the globals decodes
// them through their own JBIG2Decode filter, which must not start over
// again. A globals stream already being read is refused, so each image
// comes out as its data decodes without globals.
TEST(JBIG2Hostile, GlobalsThatReachBack) {
    const std::string data = segment(0, PageInfo, 1, pageInfo(16, 4)) +
                             segment(1, Generic, 1, regionInfo(16, 4, 0, 0, 0) + std::string(1, '\0') + AT0 +
                                                        noise(12, 3));
    const std::string expected = inverted(DecodeJBIG2(bytes(data), {}).Bits);
    ASSERT_EQ(expected.size(), 8u);
    auto image = [&](int globals) {
        return "<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals " + std::to_string(globals) +
               " 0 R >> /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    struct Case {
        const char* name;
        std::map<int, int> globalsOf;  // image object -> its globals object
    } cases[] = {
        {"itself", {{4, 4}}},
        {"a pair", {{4, 5}, {5, 4}}},
        {"a ring of five", {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 4}}},
    };
    for (const Case& c : cases) {
        orivant::test::pdf::PdfBuilder b;
        b.objects[1] = orivant::test::pdf::kCatalog;
        b.objects[2] = orivant::test::pdf::kPages;
        for (auto [obj, globals] : c.globalsOf) b.objects[obj] = image(globals);
        auto doc = orivant::test::pdf::loadBytes(b.build());
        for (auto [obj, globals] : c.globalsOf)
            EXPECT_EQ(orivant::test::pdf::streamData(doc->GetObject(uint32_t(obj))), expected)
                << c.name << ", object " << obj;
    }
}

// Regions declared much larger than the data that codes them: past the end
// of its data the arithmetic decoder reads made-up 1 bits forever. Other
// readers decode such a region to its last row (jbig2dec, poppler and mupdf
// draw all of it), and so does this one while the made-up decisions of the
// image stay within one page's worth. A region drawn after another has
// spent that (here one placed above the page, where nothing of it shows)
// stops a bounded number of decisions after its data runs out, and the rest
// of it stays blank: a file of many such regions decodes made-up data once,
// not once per region.
TEST(JBIG2Hostile, MadeUpDataFillsThePageOnce) {
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    constexpr uint32_t W = 512, H = 8192;
    const std::string junk = noise(40, 11);
    // Two 1 x 1 patterns, white and black.
    Bits twoPatterns = blank(2, 1);
    twoPatterns.set(1, 0, 1);
    std::string patterns = std::string("\x01\x01\x01", 3);
    put32(patterns, 1);
    patterns += group4(twoPatterns, dir.path());
    std::string halftone = regionInfo(W, H, 0, 0, 0) + std::string(1, '\0');
    put32(halftone, W);
    put32(halftone, H);
    put32(halftone, 0);
    put32(halftone, 0);
    put16(halftone, 256);
    put16(halftone, 0);
    const std::string extAT("\xFE\x00\x00\xFE\xFE\xFF\xFF\xFE\x01\xFE\x02\xFF\xFD\x00\xFC\x00\x02\xFE\x03\xFF\xFE\xFE\xFD\xFF", 24);
    const std::string page = segment(0, PageInfo, 1, pageInfo(W, H));
    // The case's segments, numbered from AFirst.
    struct Case {
        const char* name;
        std::function<std::string(uint32_t AFirst)> segments;
    } cases[] = {
        {"template 0", [&](uint32_t n) {
             return segment(n, Generic, 1, regionInfo(W, H, 0, 0, 0) + std::string(1, '\0') + AT0 + junk);
         }},
        {"template 1", [&](uint32_t n) {
             return segment(n, Generic, 1, regionInfo(W, H, 0, 0, 0) + std::string("\x02\x03\xFF", 3) + junk);
         }},
        {"template 3 with typical prediction", [&](uint32_t n) {
             return segment(n, Generic, 1, regionInfo(W, H, 0, 0, 0) + std::string("\x0E\x02\xFF", 3) + junk);
         }},
        {"extended template", [&](uint32_t n) {
             return segment(n, Generic, 1, regionInfo(W, H, 0, 0, 0) + std::string(1, '\x10') + extAT + junk);
         }},
        {"refinement of a region", [&](uint32_t n) {
             return segment(n, IntermediateGeneric, 1,
                            regionInfo(8, 8, 0, 0, 0) + std::string(1, '\0') + AT0 + junk.substr(0, 8)) +
                    segment(n + 1, Refinement, 1,
                            regionInfo(W, H, 0, 0, 0) + std::string("\x00\xFF\xFF\xFF\xFF", 5) + junk, {n});
         }},
        {"halftone", [&](uint32_t n) {
             return segment(n, PatternDict, 1, patterns) + segment(n + 1, Halftone, 1, halftone + junk, {n});
         }},
    };
    // A template 0 region as large as the page, above it.
    const std::string spender =
        segment(1, Generic, 1, regionInfo(W, H, 0, -int32_t(H), 0) + std::string(1, '\0') + AT0 + noise(40, 12));
    // Once the page's allowance is spent, a region's decisions past the end
    // of its data are its own (and a segment's bytes' worth), and what is
    // left of the allowance: at most the spender's own and one piece drawn.
    const int rowsPastEnd =
        int((2 * (jbig2::PastEndDecisions + 256 * jbig2::PastEndDecisionsPerByte) + (1 << 16)) / W) + 2;
    for (const Case& c : cases) {
        const Bits alone = decode(page + c.segments(1));
        ASSERT_EQ(alone.w, int(W)) << c.name;
        ASSERT_EQ(alone.h, int(H)) << c.name;
        EXPECT_GE(lastBlackRow(alone), int(H) - 32) << c.name << ": decoded to its last rows";

        const Bits after = decode(page + spender + c.segments(2));
        ASSERT_EQ(after.h, int(H)) << c.name;
        const int last = lastBlackRow(after);
        EXPECT_GE(last, 0) << c.name << ": the rows the data coded are drawn";
        EXPECT_LT(last, rowsPastEnd) << c.name << ": made-up data drawn a second time";
    }
}

// A region far larger than its data, as the page draws it: jbig2dec
// decodes it to its last row from the made-up bits, a noise of about half
// black. Which bits come out past the data is the decoder's own (readers
// differ there, by a tenth of black with typical prediction), so each band
// of rows is held near jbig2dec's share of black.
TEST(JBIG2Hostile, ARegionShortOfDataIsDecodedToItsLastRowAsJbig2decDoes) {
    ORIVANT_REQUIRE_TOOL("jbig2dec");
    TempDir dir;
    constexpr uint32_t W = 1024, H = 2048, Band = 128;
    const struct {
        const char* name;
        std::string flagsAndAT;
    } cases[] = {
        {"template 0", std::string(1, '\0') + AT0},
        {"template 1", std::string("\x02\x03\xFF", 3)},
        {"template 2 with typical prediction", std::string("\x0C\x02\xFF", 3)},
        {"template 3", std::string("\x06\x02\xFF", 3)},
    };
    auto blackShare = [](const uint8_t* ARows, uint32_t ACount) {
        size_t black = 0;
        for (size_t i = 0; i < size_t(ACount) * (W / 8); ++i) black += size_t(__builtin_popcount(ARows[i]));
        return double(black) / (double(ACount) * W);
    };
    for (const auto& c : cases) {
        const std::string data = segment(0, PageInfo, 1, pageInfo(W, H)) +
                                 segment(1, Generic, 1, regionInfo(W, H, 0, 0, 0) + c.flagsAndAT + noise(200, 7));
        orivant::test::writeFile(dir / "region.jb2", data);
        const auto out = dir / "region.pbm";
        std::filesystem::remove(out);
        orivant::test::run({"jbig2dec", "-q", "-e", "-t", "pbm", "-o", out.string(), (dir / "region.jb2").string()});
        const std::string pbm = orivant::test::readFile(out);
        const orivant::test::NetpbmHeader header = orivant::test::readNetpbmHeader(pbm);
        ASSERT_EQ(header.magic, "P4") << c.name << ": jbig2dec gave no page";
        ASSERT_EQ(header.width, int(W));
        ASSERT_EQ(header.height, int(H));
        ASSERT_EQ(pbm.size() - header.dataAt, size_t(W / 8) * H);
        const Bits ours = decode(data);
        ASSERT_EQ(ours.bytes.size(), size_t(W / 8) * H) << c.name;
        const auto* theirs = reinterpret_cast<const uint8_t*>(pbm.data() + header.dataAt);
        for (uint32_t y = 0; y < H; y += Band) {
            const double want = blackShare(theirs + size_t(y) * (W / 8), Band);
            EXPECT_GT(want, 0.2) << c.name << ": jbig2dec draws rows " << y << " on";
            EXPECT_NEAR(blackShare(ours.bytes.data() + size_t(y) * (W / 8), Band), want, 0.15)
                << c.name << ", rows " << y << " on";
        }
    }
}

// A page the size of its one generic region, coded by 40 bytes: 16384 x
// 8192 pixels, 16 MB at one bit each. The filter holds that page once while
// its rows are read; the region decoded, the page composed from it and the
// bytes handed to the filter were three copies at once. In a child process
// given 28 MB of address space beyond what it holds, the rows come out
// whole and the same as without the limit. (AddressSanitizer reserves
// address space of its own, so no such limit can be set under it.)
TEST(JBIG2Hostile, APageIsHeldOnceWhileItsRowsAreRead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
#endif
    constexpr uint32_t W = 16384, H = 8192;
    const std::string data = segment(0, PageInfo, 1, pageInfo(W, H)) +
                             segment(1, Generic, 1, regionInfo(W, H, 0, 0, 0) + std::string(1, '\0') + AT0 +
                                                        noise(40, 17));
    struct Rows {
        uint64_t size = 0;
        uint64_t digest = 1469598103934665603ull;  // FNV-1a over every byte read
    };
    auto readRows = [&] {
        Rows rows;
        auto stream = filtertest::chain("JBIG2Decode", data);
        if (!stream) return rows;
        std::vector<uint8_t> piece(1 << 16);
        for (;;) {
            const uint32_t got = stream->Read(std::span<uint8_t>(piece));
            for (uint32_t i = 0; i < got; ++i) rows.digest = (rows.digest ^ piece[i]) * 1099511628211ull;
            rows.size += got;
            if (got < piece.size()) return rows;
        }
    };
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        malloc_trim(0);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages <= 0) _exit(3);
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{28} << 20);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
        const Rows rows = readRows();
        _exit(write(channel[1], &rows, sizeof rows) == ssize_t(sizeof rows) ? 0 : 4);
    }
    close(channel[1]);
    Rows limited;
    const bool told = read(channel[0], &limited, sizeof limited) == ssize_t(sizeof limited);
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decoder died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set";
    ASSERT_TRUE(told);
    // Decoded here, after the child, so the child could not reuse its memory.
    const Rows unlimited = readRows();
    ASSERT_EQ(unlimited.size, uint64_t(W / 8) * H);
    EXPECT_EQ(limited.size, unlimited.size) << "the page did not fit in the memory left";
    EXPECT_EQ(limited.digest, unlimited.digest);
}

// The decoder's view of the end: the 1 bits fed at a marker or past the
// end count as made up, and decisions stop a bounded number after the
// first one. A marker right at the start (no coded data at all) still
// decodes a small region (the corpus holds such a region, whose encoder
// dropped the trailing bytes the made-up bits stand for).
TEST(JBIG2Hostile, ArithmeticDecoderPastTheEnd) {
    const std::string junk = noise(40, 5);
    TqzArithmeticDecoder decoder(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
    TqzCX cx(65536);
    int64_t decisions = 0;
    uint32_t ctx = 0;
    bool stopped = false;
    try {
        for (; decisions < 4 * jbig2::PastEndDecisions; ++decisions)
            ctx = ((ctx << 1) | uint32_t(decoder.Decode(cx, ctx & 0xFFFF))) & 0xFFFF;
    } catch (const TqzJBIG2Exception&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_GT(decoder.GetMadeUpBytes(), 0);
    EXPECT_EQ(decoder.GetDecisionsPastEnd(),
              jbig2::PastEndDecisions + int64_t(junk.size()) * jbig2::PastEndDecisionsPerByte + 1);
    EXPECT_LT(decisions, 2 * jbig2::PastEndDecisions);

    const uint8_t marker[] = {0xFF, 0xAC};
    TqzArithmeticDecoder onlyMarker{std::span<const uint8_t>(marker)};
    TqzCX cx2(65536);
    for (int i = 0; i < 399 * 400; ++i) onlyMarker.Decode(cx2, uint32_t(i) & 0xFFFF);
    EXPECT_EQ(onlyMarker.GetDecisionsPastEnd(), 399 * 400);
}

// Reference offsets at the ends of the int range (a Huffman RDX of -2^31,
// or an arithmetic one beyond an int) put the reference out of reach of
// every pixel: the refinement is that of a far-off reference, with no
// overflow in x - dx.
TEST(JBIG2Hostile, RefinementOffsetsAtTheEndsOfTheRange) {
    TqzImageBitmap reference(16, 16);
    reference.Fill(1);
    const std::string junk = noise(64, 9);
    auto refine = [&](int32_t dx, int32_t dy) {
        TqzArithmeticDecoder decoder(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
        TqzCX gr(jbig2::RefinementContexts);
        jbig2::TqzRefinementParams p;
        p.FWidth = 16;
        p.FHeight = 16;
        p.FreferenceDX = dx;
        p.FreferenceDY = dy;
        jbig2::TqzJBIG2Budget budget;
        return jbig2::DecodeRefinement(decoder, gr, p, reference, budget)->GetByteArray();
    };
    const auto farOff = refine(1 << 20, 1 << 20);
    EXPECT_NE(farOff, refine(0, 0)) << "the reference counts when in reach";
    for (auto [dx, dy] : {std::pair{INT32_MIN, 0}, std::pair{0, INT32_MIN}, std::pair{INT32_MAX, INT32_MIN},
                          std::pair{INT32_MIN + 1, INT32_MAX}})
        EXPECT_EQ(refine(dx, dy), farOff) << dx << ", " << dy;
    EXPECT_EQ(jbig2::ClampReferenceOffset(int64_t(1) << 32), jbig2::MaxReferenceOffset);
    EXPECT_EQ(jbig2::ClampReferenceOffset(-(int64_t(1) << 32) - 3), -jbig2::MaxReferenceOffset);
    EXPECT_EQ(jbig2::ClampReferenceOffset(-7), -7);
}

namespace {

// Bits written most significant first.
struct BitWriter {
    std::string bytes;
    int used = 8;
    void put(uint64_t AValue, int ACount) {
        for (int i = ACount - 1; i >= 0; --i) {
            if (used == 8) bytes.push_back('\0'), used = 0;
            if ((AValue >> i) & 1) bytes.back() = char(uint8_t(bytes.back()) | (0x80 >> used));
            ++used;
        }
    }
    void align() { used = 8; }
    // The code of line ALine of a standard table, then AOffset in its range bits.
    void code(int ATable, size_t ALine, uint64_t AOffset = 0) {
        const TqzCode& l = TqzStandardTables::GetTable(ATable).Lines()[ALine];
        put(uint32_t(l.FCode), l.FPrefixlength);
        if (l.FRangelen > 0) put(AOffset, l.FRangelen);
    }
};

}  // namespace

// The same offsets through a whole Huffman text region: one instance of a
// symbol refined with RDX coded by table B.15's lower-range line as -2^31
// (and as -2^20, far enough to be out of reach as well).
TEST(JBIG2Hostile, HuffmanRefinementOffsetOfMinusTwoToThe31) {
    auto symbol = std::make_shared<TqzImageBitmap>(8, 8);
    symbol->Fill(1);
    const std::string refinementData = noise(6, 21);
    auto region = [&](size_t ARdxLine, uint64_t ARdxOffset) {
        BitWriter w;
        w.code(11, 0);              // DT 1: STRIPT -1
        w.code(11, 0);              // DT 1: STRIPT 0
        w.code(6, 7, 0);            // DFS 0
        w.put(1, 1);                // RI 1 (the symbol ID has no bits)
        w.code(14, 2);              // RDW 0
        w.code(14, 2);              // RDH 0
        w.code(15, ARdxLine, ARdxOffset);  // RDX
        w.code(14, 2);              // RDY 0
        w.code(1, 0, refinementData.size());  // RSIZE
        w.align();
        w.bytes += refinementData;
        w.code(8, 20);              // IDS out of band: the strip ends
        jbig2::TqzTextParams p;
        p.FIsHuffmanEncoded = true;
        p.FuseRefinement = true;
        p.Fsbrtemplate = 1;
        p.FAmountofSymbolsInstances = 1;
        p.FWidth = 16;
        p.FHeight = 16;
        p.FdtTable = &TqzStandardTables::GetTable(11);
        p.FfsTable = &TqzStandardTables::GetTable(6);
        p.FdsTable = &TqzStandardTables::GetTable(8);
        p.FrdwTable = p.FrdhTable = p.FrdyTable = &TqzStandardTables::GetTable(14);
        p.FrdxTable = &TqzStandardTables::GetTable(15);
        p.FrsizeTable = &TqzStandardTables::GetTable(1);
        TqzIOStream stream(std::make_shared<const std::vector<uint8_t>>(bytes(w.bytes)), nullptr);
        TqzCX gr(jbig2::RefinementContexts);
        TqzImageBitmap out(16, 16);
        jbig2::DecodeTextRegion(p, {symbol}, stream, nullptr, nullptr, gr, out);
        return out.GetByteArray();
    };
    // The lower-range line gives -25 - offset.
    const auto minusTwoToThe31 = region(11, (uint64_t(1) << 31) - 25);
    EXPECT_EQ(minusTwoToThe31, region(11, uint64_t(1) << 20));
    EXPECT_NE(minusTwoToThe31, region(5, 0)) << "a reference in reach refines differently";
}
