// Shown text through the interpreter, the fonts and the image device: pages
// with standard and embedded fonts compared with pdftoppm, the advances of
// TJ under horizontal scaling, word spacing, and the clipping render modes.

#include "MiniPdf.h"
#include "PageText.h"
#include "PeerLine.h"
#include "RecordingDevice.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

using namespace orivant::test;

namespace {

const std::string kHelvetica = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// The glyph runs of a picture: outline index and where the glyph's origin sits.
std::vector<std::pair<uint32_t, QPointF>> GlyphOrigins(const TqzPagePicture& picture) {
    std::vector<std::pair<uint32_t, QPointF>> out;
    for (const TqzPictureItem& item : picture.GetItems())
        if (item.Op == TqzPictureOp::GlyphRun)
            for (const TqzPictureGlyph& g : item.Glyphs) out.emplace_back(g.Outline, g.Matrix.map(QPointF(0, 0)));
    return out;
}

TEST(PDContentText, PagesWithTextMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const QImage blank = [&] {
        writeFile(dir / "blank.pdf", onePagePdf("[0 0 300 120]", kHelvetica, ""));
        return RenderFile(dir / "blank.pdf").Image;
    }();
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"plain", "BT /F1 28 Tf 10 70 Td (Hello, World) Tj 0 -40 Td 0 0 1 rg (Quick fox) Tj ET"},
        {"array", "BT /F1 24 Tf 10 70 Td [(Ke) 300 (rn) -800 (ed)] TJ T* 12 TL ET"},
        {"scaled", "BT /F1 24 Tf 50 Tz 10 70 Td [(Half) -2000 (width)] TJ ET"},
        {"spaced", "BT /F1 20 Tf 15 Tw 2 Tc 24 TL 10 90 Td (a b c) Tj (d e) ' 30 -1 (f g h) \" ET"},
        {"matrix", "BT /F1 1 Tf 20 0 6 30 20 20 Tm 0.5 Ts (Slanted) Tj ET"},
        {"stroked", "BT /F1 40 Tf 1 Tr 2 w 1 0 0 RG 10 60 Td (Out) Tj 2 Tr 0 g (line) Tj ET"},
        {"hex strings", "BT /F1 28 Tf 10 70 Td <48656C6C6F2C> Tj [<20576F72> -300 <6C64>] TJ ET"},
        {"zero size", "BT /F1 0 Tf 10 60 Td (Eight points) Tj ET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / (std::string("t-") + std::to_string(&c - cases) + ".pdf");
        writeFile(file, onePagePdf("[0 0 300 120]", kHelvetica, c.content));
        const QImage ours = RenderFile(file).Image;
        EXPECT_GE(Psnr(ours, RenderPeer(file)), 20);
        EXPECT_LT(Psnr(ours, blank), 35) << "the text shows";
    }
}

