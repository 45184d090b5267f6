// Fonts made for writing: the simple font's widths by its written encoding
// and its embedding rule, and the composite font's recorded glyphs, /W
// array and ToUnicode map, rewritten on every update.

#include "PD8bitFont.h"
#include "PDArray.h"
#include "PDCIDFont.h"
#include "PDCMap.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "TestSupport.h"
#include "qzFont.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>

using namespace orivant::test;

namespace {

TqzPDDictionary* Dict(const std::vector<TqzPDObjectPtr>& objs, size_t i) {
    return static_cast<TqzPDDictionary*>(objs.at(i).get());
}

double NumberAt(TqzPDArray* a, int32_t i) {
    double v = -999;
    PDNumberValue(a->Get(i), v);
    return v;
}

}  // namespace

TEST(PDFontWrite, StandardFontWidthsFollowTheWrittenEncoding) {
    TqzFont desc("Helvetica", 10, 0, 0);
    TqzPD8bitFont font(nullptr, desc, "F1");
    std::vector<TqzPDObjectPtr> objs;
    font.CreateFontDict(objs);
    ASSERT_EQ(objs.size(), 2u);  // descriptor, font
    TqzPDDictionary* f = Dict(objs, 1);
    EXPECT_EQ(PDNameValue(f->LookUp("Encoding")), "WinAnsiEncoding");
    EXPECT_EQ(PDNameValue(f->LookUp("BaseFont")), "Helvetica");
    auto* w = static_cast<TqzPDArray*>(f->LookUp("Widths"));
    ASSERT_EQ(w->GetLength(), 224);
    EXPECT_EQ(NumberAt(w, 0x27 - 32), 191);  // quotesingle, not StandardEncoding's quoteright
    EXPECT_EQ(NumberAt(w, 0x80 - 32), 556);  // Euro
    EXPECT_EQ(NumberAt(w, 0x81 - 32), 350);  // bullet
    for (int32_t i = 0; i < w->GetLength(); ++i) EXPECT_GE(NumberAt(w, i), 0) << i;
    auto* ref = f->LookupRefObj("FontDescriptor");
    ASSERT_TRUE(ref && ref->IsIndirectRef());
    EXPECT_EQ(ref->GetObjNumber(), objs[0]->GetObjNumber());
    EXPECT_DOUBLE_EQ(font.GetWidth(u"AA"), 2 * 6.67);
    EXPECT_EQ(font.GetPDFCharSpacing(""), 0);
    EXPECT_EQ(font.GetPDFCharSpacing("AA"), 0);  // measured by the same widths
    // A second call writes nothing more.
    font.CreateFontDict(objs);
    EXPECT_EQ(objs.size(), 2u);
}

TEST(PDFontWrite, EmbedsOnlyTrueTypeOutlines) {
    const std::string ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const std::string t1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    if (!std::filesystem::exists(ttf) || !std::filesystem::exists(t1)) GTEST_SKIP() << "fonts missing";
    TqzFont withTtf("Arial", 12, 0, 0);
    withTtf.SetFileName(ttf);
    TqzPD8bitFont a(nullptr, withTtf, "F1");
    EXPECT_TRUE(a.WillEmbed());
    std::vector<TqzPDObjectPtr> objs;
    a.CreateFontDict(objs);
    ASSERT_EQ(objs.size(), 3u);
    auto* file = static_cast<TqzPDStream*>(objs[1].get());
    int32_t len1 = 0;
    PDIntegerValue(file->GetDict()->LookUp("Length1"), len1);
    EXPECT_EQ(len1, static_cast<int32_t>(std::filesystem::file_size(ttf)));
    EXPECT_EQ(Dict(objs, 0)->LookupRefObj("FontFile2")->GetObjNumber(), objs[1]->GetObjNumber());
    EXPECT_EQ(PDNameValue(Dict(objs, 2)->LookUp("BaseFont")), "LiberationSans");
    EXPECT_EQ(a.GetCharWidthWritten('A'), 667);
    EXPECT_EQ(a.GetCharWidthWritten(0x80), 556);  // Euro through its name, not U+0080
    // The face measures whole points per glyph at 12 pt (8 for "A", written
    // 8.004): the spacing makes up the difference per character.
    EXPECT_NEAR(a.GetPDFCharSpacing("AAA"), (3 * 8 - 3 * 667 * 12 / 1000.0) / 3, 1e-9);
    EXPECT_GT(a.GetHeight(u"A"), 0);

    TqzFont withT1("Arial", 12, 0, 0);
    withT1.SetFileName(t1);
    EXPECT_FALSE(TqzPD8bitFont(nullptr, withT1, "F2").WillEmbed());
}

