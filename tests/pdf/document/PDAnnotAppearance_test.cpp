// Appearances drawn again after an edit through orivant-pdfannots: a
// colour change shows in every kind whose look holds the colour, as
// pdftoppm and mutool draw the saved file; a text change leaves alone the
// look of a kind whose text is not part of it, and draws a free text's
// text in the font its default appearance names.

#include "../core/PDFBuilder.h"
#include "AnnotFixtures.h"
#include "PageDrawFixtures.h"
#include "PDBaseDoc.h"
#include "PDName.h"
#include "PDStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

#ifdef ORIVANT_PDFANNOTS
const std::string kAnnotsTool = ORIVANT_PDFANNOTS;
#else
const std::string kAnnotsTool;
#endif

// A page 200 x 200 with one annotation (object 5) whose own appearance
// is object 6, drawn in yellow.
struct Fixture {
    const char* name;
    std::string annot;       // the annotation's entries
    std::string form;        // the appearance's entries (/BBox, /Resources)
    std::string appearance;  // its content
};

std::string FixtureFile(const Fixture& AFixture) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Cour 7 0 R >> >> >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R /Annots [5 0 R] >>");
    pdf.addStream("<<", "");
    pdf.add("<< /Type /Annot " + AFixture.annot + " /F 4 /AP << /N 6 0 R >> >>");
    pdf.addStream("<< /Type /XObject /Subtype /Form " + AFixture.form, AFixture.appearance);
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    return pdf.bytes();
}

// The speech bubble of the note fixtures, as another program draws it.
const std::string kBubble = "3 21 m 21 21 l 21 8 l 11 8 l 6 3 l 7 8 l 3 8 l h B 6.5 17.5 m 17.5 17.5 l S ";

const std::vector<Fixture>& Fixtures() {
    static const std::vector<Fixture> fixtures = {
        {"highlight", "/Subtype /Highlight /Rect [40 90 160 110] /QuadPoints [40 110 160 110 40 90 160 90] /C [1 1 0]",
         "/BBox [40 90 160 110] /Resources << /ExtGState << /G << /BM /Multiply >> >> >>",
         "/G gs 1 1 0 rg 40 90 120 20 re f"},
        {"underline", "/Subtype /Underline /Rect [40 90 160 110] /QuadPoints [40 110 160 110 40 90 160 90] /C [1 1 0]",
         "/BBox [40 90 160 110]", "1 1 0 RG 2 w 40 92 m 160 92 l S"},
        {"squiggly", "/Subtype /Squiggly /Rect [40 90 160 110] /QuadPoints [40 110 160 110 40 90 160 90] /C [1 1 0]",
         "/BBox [40 90 160 110]", "1 1 0 RG 1 w 40 91 m 44 94 l 48 91 l 52 94 l 56 91 l 60 94 l 64 91 l S"},
        {"strikeout", "/Subtype /StrikeOut /Rect [40 90 160 110] /QuadPoints [40 110 160 110 40 90 160 90] /C [1 1 0]",
         "/BBox [40 90 160 110]", "1 1 0 RG 2 w 40 100 m 160 100 l S"},
        {"square", "/Subtype /Square /Rect [40 60 160 140] /C [1 1 0] /BS << /W 4 >>", "/BBox [40 60 160 140]",
         "1 1 0 RG 4 w 42 62 116 76 re S"},
        {"line", "/Subtype /Line /Rect [30 90 170 110] /L [40 100 160 100] /C [1 1 0] /BS << /W 4 >>",
         "/BBox [30 90 170 110]", "1 1 0 RG 4 w 40 100 m 160 100 l S"},
        {"polygon", "/Subtype /Polygon /Rect [30 60 170 140] /Vertices [40 70 160 70 100 130] /C [1 1 0] /BS << /W 4 >>",
         "/BBox [30 60 170 140]", "1 1 0 RG 4 w 1 j 40 70 m 160 70 l 100 130 l h S"},
        {"caret", "/Subtype /Caret /Rect [70 70 130 130] /C [1 1 0]", "/BBox [70 70 130 130]",
         "1 1 0 rg 70 70 m 100 130 l 130 70 l h f"},
        {"attachment", "/Subtype /FileAttachment /Name /PushPin /Rect [76 76 124 124] /C [1 1 0] "
         "/FS << /Type /Filespec /F (a.txt) >>", "/BBox [0 0 24 24]",
         "1 1 0 rg 0 G 8 4 m 16 4 l 16 20 l 8 20 l h B"},
        {"circle note", "/Subtype /Text /Name /Circle /Rect [64 64 136 136] /C [1 1 0]", "/BBox [0 0 24 24]",
         "1 1 0 rg 0 G 1 w 21.5 12 m 21.5 17.247 17.247 21.5 12 21.5 c 6.753 21.5 2.5 17.247 2.5 12 c "
         "2.5 6.753 6.753 2.5 12 2.5 c 17.247 2.5 21.5 6.753 21.5 12 c h B"},
        {"cross note", "/Subtype /Text /Name /Cross /Rect [64 64 136 136] /C [1 1 0]", "/BBox [0 0 24 24]",
         "1 1 0 rg 0 G 1 w 1 j 5 2.5 m 12 9.5 l 19 2.5 l 21.5 5 l 14.5 12 l 21.5 19 l 19 21.5 l 12 14.5 l 5 21.5 l "
         "2.5 19 l 9.5 12 l 2.5 5 l h B"},
        {"comment", "/Subtype /Text /Name /Comment /Rect [64 64 136 136] /C [1 1 0] /Contents (Old)",
         "/BBox [0 0 24 24]", "1 1 0 rg 0 G 1 w 1 j " + kBubble},
        {"freetext",
         "/Subtype /FreeText /Rect [20 80 180 120] /C [1 1 0] /BS << /W 2 >> /DA (/Cour 12 Tf 0 0 0 rg) "
         "/Contents (Old)",
         "/BBox [20 80 180 120] /Resources << /Font << /Cour 7 0 R >> >>",
         "1 1 0 RG 2 w 21 81 158 38 re S BT /Cour 12 Tf 0 0 0 rg 24 104 Td (Old) Tj ET"},
    };
    return fixtures;
}

