// CMaps: tokens, range and single-code tables, code lengths from the code
// space ranges, parents through usecmap, hostile texts, every CMap that
// poppler-data ships, and the reading of a stream's bytes.

#include "CMapFolder.h"
#include "MiniPdf.h"
#include "PDBaseDoc.h"
#include "PDCMap.h"
#include "PDStream.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using namespace orivant::test;

namespace {

std::vector<std::string> tokens(std::string_view text) {
    TqzPSTokenizer t(text);
    std::vector<std::string> out;
    for (std::string tok; t.GetNextToken(tok);) out.push_back(tok);
    return out;
}

const char* kToUnicode = R"(/CIDInit /ProcSet findresource begin
12 dict begin begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Test def
1 begincodespacerange <00> <FF> endcodespacerange
3 beginbfchar
<20> <0041>
<12345> <0042>
<41> <00660069>
endbfchar
4 beginbfrange
<0000> <0005> <0041>
<0010> <0012> [<0041> <0042> <0043>]
<0100> <01FF> <0100>
<0180> <0181> <2000>
endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end
)";

}  // namespace

TEST(PDCMap, Tokens) {
    EXPECT_EQ(tokens("/Name beginbfchar <00 41> (a\\)b) [1 2]% comment\n{x}"),
              (std::vector<std::string>{"/Name", "beginbfchar", "<0041>", "(a\\)b)", "[", "1", "2", "]", "{",
                                        "x", "}"}));
    EXPECT_EQ(tokens("<< /A 1 >>/B"), (std::vector<std::string>{"<<", "/A", "1", ">>", "/B"}));
    // Tokens are cut at 256 characters; an unterminated string ends the data.
    auto longTok = tokens(std::string(1000, 'x') + " y");
    ASSERT_EQ(longTok.size(), 2u);
    EXPECT_EQ(longTok[0].size(), TqzPSTokenizer::kMaxToken);
    EXPECT_EQ(tokens("(abc").size(), 1u);
    EXPECT_TRUE(tokens("").empty());
}

TEST(PDCMap, RangesAndSingles) {
    TqzPDCMapParser p(kToUnicode);
    EXPECT_EQ(p.GetRegistry(), "Adobe");  // read inside a << >> dictionary
    EXPECT_EQ(p.GetOrdering(), "UCS");
    EXPECT_EQ(p.GetCode(0x20), 0x41);
    EXPECT_EQ(p.GetCode(0x12345), 0x42);  // sources keep all their digits
    EXPECT_EQ(p.GetCode(0x41), 0x66);     // a long destination keeps its first unit
    EXPECT_EQ(p.GetCode(3), 0x44);
    EXPECT_EQ(p.GetCode(0x12), 0x43);
    EXPECT_EQ(p.GetCode(0x13), -1);
    EXPECT_EQ(p.GetCode(0x181), 0x2001);  // the later, overlapping range wins
    EXPECT_EQ(p.GetCode(0x182), 0x182);
    EXPECT_EQ(p.GetCID(0x20), -1);  // singles are not ranges
}

TEST(PDCMap, CodeLengthsFromCodeSpaces) {
    TqzPDCMap map(R"(/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def end def
/WMode 1 def
2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange
1 begincidrange <20> <7e> 231 endcidrange
1 begincidrange <8140> <817e> 633 endcidrange
1 begincidchar <8141> 5000 endcidchar
endcmap)",
                  "Test", "", "");
    EXPECT_EQ(map.GetWMode(), 1);
    EXPECT_EQ(map.GetParser()->GetRegistry(), "Adobe");
    const std::string s = "A\x81\x40\x81\x41" "B\x81";
    std::vector<std::pair<int, int>> got;
    for (size_t i = 0; i < s.size();) {
        int n = 0;
        const int cid = map.CodeToCID(s, i, n);
        got.emplace_back(cid, n);
        i += n;
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{231 + 0x21, 1}, {633, 2}, {5000, 2}, {231 + 0x22, 1}, {0, 1}}));
}