TEST(PDFontWrite, CompositeFontGlyphsWidthsAndToUnicode) {
    TqzFont desc("Arial", 12, 0, 0);
    TqzPDCIDFont font(nullptr, desc, "F3");
    const std::vector<TqzShapedGlyph> run1 = {{10, 500}, {11, 600}, {10, 500}};
    const std::vector<TqzShapedGlyph> run2 = {{20, 700}, {11, 600}};
    font.ProcessUniscribe(u"ABA", run1);
    font.ProcessUniscribe(u"CB", run2);
    std::vector<TqzPDObjectPtr> objs;
    font.CreateFontDict(objs);
    ASSERT_EQ(objs.size(), 4u);  // Type0, descendant, descriptor, ToUnicode
    EXPECT_EQ(PDNameValue(Dict(objs, 0)->LookUp("Encoding")), "Identity-H");
    font.Update();
    auto* w = static_cast<TqzPDArray*>(Dict(objs, 1)->LookUp("W"));
    ASSERT_EQ(w->GetLength(), 4);
    EXPECT_EQ(NumberAt(w, 0), 10);
    auto* first = static_cast<TqzPDArray*>(w->Get(1));
    ASSERT_EQ(first->GetLength(), 2);
    EXPECT_EQ(NumberAt(first, 0), 500);
    EXPECT_EQ(NumberAt(first, 1), 600);
    EXPECT_EQ(NumberAt(w, 2), 20);
    auto* toUnicode = static_cast<TqzPDStream*>(objs[3].get());
    const std::string text = ReadPDStreamBytes(toUnicode, 1 << 20);
    EXPECT_NE(text.find("<0000><FFFF>"), std::string::npos);
    TqzPDCMapParser map(text);
    EXPECT_EQ(map.GetCode(10), 'A');
    EXPECT_EQ(map.GetCode(11), 'B');
    EXPECT_EQ(map.GetCode(20), 'C');
    // A second save rewrites rather than appends.
    font.Update();
    EXPECT_EQ(ReadPDStreamBytes(toUnicode, 1 << 20), text);
    EXPECT_EQ(static_cast<TqzPDArray*>(Dict(objs, 1)->LookUp("W"))->GetLength(), 4);

    // Many glyphs: blocks of at most 100 entries.
    std::vector<TqzShapedGlyph> many;
    std::u16string chars;
    for (uint16_t g = 100; g < 350; ++g) {
        many.push_back({g, 400});
        chars += static_cast<char16_t>(0x4E00 + g);
    }
    font.ProcessUniscribe(chars, many);
    font.Update();
    const std::string big = ReadPDStreamBytes(toUnicode, 1 << 20);
    EXPECT_NE(big.find("100 beginbfrange"), std::string::npos);
    EXPECT_EQ(big.find("253 beginbfrange"), std::string::npos);
    TqzPDCMapParser bigMap(big);
    EXPECT_EQ(bigMap.GetCode(349), 0x4E00 + 349);
    EXPECT_EQ(bigMap.GetCode(10), 'A');
}

// An embedded composite font holds the glyphs used; when its file is gone
// by the time the document is written, the font goes without a program
// rather than with an empty one, which readers would take for a broken font.
TEST(PDFontWrite, CompositeFontProgramIsTheSubsetOrNone) {
    const std::filesystem::path ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(ttf)) GTEST_SKIP() << "fonts missing";
    TempDir dir;
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "file gone" : "file there");
        const std::filesystem::path copy = dir.path() / (gone ? "gone.ttf" : "there.ttf");
        std::filesystem::copy_file(ttf, copy);
        TqzFont desc("Liberation Sans", 12, 0, 0);
        desc.SetFileName(copy.string());
        TqzPDCIDFont font(nullptr, desc, "F1");
        font.ProcessUniscribe(u"AB", std::vector<TqzShapedGlyph>{{36, 667}, {37, 667}});
        std::vector<TqzPDObjectPtr> objs;
        font.CreateFontDict(objs);
        if (gone) std::filesystem::remove(copy);
        font.Update();
        // Type 0 font, descendant, descriptor, ToUnicode, program.
        ASSERT_EQ(objs.size(), 5u);
        TqzPDDictionary* descriptor = Dict(objs, 2);
        if (gone) {
            EXPECT_EQ(descriptor->LookupRefObj("FontFile2"), nullptr);
            continue;
        }
        ASSERT_NE(descriptor->LookupRefObj("FontFile2"), nullptr);
        EXPECT_EQ(descriptor->LookupRefObj("FontFile2")->GetObjNumber(), objs[4]->GetObjNumber());
        const std::string bytes = ReadPDStreamBytes(static_cast<TqzPDStream*>(objs[4].get()), 1 << 24);
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_LT(bytes.size(), std::filesystem::file_size(ttf));
    }
}

