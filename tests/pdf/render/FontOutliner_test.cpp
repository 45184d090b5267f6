// The font outliner across the pages of a document: every page's resources
// make their own font objects, and those of one font file share one face, so
// later pages draw with the glyphs and outlines the first page made, to the
// same pixels a fresh outliner gives; what it keeps stays within its limits.
#include "FontMatch.h"
#include "FontOutliner.h"
#include "FontProcessor.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "RenderCompare.h"
#include "PagePicture.h"
#include "PDImageDev.h"
#include "PDPage.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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

// True when some pixel of the rows from AFrom to ATo is dark.
bool InkBetween(const QImage& AImage, int AFrom, int ATo) {
    for (int y = std::max(AFrom, 0); y < std::min(ATo, AImage.height()); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (qGray(AImage.pixel(x, y)) < 128) return true;
    return false;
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

namespace {

// A small TrueType file for pages of their own fonts: an embedded font
// drawn by glyph index (Type0, Identity-H, CIDToGIDMap Identity).
const std::filesystem::path kSmallFace = "/usr/share/fonts/truetype/noto/NotoSansOgham-Regular.ttf";

// Objects of a Type0 font over the font file object AFile, from object
// number AFirst on: the font, its descendant and its descriptor.
std::vector<std::string> Type0FontObjects(int AFirst, int AFile, const std::string& AName) {
    return {"<< /Type /Font /Subtype /Type0 /BaseFont /" + AName + " /Encoding /Identity-H /DescendantFonts [" +
                std::to_string(AFirst + 1) + " 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + AName +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 "
                "/CIDToGIDMap /Identity /FontDescriptor " + std::to_string(AFirst + 2) + " 0 R >>",
            "<< /Type /FontDescriptor /FontName /" + AName + " /Flags 4 /FontBBox [0 -300 1000 900] "
                "/ItalicAngle 0 /Ascent 900 /Descent -300 /CapHeight 700 /StemV 80 /FontFile2 " +
                std::to_string(AFile) + " 0 R >>"};
}

// The glyphs every page shows, by index.
const char* const kSmallFaceText = "<0001000200030004000500060007000800090001>";

// A document of APages pages, each in a font of its own: the small face with
// bytes after its tables that tell the files apart (FreeType reads the
// tables only, so every page draws the same glyphs).
std::string PagesOfTheirOwnFonts(int APages, const std::filesystem::path& AFace = kSmallFace) {
    const std::string face = readFile(AFace);
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("");
    std::string kids;
    for (int p = 0; p < APages; ++p) {
        const int page = pdf.add("");
        const int content =
            pdf.addStream("<<", std::string("BT /F1 40 Tf 20 40 Td ") + kSmallFaceText + " Tj ET");
        const int file = pdf.addStream("<< /Length1 " + std::to_string(face.size() + 8),
                                       face + "page" + std::to_string(1000 + p));
        const int font = file + 1;
        for (const std::string& o : Type0FontObjects(font, file, "Page" + std::to_string(p))) pdf.add(o);
        pdf.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 100] /Resources << /Font << /F1 " +
                          std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
        kids += std::to_string(page) + " 0 R ";
    }
    pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>");
    return pdf.bytes();
}

// A one-page document (480 x 200 points) showing AContent in fonts F1,
// F2, ... of the small face, font n over the file AFileOf[n] of AFiles.
std::unique_ptr<TqzPDDocument> PageOfFonts(const TempDir& ADir, const std::string& AContent,
                                           const std::vector<std::string>& AFiles, const std::vector<int>& AFileOf) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const int firstFont = 5 + static_cast<int>(AFiles.size());
    std::string fonts;
    for (size_t f = 0; f < AFileOf.size(); ++f)
        fonts += "/F" + std::to_string(f + 1) + " " + std::to_string(firstFont + 3 * int(f)) + " 0 R ";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 480 200] /Resources << /Font << " + fonts +
            ">> >> /Contents 4 0 R >>");
    pdf.addStream("<<", AContent);
    for (const std::string& file : AFiles) pdf.addStream("<<", file);
    for (size_t f = 0; f < AFileOf.size(); ++f)
        for (const std::string& o :
             Type0FontObjects(firstFont + 3 * int(f), 5 + AFileOf[f], "Font" + std::to_string(f + 1)))
            pdf.add(o);
    const auto file = ADir / "fonts.pdf";
    writeFile(file, pdf.bytes());
    return OpenDocument(file);
}

// The page drawn as the viewer draws it, which lets the page's fonts go
// once it has the picture.
std::unique_ptr<TqzPagePicture> RenderAndLetGo(TqzPDDocument& ADoc, int APage, TqzFontOutliner& AOutliner) {
    auto picture = Render(ADoc, APage, AOutliner);
    if (TqzPDPage* page = ADoc.GetPage(APage)) page->FreeResources();
    return picture;
}

}  // namespace