TEST(PDCMap, IdentityAndUseCMap) {
    auto h = TqzPDCMap::MakeCMap("", "IdentityH", "");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->GetCMapName(), "Identity-H");
    EXPECT_EQ(h->GetWMode(), 0);
    int n = 0;
    EXPECT_EQ(h->GetCID(std::string("\x12\x34\x56", 3), 0, n, true), 0x1234);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(h->GetCID(std::string("\x12\x34\x56", 3), 2, n, true), 0x56);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(TqzPDCMap::MakeCMap("", "Identity-V", "")->GetWMode(), 1);
    EXPECT_EQ(TqzPDCMap::MakeCMap("", "NoSuchCMap-H", ""), nullptr);
    EXPECT_EQ(TqzPDCMap::MakeCMap("", "../../etc/passwd", ""), nullptr);

    // A parent chain deeper than four stops there, and a loop ends.
    int calls = 0;
    TqzPDCMapParser::TqzCMapResolver resolver = [&](std::string_view name) -> std::optional<std::string> {
        ++calls;
        if (name == "Base") return "1 begincidrange <00> <ff> 100 endcidrange";
        return "/" + std::string(name) + " usecmap";
    };
    TqzPDCMapParser child("/Base usecmap 1 begincidrange <41> <41> 7 endcidrange", resolver);
    EXPECT_EQ(child.GetCID(0x41), 7);
    EXPECT_EQ(child.GetCID(0x42), 100 + 0x42);
    calls = 0;
    TqzPDCMapParser loop("/Loop usecmap", resolver);
    EXPECT_EQ(calls, TqzPDCMapParser::kMaxUseCMapDepth);
}

TEST(PDCMap, PredefinedWithUnicodeMap) {
    if (!FindCMapFile("", "90ms-RKSJ-H")) GTEST_SKIP() << "poppler-data missing";
    auto map = TqzPDCMap::MakeCMap("", "90ms-RKSJ-H", "");
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->GetUCSParser());
    int n = 0;
    // Shift-JIS 82A0 is hiragana A, CID 843 in Adobe-Japan1.
    EXPECT_EQ(map->CodeToCID("\x82\xA0", 0, n), 843);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(map->GetCID("\x82\xA0", 0, n, false), 0x3042);
    // A 90ms-RKSJ-V map takes the horizontal one as parent.
    auto v = TqzPDCMap::MakeCMap("", "90ms-RKSJ-V", "");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetWMode(), 1);
    EXPECT_EQ(v->CodeToCID("\x82\xA0", 0, n), 843);
    // Identity with a known collection maps through the collection's map.
    auto id = TqzPDCMap::MakeCMap("Adobe-Japan1-UCS2", "Identity-H", "");
    EXPECT_EQ(id->GetCID(std::string("\x03\x4B", 2), 0, n, false), 0x3042);
}

TEST(PDCMap, HostileTexts) {
    for (std::string text : {std::string("1 begincidrange <00> endcidrange"), std::string("begincidrange [ [ ["),
                             std::string("beginbfrange <0000> <FFFFFFFF> [") + std::string(5000, '1'),
                             std::string("begincodespacerange <00> <0000> <> <> endcodespacerange"),
                             std::string("beginbfchar <zz> <41> 12x <41> <41> <zz> <42> <43> endbfchar"),
                             std::string("/WMode /x /Registry"), std::string("\0\0\0(", 4)}) {
        TqzPDCMapParser p(text);
        int n = 0;
        p.ReadCode("\xff\xff", 0, n);
        EXPECT_GE(n, 1);
    }
    TqzPDCMapParser bad("beginbfchar <zz> <41> <41> <42> endbfchar");
    EXPECT_EQ(bad.GetCode(0x41), 0x42);  // what could be read is kept
}

TEST(PDCMap, EveryPopplerCMapParses) {
    const std::filesystem::path root = "/usr/share/poppler/cMap";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "poppler-data missing";
    int parsed = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        auto map = TqzPDCMap::MakeCMap("", name, "");
        ASSERT_TRUE(map) << name;
        const TqzPDCMapParser* p = map->GetParser();
        if (!p) continue;  // an identity name
        EXPECT_GT(p->GetCIDCount() + p->GetCodeCount(), 0u) << name;
        EXPECT_FALSE(p->GetCodeSpaces().empty()) << name;
        ++parsed;
    }
    EXPECT_GT(parsed, 100);
}