// A family that is not installed is written in the face the screen
// substitutes for it (Arial's metrics), so its /Widths are real and the
// text measures as it shows; before, every width was 0 and the glyphs of
// written text piled up on one another.
TEST(PDFontWrite, AFamilyNotInstalledGetsTheSubstitutesWidths) {
    TqzFont desc("NoSuchFamilyAnywhere", 12, 0, 0);
    TqzPD8bitFont font(nullptr, desc, "F1");
    std::vector<TqzPDObjectPtr> objs;
    font.CreateFontDict(objs);
    ASSERT_GE(objs.size(), 2u);
    TqzPDDictionary* f = Dict(objs, objs.size() - 1);
    auto* w = static_cast<TqzPDArray*>(f->LookUp("Widths"));
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->GetLength(), 'z' - 32);
    for (int c = 'A'; c <= 'z'; ++c)
        if (std::isalpha(c)) EXPECT_GT(NumberAt(w, c - 32), 100) << char(c);
    EXPECT_NEAR(NumberAt(w, 'A' - 32), 667, 1) << "Arial's (Liberation Sans') A";
    EXPECT_GT(font.GetWidth(u"Hello"), 20);
    // The face measures in whole points a glyph: the spacing makes up for
    // that rounding only.
    EXPECT_LT(std::fabs(font.GetPDFCharSpacing("Hello")), 0.5) << "the widths written are the ones measured";
    EXPECT_GT(font.GetHeight(u"H"), 0);

    // The same through the composite font.
    TqzPDCIDFont cid(nullptr, desc, "F2");
    EXPECT_GT(cid.GetWidth(u"Hello"), 20);
    EXPECT_GT(cid.GetHeight(u"H"), 0);
}

// Without a face of their own (a standard name), fonts measure a text as
// the screen does: 0.75 of its extent in pixels at 96 dpi, which TextSize
// gives as the rounded advances and the line height.
TEST(PDFontWrite, TextSizeAndTheScreenFallback) {
    TqzTextExtent size;
    TqzPDFont::TextSize(u"Hello", TqzFont("DejaVu Sans", 12, 0, 0), size);
    EXPECT_EQ(size.cx, std::round(size.cx));
    EXPECT_GT(size.cx, 12 * 96 / 72.0 * 2);  // five glyphs, more than two ems
    EXPECT_GE(size.cy, 16 * 1.1);           // ascent and descent of a 16-pixel em
    EXPECT_LE(size.cy, 16 * 1.3);
    TqzTextExtent empty;
    TqzPDFont::TextSize(u"", TqzFont("DejaVu Sans", 12, 0, 0), empty);
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, size.cy) << "a line's height, text or none";
    TqzTextExtent bold;
    TqzPDFont::TextSize(u"Hello", TqzFont("DejaVu Sans", 12, fsBold, 0), bold);
    EXPECT_GT(bold.cx, size.cx);

    // A composite font in a standard name has no face: it measures on screen.
    TqzFont helvetica("Helvetica", 20, 0, 0);
    TqzPDCIDFont cid(nullptr, helvetica, "F1");
    ASSERT_EQ(cid.GetFontProcessor(), nullptr);
    TqzTextExtent screen;
    TqzPDFont::TextSize(u"Hello", helvetica, screen);
    EXPECT_DOUBLE_EQ(cid.GetWidth(u"Hello"), 0.75 * screen.cx);
    EXPECT_DOUBLE_EQ(cid.GetHeight(u"Hello"), 0.75 * screen.cy);
    EXPECT_GT(cid.GetWidth(u"Hello"), 30);
    // A simple font in a standard name keeps the standard widths.
    TqzPD8bitFont simple(nullptr, helvetica, "F2");
    EXPECT_DOUBLE_EQ(simple.GetWidth(u"AA"), 2 * 13.34);
    EXPECT_DOUBLE_EQ(simple.GetHeight(u"A"), 0.75 * screen.cy);
}

