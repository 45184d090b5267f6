// Shaping for written text: each run's glyphs, clusters, advances and
// offsets are what hb-shape gives for the same text and face; runs of mixed
// direction come in visual order; characters the font lacks come from the
// first font of the alphabetical list that has them; controls need no font.

#include "TestSupport.h"
#include "qzFont.h"
#include "qzUniscribe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace orivant::test;

namespace {

struct Run {
    std::u16string text;
    int32_t index = 0, count = 0;
    bool complex = false;
    TqzGlyphInfoList glyphs;
};

std::vector<Run> Analyze(std::u16string_view text, const std::string& family, int32_t size = 1000) {
    std::vector<Run> runs;
    TqzGlyphInfo::StringAnalyze(text, TqzFont(family, size, 0, 0),
                                [&](std::u16string_view t, int32_t i, int32_t n, bool c, TqzGlyphInfoList& g) {
                                    runs.push_back({std::u16string(t), i, n, c, std::move(g)});
                                });
    return runs;
}


struct PeerGlyph {
    long g, cl, dx, dy, ax;
};

// hb-shape's glyphs for the text in the face, in font units.
std::vector<PeerGlyph> HbShape(const TqzShapingFace& face, std::u16string_view text) {
    const auto res = run({"hb-shape", "--output-format=json", "--no-glyph-names", "--utf8-clusters",
                          "--face-index=" + std::to_string(face.Index), face.File, utf8(text)});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    std::vector<PeerGlyph> out;
    const std::regex item(R"(\{"g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))");
    for (auto it = std::sregex_iterator(res.out.begin(), res.out.end(), item); it != std::sregex_iterator(); ++it)
        out.push_back({std::stol((*it)[1]), std::stol((*it)[2]), std::stol((*it)[3]), std::stol((*it)[4]),
                       std::stol((*it)[5])});
    return out;
}

// UTF-16 index of a UTF-8 byte offset (hb-shape's clusters with --utf8-clusters).
long Utf16Index(std::u16string_view text, long utf8Offset) {
    long bytes = 0, units = 0;
    for (size_t i = 0; i < text.size() && bytes < utf8Offset; ++i, ++units) bytes += long(utf8(text.substr(i, 1)).size());
    return units;
}

struct Line {
    const char* what;
    std::u16string text;
    std::string family;
    bool rtl;
};

const std::vector<Line>& lines() {
    static const std::vector<Line> all = {
        {"Latin ligature and kerning", u"office AVATAR", "DejaVu Sans", false},
        {"Latin", u"Waffle Tea", "Noto Sans", false},
        {"Arabic", u"مرحبا بالعالم", "Noto Sans Arabic", true},
        {"Persian", u"سلام دنیای زیبا", "Noto Naskh Arabic", true},
        {"Hebrew", u"שָׁלוֹם עוֹלָם", "Noto Sans Hebrew", true},
        {"Devanagari", u"नमस्ते दुनिया किताब", "Noto Sans Devanagari", false},
        {"Chinese", u"你好世界，中文", "Noto Sans CJK SC", false},
    };
    return all;
}

TEST(qzUniscribe, GlyphsAreHbShapesForEachScript) {
    ORIVANT_REQUIRE_TOOL("hb-shape");
    for (const Line& line : lines()) {
        SCOPED_TRACE(line.what);
        const auto runs = Analyze(line.text, line.family);
        ASSERT_EQ(runs.size(), 1u);
        const TqzGlyphInfoList& glyphs = runs[0].glyphs;
        ASSERT_FALSE(glyphs.empty());
        EXPECT_EQ(glyphs[0].FontName(), line.family);
        EXPECT_EQ(runs[0].complex, line.rtl || std::string(line.what) == "Devanagari");
        const TqzShapingFace& face = *glyphs[0].Face();
        const auto peer = HbShape(face, line.text);
        ASSERT_EQ(peer.size(), glyphs.size());
        const double scale = 1000.0 / face.UnitsPerEm;
        for (size_t i = 0; i < peer.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(glyphs[i].ID(), peer[i].g);
            EXPECT_EQ(glyphs[i].Cluster(), Utf16Index(line.text, peer[i].cl));
            EXPECT_EQ(glyphs[i].AdvWidth(), std::lround(peer[i].ax * scale));
            EXPECT_EQ(glyphs[i].XOffset(), std::lround(peer[i].dx * scale));
            EXPECT_EQ(glyphs[i].YOffset(), std::lround(peer[i].dy * scale));
            EXPECT_EQ(glyphs[i].Position(), int32_t(i));
        }
        // Every character is carried by exactly one glyph: the clusters'
        // texts, taken in logical order, give the line back.
        std::vector<const TqzGlyphInfo*> byCluster;
        for (const auto& g : glyphs)
            if (!g.Chars().empty()) byCluster.push_back(&g);
        std::stable_sort(byCluster.begin(), byCluster.end(),
                         [](auto* a, auto* b) { return a->Cluster() < b->Cluster(); });
        std::u16string back;
        for (auto* g : byCluster) back += g->Chars();
        EXPECT_TRUE(back == line.text);
    }
}