struct Pixels {
    int width = 0, height = 0;
    std::string rgb;
    bool ok() const { return width > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
    // Pixels where APredicate(r, g, b) holds.
    template <class Predicate>
    std::vector<bool> mask(Predicate APredicate) const {
        std::vector<bool> out(rgb.size() / 3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = APredicate(uint8_t(rgb[i * 3]), uint8_t(rgb[i * 3 + 1]), uint8_t(rgb[i * 3 + 2]));
        return out;
    }
};

Pixels Draw(const fs::path& AFile, bool AMupdf) {
    const fs::path out = AFile.string() + (AMupdf ? ".mu" : ".pop");
    if (AMupdf) run({"mutool", "draw", "-q", "-r", "72", "-o", out.string() + ".ppm", AFile.string(), "1"});
    else run({"pdftoppm", "-r", "72", "-singlefile", AFile.string(), out.string()});
    const std::string data = readFile(out.string() + ".ppm");
    const NetpbmHeader h = readNetpbmHeader(data);
    Pixels p;
    if (h.magic != "P6" || h.maxval != 255) return p;
    p.width = h.width, p.height = h.height;
    p.rgb = data.substr(h.dataAt);
    return p;
}

bool Yellow(uint8_t r, uint8_t g, uint8_t b) { return r > 180 && g > 180 && b < 120; }
bool Blue(uint8_t r, uint8_t g, uint8_t b) { return b > 150 && r < 110 && g < 110; }
size_t Count(const std::vector<bool>& AMask) { return static_cast<size_t>(std::count(AMask.begin(), AMask.end(), true)); }

// Intersection over union of two masks.
double Overlap(const std::vector<bool>& A, const std::vector<bool>& B) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) both += A[i] && B[i], either += A[i] || B[i];
    return either ? double(both) / double(either) : 0;
}

fs::path Edit(const fs::path& ADir, const Fixture& AFixture, const std::vector<std::string>& AEdit,
              const std::string& ASuffix) {
    const fs::path in = ADir / (std::string(AFixture.name) + ".pdf"), out = ADir / (AFixture.name + ASuffix + ".pdf");
    writeFile(in, FixtureFile(AFixture));
    std::vector<std::string> command = {kAnnotsTool, in.string(), out.string(), "--edit", "1:0"};
    command.insert(command.end(), AEdit.begin(), AEdit.end());
    const CommandResult r = run(command);
    EXPECT_EQ(r.exitCode, 0) << AFixture.name << ": " << r.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << AFixture.name;
    return out;
}

}  // namespace