// A font made for writing has no dictionary until the page is saved: its
// clone is made again from the same description (before, the clone read a
// null dictionary and crashed). Once written, the clone reads the font's
// own dictionary, as a read font's does.
TEST(PDFontWrite, CloneOfAFontForWriting) {
    for (const char* family : {"Helvetica", "DejaVu Sans", "NoSuchFamilyAnywhere"}) {
        TqzFont desc(family, 11, fsBold, 0);
        TqzPD8bitFont font(nullptr, desc, "F3");
        ASSERT_EQ(font.GetBaseObject(), nullptr);
        std::unique_ptr<TqzPD8bitFont> clone = font.Clone();
        ASSERT_NE(clone, nullptr) << family;
        EXPECT_EQ(clone->GetBaseObject(), nullptr) << family;
        EXPECT_EQ(clone->GetTag(), "F3") << family;
        EXPECT_EQ(clone->GetName(), font.GetName()) << family;
        EXPECT_EQ(clone->GetSize(), 11) << family;
        EXPECT_EQ(clone->GetFontEncoding(), font.GetFontEncoding()) << family;
        EXPECT_DOUBLE_EQ(clone->GetWidth(u"Hello"), font.GetWidth(u"Hello")) << family;
        for (int32_t c = 0; c < 256; ++c)
            EXPECT_EQ(clone->GetCharWidthWritten(c), font.GetCharWidthWritten(c)) << family << " " << c;

        std::vector<TqzPDObjectPtr> objs;
        font.CreateFontDict(objs);
        ASSERT_NE(font.GetBaseObject(), nullptr);
        std::unique_ptr<TqzPD8bitFont> read = font.Clone();
        ASSERT_NE(read, nullptr) << family;
        EXPECT_EQ(read->GetBaseObject(), font.GetBaseObject()) << family;
        EXPECT_EQ(read->GetTag(), "F3") << family;
        // The widths it reads are the ones written, per unit of font size.
        for (int32_t c = 'A'; c <= 'z'; ++c)
            EXPECT_NEAR(read->GetWidth(c) * 1000, font.GetCharWidthWritten(c), 1e-6) << family << " " << c;
    }
}

// Once its glyph record is let go, a composite font stays as it was last
// written: a later update does not write it as using no glyph, and glyphs
// shaped after it are not recorded.
TEST(PDFontWrite, CompositeFontLetsItsGlyphRecordGo) {
    TqzFont desc("Arial", 12, 0, 0);
    TqzPDCIDFont font(nullptr, desc, "F3");
    font.ProcessUniscribe(u"AB", std::vector<TqzShapedGlyph>{{10, 500}, {11, 600}});
    std::vector<TqzPDObjectPtr> objs;
    font.CreateFontDict(objs);
    font.Update();
    auto* toUnicode = static_cast<TqzPDStream*>(objs[3].get());
    const std::string text = ReadPDStreamBytes(toUnicode, 1 << 20);
    ASSERT_EQ(static_cast<TqzPDArray*>(Dict(objs, 1)->LookUp("W"))->GetLength(), 2);
    EXPECT_EQ(font.UsedGlyphCount(), 2u);

    font.FreeUnicribeList();
    EXPECT_EQ(font.UsedGlyphCount(), 0u);
    font.Update();
    EXPECT_EQ(ReadPDStreamBytes(toUnicode, 1 << 20), text);
    EXPECT_EQ(static_cast<TqzPDArray*>(Dict(objs, 1)->LookUp("W"))->GetLength(), 2);
    font.ProcessUniscribe(u"C", std::vector<TqzShapedGlyph>{{20, 700}});
    EXPECT_EQ(font.UsedGlyphCount(), 0u);
    font.Update();
    EXPECT_EQ(ReadPDStreamBytes(toUnicode, 1 << 20), text);
}