TEST(PDContentText, EmbeddedTrueTypeMatchesPdftoppm) {
    ORIVANT_REQUIRE_TOOL("mutool");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const std::filesystem::path font = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no Liberation Serif";
    TempDir dir;
    writeFile(dir / "page.txt", "%%MediaBox 0 0 300 120\n%%Font F1 " + font.string() +
                                    "\nBT /F1 26 Tf 10 70 Td (Embedded glyphs) Tj 0 -40 Td (\\(x+y\\)=z) Tj ET\n");
    auto r = run({"mutool", "create", "-o", (dir / "e.pdf").string(), (dir / "page.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(Psnr(RenderFile(dir / "e.pdf").Image, RenderPeer(dir / "e.pdf")), 20);
}

// TJ numbers move by thousandths of the font size times the horizontal
// scaling; word spacing is added after the byte 32 only.
TEST(PDContentText, AdvancesFollowScalingAndSpacing) {
    TempDir dir;
    writeFile(dir / "a.pdf", onePagePdf("[0 0 300 120]", kHelvetica,
                                        "BT /F1 20 Tf 50 Tz 10 50 Td [(A) -2000 (B)] TJ ET "
                                        "BT /F1 10 Tf 100 Tz 7 Tw 10 20 Td (A A) Tj ET"));
    const Rendered r = RenderFile(dir / "a.pdf", 72);
    ASSERT_TRUE(r.Picture);
    const auto origins = GlyphOrigins(*r.Picture);
    ASSERT_EQ(origins.size(), 5u);  // the space has a (blank) glyph too
    // A of Helvetica is 667 units wide.
    EXPECT_NEAR(origins[1].second.x() - origins[0].second.x(), (0.667 * 20 + 2 * 20) * 0.5, 1e-6);
    // The space is 278 units wide and takes the word spacing.
    EXPECT_NEAR(origins[4].second.x() - origins[2].second.x(), 6.67 + 2.78 + 7, 1e-6);
    EXPECT_EQ(origins[0].first, origins[2].first) << "one outline per font and glyph";
}

// Modes 4 to 7 gather the glyphs into a clip set at ET: what is painted
// afterwards shows only inside the letters.
TEST(PDContentText, ClippingRenderModesMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    for (int mode : {4, 5, 6, 7}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path file = dir / ("m" + std::to_string(mode) + ".pdf");
        writeFile(file, onePagePdf("[0 0 300 120]", kHelvetica,
                                   "q 0 1 0 rg 1 0 0 RG BT /F1 48 Tf " + std::to_string(mode) +
                                       " Tr 10 40 Td (CLIP) Tj ET 0 0 1 rg 0 0 150 120 re f Q 0 g 200 0 50 50 re f"));
        const Rendered r = RenderFile(file);
        EXPECT_GE(Psnr(r.Image, RenderPeer(file)), 20);
        // Blue left of x=150 only inside letters: the blank middle between
        // the baseline and the page bottom stays white.
        EXPECT_EQ(r.Image.pixel(40, 150), qRgb(255, 255, 255));
        EXPECT_EQ(r.Image.pixel(300, 140), qRgb(0, 0, 0)) << "the clip ends with Q";
    }
}

}  // namespace

namespace {

// A Type 3 font whose glyphs are drawn by their procedures, in a font
// matrix of hundredths; glyph b shows itself again through the font, which
// must end.
TEST(PDContentText, Type3GlyphsRunTheirProcedures) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const std::string square = "100 0 d0 10 10 80 80 re f";
    const std::string recursive = "100 0 d0 0 0 50 100 re f BT /T3 1 Tf (b) Tj ET";
    auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                             "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a /b] >> "
                             "/FirstChar 97 /LastChar 98 /Widths [120 120] /Resources << /Font << /T3 5 0 R >> >> >>";
    writeFile(dir / "t3.pdf", onePagePdf("[0 0 300 120]", "<< /Font << /T3 5 0 R >> >>",
                                         "BT /T3 30 Tf 10 40 Td (aaba) Tj 0 0 1 rg 2 Tc (aa) Tj ET", "",
                                         {font, stream(square), stream(recursive)}));
    const Rendered r = RenderFile(dir / "t3.pdf");
    EXPECT_GE(Psnr(r.Image, RenderPeer(dir / "t3.pdf")), 20);
    const auto px = [&](double x, double y) { return r.Image.pixel(int(x * 96 / 72), int((120 - y) * 96 / 72)); };
    EXPECT_EQ(px(25, 55), qRgb(0, 0, 0)) << "first square";
    EXPECT_EQ(px(10 + 36 + 15, 55), qRgb(0, 0, 0)) << "second square, one width (120 hundredths of 30) on";
    EXPECT_EQ(px(10 + 36 * 4 + 15, 55), qRgb(0, 0, 255)) << "the run went on after the recursive glyph";
}

}  // namespace

namespace {

// In a two-byte font a code whose second byte is 32 takes no word spacing;
// only the single-byte code 32 of a simple font does.
TEST(PDContentText, WordSpacingSkipsMultiByteCodes) {
    TempDir dir;
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
                              "/DescendantFonts [6 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /DW 500 "
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                            "/FontDescriptor 7 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /Sans /Flags 32 /FontBBox [0 0 1000 1000] "
                                   "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
    writeFile(dir / "w.pdf", onePagePdf("[0 0 300 120]", "<< /Font << /F0 5 0 R >> >>",
                                        "BT /F0 20 Tf 50 Tw 10 50 Td <002000410020> Tj ET", "",
                                        {type0, cid, descriptor}));
    const Rendered r = RenderFile(dir / "w.pdf", 72);
    ASSERT_TRUE(r.Picture);
    const auto origins = GlyphOrigins(*r.Picture);
    ASSERT_GE(origins.size(), 2u);
    for (size_t i = 1; i < origins.size(); ++i)
        EXPECT_NEAR(origins[i].second.x() - origins[i - 1].second.x(), 10, 1e-6) << "no word spacing";
}

}  // namespace

namespace {

// Each Type 3 glyph is announced to the device as a character before its
// procedure runs: by its glyph name's character, else by its code; a
// device that answers true takes it as drawn and no procedure runs. A
// device that does not interpret Type 3 glyphs gets them through DrawChar,
// like any other font's, and no procedure runs.
TEST(PDContentText, Type3GlyphsAreAnnouncedAsCharacters) {
    TempDir dir;
    const std::string proc = "100 0 d0 0 0 100 100 re f";
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                             "/CharProcs << /bullet 6 0 R /Bullet 6 0 R >> /Encoding << /Differences [97 /bullet /Bullet] >> "
                             "/FirstChar 97 /LastChar 98 /Widths [100 100] >>";
    writeFile(dir / "a.pdf", onePagePdf("[0 0 300 120]", "<< /Font << /T3 5 0 R >> >>", "BT /T3 10 Tf (ab) Tj ET", "",
                                        {font, "<< /Length " + std::to_string(proc.size()) + " >>\nstream\n" + proc +
                                                   "\nendstream"}));
    auto doc = OpenDocument(dir / "a.pdf");
    for (bool takes : {false, true}) {
        TqzRecordingDevice device;
        device.SetInterpretType3Chars(true);
        device.SetType3Answer(takes);
        RenderPage(*doc, 1, device, 72);
        std::vector<double> codes;
        for (const TqzDeviceCall& c : device.GetCalls())
            if (c.Name == "BeginType3Char") codes.push_back(c.Numbers[4]);
        EXPECT_EQ(codes, (std::vector<double>{0x2022, 98}));
        EXPECT_EQ(device.Count("EndType3Char"), 2);
        EXPECT_EQ(device.Count("DrawChar"), 0);
        EXPECT_EQ(device.Count("Fill"), takes ? 0 : 2);
    }
    TqzRecordingDevice plain;
    ASSERT_FALSE(plain.GetInterpretType3Chars());
    RenderPage(*doc, 1, plain, 72);
    std::vector<std::vector<double>> drawn;
    for (const TqzDeviceCall& c : plain.GetCalls())
        if (c.Name == "DrawChar") drawn.push_back(c.Numbers);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0][4], 0x2022) << "the code GetNextChar gives";
    EXPECT_NEAR(drawn[1][0] - drawn[0][0], 10, 1e-9) << "the first glyph's advance: 100 hundredths of 10";
    EXPECT_EQ(plain.Count("BeginType3Char"), 0);
    EXPECT_EQ(plain.Count("Fill"), 0) << "no procedure ran";
}

}  // namespace