// A new colour shows wherever the annotation is drawn: nothing yellow is
// left, the marks are blue, and a note keeps the icon its /Name names.
TEST(PDAnnotAppearance, ColourChangeShowsInEveryKindThatShowsIt) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    TempDir dir;
    for (const Fixture& f : Fixtures()) {
        const fs::path in = dir / (std::string(f.name) + ".pdf");
        const fs::path out = Edit(dir.path(), f, {"--color", "0,0,1"}, "-blue");
        for (const bool mupdf : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (mupdf ? " mutool" : " pdftoppm"));
            const Pixels before = Draw(in, mupdf), after = Draw(out, mupdf);
            ASSERT_TRUE(before.ok() && after.ok());
            ASSERT_GT(Count(before.mask(Yellow)), 20u);  // the fixture shows
            EXPECT_EQ(Count(after.mask(Yellow)), 0u);
            EXPECT_GT(Count(after.mask(Blue)), 20u);
            if (std::string(f.name) == "comment" || std::string(f.name).ends_with(" note")) {
                // Still the bubble, not another icon.
                EXPECT_GT(Overlap(before.mask(Yellow), after.mask(Blue)), 0.8);
            }
        }
    }
}

// A text edit keeps the look where the text is not part of it: the saved
// file draws exactly as before (pdftoppm and mutool).
TEST(PDAnnotAppearance, TextChangeKeepsALookTheTextIsNoPartOf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    TempDir dir;
    for (const Fixture& f : Fixtures()) {
        if (std::string(f.name) == "freetext") continue;
        const fs::path in = dir / (std::string(f.name) + ".pdf");
        const fs::path out = Edit(dir.path(), f, {"--contents", "A new text"}, "-text");
        const CommandResult listed = run({kAnnotsTool, out.string()});
        EXPECT_NE(listed.out.find("\"contents\": \"A new text\""), std::string::npos) << f.name << listed.out;
        for (const bool mupdf : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (mupdf ? " mutool" : " pdftoppm"));
            const Pixels before = Draw(in, mupdf), after = Draw(out, mupdf);
            ASSERT_TRUE(before.ok() && after.ok());
            ASSERT_EQ(before.rgb.size(), after.rgb.size());
            size_t differ = 0;
            for (size_t i = 0; i < before.rgb.size(); ++i) differ += before.rgb[i] != after.rgb[i];
            EXPECT_EQ(differ, 0u);
        }
    }
}

