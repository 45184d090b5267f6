// The font processor over real font files: metrics against the standard
// metrics the fonts are compatible with, flags, system fonts through the
// pinned fontconfig, outlines by code, index and name, and the errors.

#include "FontConfigLoad.h"
#include "FontProcessor.h"
#include "PDBuiltInFontMap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

using namespace orivant::test;

namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";

#define REQUIRE_FILE(path)                                                        \
    do {                                                                          \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " missing"; \
    } while (0)

}  // namespace

TEST(FontProcessor, MetricsOfTrueTypeFaces) {
    REQUIRE_FILE(kLiberation + "LiberationSans-Regular.ttf");
    uint8_t err = 255;
    TqzFontProcessor sans(kLiberation + "LiberationSans-Regular.ttf", err, 12);
    ASSERT_EQ(err, fperr::kOk);
    EXPECT_DOUBLE_EQ(sans.GetUnitsPerEm(), 2.048);
    EXPECT_EQ(sans.GetFlag(), 32u);  // proportional sans: Nonsymbolic only
    EXPECT_EQ(sans.GetFirstCharCode(), 32);
    EXPECT_EQ(sans.GetLastCharCode(), 255);
    EXPECT_EQ(sans.GetFamilyName(), "Liberation Sans");
    EXPECT_EQ(sans.GetPostscriptName(), "LiberationSans");
    EXPECT_EQ(sans.GetCapHeight(), 688);  // glyph units
    EXPECT_GT(sans.GetAscent(), 800);
    EXPECT_LT(sans.GetDescent(), -100);
    // Metric-compatible with Helvetica: every printable ASCII width agrees.
    auto helv = TqzBuiltInFont::MakeBuiltInFont("Helvetica");
    for (int c = 33; c < 127; ++c)
        EXPECT_NEAR(sans.GetGlyphWidths()[c], helv->GetWidth(qzfontdata::kWinAnsiEncoding[c]), 1) << char(c);
    EXPECT_EQ(sans.GetGlyphWidths()[10], 0);
    EXPECT_DOUBLE_EQ(sans.GetTextWidth(u"AA"), 2 * std::round(0.667 * 12));
    EXPECT_EQ(sans.GetTextHeight(u""), 0);

    TqzFontProcessor serif(kLiberation + "LiberationSerif-Regular.ttf", err, 12);
    EXPECT_EQ(serif.GetFlag(), 34u);
    TqzFontProcessor mono(kLiberation + "LiberationMono-Regular.ttf", err, 12);
    EXPECT_EQ(mono.GetFlag() & 1u, 1u);
    TqzFontProcessor italic(kLiberation + "LiberationSans-Italic.ttf", err, 12);
    EXPECT_LT(italic.GetItalicAngle(), 0);
    EXPECT_EQ(italic.GetFlag() & 64u, 64u);
}

TEST(FontProcessor, ErrorsAndSystemFonts) {
    uint8_t err = 0;
    TqzFontProcessor missing("/nonexistent/font.ttf", err, 12);
    EXPECT_EQ(err, fperr::kBadFace);
    TqzFontProcessor garbage(std::vector<uint8_t>(100, 0x41), err, 12);
    EXPECT_EQ(err, fperr::kBadFace);
    TqzGlyphOutline out;
    EXPECT_EQ(garbage.DecomposeOutlineGlyph('A', 0, TqzGlyphKind::gkCharCode, out, 12), fperr::kBadFace);
    EXPECT_EQ(garbage.GetTextWidth(u"A"), 0);

    auto arial = TqzFontProcessor::FromSystemFont("Arial", true, false, 10, err);
    ASSERT_TRUE(arial) << int(err);  // through the metric alias
    EXPECT_EQ(arial->GetFamilyName(), "Liberation Sans");
    EXPECT_EQ(arial->GetStyleName(), "Bold");
    EXPECT_EQ(TqzFontProcessor::FromSystemFont("No Such Family Anywhere", false, false, 10, err), nullptr);
    EXPECT_EQ(err, fperr::kNoFontData);
}

