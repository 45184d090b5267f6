// Hand-built JBIG2 streams: MMR regions against ImageMagick's Group 4
// coder, segment headers, page composition (operators, default pixel,
// clipping, stripes, which page is shown) and damaged or hostile data.
#include "JBIG2Decoder.h"
#include "JBIG2Document.h"
#include "JBIG2Fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace jbig2test;
using orivant::test::TempDir;

namespace {

constexpr int PageInfo = 48, Generic = 38, IntermediateGeneric = 36, EndOfStripe = 50, Extension = 62;

Bits decode(const std::string& data, const std::string& globals = "") {
    TqzJBIG2Image img = DecodeJBIG2(bytes(data), bytes(globals));
    return Bits{img.Width, img.Height, img.Bits};
}

int combine(int target, int source, int op) {
    switch (op) {
        case 0: return target | source;
        case 1: return target & source;
        case 2: return target ^ source;
        case 3: return target == source;
        default: return source;
    }
}

// The page the format defines: default pixel, then each region drawn
// pixel by pixel with its operator, clipped to the page.
struct Placed {
    Bits bits;
    int x, y, op;
};
Bits compose(int w, int h, int defaultPixel, const std::vector<Placed>& regions) {
    Bits page = blank(w, h, defaultPixel);
    for (const Placed& r : regions)
        for (int j = 0; j < r.bits.h; ++j)
            for (int i = 0; i < r.bits.w; ++i) {
                const int x = r.x + i, y = r.y + j;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                page.set(x, y, combine(page.get(x, y), r.bits.get(i, j), r.op));
            }
    return page;
}

#define REQUIRE_CONVERT() ORIVANT_REQUIRE_TOOL("convert")

}  // namespace