// A free text's new text is drawn in the font and size its /DA names
// (/Cour 12: the form's Courier), as the text was before.
TEST(PDAnnotAppearance, FreeTextKeepsTheFontItsDefaultAppearanceNames) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    TempDir dir;
    const auto free = std::find_if(Fixtures().begin(), Fixtures().end(),
                                   [](const Fixture& f) { return std::string(f.name) == "freetext"; });
    ASSERT_NE(free, Fixtures().end());
    // The /DA's font found in the form's resources (also when it is
    // stored at generation 1), and, without one there, the standard font
    // its name stands for.
    for (const auto& [inForm, generation] : {std::pair{true, 0}, std::pair{true, 1}, std::pair{false, 0}}) {
        SCOPED_TRACE(std::to_string(inForm) + " generation " + std::to_string(generation));
        Fixture f = *free;
        if (!inForm) f.form = "/BBox [20 80 180 120]", f.appearance = "BT /Cour 12 Tf (Old) Tj ET";
        std::string file = FixtureFile(f);
        if (generation) {
            // The font, object 7, at generation 1: its header, the
            // references to it and its cross-reference entry.
            const auto replaceAll = [&](const std::string& AFrom, const std::string& ATo) {
                for (size_t at = file.find(AFrom); at != std::string::npos; at = file.find(AFrom, at + ATo.size()))
                    file.replace(at, AFrom.size(), ATo);
            };
            replaceAll("7 0 R", "7 1 R");
            replaceAll("\n7 0 obj", "\n7 1 obj");
            size_t entry = file.find("xref\n");
            for (int i = 0; i < 7 && entry != std::string::npos; ++i) entry = file.find(" n \n", entry + 1);
            ASSERT_NE(entry, std::string::npos);
            file.replace(entry - 5, 5, "00001");
        }
        if (!inForm) {
            // No /DR either: the name alone says Courier.
            const std::string dr = "/DR << /Font << /Cour 7 0 R >> >>";
            const size_t at = file.find(dr);
            ASSERT_NE(at, std::string::npos);
            file.replace(at, dr.size(), std::string(dr.size(), ' '));
        }
        const fs::path in = dir / "free.pdf", out = dir / "free-text.pdf";
        writeFile(in, file);
        const CommandResult r = run({kAnnotsTool, in.string(), out.string(), "--edit", "1:0", "--contents", "Mmm iii"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        auto l = LoadPage(readFile(out));
        ASSERT_EQ(l.annots().size(), 1u);
        auto* annot = dynamic_cast<TqzPDDictionary*>(l.annots()[0]->GetBaseObject());
        ASSERT_NE(annot, nullptr);
        auto* ap = dynamic_cast<TqzPDDictionary*>(annot->LookUp("AP"));
        auto* normal = ap ? dynamic_cast<TqzPDStream*>(ap->LookUp("N")) : nullptr;
        ASSERT_NE(normal, nullptr);
        auto* resources = dynamic_cast<TqzPDDictionary*>(normal->GetDict()->LookUp("Resources"));
        auto* fonts = resources ? dynamic_cast<TqzPDDictionary*>(resources->LookUp("Font")) : nullptr;
        auto* cour = fonts ? dynamic_cast<TqzPDDictionary*>(fonts->LookUp("Cour")) : nullptr;
        ASSERT_NE(cour, nullptr) << (fonts ? pdf::describe(fonts) : std::string("no fonts"));
        auto* base = dynamic_cast<TqzPDName*>(cour->LookUp("BaseFont"));
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->GetValue(), "Courier");
        const std::string content = StreamBytes(normal);
        EXPECT_NE(content.find("/Cour 12 Tf"), std::string::npos) << content;
        // pdftotext finds the new text where it was drawn, as wide as
        // Courier draws seven characters at 12 points (7 x 7.2).
        const std::string boxes = run({"pdftotext", "-bbox", out.string(), "-"}).out;
        const size_t word = boxes.find(">Mmm<");
        ASSERT_NE(word, std::string::npos) << boxes;
        const size_t xMin = boxes.rfind("xMin=\"", word), xMax = boxes.rfind("xMax=\"", word);
        ASSERT_TRUE(xMin != std::string::npos && xMax != std::string::npos);
        const double width = std::stod(boxes.substr(xMax + 6)) - std::stod(boxes.substr(xMin + 6));
        EXPECT_NEAR(width, 3 * 7.2, 0.5) << boxes;
    }
}