TEST(FontProcessor, Outlines) {
    REQUIRE_FILE(kLiberation + "LiberationSans-Regular.ttf");
    uint8_t err = 0;
    TqzFontProcessor sans(kLiberation + "LiberationSans-Regular.ttf", err, 12);
    TqzGlyphOutline out;
    ASSERT_EQ(sans.DecomposeOutlineGlyph('H', 0, TqzGlyphKind::gkCharCode, out, 1000), fperr::kOk);
    ASSERT_FALSE(out.Points.empty());
    EXPECT_EQ(out.Points[0], 1);  // starts with a move
    EXPECT_NEAR(out.AdvanceX, 722, 1);
    // y grows downwards: the top of the H lies above the baseline.
    double minY = 0;
    for (size_t i = 0; i < out.Points.size();) {
        const int n = out.Points[i] == 3 ? 2 : out.Points[i] == 4 ? 3 : 1;
        for (int k = 0; k < n; ++k) minY = std::min(minY, out.Points[i + 2 + 2 * k]);
        i += 1 + 2 * n;
    }
    EXPECT_NEAR(minY, -688, 2);

    // A code the face cannot map: error, no callback.
    int calls = 0;
    double x = 5;
    EXPECT_EQ(sans.DrawGlyph(0x4E00, TqzGlyphKind::gkCharCode, {}, 12, [&](const TqzGlyphOutline&) { ++calls; }, false, x, 0),
              fperr::kNoGlyph);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(x, 5);
    // Drawn at the pen: points shifted, pen moved by the advance.
    TqzGlyphOutline drawn;
    ASSERT_EQ(sans.DrawGlyph('H', TqzGlyphKind::gkCharCode, {}, 1000,
                             [&](const TqzGlyphOutline& o) { drawn = o; }, false, x, 100),
              fperr::kOk);
    EXPECT_DOUBLE_EQ(drawn.Points[1], out.Points[1] + 5);
    EXPECT_DOUBLE_EQ(drawn.Points[2], out.Points[2] + 100);
    EXPECT_NEAR(x, 727, 1);
}

TEST(FontProcessor, Type1FromBytesByName) {
    REQUIRE_FILE(kUrwType1 + "NimbusSans-Regular.t1");
    const std::string bytes = readFile(kUrwType1 + "NimbusSans-Regular.t1");
    uint8_t err = 255;
    TqzFontProcessor t1(std::vector<uint8_t>(bytes.begin(), bytes.end()), err, 10);
    ASSERT_EQ(err, fperr::kOk);
    TqzGlyphOutline out;
    ASSERT_EQ(t1.DecomposeOutlineGlyph(0, 0, TqzGlyphKind::gkGlyphName, out, 1000, "A"), fperr::kOk);
    EXPECT_NEAR(out.AdvanceX, 667, 0.5);  // Helvetica's A
    EXPECT_EQ(out.Points[0], 1);
    bool cubic = false;
    for (size_t i = 0; i < out.Points.size();) {
        const int n = out.Points[i] == 3 ? 2 : out.Points[i] == 4 ? 3 : 1;
        cubic = cubic || out.Points[i] == 4;
        i += 1 + 2 * n;
    }
    EXPECT_FALSE(cubic);  // "A" is straight lines only
    ASSERT_EQ(t1.DecomposeOutlineGlyph(0, 0, TqzGlyphKind::gkGlyphName, out, 10, "O"), fperr::kOk);
    EXPECT_EQ(out.Points[out.Points.size() - 7], 4);  // its curves are cubic
    EXPECT_EQ(t1.DecomposeOutlineGlyph(0, 0, TqzGlyphKind::gkGlyphName, out, 10, "nosuchglyph"), fperr::kNoGlyph);
    EXPECT_EQ(t1.DecomposeOutlineGlyph(0, 3, TqzGlyphKind::gkGlyphIndex, out, 10), fperr::kOk);
}

TEST(FontProcessor, DamagedFontFiles) {
    REQUIRE_FILE(kLiberation + "LiberationSans-Regular.ttf");
    const std::string bytes = readFile(kLiberation + "LiberationSans-Regular.ttf");
    // Cut short, and with every 97th byte changed: never a crash, only
    // errors or odd outlines.
    std::vector<std::vector<uint8_t>> damaged;
    damaged.emplace_back(bytes.begin(), bytes.begin() + 5000);
    std::vector<uint8_t> flipped(bytes.begin(), bytes.end());
    for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    damaged.push_back(flipped);
    for (auto& d : damaged) {
        uint8_t err = 0;
        TqzFontProcessor p(d, err, 12);
        TqzGlyphOutline out;
        for (uint32_t g = 0; g < 300; ++g) p.DecomposeOutlineGlyph(0, g, TqzGlyphKind::gkGlyphIndex, out, 12);
        for (uint32_t c = 32; c < 300; ++c) p.DecomposeOutlineGlyph(c, 0, TqzGlyphKind::gkCharCode, out, 12);
        p.GetTextWidth(u"Hello");
    }
}