// MMR-coded generic regions of many shapes against the Group 4 coder that
// wrote them: every mode, widths on and off byte boundaries, long runs.
TEST(JBIG2Segments, MMRRegionsMatchGroup4Pictures) {
    REQUIRE_CONVERT();
    TempDir dir;
    struct Case {
        int w, h;
        uint32_t seed;
    } cases[] = {{37, 11, 1}, {64, 20, 2}, {1, 1, 3}, {300, 77, 4}, {2000, 3, 5}, {8, 50, 6}, {129, 129, 7}};
    for (const Case& c : cases) {
        const Bits pic = picture(c.w, c.h, c.seed);
        const std::string data = segment(0, PageInfo, 1, pageInfo(uint32_t(c.w), uint32_t(c.h))) +
                                 segment(1, Generic, 1, mmrRegion(pic, 0, 0, 0, dir.path()));
        const Bits got = decode(data);
        ASSERT_EQ(got.w, c.w) << c.w << "x" << c.h;
        ASSERT_EQ(got.h, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(got.bytes, pic.bytes) << c.w << "x" << c.h;
    }
}

// Regions drawn onto the page: operators (the region's own when the page
// allows overriding, else the page default), default pixel 1, clipping at
// every edge, regions smaller than the page, intermediate regions left out.
TEST(JBIG2Segments, PageComposition) {
    REQUIRE_CONVERT();
    TempDir dir;
    const Bits a = picture(23, 17, 11), b = picture(40, 9, 12), big = picture(100, 50, 13);
    struct Region {
        const Bits* bits;
        int x, y, op;
        int type;
    };
    struct Case {
        const char* what;
        int w, h;
        uint8_t flags;  // page information flags
        std::vector<Region> regions;
        std::vector<Placed> expected;  // drawn regions with the operator that applies
    };
    const std::vector<Case> cases = {
        {"one region covering the page", 100, 50, 0, {{&big, 0, 0, 0, Generic}}, {{big, 0, 0, 0}}},
        {"region smaller than the page keeps the page size", 100, 50, 0, {{&a, 13, 7, 0, Generic}},
         {{a, 13, 7, 0}}},
        {"default pixel 1 and REPLACE", 100, 50, 0x44, {{&a, 20, 5, 4, Generic}}, {{a, 20, 5, 4}}},
        {"overriding allowed: XOR then XNOR", 60, 30, 0x40,
         {{&a, 3, 4, 2, Generic}, {&b, 11, 8, 3, Generic}}, {{a, 3, 4, 2}, {b, 11, 8, 3}}},
        {"no overriding: the page default AND applies", 60, 30, 0x08 | 0x04,
         {{&a, 3, 4, 2, Generic}, {&b, 11, 8, 0, Generic}}, {{a, 3, 4, 1}, {b, 11, 8, 1}}},
        {"clipped at every edge", 30, 12, 0x40,
         {{&a, -5, -3, 0, Generic}, {&b, 20, 6, 2, Generic}}, {{a, -5, -3, 0}, {b, 20, 6, 2}}},
        {"an intermediate region is not drawn", 60, 30, 0,
         {{&a, 0, 0, 0, IntermediateGeneric}, {&b, 1, 1, 0, Generic}}, {{b, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        std::string data = segment(0, PageInfo, 1, pageInfo(uint32_t(c.w), uint32_t(c.h), c.flags));
        uint32_t n = 1;
        for (const Region& r : c.regions) data += segment(n++, r.type, 1, mmrRegion(*r.bits, r.x, r.y, r.op, dir.path()));
        const Bits expected = compose(c.w, c.h, (c.flags >> 2) & 1, c.expected);
        const Bits got = decode(data);
        EXPECT_EQ(got.w, c.w) << c.what;
        EXPECT_EQ(got.h, c.h) << c.what;
        EXPECT_EQ(got.bytes, expected.bytes) << c.what;
    }
}

// A striped page whose height comes from its stripes; segment numbers
// that do not start at 0; which page a stream with several shows.
TEST(JBIG2Segments, StripesAndPages) {
    REQUIRE_CONVERT();
    TempDir dir;
    const Bits top = picture(40, 10, 21), bottom = picture(40, 10, 22);
    std::string striped = segment(3, PageInfo, 1, pageInfo(40, 0xFFFFFFFFu, 0, 0x8000 | 10)) +
                          segment(5, Generic, 1, mmrRegion(top, 0, 0, 0, dir.path())) +
                          segment(8, EndOfStripe, 1, std::string("\0\0\0\x09", 4)) +
                          segment(9, Generic, 1, mmrRegion(bottom, 0, 10, 0, dir.path())) +
                          segment(12, EndOfStripe, 1, std::string("\0\0\0\x13", 4));
    Bits got = decode(striped);
    EXPECT_EQ(got.w, 40);
    EXPECT_EQ(got.h, 20);
    EXPECT_EQ(got.bytes, compose(40, 20, 0, {{top, 0, 0, 0}, {bottom, 0, 10, 0}}).bytes);

    // Without end-of-stripe segments the regions give the height.
    std::string open = segment(0, PageInfo, 1, pageInfo(40, 0xFFFFFFFFu, 0, 0x8000 | 10)) +
                       segment(1, Generic, 1, mmrRegion(top, 0, 0, 0, dir.path())) +
                       segment(2, Generic, 1, mmrRegion(bottom, 0, 10, 0, dir.path()));
    EXPECT_EQ(decode(open).h, 20);

    // Page 1 is shown; without page 1 the lowest page.
    std::string two = segment(0, PageInfo, 2, pageInfo(40, 10)) + segment(1, Generic, 2, mmrRegion(bottom, 0, 0, 0, dir.path())) +
                      segment(2, PageInfo, 1, pageInfo(40, 10)) + segment(3, Generic, 1, mmrRegion(top, 0, 0, 0, dir.path()));
    EXPECT_EQ(decode(two).bytes, top.bytes);
    std::string onlyTwo = segment(0, PageInfo, 2, pageInfo(40, 10)) + segment(1, Generic, 2, mmrRegion(bottom, 0, 0, 0, dir.path()));
    EXPECT_EQ(decode(onlyTwo).bytes, bottom.bytes);

    // A page without page information has nothing to show.
    EXPECT_EQ(decode(segment(1, Generic, 1, mmrRegion(top, 0, 0, 0, dir.path()))).w, 0);
}

// Referred-to segments in the short and long forms, with 1-, 2- and 4-byte
// numbers, a 4-byte page association, and numbers that cannot be found.
TEST(JBIG2Segments, HeadersAndReferredSegments) {
    std::string data;
    for (uint32_t n = 1; n <= 5; ++n) data += segment(n, Extension, 1, "");
    data += segment(7, Extension, 1, "", {1, 2, 3, 4, 5});          // long form
    data += segment(8, Extension, 1, "", {2, 4}, false, true);       // long form with two
    data += segment(299, Extension, 1, "", {5, 7});
    data += segment(300, Extension, 1, "", {5, 299, 301});           // 2-byte numbers; 301 is later
    data += segment(70000, Extension, 1, "x", {300, 6}, true);       // 4-byte numbers and page; 6 missing
    TqzJBIG2Document doc(std::make_shared<const std::vector<uint8_t>>(bytes(data)), nullptr,
                         std::make_shared<jbig2::TqzJBIG2Budget>());
    ASSERT_EQ(doc.GetSegmentCount(), 10u);
    auto refs = [&](size_t i) {
        std::vector<uint32_t> out;
        for (TqzSegmentHeader* h : doc.GetSegment(i).GetRTSegments()) out.push_back(h->GetSegmentNumber());
        return out;
    };
    EXPECT_EQ(refs(5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(refs(6), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(refs(7), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(refs(8), (std::vector<uint32_t>{5, 299}));
    EXPECT_EQ(refs(9), (std::vector<uint32_t>{300}));
    EXPECT_EQ(doc.GetSegment(9).GetPageAssocoation(), 1u);
    EXPECT_EQ(doc.GetSegment(9).GetSegmentDataLength(), 1);
    EXPECT_NE(doc.GetPage(1), nullptr);

    // A header cut short ends the list; a data length beyond the data is cut.
    const std::string cut = segment(1, Extension, 1, "") + segment(2, Extension, 1, "abc").substr(0, 7);
    TqzJBIG2Document shortDoc(std::make_shared<const std::vector<uint8_t>>(bytes(cut)), nullptr,
                              std::make_shared<jbig2::TqzJBIG2Budget>());
    EXPECT_EQ(shortDoc.GetSegmentCount(), 1u);
    std::string longer = segment(1, Extension, 1, "abcdef");
    longer.resize(longer.size() - 4);
    TqzJBIG2Document cutData(std::make_shared<const std::vector<uint8_t>>(bytes(longer)), nullptr,
                             std::make_shared<jbig2::TqzJBIG2Budget>());
    ASSERT_EQ(cutData.GetSegmentCount(), 1u);
    EXPECT_EQ(cutData.GetSegment(0).GetSegmentDataLength(), 2);
}

// The registry's data objects: a profiles segment has one (reading
// nothing of its data), end of page and extension segments have none; none
// of them changes the page.
TEST(JBIG2Segments, ProfilesAndSegmentsWithoutData) {
    const std::string data = segment(0, PageInfo, 1, pageInfo(16, 2, 0x04)) + segment(1, 52, 1, "\x00\x00\x00\x01\x01") +
                             segment(2, 49, 1, "") + segment(3, Extension, 1, "xyz");
    TqzJBIG2Document doc(std::make_shared<const std::vector<uint8_t>>(bytes(data)), nullptr,
                         std::make_shared<jbig2::TqzJBIG2Budget>());
    ASSERT_EQ(doc.GetSegmentCount(), 4u);
    EXPECT_NE(dynamic_cast<TqzProfiles*>(doc.GetSegment(1).GetSegmentData()), nullptr);
    EXPECT_EQ(doc.GetSegment(2).GetSegmentData(), nullptr);
    EXPECT_EQ(doc.GetSegment(3).GetSegmentData(), nullptr);
    EXPECT_EQ(decode(data).bytes, blank(16, 2, 1).bytes);
}

// Sizes and counts from hostile data are checked before anything is
// allocated or looped over; what cannot be decoded is left out.
TEST(JBIG2Segments, HostileSizesAndCounts) {
    // A page of 2^64 pixels.
    EXPECT_EQ(decode(segment(0, PageInfo, 1, pageInfo(0xFFFFFFFFu, 0xFFFFFFFFu))).w, 0);
    // A region far too big for its page is left out; the page stays.
    std::string region = regionInfo(100000, 100000, 0, 0, 0) + std::string("\x01\x00\x00", 3);
    Bits got = decode(segment(0, PageInfo, 1, pageInfo(16, 4)) + segment(1, Generic, 1, region));
    EXPECT_EQ(got.w, 16);
    EXPECT_EQ(got.bytes, blank(16, 4).bytes);
    // A region without columns, with typical prediction copying its rows.
    region = regionInfo(0, 5, 0, 0, 0) + std::string("\x08\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE\x00\x00", 11);
    got = decode(segment(0, PageInfo, 1, pageInfo(16, 4)) + segment(1, Generic, 1, region));
    EXPECT_EQ(got.bytes, blank(16, 4).bytes);
    // A symbol dictionary promising 2^32 - 1 symbols, and a text region
    // using it, on an arithmetic decoder that never runs dry.
    std::string dict;
    put16(dict, 0x0000);
    dict += std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8);
    put32(dict, 0xFFFFFFFFu);
    put32(dict, 0xFFFFFFFFu);
    std::string text = regionInfo(64, 64, 0, 0, 0);
    put16(text, 0x0000);
    put32(text, 0xFFFFFFFFu);
    got = decode(segment(0, PageInfo, 1, pageInfo(64, 64)) + segment(1, 0, 1, dict) +
                 segment(2, 6, 1, text, {1}));
    EXPECT_EQ(got.w, 64);
    // A halftone grid of 2^64 cells, and a pattern dictionary of 2^32 patterns.
    std::string patterns = std::string("\x00\x08\x08", 3);
    put32(patterns, 0xFFFFFFFFu);
    std::string halftone = regionInfo(64, 64, 0, 0, 0) + std::string("\x00", 1);
    put32(halftone, 0xFFFFFFFFu);
    put32(halftone, 0xFFFFFFFFu);
    put32(halftone, 0);
    put32(halftone, 0);
    put16(halftone, 256);
    put16(halftone, 0);
    got = decode(segment(0, PageInfo, 1, pageInfo(64, 64)) + segment(1, 16, 0, patterns) +
                 segment(2, 22, 1, halftone, {1}));
    EXPECT_EQ(got.w, 64);
    // 2^27 one-pixel patterns: within the pixel cap, but each would be an
    // object of its own.
    std::string tiny = std::string("\x00\x01\x01", 3);
    put32(tiny, 1u << 27);
    got = decode(segment(0, PageInfo, 1, pageInfo(64, 64)) + segment(1, 16, 0, tiny) +
                 segment(2, 22, 1, halftone, {1}));
    EXPECT_EQ(got.w, 64);
    // A chain of refinements, each refining the one before: the nesting is
    // bounded, nothing overflows the stack.
    std::string chain = segment(0, PageInfo, 1, pageInfo(8, 8)) +
                        segment(1, IntermediateGeneric, 1, regionInfo(8, 8, 0, 0, 0) + std::string(1, '\0') +
                                                                std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8));
    for (uint32_t n = 2; n < 2000; ++n)
        chain += segment(n, n + 1 == 2000 ? 42 : 40, 1, regionInfo(8, 8, 0, 0, 0) + std::string(1, '\x01') + "\xAA\x55",
                         {n - 1});
    got = decode(chain);
    EXPECT_EQ(got.w, 8);
}

// Every prefix of a valid stream, and random damage to it, decodes without
// failing: the page keeps what could be decoded.
TEST(JBIG2Segments, TruncatedAndDamagedStreams) {
    REQUIRE_CONVERT();
    TempDir dir;
    const Bits pic = picture(90, 40, 31);
    const std::string data = segment(0, PageInfo, 1, pageInfo(90, 40)) +
                             segment(1, Generic, 1, mmrRegion(pic, 0, 0, 0, dir.path())) +
                             segment(2, Generic, 1, regionInfo(20, 20, 5, 5, 2) + std::string("\x00\x00\x00", 3) +
                                                        "\x84\xC7\x3B\xFC\xE1\xA1\x43\x04\x02\x20\x00\x00");
    for (size_t n = 0; n <= data.size(); ++n) {
        const Bits got = decode(data.substr(0, n));
        EXPECT_TRUE(got.w == 0 || got.w == 90) << n;
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = data;
        const int flips = 1 + int(rng() % 6);
        for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= char(1 << (rng() % 8));
        decode(damaged);
    }
}