namespace {

// The glyph index of a character in a font file, through FreeType.
uint32_t GlyphIndexOf(const std::filesystem::path& AFont, char32_t ACharacter) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    uint32_t glyph = 0;
    if (FT_Init_FreeType(&library) == 0) {
        if (FT_New_Face(library, AFont.c_str(), 0, &face) == 0) {
            glyph = FT_Get_Char_Index(face, ACharacter);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    return glyph;
}

// Every text rendering mode with each kind of font, the letters "HI" (a
// square and a triangle in the Type 3 font), blue, then a red band painted
// over their lower half after ET: modes 0 to 2 paint, 3 paints nothing,
// 4 to 7 paint as 0 to 3 and clip the band to the letters. Text in mode 3
// paints nothing whatever its font, a Type 3 glyph's procedure included
// (an OCR layer over a scan), and it is still text. pdftoppm paints Type 3
// glyphs in modes 4 to 7 and clips nothing with them, where mutool clips;
// the line is drawn where they agree.
TEST(PDContentText, EveryRenderModeOfEveryFontKindMatchesThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::filesystem::path ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    ASSERT_TRUE(std::filesystem::exists(ttf));
    const std::string program = readFile(ttf);
    const auto stream = [](const std::string& AOpen, const std::string& AData) {
        return AOpen + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
    };
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 "
                                   "/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                   "/CapHeight 700 /StemV 80 /FontFile2 ";
    char cidText[16];
    std::snprintf(cidText, sizeof cidText, "<%04X%04X>", GlyphIndexOf(ttf, U'H'), GlyphIndexOf(ttf, U'I'));
    struct Kind {
        const char* name;
        std::string text;
        std::vector<std::string> objects;  // 5: the font, then what it refers to
    };
    const std::vector<Kind> kinds{
        {"standard Type 1", "(HI)", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
        {"TrueType",
         "(HI)",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 72 /LastChar 73 "
          "/Widths [722 278] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
          descriptor + "7 0 R >>", stream("<< /Length1 " + std::to_string(program.size()), program)}},
        {"CID",
         cidText,
         {"<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
          "/DescendantFonts [6 0 R] >>",
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 722 /CIDToGIDMap /Identity >>",
          descriptor + "8 0 R >>", stream("<< /Length1 " + std::to_string(program.size()), program)}},
        {"Type 3",
         "(HI)",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /sq 6 0 R /tri 7 0 R >> /Encoding << /Type /Encoding /Differences [72 /sq /tri] >> "
          "/FirstChar 72 /LastChar 73 /Widths [900 900] /Resources << >> >>",
          stream("<<", "1000 0 0 0 800 800 d1 0 0 800 800 re f"),
          stream("<<", "1000 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f")}},
    };
    TempDir dir;
    for (const Kind& kind : kinds) {
        for (int mode = 0; mode < 8; ++mode) {
            const std::string what = std::string(kind.name) + " in mode " + std::to_string(mode);
            SCOPED_TRACE(what);
            const std::filesystem::path file = dir / ("m" + std::to_string(&kind - kinds.data()) + "-" +
                                                      std::to_string(mode) + ".pdf");
            writeFile(file, onePagePdf("[0 0 200 100]", "<< /Font << /F 5 0 R >> >>",
                                       "0 0 1 rg 0 0 1 RG 2 w BT /F 60 Tf " + std::to_string(mode) + " Tr 10 30 Td " +
                                           kind.text + " Tj ET 1 0 0 rg 0 0 200 55 re f",
                                       "", kind.objects));
            ExpectAtPeerLine(file, 1, 144, what);
            const QImage ours = RenderFile(file, 72).Image;
            ASSERT_FALSE(ours.isNull());
            bool blue = false;
            for (int y = 0; y < 45 && !blue; ++y)
                for (int x = 0; x < 200 && !blue; ++x) blue = ours.pixel(x, y) == qRgb(0, 0, 255);
            if (mode == 3 || (mode == 7 && kind.name != std::string("Type 3")))
                EXPECT_FALSE(blue) << "nothing painted above the band";
            else
                EXPECT_TRUE(blue) << "the glyphs painted above the band";
            if (mode == 3 && kind.text == "(HI)")
                EXPECT_TRUE(Joined(RenderPageText(file, 1, false)).contains("HI")) << "invisible text is still text";
        }
    }
}

}  // namespace