// Fonts whose embedded files hold the same bytes draw with one face: two
// dictionaries naming one file, and a second stream with a copy of its
// bytes. A file with other bytes has a face of its own.
TEST(FontOutliner, FontsOfOneFileShareOneFace) {
    ASSERT_TRUE(std::filesystem::exists(kSmallFace)) << kSmallFace;
    const std::string face = readFile(kSmallFace);
    std::string content;
    for (int f = 1; f <= 4; ++f)
        content += "BT /F" + std::to_string(f) + " 30 Tf 20 " + std::to_string(200 - 45 * f) + " Td " +
                   kSmallFaceText + " Tj ET\n";
    // The file, a copy of its bytes and another file; the first two fonts
    // name the first file.
    TempDir dir;
    auto doc = PageOfFonts(dir, content, {face, face, face + "other bytes"}, {0, 0, 1, 2});
    ASSERT_TRUE(doc);
    TqzFontOutliner outliner;
    const auto picture = Render(*doc, 1, outliner);
    ASSERT_TRUE(picture);
    EXPECT_EQ(FontKeys(*picture).size(), 2u) << "one face for the three fonts of one file, one for the other";
    EXPECT_EQ(outliner.FaceCount(), 2u);
    EXPECT_EQ(outliner.FacesMade(), 2u);
    for (uint64_t key : FontKeys(*picture)) {
        bool embedded = false;
        ASSERT_NE(outliner.GetProcessor(key, &embedded), nullptr);
        EXPECT_TRUE(embedded);
    }
    // Every line drew: the same glyphs four times.
    const QImage image = Replayed(*picture);
    for (int f = 1; f <= 4; ++f) {
        const int baseline = image.height() - (200 - 45 * f) * 96 / 72;
        EXPECT_TRUE(InkBetween(image, baseline - 40, baseline + 4)) << "line " << f;
    }
}

// What is kept stays within the limits as pages of their own fonts are
// drawn and let go: the faces used longest ago go first. A face that went
// and is needed again is made anew and draws the same pixels.
TEST(FontOutliner, FacesKeptStayWithinTheLimits) {
    ASSERT_TRUE(std::filesystem::exists(kSmallFace)) << kSmallFace;
    constexpr int kPages = 12;
    TempDir dir;
    const auto file = dir / "own-fonts.pdf";
    writeFile(file, PagesOfTheirOwnFonts(kPages));
    auto doc = OpenDocument(file);
    ASSERT_TRUE(doc);
    const size_t faceBytes = std::filesystem::file_size(kSmallFace);

    // Room for three files.
    TqzFontOutliner outliner;
    outliner.SetFaceLimit(3 * (faceBytes + (size_t{32} << 10)) + (size_t{16} << 10));
    const auto first = RenderAndLetGo(*doc, 1, outliner);
    ASSERT_TRUE(first);
    const QImage firstImage = Replayed(*first);
    ASSERT_TRUE(InkBetween(firstImage, 0, firstImage.height()));
    const uint64_t firstKey = *FontKeys(*first).begin();
    for (int page = 2; page <= kPages; ++page) {
        const auto picture = RenderAndLetGo(*doc, page, outliner);
        ASSERT_TRUE(picture);
        EXPECT_LE(outliner.FaceCount(), 3u) << page;
        EXPECT_EQ(Replayed(*picture), firstImage) << "the same glyphs on page " << page;
    }
    EXPECT_EQ(outliner.FacesMade(), uint64_t(kPages));
    EXPECT_EQ(outliner.GetProcessor(firstKey), nullptr) << "the first page's face went";
    // Needed again: made anew, under a new key, the same pixels.
    const auto again = RenderAndLetGo(*doc, 1, outliner);
    ASSERT_TRUE(again);
    EXPECT_EQ(outliner.FacesMade(), uint64_t(kPages + 1));
    EXPECT_NE(*FontKeys(*again).begin(), firstKey);
    EXPECT_EQ(Replayed(*again), firstImage);
    // The first picture keeps its own outlines.
    EXPECT_EQ(Replayed(*first), firstImage);

    // By bytes: room for about four files.
    TqzFontOutliner byBytes;
    const size_t limit = 4 * (faceBytes + (size_t{32} << 10)) + (size_t{64} << 10);
    byBytes.SetFaceLimit(limit);
    for (int page = 1; page <= kPages; ++page) {
        ASSERT_TRUE(RenderAndLetGo(*doc, page, byBytes)) << page;
        EXPECT_LE(byBytes.FaceBytes(), limit) << page;
        EXPECT_GE(byBytes.FaceCount(), 1u) << page;
    }
    EXPECT_LT(byBytes.FaceCount(), size_t(kPages));

    // The defaults bound a long document too.
    TqzFontOutliner defaults;
    for (int page = 1; page <= kPages; ++page) ASSERT_TRUE(RenderAndLetGo(*doc, page, defaults));
    EXPECT_LE(defaults.FaceBytes(), TqzFontOutliner::kMaxFaceBytes);
}