// fontconfig's list loads on a thread of its own while lookups start on
// others: every lookup waits for it and finds what fc-match finds, and a
// second start or a wait without a load changes nothing.
TEST(FontProcessor, SystemFontLookupsBesideTheBackgroundLoad) {
    ORIVANT_REQUIRE_TOOL("fc-match");
    const CommandResult peer = run({"fc-match", "-f", "%{file}", "Arial:bold"});
    ASSERT_EQ(peer.exitCode, 0);
    WaitForFontConfig();
    StartFontConfigLoad();
    StartFontConfigLoad();
    std::vector<std::string> files(4);
    std::vector<std::thread> threads;
    for (auto& file : files)
        threads.emplace_back([&file] {
            int32_t index = -1;
            if (!FindSystemFontFile("Arial", true, false, file, index)) file = "none";
        });
    for (auto& t : threads) t.join();
    WaitForFontConfig();
    for (const auto& file : files) EXPECT_EQ(file, peer.out);
}

namespace {

struct Handed {
    TqzPointsList Points;
    double AdvanceX = 0, AdvanceY = 0;
};

void Collect(void* AUserData, const TqzPointsList& APoints, bool, bool, double AdvanceY, double AdvanceX) {
    static_cast<std::vector<Handed>*>(AUserData)->push_back({APoints, AdvanceX, AdvanceY});
}

}  // namespace

// The string outliners: every glyph of a text in turn, each moved to the
// pen, which then moves by the glyph's advance; the pen of the outliner by
// kind carries over from call to call. A glyph the face lacks is not handed
// over and its error is returned when it is the last; an empty text
// returns 0 at once.
TEST(FontProcessor, StringOutliners) {
    REQUIRE_FILE(kLiberation + "LiberationSans-Regular.ttf");
    uint8_t err = 0;
    TqzFontProcessor sans(kLiberation + "LiberationSans-Regular.ttf", err, 12);
    ASSERT_EQ(err, fperr::kOk);
    TqzGlyphOutline h, i;
    ASSERT_EQ(sans.DecomposeOutlineGlyph('H', 0, TqzGlyphKind::gkCharCode, h, 1000), fperr::kOk);
    ASSERT_EQ(sans.DecomposeOutlineGlyph('i', 0, TqzGlyphKind::gkCharCode, i, 1000), fperr::kOk);

    std::vector<Handed> got;
    ASSERT_EQ(sans.DecomposeOutlineGlyph(u"Hi", 1000, TqzGlyphKind::gkCharCode, Collect, &got, false), fperr::kOk);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Points, h.Points);
    ASSERT_EQ(got[1].Points.size(), i.Points.size());
    EXPECT_DOUBLE_EQ(got[1].Points[1], i.Points[1] + h.AdvanceX) << "x moved by the first advance";
    EXPECT_DOUBLE_EQ(got[1].Points[2], i.Points[2]) << "y unchanged";
    EXPECT_DOUBLE_EQ(got[1].AdvanceX, i.AdvanceX);
    EXPECT_DOUBLE_EQ(sans.GetNextXPos(), h.AdvanceX + i.AdvanceX);
    // The next call goes on from there; a glyph the face lacks is skipped
    // and its error returned as the last.
    got.clear();
    EXPECT_EQ(sans.DecomposeOutlineGlyph(u"H\u4E00", 1000, TqzGlyphKind::gkCharCode, Collect, &got, false),
              fperr::kNoGlyph);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0].Points[1], h.Points[1] + h.AdvanceX + i.AdvanceX);
    got.clear();
    EXPECT_EQ(sans.DecomposeOutlineGlyph(u"", 1000, TqzGlyphKind::gkCharCode, Collect, &got, false), fperr::kOk);
    EXPECT_TRUE(got.empty());
    // By glyph name: the whole text is one name.
    TqzFontProcessor named(kLiberation + "LiberationSans-Regular.ttf", err, 12);
    EXPECT_EQ(named.DecomposeOutlineGlyph(u"H", 1000, TqzGlyphKind::gkGlyphName, Collect, &got, false), fperr::kOk);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Points, h.Points);

    // By code at a given pen: both coordinates moved, x returned moved on.
    got.clear();
    double x = 10, y = 20;
    EXPECT_EQ(sans.DecomposeOutlineGlyph(u"Hi", 1000, Collect, &got, x, y), fperr::kOk);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].Points[1], h.Points[1] + 10);
    EXPECT_DOUBLE_EQ(got[0].Points[2], h.Points[2] + 20);
    EXPECT_DOUBLE_EQ(got[1].Points[1], i.Points[1] + 10 + h.AdvanceX);
    EXPECT_DOUBLE_EQ(got[1].Points[2], i.Points[2] + 20);
    EXPECT_DOUBLE_EQ(x, 10 + h.AdvanceX + i.AdvanceX);
    EXPECT_DOUBLE_EQ(y, 20);
    x = 3;
    got.clear();
    EXPECT_EQ(sans.DecomposeOutlineGlyph(u"", 1000, Collect, &got, x, y), fperr::kOk);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(x, 3);
}