TEST(PDCMap, LargeMapsKeepTheLastDefinition) {
    // Enough entries for the table look-up: many wide overlapping ranges,
    // then single codes and narrower ranges over them.
    std::string text = "begincidrange\n";
    for (int i = 0; i < 20000; ++i) text += "<0000> <ffff> " + std::to_string(i) + "\n";
    text += "<0100> <01ff> 7\nendcidrange\nbegincidchar\n<0150> 99999\n<0020> 5\nendcidchar\n"
            "begincidrange\n<0020> <0021> 60000\nendcidrange\n";
    TqzPDCMapParser p(text);
    EXPECT_EQ(p.GetCode(0x0000), 19999);
    EXPECT_EQ(p.GetCode(0x0005), 19999 + 5);
    EXPECT_EQ(p.GetCode(0x0101), 8);
    EXPECT_EQ(p.GetCode(0x0150), 99999);  // a later single code over the range
    EXPECT_EQ(p.GetCode(0x0020), 60000);  // a later range over the single code
    EXPECT_EQ(p.GetCode(0x0021), 60001);
    EXPECT_EQ(p.GetCode(0x10000), -1);
}

// Ranges over codes of every length are found by search, not by trying
// each: the last range defined over a code wins, ranges that overlap,
// nest or meet are told apart at their edges, and codes up to four bytes
// (the largest code included) are looked up alike. A map of 400,000
// one-code ranges answers 50,000 three-byte codes.
TEST(PDCMap, RangeLookUpsOfEveryLength) {
    const std::string text = "begincidrange\n"
                             "<000000> <ffffff> 1\n"      // everything, defined first
                             "<010000> <01ffff> 100\n"    // a later block over it
                             "<010100> <0101ff> 5000\n"   // nested in that
                             "<0101f0> <010210> 9000\n"   // overlapping the nested one's end
                             "<fffffff0> <ffffffff> 70\n"  // four bytes, to the largest code
                             "<00ff> <00ff> 42\n"
                             "endcidrange\n";
    TqzPDCMapParser p(text);
    struct Case {
        uint32_t code;
        int64_t want;
    };
    const Case cases[] = {
        {0x000000, 1},       {0x00fffe, 1 + 0xfffe}, {0x0000ff, 42},     {0x010000, 100},
        {0x0100ff, 355},     {0x010100, 5000},       {0x0101ef, 5239},   {0x0101f0, 9000},
        {0x010210, 9032},    {0x010211, 100 + 0x211}, {0x01ffff, 100 + 0xffff}, {0x020000, 1 + 0x20000},
        {0xffffff, 1 + 0xffffff}, {0x1000000, -1},   {0xffffffef, -1},   {0xfffffff0, 70},
        {0xffffffff, 85},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetCID(c.code), c.want) << std::hex << c.code;
        EXPECT_EQ(p.GetCode(c.code), c.want) << std::hex << c.code;
    }

    std::string big = "begincodespacerange <000000> <ffffff> endcodespacerange\n";
    for (int block = 0; block < 400; ++block) {
        big += "begincidrange\n";
        for (int i = 0; i < 1000; ++i) {
            const int code = 0x100000 + (block * 1000 + i) * 3;
            char line[48];
            std::snprintf(line, sizeof line, "<%06x> <%06x> %d\n", code, code, block * 1000 + i);
            big += line;
        }
        big += "endcidrange\n";
    }
    TqzPDCMapParser many(big);
    ASSERT_EQ(many.GetCIDCount(), 400000u);
    int64_t sum = 0, want = 0;
    for (int i = 0; i < 50000; ++i) {
        const int n = (i * 7919) % 400000;
        sum += many.GetCode(static_cast<uint32_t>(0x100000 + n * 3));
        want += n;
        EXPECT_EQ(many.GetCode(static_cast<uint32_t>(0x100000 + n * 3 + 1)), -1);
    }
    EXPECT_EQ(sum, want);
}

