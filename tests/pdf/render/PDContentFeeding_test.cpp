// How the interpreter feeds a device by the device's flags, seen through a
// search device that asks for each way: whole strings through RawTextOut
// or glyph by glyph, a composite font's codes as the string holds them or
// as the font resolves them, and forms drawn by the device or run.

#include "PDExportDevice.h"
#include "PDForm.h"
#include "PDState.h"
#include "PageText.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

struct Flags {
    bool ByGlyph = true;
    bool CIDToGID = true;
    bool DrawForm = false;
};

// A search device that asks for the feeding of AFlags and notes what comes.
class FeedingDevice : public TqzSearchDevice {
public:
    FeedingDevice(TqzWideStringList* AList, Flags AFlags) : TqzSearchDevice(AList) {
        FUseDrawChar = AFlags.ByGlyph;
        FCIDToGIDNeeded = AFlags.CIDToGID;
        FUseDrawForm = AFlags.DrawForm;
    }
    struct Raw {
        double X, Y;
        std::string Text;
    };
    std::vector<Raw> RawTexts;
    std::vector<uint32_t> Codes;
    int Forms = 0, Fills = 0;

    void RawTextOut(TqzPDState& State, double X, double Y, std::string_view AText) override {
        RawTexts.push_back({X, Y, std::string(AText)});
        TqzSearchDevice::RawTextOut(State, X, Y, AText);
    }
    void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                  std::string_view CharName) override {
        Codes.push_back(Code);
        TqzSearchDevice::DrawChar(State, X, Y, Dx, Dy, Code, CharName);
    }
    void DrawFormXObject(TqzPDState& State, TqzPDForm& Form) override {
        ++Forms;
        TqzSearchDevice::DrawFormXObject(State, Form);
    }
    void Fill(TqzPDState& State) override {
        ++Fills;
        TqzSearchDevice::Fill(State);
    }
};

// Helvetica as F1; F2 a composite font over Arial (not embedded) whose
// ToUnicode maps the code 0024 to "A" and 0025 to "B"; a form Fm that fills
// a square.
std::filesystem::path FeedingPage(const TempDir& ADir) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "2 beginbfchar <0024> <0041> <0025> <0042> endbfchar\nendcmap CMapName currentdict /CMap defineresource pop "
        "end end";
    const std::string content =
        "BT /F1 10 Tf 10 100 Td (Hello) Tj (World) Tj ET\n"
        "BT /F2 10 Tf 10 50 Td <00240025> Tj ET\n"
        "/Fm Do\n";
    return WriteOnePage(
        ADir, content,
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /F2 5 0 R >> /XObject << /Fm 8 0 R "
        ">> >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R] "
         "/ToUnicode 7 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(Identity) /Supplement 0 >> /DW 600 >>",
         "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 15 >>\nstream\n0 0 10 10 re f\n\nendstream"});
}

struct Fed {
    std::unique_ptr<TqzWideStringList> List = std::make_unique<TqzWideStringList>(true);
    std::unique_ptr<FeedingDevice> Device;
};

Fed Feed(const std::filesystem::path& AFile, Flags AFlags) {
    Fed f;
    f.Device = std::make_unique<FeedingDevice>(f.List.get(), AFlags);
    auto doc = OpenDocument(AFile);
    RenderPage(*doc, 1, *f.Device, 72);
    return f;
}

}  // namespace

TEST(PDContentFeeding, WholeStringsOrGlyphs) {
    TempDir dir;
    const auto file = FeedingPage(dir);
    // Whole strings: each shown string once, at the position the glyphs
    // before it moved to; no glyph calls.
    Fed whole = Feed(file, {.ByGlyph = false});
    ASSERT_EQ(whole.Device->RawTexts.size(), 3u);
    EXPECT_EQ(whole.Device->RawTexts[0].Text, "Hello");
    EXPECT_EQ(whole.Device->RawTexts[1].Text, "World");
    EXPECT_EQ(whole.Device->RawTexts[2].Text, std::string("\x00\x24\x00\x25", 4));
    // Helvetica's "Hello" is 2.279 em: 22.79 at 10 points.
    EXPECT_NEAR(whole.Device->RawTexts[1].X - whole.Device->RawTexts[0].X, 22.79, 0.01);
    EXPECT_EQ(whole.Device->RawTexts[1].Y, whole.Device->RawTexts[0].Y);
    EXPECT_TRUE(whole.Device->Codes.empty());

    // Glyph by glyph: no whole strings, one call per character.
    Fed glyphs = Feed(file, {.ByGlyph = true});
    EXPECT_TRUE(glyphs.Device->RawTexts.empty());
    EXPECT_EQ(glyphs.Device->Codes.size(), 12u);
    ASSERT_GE(glyphs.List->GetCount(), 2);
    EXPECT_EQ(utf8(glyphs.List->Get(0)), "HelloWorld");
    EXPECT_EQ(utf8(glyphs.List->Get(1)), "AB");
}

TEST(PDContentFeeding, CompositeCodes) {
    TempDir dir;
    const auto file = FeedingPage(dir);
    const struct {
        bool cidToGid;
        std::vector<uint32_t> codes;  // of the composite string
    } cases[] = {
        {false, {0x24, 0x25}},  // as the string holds them
        {true, {0x41, 0x42}},   // as the font resolves them (its ToUnicode, not embedded)
    };
    std::vector<std::vector<uint32_t>> simple;
    for (const auto& c : cases) {
        Fed fed = Feed(file, {.CIDToGID = c.cidToGid});
        const auto& codes = fed.Device->Codes;
        ASSERT_EQ(codes.size(), 12u) << c.cidToGid;
        EXPECT_EQ(std::vector<uint32_t>(codes.end() - 2, codes.end()), c.codes) << c.cidToGid;
        simple.emplace_back(codes.begin(), codes.begin() + 10);
    }
    // Simple fonts are fed the same either way.
    EXPECT_EQ(simple[0], simple[1]);
}

TEST(PDContentFeeding, FormsDrawnByTheDeviceOrRun) {
    TempDir dir;
    const auto file = FeedingPage(dir);
    Fed own = Feed(file, {.DrawForm = true});
    EXPECT_EQ(own.Device->Forms, 1);
    EXPECT_EQ(own.Device->Fills, 0);
    Fed run = Feed(file, {.DrawForm = false});
    EXPECT_EQ(run.Device->Forms, 0);
    EXPECT_EQ(run.Device->Fills, 1);
}
