// The font outliner across the pages of a document: every page's resources
// make their own font objects, and those of one font dictionary share one
// face, so later pages draw with the glyphs and outlines the first page made,
// to the same pixels a fresh outliner gives.
#include "FontMatch.h"
#include "FontOutliner.h"
#include "FontProcessor.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "RenderCompare.h"
#include "PagePicture.h"
#include "PDImageDev.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <string_view>
#include <utility>

using namespace orivant::test;

namespace {

QImage Replayed(const TqzPagePicture& APicture) {
    QImage image(APicture.GetWidth(), APicture.GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    APicture.Replay(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

std::unique_ptr<TqzPagePicture> Render(TqzPDDocument& ADoc, int APage, TqzFontOutliner& AOutliner) {
    TqzPDImageDevice device(nullptr);
    device.SetGlyphOutliner(&AOutliner);
    RenderPage(ADoc, APage, device, 96);
    return device.TakePicture();
}

std::set<uint64_t> FontKeys(const TqzPagePicture& APicture) {
    std::set<uint64_t> keys;
    for (const auto& [font, glyph] : APicture.GetOutlineKeys()) keys.insert(font);
    return keys;
}

}  // namespace

TEST(FontOutliner, PagesOfOneDocumentShareTheFacesOfTheirFonts) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    TempDir dir;
    // Three pages in the same two fonts, each font one dictionary.
    std::string ps = "%!PS\n";
    for (int page = 1; page <= 3; ++page)
        ps += "/Times-Roman findfont 24 scalefont setfont 72 700 moveto (Page " + std::to_string(page) +
              " of the same fonts) show\n/Helvetica-Bold findfont 18 scalefont setfont 72 650 moveto "
              "(Quick brown fox " + std::to_string(page * 7) + ") show showpage\n";
    writeFile(dir / "pages.ps", ps);
    const auto made = run({"ps2pdf", (dir / "pages.ps").string(), (dir / "pages.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto doc = OpenDocument(dir / "pages.pdf");
    ASSERT_TRUE(doc);

    TqzFontOutliner shared;
    std::set<uint64_t> firstKeys;
    for (int page = 1; page <= 3; ++page) {
        const auto picture = Render(*doc, page, shared);
        ASSERT_TRUE(picture) << page;
        const std::set<uint64_t> keys = FontKeys(*picture);
        ASSERT_EQ(keys.size(), 2u) << page;
        for (uint64_t key : keys) EXPECT_NE(shared.GetProcessor(key), nullptr) << page;
        if (page == 1)
            firstKeys = keys;
        else
            EXPECT_EQ(keys, firstKeys) << "page " << page << " opened its fonts again";
        // What a fresh outliner draws for the page alone.
        TqzFontOutliner fresh;
        const auto alone = Render(*doc, page, fresh);
        ASSERT_TRUE(alone) << page;
        const QImage image = Replayed(*picture);
        EXPECT_EQ(image, Replayed(*alone)) << page;
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        EXPECT_NE(image, white) << "the page has its text";
    }
}

namespace {

// A page of text in one font that names a family and brings no file:
// TrueType, WinAnsiEncoding, /Widths from the installed face of AWidthsFrom
// (so the glyphs stand where any reader puts them).
std::string NamedFontPage(const std::string& ABaseFont, const std::string& AWidthsFrom, bool ABold, bool AItalic,
                          int AFlags) {
    uint8_t err = 0;
    auto face = TqzFontProcessor::FromSystemFont(AWidthsFrom, ABold, AItalic, 1000, err);
    std::string widths = "[";
    for (int c = 32; c <= 126; ++c)
        widths += std::to_string(face ? static_cast<int>(face->GetGlyphWidths()[size_t(c)]) : 600) + " ";
    widths += "]";
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /" + ABaseFont +
                             " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths " + widths +
                             " /FontDescriptor 6 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /" + ABaseFont + " /Flags " +
                                   std::to_string(AFlags) +
                                   " /FontBBox [-200 -250 1300 950] /ItalicAngle 0 /Ascent 900 /Descent -230 "
                                   "/CapHeight 700 /StemV 80 >>";
    return onePagePdf("[0 0 400 160]", "<< /Font << /F1 5 0 R >> >>",
                      "BT /F1 34 Tf 12 100 Td (Handgloves Rag) Tj 0 -60 Td (qwerty 0123 &@) Tj ET", "",
                      {font, descriptor});
}

// The family and style names of the face fontconfig matches for AFamily
// when that is the family or one of its metric aliases; empty when none is.
std::pair<std::string, std::string> MetricAliasFace(std::string_view AFamily) {
    std::string path;
    int32_t index = 0;
    if (!MatchSystemFontFile(AFamily, false, false, true, true, path, index)) return {};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return {};
    std::pair<std::string, std::string> names;
    FT_Face face = nullptr;
    if (!FT_New_Face(library, path.c_str(), index, &face)) {
        names = {face->family_name ? face->family_name : "", face->style_name ? face->style_name : ""};
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return names;
}

}  // namespace

// A font without a file of its own is drawn with the installed family of its
// name, found through the font map (the name as it is, or cleaned of blanks,
// commas, signs, "PS", "MT" and its style words, the style noted), else by
// fontconfig's match with its metric aliases; the stand-ins by the flags
// only when no family matches, and the standard 14 from their URW faces.
// pdftoppm draws such pages with the same faces.
TEST(FontOutliner, FontsWithoutFilesDrawInTheirInstalledFamily) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const struct {
        const char* baseFont;
        const char* widthsFrom;
        bool bold, italic;
        int flags;
        const char* family;  // the face's family drawn with
        const char* style;   // its style name
        bool peer = true;    // pdftoppm finds the same face
    } cases[] = {
        {"DejaVuSans", "DejaVu Sans", false, false, 32, "DejaVu Sans", "Book"},
        {"DejaVuSans-Bold", "DejaVu Sans", true, false, 32, "DejaVu Sans", "Bold"},
        {"DejaVuSerif,BoldItalic", "DejaVu Serif", true, true, 34, "DejaVu Serif", "Bold Italic"},
        {"DejaVuSansMono-Oblique", "DejaVu Sans Mono", false, true, 33, "DejaVu Sans Mono", "Oblique"},
        {"LiberationSerif-Italic", "Liberation Serif", false, true, 34, "Liberation Serif", "Italic"},
        // Whichever face fontconfig binds to Arial Narrow as its metric
        // alias (Liberation Sans Narrow or Nimbus Sans Narrow): see below.
        {"ArialNarrow", "", false, false, 32, "", ""},
        // The standard 14 keep their URW faces; no family: the stand-in.
        {"Arial,Bold", "Nimbus Sans", true, false, 32, "Nimbus Sans", "Bold", false},
        {"NoSuchFamilyAnywhere", "Nimbus Roman", false, false, 34, "Nimbus Roman", "Regular", false},
        // Families the configuration only prefers for a generic name are
        // no match for a name.
        {"ArialUnicodeMS", "Nimbus Sans", false, false, 32, "Nimbus Sans", "Regular", false},
        {"Verdana-Bold", "Nimbus Sans", true, false, 32, "Nimbus Sans", "Bold", false},
    };
    // Arial Narrow's installed metric alias, by the match the engine's
    // faces come from. Without one (the tests' pinned configuration has
    // none), the stand-in by the flags, which pdftoppm draws when the page
    // names it: that page is the peer's then.
    auto [narrowFamily, narrowStyle] = MetricAliasFace("ArialNarrow");
    const bool narrowInstalled = !narrowFamily.empty();
    if (!narrowInstalled) narrowFamily = "Nimbus Sans", narrowStyle = "Regular";
    for (auto c : cases) {
        SCOPED_TRACE(c.baseFont);
        std::string peerBaseFont = c.baseFont;
        if (std::string_view(c.baseFont) == "ArialNarrow") {
            c.widthsFrom = c.family = narrowFamily.c_str(), c.style = narrowStyle.c_str();
            if (!narrowInstalled) peerBaseFont = "NimbusSans-Regular";
        }
        TempDir dir;
        const auto file = dir / "named.pdf";
        writeFile(file, NamedFontPage(c.baseFont, c.widthsFrom, c.bold, c.italic, c.flags));
        auto doc = OpenDocument(file);
        TqzFontOutliner outliner;
        const auto picture = Render(*doc, 1, outliner);
        ASSERT_TRUE(picture);
        const std::set<uint64_t> keys = FontKeys(*picture);
        ASSERT_EQ(keys.size(), 1u);
        TqzFontProcessor* face = outliner.GetProcessor(*keys.begin());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetFamilyName(), c.family);
        EXPECT_EQ(face->GetStyleName(), c.style);
        if (!c.peer) continue;
        const auto peerFile = dir / "peer.pdf";
        writeFile(peerFile, NamedFontPage(peerBaseFont, c.widthsFrom, c.bold, c.italic, c.flags));
        const double psnr = Psnr(Replayed(*picture), RenderPeer(peerFile));
        EXPECT_GE(psnr, 26) << "the same face as pdftoppm's for " << peerBaseFont;
    }
}

// A font map handed in wins over the installed fonts' own: a family it
// names for the font's name is the one drawn with.
TEST(FontOutliner, TheFontMapHandedInIsTheOneLookedUp) {
    TempDir dir;
    const auto file = dir / "mapped.pdf";
    writeFile(file, NamedFontPage("CourseBodyFont", "DejaVu Serif", false, false, 32));
    auto doc = OpenDocument(file);
    const TqzFontMap map{{"CourseBodyFont", "DejaVu Serif"}};
    TqzFontOutliner outliner;
    outliner.SetFontList(&map);
    const auto picture = Render(*doc, 1, outliner);
    ASSERT_TRUE(picture);
    const std::set<uint64_t> keys = FontKeys(*picture);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_NE(outliner.GetProcessor(*keys.begin()), nullptr);
    EXPECT_EQ(outliner.GetProcessor(*keys.begin())->GetFamilyName(), "DejaVu Serif");
    TqzFontOutliner unmapped;
    const auto standIn = Render(*doc, 1, unmapped);
    ASSERT_TRUE(standIn);
    EXPECT_EQ(unmapped.GetProcessor(*FontKeys(*standIn).begin())->GetFamilyName(), "Nimbus Sans");
}

// The image device hands its font map (the document's screen-font map) to
// the font outliner it draws with, whichever of the two it is given first.
TEST(FontOutliner, TheImageDeviceLendsItsFontMap) {
    TempDir dir;
    const auto file = dir / "mapped.pdf";
    writeFile(file, NamedFontPage("CourseBodyFont", "DejaVu Serif", false, false, 32));
    auto doc = OpenDocument(file);
    const TqzFontMap map{{"CourseBodyFont", "DejaVu Serif"}};
    for (bool mapFirst : {true, false}) {
        SCOPED_TRACE(mapFirst ? "map first" : "outliner first");
        TqzFontOutliner outliner;
        TqzPDImageDevice device(nullptr);
        if (mapFirst) device.SetFontList(&map);
        device.SetGlyphOutliner(&outliner);
        if (!mapFirst) device.SetFontList(&map);
        EXPECT_EQ(outliner.GetFontList(), &map);
        RenderPage(*doc, 1, device, 96);
        const auto picture = device.TakePicture();
        ASSERT_TRUE(picture);
        const std::set<uint64_t> keys = FontKeys(*picture);
        ASSERT_EQ(keys.size(), 1u);
        ASSERT_NE(outliner.GetProcessor(*keys.begin()), nullptr);
        EXPECT_EQ(outliner.GetProcessor(*keys.begin())->GetFamilyName(), "DejaVu Serif");
    }
}