// A stream's decoded bytes, read in blocks: longer than a block, cut at a
// bound inside one, and a compressed stream cut short (what decodes before
// the cut stays). The reference is zlib's own tool on the same data.
TEST(PDCMap, StreamBytesReadWholeCutAndDamaged) {
    ORIVANT_REQUIRE_TOOL("zlib-flate");
    TempDir dir;
    std::string plain;
    for (int i = 0; plain.size() < 100000; ++i) plain += std::to_string(i * 7919 % 100003) + (i % 13 ? " " : "\n");
    writeFile(dir / "plain", plain);
    const CommandResult packed = run({"sh", "-c", "zlib-flate -compress < '" + (dir / "plain").string() + "'"});
    ASSERT_EQ(packed.exitCode, 0);
    struct Case {
        const char* name;
        std::string data;
        size_t max;
        size_t expect;  // bytes, at least: all for whole streams
    };
    const Case cases[] = {
        {"whole", packed.out, 1 << 20, plain.size()},
        {"cut at a bound", packed.out, 20000, 20000},
        {"compressed data cut short", packed.out.substr(0, packed.out.size() / 2), 1 << 20, plain.size() / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
        const int n = pdf.addStream("<< /Filter /FlateDecode", c.data);
        TqzPDBaseDoc doc;
        doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()), "");
        auto* stream = dynamic_cast<TqzPDStream*>(doc.GetObject(static_cast<uint32_t>(n)));
        ASSERT_NE(stream, nullptr);
        const std::string bytes = ReadPDStreamBytes(stream, c.max);
        EXPECT_GE(bytes.size(), c.expect);
        EXPECT_LE(bytes.size(), std::min(c.max, plain.size()));
        EXPECT_EQ(bytes, plain.substr(0, bytes.size()));
        // A second read starts again from the beginning.
        EXPECT_EQ(ReadPDStreamBytes(stream, c.max), bytes);
    }
}

// An empty destination maps a code to no characters; whichever definition
// of a code comes last wins, an empty one, a single code or a range, and a
// map's own definitions win over its parent's.
TEST(PDCMap, EmptyDestinationsMapToNothing) {
    TqzPDCMapParser map("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "6 beginbfchar <0003> <> <03f2> < > <0392> <> <0010> <0041> <0011> <> <0012> <0042>\n"
                        "endbfchar\n"
                        "1 beginbfchar <0010> <> endbfchar\n"
                        "1 beginbfchar <0011> <0043> endbfchar\n"
                        "1 beginbfrange <0392> <0393> <0061> endbfrange\n"
                        "1 beginbfchar <0012> <> endbfchar\n");
    const struct {
        uint32_t code;
        bool nothing;
    } cases[] = {{0x0003, true},  {0x03F2, true},  {0x0010, true},  {0x0011, false},
                 {0x0392, false}, {0x0393, false}, {0x0012, true},  {0x0004, false}};
    for (const auto& c : cases) EXPECT_EQ(map.MapsToNothing(c.code), c.nothing) << std::hex << c.code;
    EXPECT_EQ(map.GetCode(0x0011), 0x43);
    EXPECT_EQ(map.GetCode(0x0392), 0x61);

    TqzPDCMapParser::TqzCMapResolver resolver = [](std::string_view) -> std::optional<std::string> {
        return "2 beginbfchar <20> <> <21> <> endbfchar";
    };
    TqzPDCMapParser child("/Base usecmap 1 beginbfchar <21> <0058> endbfchar", resolver);
    EXPECT_TRUE(child.MapsToNothing(0x20));
    EXPECT_FALSE(child.MapsToNothing(0x21));
    EXPECT_EQ(child.GetCode(0x21), 0x58);
    TqzPDCMapParser childFirst("1 beginbfchar <20> <0058> endbfchar /Base usecmap", resolver);
    EXPECT_FALSE(childFirst.MapsToNothing(0x20)) << "the map's own definition wins over its parent's";
}