TEST(qzUniscribe, LigatureCarriesItsCharacters) {
    const auto runs = Analyze(u"office", "DejaVu Sans");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].glyphs.size(), 4u);  // o, ffi, c, e
    EXPECT_TRUE(runs[0].glyphs[1].Chars() == u"ffi");
    EXPECT_FALSE(runs[0].complex);
}

TEST(qzUniscribe, MixedDirectionsComeInVisualOrder) {
    // "abc", then an Arabic word, then "xyz": three runs, the Arabic one
    // right to left between the two others.
    const std::u16string text = u"abc مرحبا xyz";
    const auto runs = Analyze(text, "DejaVu Sans");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].text == u"abc ");
    EXPECT_TRUE(runs[1].text == u"مرحبا");
    EXPECT_TRUE(runs[2].text == u" xyz");
    EXPECT_TRUE(runs[1].complex);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[size_t(i)].index, i);
        EXPECT_EQ(runs[size_t(i)].count, 3);
    }
    // Right to left inside: the last letter's glyph is drawn first.
    EXPECT_TRUE(runs[1].glyphs.front().Chars() == u"ا");
    // A right-to-left paragraph puts its first run on the right.
    const auto rtl = Analyze(u"مرحبا abc", "DejaVu Sans");
    ASSERT_EQ(rtl.size(), 2u);
    EXPECT_TRUE(rtl[0].text == u"abc");
    EXPECT_TRUE(rtl[1].text == u"مرحبا ");
}

TEST(qzUniscribe, MissingGlyphsFallBackByCoverage) {
    // DejaVu Sans has no Chinese: the run goes to the first family of the
    // list that covers it, the Latin run stays.
    const auto runs = Analyze(u"Hi 你好", "DejaVu Sans");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].glyphs.at(0).FontName(), "DejaVu Sans");
    const std::string& fallback = runs[1].glyphs.at(0).FontName();
    EXPECT_NE(fallback, "DejaVu Sans");
    const auto& list = ScreenFontList();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_NE(std::find(list.begin(), list.end(), fallback), list.end());
    for (const auto& g : runs[1].glyphs) EXPECT_NE(g.ID(), 0);
    // An unknown family falls back as well.
    const auto unknown = Analyze(u"Hello", "No Such Family Here");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].glyphs.size(), 5u);
}

TEST(qzUniscribe, EdgeTexts) {
    // Nothing for an empty text.
    EXPECT_TRUE(Analyze(u"", "DejaVu Sans").empty());
    // Controls and joiners count as present and draw nothing.
    const auto tab = Analyze(u"a\tb\u200Dc", "DejaVu Sans");
    ASSERT_EQ(tab.size(), 1u);
    EXPECT_EQ(tab[0].glyphs.size(), 3u);
    EXPECT_EQ(tab[0].glyphs[0].FontName(), "DejaVu Sans");
    // Characters no installed font has: the run comes with no glyphs, and
    // the search ends.
    const auto none = Analyze(u"\U0010FFFD\U0010FFFD", "DejaVu Sans");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].glyphs.empty());
    // A lone surrogate is no crash.
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_NO_FATAL_FAILURE(Analyze(lone + u"x", "DejaVu Sans"));
    // Running numbers go on across runs.
    const auto two = Analyze(u"ab אב", "DejaVu Sans");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].glyphs.at(0).Position(), int32_t(two[0].glyphs.size()));
}

}  // namespace