// A free text's new text is drawn inside its box in the colour its /DA
// gives (any colour space; black when it names none, whatever /DS says,
// as pdftoppm and mutool draw a free text), and a box without a border
// gets none.
TEST(PDAnnotAppearance, FreeTextTextSitsInItsBoxInItsDefaultAppearanceColour) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    struct Row {
        const char* name;
        std::string annot;
        double top, bottom;  // the box's edges in points (page 200 high)
        bool (*ink)(uint8_t, uint8_t, uint8_t);    // the text's own colour
        bool (*wrong)(uint8_t, uint8_t, uint8_t);  // a colour the text must not have
    };
    const auto black = [](uint8_t r, uint8_t g, uint8_t b) { return r < 90 && g < 90 && b < 90; };
    const auto tinted = [](uint8_t r, uint8_t g, uint8_t b) { return std::max({r, g, b}) - std::min({r, g, b}) > 60; };
    const auto cyan = [](uint8_t r, uint8_t g, uint8_t b) { return g > r + 60 && b > r + 60; };
    const auto neutralDark = [](uint8_t r, uint8_t g, uint8_t b) {
        return r < 110 && std::abs(int(r) - int(g)) < 30 && std::abs(int(g) - int(b)) < 30;
    };
    const auto grey = [](uint8_t r, uint8_t g, uint8_t b) {
        return r > 130 && r < 175 && std::abs(int(r) - int(g)) < 12 && std::abs(int(g) - int(b)) < 12;
    };
    const auto dark = [](uint8_t r, uint8_t g, uint8_t b) { return r < 110 || g < 110 || b < 110; };
    const std::vector<Row> rows = {
        {"cmyk", "/Rect [20 80 180 120] /DA (/Cour 12 Tf 1 0 0 0 k)", 120, 80, cyan, neutralDark},
        {"grey", "/Rect [20 80 180 120] /DA (/Cour 12 Tf 0.6 g)", 120, 80, grey, dark},
        // /DS's red is not the text's colour while /DA is there.
        {"styled", "/Rect [20 80 180 120] /DA (/Cour 9 Tf) /DS (font: Courier 9pt;color:#FF0000)", 120, 80, black,
         tinted},
        // A box barely taller than the text holds all of it: as much ink
        // as the same text in a tall box (the row before).
        {"low", "/Rect [20 90 180 100] /DA (/Cour 9 Tf 0 g)", 100, 90, black, tinted},
        // A border colour without a border width: no border.
        {"unbordered", "/Rect [20 80 180 120] /C [1 1 0] /DA (/Cour 12 Tf 0 g)", 120, 80, black, tinted},
        {"zero border", "/Rect [20 80 180 120] /C [1 1 0] /Border [0 0 0] /DA (/Cour 12 Tf 0 g)", 120, 80, black,
         tinted},
    };
    std::map<std::string, size_t> inked9;  // ink of the 9 point rows, by renderer
    TempDir dir;
    for (const Row& row : rows) {
        const Fixture f{row.name, "/Subtype /FreeText " + row.annot + " /Contents (Old)",
                        "/BBox [20 80 180 120] /Resources << /Font << /Cour 7 0 R >> >>",
                        "BT /Cour 12 Tf 0 0 1 rg 24 104 Td (Old) Tj ET"};
        const fs::path out = Edit(dir.path(), f, {"--contents", "WWWW"}, "-text");
        for (const bool mupdf : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (mupdf ? " mutool" : " pdftoppm"));
            const Pixels after = Draw(out, mupdf);
            ASSERT_TRUE(after.ok());
            const std::vector<bool> inked = after.mask(row.ink);
            const std::vector<bool> marked =
                after.mask([](uint8_t r, uint8_t g, uint8_t b) { return r < 235 || g < 235 || b < 235; });
            size_t inside = 0, outside = 0, edge = 0;
            for (size_t i = 0; i < marked.size(); ++i) {
                if (!marked[i]) continue;
                const int x = int(i % size_t(after.width)), y = int(i / size_t(after.width));
                const bool in = x >= 20 && x < 180 && y >= 200 - row.top && y < 200 - row.bottom;
                (in ? inside : outside) += 1;
                edge += x == 20 || x == 179 || y == int(200 - row.top) || y == int(200 - row.bottom) - 1;
            }
            EXPECT_EQ(outside, 0u);
            EXPECT_EQ(edge, 0u);  // no border
            EXPECT_GT(Count(inked), 4u);
            EXPECT_EQ(Count(after.mask(row.wrong)), 0u);
            EXPECT_GT(inside, 40u);
            if (row.name == std::string("styled")) inked9[mupdf ? "mu" : "pop"] = inside;
            if (row.name == std::string("low")) EXPECT_GT(double(inside), 0.9 * double(inked9[mupdf ? "mu" : "pop"]));
        }
    }
}

// A callout free text keeps its callout line on a text edit, and its text
// box stays within the /RD inset.
TEST(PDAnnotAppearance, CalloutKeepsItsLineOnATextChange) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    TempDir dir;
    const Fixture f{"callout",
                    "/Subtype /FreeText /IT /FreeTextCallout /Rect [20 20 180 140] /RD [60 0 0 80] "
                    "/CL [30 30 60 60 80 90] /LE /OpenArrow /C [1 1 0] /BS << /W 2 >> /DA (/Cour 12 Tf 0 g) "
                    "/Contents (Old)",
                    "/BBox [20 20 180 140] /Resources << /Font << /Cour 7 0 R >> >>",
                    "1 1 0 RG 2 w 81 91 98 48 re S 30 30 m 60 60 l 80 90 l S BT /Cour 12 Tf 84 120 Td (Old) Tj ET"};
    const fs::path out = Edit(dir.path(), f, {"--contents", "New"}, "-text");
    for (const bool mupdf : {false, true}) {
        SCOPED_TRACE(mupdf ? "mutool" : "pdftoppm");
        const Pixels after = Draw(out, mupdf);
        ASSERT_TRUE(after.ok());
        const std::vector<bool> yellow = after.mask(Yellow);
        // Along the line, and on the box's left edge (x 81) but not left of it.
        for (const auto& [x, y] : {std::pair{40, 40}, std::pair{50, 50}, std::pair{70, 75}, std::pair{81, 115}}) {
            bool found = false;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    found = found || yellow[size_t(200 - y + dy) * size_t(after.width) + size_t(x + dx)];
            EXPECT_TRUE(found) << x << "," << y;
        }
        EXPECT_FALSE(yellow[size_t(200 - 130) * size_t(after.width) + 30]);
    }
}