// Unicode destinations of several UTF-16 units: a surrogate pair is one
// character past U+FFFF; a text of several characters is kept whole, its
// first character being the code's value. Along a range the last unit
// steps (a range of pairs walks the characters past U+FFFF; a ligature's
// last letter goes up), in short ranges and long ones, across a byte
// boundary of the source code, in the array form, behind a later single
// code, through a parent map, and in a map large enough for the table
// look-up.
TEST(PDCMap, DestinationsOfSeveralUnits) {
    const std::string own = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "3 beginbfchar <0001> <D835DC00> <0002> <D835DC000041> <0003> <006600660069> endbfchar\n"
                            "7 beginbfrange\n"
                            "<0010> <0013> <D835DC00>\n"
                            "<0020> <0023> <00660069>\n"
                            "<0100> <0300> <00660069>\n"
                            "<04FE> <0502> <D83DDE00>\n"
                            "<05FE> <0601> <00660069>\n"
                            "<0700> <0702> [<00660069> <D835DC01> <0043>]\n"
                            "<0800> <0803> <00660069>\n"
                            "endbfrange\n"
                            "1 beginbfchar <0801> <0041> endbfchar\n";
    struct Case {
        uint32_t code;
        int64_t value;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {0x0001, 0x1D400, u""},
        {0x0002, 0x1D400, u"\U0001D400A"},
        {0x0003, 'f', u"ffi"},
        {0x0010, 0x1D400, u""},
        {0x0013, 0x1D403, u""},
        {0x0020, 'f', u"fi"},
        {0x0021, 'f', u"fj"},
        {0x0023, 'f', u"fl"},
        {0x0100, 'f', u"fi"},  // a range over 256 codes
        {0x0101, 'f', u"fj"},
        {0x0300, 'f', std::u16string(u"f") + char16_t(0x69 + 0x200)},
        {0x04FF, 0x1F601, u""},  // across a byte boundary of the code
        {0x0500, 0x1F602, u""},
        {0x0502, 0x1F604, u""},
        {0x05FF, 'f', u"fj"},
        {0x0600, 'f', u"fk"},
        {0x0700, 'f', u"fi"},
        {0x0701, 0x1D401, u""},
        {0x0702, 'C', u""},
        {0x0800, 'f', u"fi"},
        {0x0801, 'A', u""},  // a later single code over the range
        {0x0802, 'f', u"fk"},
        {0x0303, -1, u""},
    };
    auto check = [&](const TqzPDCMapParser& p, const char* what) {
        for (const Case& c : cases) {
            EXPECT_EQ(p.GetCode(c.code), c.value) << what << " " << std::hex << c.code;
            EXPECT_EQ(p.GetText(c.code), c.text) << what << " " << std::hex << c.code;
        }
    };
    check(TqzPDCMapParser(own), "small map");
    // Enough entries for the table look-up, all on codes the cases leave alone.
    std::string filler = "300 beginbfchar\n";
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "<%04X> <0041>\n", 0x9000 + i);
        filler += line;
    }
    check(TqzPDCMapParser(own + filler + "endbfchar\n"), "large map");
    TqzPDCMapParser::TqzCMapResolver resolver = [&](std::string_view) -> std::optional<std::string> { return own; };
    check(TqzPDCMapParser("/Base usecmap 1 beginbfchar <9999> <00410042> endbfchar", resolver), "parent map");
}

// The collections' own maps give characters past U+FFFF as code points:
// Adobe-Japan1 CID 13706 is U+20BB7, reached by the CID through an
// identity map and by its UTF-16 code through UniJIS-UTF16-H.
TEST(PDCMap, CollectionCharactersPastTheBasicPlane) {
    if (!FindCMapFile("", "UniJIS-UTF16-H")) GTEST_SKIP() << "poppler-data missing";
    auto id = TqzPDCMap::MakeCMap("Adobe-Japan1-UCS2", "Identity-H", "");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->CIDToUnicode(0x358A), 0x20BB7);
    EXPECT_EQ(id->CIDToUnicode(843), 0x3042);
    auto utf16 = TqzPDCMap::MakeCMap("", "UniJIS-UTF16-H", "");
    ASSERT_TRUE(utf16);
    int n = 0;
    EXPECT_EQ(utf16->CodeToCID("\xD8\x42\xDF\xB7", 0, n), 0x358A);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(utf16->GetCID("\xD8\x42\xDF\xB7", 0, n, false), 0x20BB7u);
}