// Pages drawn through the document's own picture path, one after the
// other with nothing let go by the caller: the faces of pages no longer
// drawn go, so what is kept stays within the bound however many large
// fonts the document has (a face of a page's font that lived on with the
// page would stay beyond it).
TEST(FontOutliner, FacesOfPagesViewedOneAfterAnotherStayWithinTheBound) {
    const std::filesystem::path large = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(large)) << large;
    const int pages = static_cast<int>(3 * TqzFontOutliner::kMaxFaceBytes / std::filesystem::file_size(large)) + 1;
    TempDir dir;
    const auto file = dir / "large-own-fonts.pdf";
    writeFile(file, PagesOfTheirOwnFonts(pages, large));
    auto doc = OpenDocument(file);
    ASSERT_TRUE(doc);
    for (int page = 1; page <= pages; ++page) {
        const auto picture = doc->RenderPagePicture(page, 96, 96, true, false);
        ASSERT_TRUE(picture) << page;
        ASSERT_TRUE(InkBetween(Replayed(*picture), 0, 200)) << page;
        ASSERT_TRUE(doc->GetOutliner());
        EXPECT_LE(doc->GetOutliner()->FaceBytes(), TqzFontOutliner::kMaxFaceBytes) << page;
    }
    EXPECT_EQ(doc->GetOutliner()->FacesMade(), uint64_t(pages));
}

// The bound is one of bytes, not of faces: a document of many small fonts
// keeps them all, and a page viewed again makes none anew.
TEST(FontOutliner, ManySmallFacesAllStay) {
    ASSERT_TRUE(std::filesystem::exists(kSmallFace)) << kSmallFace;
    constexpr int kPages = 100;
    TempDir dir;
    const auto file = dir / "small-fonts.pdf";
    writeFile(file, PagesOfTheirOwnFonts(kPages));
    auto doc = OpenDocument(file);
    ASSERT_TRUE(doc);
    TqzFontOutliner outliner;
    for (int page = 1; page <= kPages; ++page) ASSERT_TRUE(RenderAndLetGo(*doc, page, outliner)) << page;
    EXPECT_EQ(outliner.FaceCount(), size_t(kPages));
    EXPECT_LE(outliner.FaceBytes(), TqzFontOutliner::kMaxFaceBytes);
    for (int page : {1, kPages / 2}) ASSERT_TRUE(RenderAndLetGo(*doc, page, outliner)) << page;
    EXPECT_EQ(outliner.FacesMade(), uint64_t(kPages)) << "no face made twice";
}

// The faces of fonts still alive stay beyond the limits: a page whose fonts
// do not fit draws each font with its face all the same, and makes each
// face once.
TEST(FontOutliner, FacesOfLiveFontsStay) {
    ASSERT_TRUE(std::filesystem::exists(kSmallFace)) << kSmallFace;
    const std::string face = readFile(kSmallFace);
    std::string content;
    // The fonts take turns, glyph by glyph.
    for (int round = 0; round < 3; ++round)
        for (int f = 1; f <= 3; ++f)
            content += "BT /F" + std::to_string(f) + " 30 Tf " + std::to_string(20 + 150 * round) + " " +
                       std::to_string(200 - 50 * f) + " Td <00020003> Tj ET\n";
    TempDir dir;
    auto doc = PageOfFonts(dir, content, {face + "file1", face + "file2", face + "file3"}, {0, 1, 2});
    ASSERT_TRUE(doc);
    TqzFontOutliner unlimited;
    const auto reference = Render(*doc, 1, unlimited);
    ASSERT_TRUE(reference);
    doc->GetPage(1)->FreeResources();
    TqzFontOutliner tight;
    tight.SetFaceLimit(0);
    const auto picture = Render(*doc, 1, tight);
    ASSERT_TRUE(picture);
    EXPECT_EQ(FontKeys(*picture).size(), 3u);
    EXPECT_EQ(tight.FacesMade(), 3u) << "no face made twice while its font lives";
    EXPECT_EQ(tight.FaceCount(), 3u);
    EXPECT_EQ(Replayed(*picture), Replayed(*reference));
    // Once the page lets its fonts go, the next face made brings the count
    // back within the limit.
    doc->GetPage(1)->FreeResources();
    const auto next = RenderAndLetGo(*doc, 1, tight);
    ASSERT_TRUE(next);
    EXPECT_EQ(Replayed(*next), Replayed(*reference));
    tight.SetFaceLimit(0);
    EXPECT_EQ(tight.FaceCount(), 0u) << "no font alive: nothing need stay";
}
