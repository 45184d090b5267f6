// Nested runs (forms, Type 3 glyph procedures) stand on a floor of their
// own: a stray Q inside them cannot undo the saves of the page around
// them, and saves they leave open are closed when they end. Each page
// below draws a red square after the nested run under a clip of the page;
// the peers keep the clip, and so must we. Save depths past the limit end
// as calmly.

#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDContentStream.h"
#include "PDState.h"
#include "PeerLine.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <string>

using namespace orivant::test;

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Object 5: a form; 6: a Type 3 font whose glyph /a is object 7.
std::string NestingPdf(const std::string& page, const std::string& form, const std::string& glyph) {
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                             "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> "
                             "/FirstChar 97 /LastChar 97 /Widths [100] >>";
    return onePagePdf("[0 0 216 216]", "<< /XObject << /F 5 0 R >> /Font << /T 6 0 R >> >>", page, "",
                      {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", form), font, Stream("", glyph)});
}

struct NestingCase {
    const char* name;
    std::string page, form, glyph;
    // A point of the page (in points, y up) that must stay white, and one
    // that must be red.
    double whiteX, whiteY, redX, redY;
};

TEST(PDContentNesting, StrayAndOpenSavesKeepThePageClip) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    // Edges on whole pixels at 72 and 150 dpi.
    const std::string clip = "36 36 144 144 re W n ";
    const std::string red = " 1 0 0 rg 0 0 216 216 re f";
    const std::string deep = Repeat("q ", 1100);
    const std::vector<NestingCase> cases = {
        {"form with more Q than q", "q " + clip + "/F Do" + red + " Q", "Q Q Q 0 0 1 rg 0 0 20 20 re f", "0 0 d0",
         10, 10, 100, 100},
        {"form that leaves its q open", "q " + clip + "/F Do" + red + " Q",
         "q q 0 0 10 10 re W n 0 0 1 rg 0 0 10 10 re f", "0 0 d0", 10, 10, 140, 140},
        {"glyph with more Q than q", "q " + clip + "BT /T 30 Tf 60 60 Td (a) Tj ET" + red + " Q", "",
         "100 0 d0 Q Q 0 0 100 100 re f", 10, 10, 100, 130},
        {"glyph that leaves its q open", "q " + clip + "BT /T 30 Tf 60 60 Td (aa) Tj ET" + red + " Q", "",
         "100 0 d0 q q 0 0 50 50 re W n 0 0 100 100 re f", 10, 10, 140, 140},
        {"saves past the limit", deep + clip + "/F Do" + red + Repeat(" Q", 1100) + " 0 1 0 rg 0 0 10 10 re f",
         "Q Q 0 0 1 rg 0 0 20 20 re f", "0 0 d0", 10, 10, 100, 100},
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path file = dir / "n.pdf";
        writeFile(file, NestingPdf(c.page, c.form, c.glyph));
        for (int dpi : {72, 150}) ExpectAtPeerLine(file, 1, dpi, c.name);
        const Rendered r = RenderFile(file, 72);
        ASSERT_FALSE(r.Image.isNull());
        const auto px = [&](double x, double y) { return r.Image.pixel(int(x), int(216 - y)); };
        EXPECT_EQ(px(c.whiteX, c.whiteY), qRgb(255, 255, 255)) << "outside the page's clip";
        EXPECT_EQ(px(c.redX, c.redY), qRgb(255, 0, 0)) << "inside the page's clip";
    }
}

// Counts fills; takes Type 3 glyphs by running their procedures.
class FillCounter : public TqzPDExportDevice {
public:
    FillCounter() { FInterpretType3Chars = FUseDrawChar = true; }
    void Fill(TqzPDState&) override { ++fills; }
    int64_t fills = 0;
};

// A Type 3 font (object 5) whose glyph /g0 shows Wide glyphs /g1, each of
// which shows Wide glyphs /g2, and so on down Levels; the last one fills a
// square. The page shows /g0 once from each of Streams content streams.
std::string FanPdf(int Levels, int Wide, int Streams) {
    MiniPdf pdf;
    std::string contents, procs, names;
    for (int k = 0; k < Streams; ++k) contents += "4 0 R ";
    for (int i = 0; i < Levels; ++i) {
        procs += "/g" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
        names += "/g" + std::to_string(i) + " ";
    }
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T 5 0 R >> >> "
            "/Contents [" + contents + "] >>");
    pdf.addStream("<<", "BT /T 100 Tf 20 50 Td (a) Tj ET");
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << " + procs + ">> /Encoding << /Differences [97 " + names + "] >> /FirstChar 97 "
            "/LastChar " + std::to_string(96 + Levels) + " /Widths [" + Repeat("1000 ", Levels) +
            "] /Resources << /Font << /T 5 0 R >> >> >>");
    for (int i = 0; i < Levels; ++i) {
        const std::string body = i + 1 < Levels
                                     ? "BT /T 1000 Tf (" + std::string(Wide, static_cast<char>('b' + i)) + ") Tj ET"
                                     : "0 0 500 500 re f";
        pdf.addStream("<<", "1000 0 0 0 1000 1000 d1 " + body);
    }
    return pdf.bytes();
}