// The face's character maps and average width as FreeType reads them
// (the OS/2 average in 1000-unit glyph space; 0 for a face without that
// table), and kerning of the glyph drawer: the pair's kerning moves the
// glyph and the pen after it, so the glyphs that follow keep their place.
TEST(FontProcessor, CharacterMapsAverageWidthAndKerning) {
    const std::string sansFile = kLiberation + "LiberationSans-Regular.ttf";
    REQUIRE_FILE(sansFile);
    REQUIRE_FILE(kUrwType1 + "NimbusSans-Regular.t1");
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(library, sansFile.c_str(), 0, &ft), 0);
    const int maps = ft->num_charmaps;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    const double average = std::round(os2->xAvgCharWidth * 1000.0 / ft->units_per_EM);
    FT_Vector kern{0, 0}, back{0, 0};
    ASSERT_EQ(FT_Set_Char_Size(ft, 0, 1000 * 64, 72, 72), 0);
    const FT_UInt a = FT_Get_Char_Index(ft, 'A'), v = FT_Get_Char_Index(ft, 'V');
    ASSERT_EQ(FT_Get_Kerning(ft, a, v, FT_KERNING_DEFAULT, &kern), 0);
    ASSERT_EQ(FT_Get_Kerning(ft, v, a, FT_KERNING_DEFAULT, &back), 0);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    ASSERT_LT(kern.x, 0) << "A and V are kerned closer";

    uint8_t err = 255;
    TqzFontProcessor sans(sansFile, err, 12);
    ASSERT_EQ(err, fperr::kOk);
    EXPECT_EQ(sans.GetCharacterMapCount(), maps);
    EXPECT_GT(maps, 1);
    EXPECT_DOUBLE_EQ(sans.GetAvgWidth(), average);
    EXPECT_GT(sans.GetAvgWidth(), 300);
    TqzFontProcessor type1(kUrwType1 + "NimbusSans-Regular.t1", err, 12);
    ASSERT_EQ(err, fperr::kOk);
    EXPECT_GE(type1.GetCharacterMapCount(), 1);
    EXPECT_EQ(type1.GetAvgWidth(), 0);

    // "AVA" drawn glyph by glyph, with kerning and without.
    auto draw = [&](bool AKerning, std::vector<double>& AFirstX) {
        uint8_t e = 0;
        TqzFontProcessor face(sansFile, e, 1000);
        double x = 0;
        for (char16_t c : u"AVA") {
            if (!c) break;
            EXPECT_EQ(face.DrawGlyph(c, TqzGlyphKind::gkCharCode, {}, 1000,
                                     [&](const TqzGlyphOutline& o) { AFirstX.push_back(o.Points[1]); }, AKerning, x, 0),
                      fperr::kOk);
        }
        return x;
    };
    std::vector<double> plain, kerned;
    const double plainEnd = draw(false, plain);
    const double kernedEnd = draw(true, kerned);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(kerned.size(), 3u);
    const double k = kern.x / 64.0, kBack = back.x / 64.0;
    EXPECT_DOUBLE_EQ(kerned[0], plain[0]);
    EXPECT_DOUBLE_EQ(kerned[1], plain[1] + k) << "V moves by the pair's kerning";
    EXPECT_DOUBLE_EQ(kerned[2], plain[2] + k + kBack) << "the A after it keeps V's kerning and adds its own";
    EXPECT_DOUBLE_EQ(kernedEnd, plainEnd + k + kBack);
}