// Glyphs shown inside glyph procedures run, as pdftoppm runs them (a
// composite glyph made of others of its font draws them), but a page runs
// a bounded number of them in all, however deep and wide they fan out, and
// over all its content streams.
TEST(PDContentNesting, GlyphsInsideGlyphsRunBoundedPerPage) {
    struct Case {
        const char* name;
        int levels, wide, streams;
        int64_t fewest, most;  // fills
    };
    constexpr int64_t kBound = TqzPDContentStream::kMaxNestedType3Runs;
    const std::vector<Case> cases{
        {"composite of two glyphs of its own font", 2, 2, 1, 2, 2},
        {"three levels of ten", 4, 10, 2, 2000, 2000},
        {"five levels of sixteen", 5, 16, 1, kBound / 2, kBound},
        {"the same over two streams", 5, 16, 2, kBound / 2, kBound},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "fan.pdf", FanPdf(c.levels, c.wide, c.streams));
        auto doc = OpenDocument(dir / "fan.pdf");
        FillCounter device;
        RenderPage(*doc, 1, device, 72);
        EXPECT_GE(device.fills, c.fewest);
        EXPECT_LE(device.fills, c.most);
    }
}

// The device hears one restore for each save it heard, whatever the
// nested content does with q and Q.
TEST(PDContentNesting, DeviceSavesStayMatched) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"Q Q Q", "q /F Do Q"},
        {"q q q", "q /F Do Q"},
        {"Q q Q Q q", "/F Do /F Do Q"},
        {"q Q Q", Repeat("q ", 1100) + "/F Do BT /T 10 Tf (aa) Tj ET" + Repeat("Q ", 1200)},
    };
    for (const auto& [form, page] : forms) {
        SCOPED_TRACE(form + " in " + page.substr(0, 40));
        writeFile(dir / "m.pdf", NestingPdf(page, form, "0 0 d0 " + form));
        auto doc = OpenDocument(dir / "m.pdf");
        TqzRecordingDevice device;
        RenderPage(*doc, 1, device, 72);
        int depth = 0, lowest = 0;
        for (const auto& call : device.GetCalls()) {
            if (call.Name == "SaveState") ++depth;
            if (call.Name == "RestoreState") --depth;
            lowest = std::min(lowest, depth);
        }
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(lowest, 0);
    }
}

// The state a nested run starts from is a copy without the chain below
// it, whatever the depth: its Q restores nothing, its depth counts on.
TEST(PDContentNesting, CopyStandsOnItsOwnFloor) {
    auto s = std::make_unique<TqzPDState>(72, 72, 0, std::vector<double>{0, 0, 200, 200});
    for (int i = 0; i < 500; ++i) s = TqzPDState::Save(std::move(s));
    s->SetLineWidth(4);
    auto copy = s->Copy();
    EXPECT_FALSE(copy->HasSaves());
    EXPECT_EQ(copy->GetSaveDepth(), 500);
    EXPECT_EQ(copy->GetLineWidth(), 4);
    copy = TqzPDState::Save(std::move(copy));
    copy->SetLineWidth(9);
    copy = TqzPDState::Restore(std::move(copy));
    copy = TqzPDState::Restore(std::move(copy));
    EXPECT_EQ(copy->GetLineWidth(), 4) << "the Q below the floor restores nothing";
    EXPECT_EQ(s->GetLineWidth(), 4);
}

}  // namespace
