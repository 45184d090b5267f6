// The characters the search device reads from fonts that carry no ToUnicode
// map, on Urdu pages set in an embedded Noto Nastaliq Urdu: what a simple
// TrueType font's glyph names say (variant suffixes, ligatures, "uni" and
// "u" names, names that say nothing), and what a composite font's CIDs say
// when its collection has no map of its own. Each case is its own small
// file, read by the search device and by pdftotext.

#include "FontProcessor.h"
#include "PageText.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

#include <string>
#include <vector>

using namespace orivant::test;

namespace {

const std::filesystem::path kNastaliq = "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf";

std::string Stream(const std::string& ADict, const std::string& AData) {
    return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

std::string Descriptor(int AFlags) {
    return "<< /Type /FontDescriptor /FontName /ABCDEF+NotoNastaliqUrdu-Regular /Flags " + std::to_string(AFlags) +
           " /FontBBox [-300 -1200 2500 2200] /ItalicAngle 0 /Ascent 2000 /Descent -1000 /CapHeight 1000 /StemV 80"
           " /FontFile2 7 0 R >>";
}

// A page whose font F1 (object 5, its descriptor 6 and the embedded Noto
// Nastaliq Urdu 7 after it) is AFont; AMore objects follow from 8.
std::filesystem::path NastaliqPage(const TempDir& ADir, const std::string& AContent, const std::string& AFont,
                                   int AFlags, std::vector<std::string> AMore = {}) {
    static const std::string program = readFile(kNastaliq);
    std::vector<std::string> objects{AFont, Descriptor(AFlags),
                                     Stream("/Length1 " + std::to_string(program.size()), program)};
    objects.insert(objects.end(), std::make_move_iterator(AMore.begin()), std::make_move_iterator(AMore.end()));
    return WriteOnePage(ADir, AContent, "<< /Font << /F1 5 0 R >> >>", objects);
}

// A simple TrueType font over Noto Nastaliq Urdu, /Widths 600 from
// AFirst on, with the given dictionary entries.
std::string SimpleFont(int AFirst, int ACount, const std::string& AEntries = {}) {
    std::string widths;
    for (int i = 0; i < ACount; ++i) widths += " 600";
    return "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+NotoNastaliqUrdu-Regular /FirstChar " +
           std::to_string(AFirst) + " /LastChar " + std::to_string(AFirst + ACount - 1) + " /Widths [" + widths +
           " ] " + AEntries + " /FontDescriptor 6 0 R >>";
}

std::string Hex(const std::vector<uint16_t>& ACodes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const uint16_t c : ACodes)
        for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(c >> shift) & 0xF];
    return hex;
}

struct Reading {
    std::u16string Ours, Peer;
};

// The page's text through the search device and through pdftotext, each
// as its sorted characters (pdftotext turns a right-to-left glyph's own
// characters around; the order is not what these cases are about).
Reading Read(const std::filesystem::path& AFile) {
    return {Letters(Joined(RenderPageText(AFile, 1, false))), Letters(PeerReadingText(AFile))};
}

std::u16string Sorted(std::u16string AText) {
    std::sort(AText.begin(), AText.end());
    return AText;
}

uint16_t GlyphOf(TqzFontProcessor& AFace, char16_t AChar) {
    return static_cast<uint16_t>(AFace.GlyphInCharMap(TqzCharMapKind::cmUnicode, AChar));
}

}  // namespace

// A simple TrueType font without ToUnicode whose /Differences name the
// code's glyph: the name's characters are read the way the glyph list's
// rules read them (a variant suffix dropped, a ligature's parts each read,
// "uni" groups and "u" values, hexadecimal digits of either case as
// pdftotext takes them); a name that says nothing leaves the code, as
// pdftotext reads it; U+0000 is no character. Symbolic or not, the name
// decides.
TEST(PDSearchDeviceUnicode, SimpleTrueTypeGlyphNamesReadAsPdftotextReadsThem) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kNastaliq);
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"uni0628", u"\u0628"},
        {"uni0628.fina", u"\u0628"},
        {"beharabic.fina", u"\u0628"},
        {"uni06A9", u"\u06A9"},
        {"uni06a9", u"\u06A9"},
        {"u06A9", u"\u06A9"},
        {"uni06440627", u"\u0644\u0627"},
        {"uni0644_uni0627.fina", u"\u0644\u0627"},
        {"u1EE00", u"\U0001EE00"},
        {"uni4E00", u"\u4E00"},
        {"g19968", u"A"},
        {"glyph19968", u"A"},
        {"cid19968", u"A"},
        {"uniD800", u"A"},
        {"uni0000", u""},
    };
    for (const int flags : {32, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (flags == 4 ? " symbolic" : " non-symbolic"));
            TempDir dir;
            const std::filesystem::path file = NastaliqPage(
                dir, "BT /F1 24 Tf 100 100 Td (A) Tj ET",
                SimpleFont(65, 1, "/Encoding << /Type /Encoding /Differences [65 /" + std::string(c.name) + "] >>"),
                flags);
            const Reading r = Read(file);
            EXPECT_EQ(r.Ours, Sorted(c.text)) << utf8(r.Ours);
            EXPECT_EQ(r.Ours, r.Peer) << utf8(r.Ours) << " | " << utf8(r.Peer);
        }
    }
}

// A composite TrueType font without ToUnicode: where its collection has no
// map, the CIDs of Adobe-Identity and Adobe-UCS are read as Unicode values,
// also when a CID-to-glyph map sends them to other glyphs (the glyph index
// is no character: Nastaliq fonts hold thousands of glyphs), and the CIDs
// of any other collection stand for nothing that can be told.
TEST(PDSearchDeviceUnicode, CompositeFontsWithoutMapsReadCIDsNeverGlyphIndexes) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kNastaliq);
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(kNastaliq.string(), err, 12);
    ASSERT_EQ(err, fperr::kOk);
    const std::u16string word = u"\u067E\u0627\u06A9\u0633\u062A\u0627\u0646";  // Pakistan
    std::vector<uint16_t> letters, glyphs;
    for (const char16_t c : word) {
        letters.push_back(c);
        glyphs.push_back(GlyphOf(face, c));
        ASSERT_NE(glyphs.back(), 0) << int(c);
    }
    // CIDs that are the letters' Unicode values, sent to their glyphs.
    std::string byLetter(2 * 0x700, '\0');
    for (size_t i = 0; i < word.size(); ++i) {
        byLetter[2 * word[i]] = static_cast<char>(glyphs[i] >> 8);
        byLetter[2 * word[i] + 1] = static_cast<char>(glyphs[i] & 0xFF);
    }
    std::u16string glyphText;
    for (const uint16_t g : glyphs) glyphText.push_back(g);
    const struct {
        const char* what;
        const char* registry;
        const char* ordering;
        bool letterCIDs;  // CIDs are the letters (with a map to the glyphs), else the glyph indexes
        std::u16string text;
    } cases[] = {
        {"identity collection, CIDs mapped to glyphs", "Adobe", "Identity", true, word},
        {"UCS collection, CIDs mapped to glyphs", "Adobe", "UCS", true, word},
        {"collection without a map", "Orivant", "Urdu", false, u""},
        {"identity collection, CIDs are glyphs", "Adobe", "Identity", false, glyphText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string map = c.letterCIDs ? "9 0 R" : "/Identity";
        const std::filesystem::path file = NastaliqPage(
            dir, "BT /F1 24 Tf 100 100 Td <" + Hex(c.letterCIDs ? letters : glyphs) + "> Tj ET",
            "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NotoNastaliqUrdu-Regular /Encoding /Identity-H "
            "/DescendantFonts [8 0 R] >>",
            4,
            {std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+NotoNastaliqUrdu-Regular "
                         "/CIDSystemInfo << /Registry (") +
                 c.registry + ") /Ordering (" + c.ordering + ") /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 "
                 "/CIDToGIDMap " + map + " >>",
             Stream("", byLetter)});
        const Reading r = Read(file);
        EXPECT_EQ(r.Ours, Sorted(c.text)) << utf8(r.Ours);
        EXPECT_EQ(r.Ours, r.Peer) << utf8(r.Ours) << " | " << utf8(r.Peer);
    }
}

// A simple TrueType font without ToUnicode or /Encoding, whose codes run
// from 1 as a producer numbers the glyphs it uses: codes the encoding
// leaves without a name are read as pdftotext reads them.
TEST(PDSearchDeviceUnicode, SimpleTrueTypeCodesWithoutNamesReadAsPdftotextReadsThem) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kNastaliq);
    for (const int flags : {32, 4}) {
        for (const int code : {0x01, 0x02, 0x09, 0x0A, 0x0D, 0x1F, 0x41, 0x7F, 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xAD}) {
            SCOPED_TRACE(std::to_string(code) + (flags == 4 ? " symbolic" : " non-symbolic"));
            TempDir dir;
            const std::filesystem::path file = NastaliqPage(
                dir, "BT /F1 24 Tf 100 100 Td <" + Hex({static_cast<uint16_t>(code)}).substr(2) + "> Tj ET",
                SimpleFont(0, 256), flags);
            const Reading r = Read(file);
            EXPECT_EQ(r.Ours, r.Peer) << utf8(r.Ours) << " | " << utf8(r.Peer);
        }
    }
}

// An Urdu word ("بچے") set left to right on the page in a simple TrueType
// font without ToUnicode, its glyphs named by their contextual forms:
// variant names, presentation forms, or a ligature of two letters. It
// reads as the one word typed, whole, as pdftotext reads it (pdftotext
// turns a ligature's own letters around, so that case is checked against
// the typed word only).
TEST(PDSearchDeviceUnicode, WordsOfNamedContextualFormsStayWhole) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kNastaliq);
    const QString typed = QString::fromUtf16(u"\u0628\u0686\u06D2");
    const struct {
        const char* what;
        const char* names;  // the glyphs from the left, codes A on
        const char* codes;
        bool peer;
    } cases[] = {
        {"variant names", "/uni06D2.fina /uni0686.medi /uni0628.init", "ABC", true},
        {"presentation forms", "/uniFBAF /uniFB7D /uniFE91", "ABC", true},
        {"a ligature of two letters", "/uni06D2.fina /uni06280686.init", "AB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path file = NastaliqPage(
            dir, "BT /F1 24 Tf 100 100 Td (" + std::string(c.codes) + ") Tj ET",
            SimpleFont(65, 3, "/Encoding << /Differences [65 " + std::string(c.names) + "] >>"), 32);
        const QString ours = Joined(RenderPageText(file, 1, false));
        EXPECT_EQ(Words(ours), std::vector<QString>{typed.normalized(QString::NormalizationForm_KC)})
            << ours.toStdString();
        if (c.peer) EXPECT_DOUBLE_EQ(CompareWords(ours, PeerReadingText(file)).F1, 1.0) << ours.toStdString();
    }
}

namespace {

const std::filesystem::path kSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

// A ToUnicode map of single codes (two bytes) to single characters.
std::string ToUnicodeMap(const std::vector<std::pair<uint16_t, char16_t>>& AMap) {
    std::string pairs;
    for (const auto& [code, ch] : AMap) pairs += "<" + Hex({code}) + "> <" + Hex({static_cast<uint16_t>(ch)}) + ">\n";
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                             std::to_string(AMap.size()) + " beginbfchar\n" + pairs +
                             "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    return Stream("", cmap);
}

// A one-page file whose F1 is a composite TrueType font (Identity-H, CIDs
// are glyph indexes) over the embedded AFontFile, with the glyphs' own
// advances and the given ToUnicode map; the content shows AGlyphs from the
// left in one string.
std::filesystem::path CompositeGlyphPage(const TempDir& ADir, const std::filesystem::path& AFontFile,
                                         const std::vector<uint16_t>& AGlyphs, const std::string& AToUnicode) {
    const std::string program = readFile(AFontFile);
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(AFontFile.string(), err, 12);
    std::string widths;
    for (const uint16_t g : AGlyphs)
        widths += std::to_string(g) + " [" + std::to_string(std::lround(face.GlyphAdvance(g) * 1000)) + "] ";
    const std::vector<std::string> objects{
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Face /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode 9 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Face /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [" + widths + "] /CIDToGIDMap /Identity >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Face /Flags 4 /FontBBox [-500 -700 1500 1200] /ItalicAngle 0 "
        "/Ascent 1000 /Descent -400 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        Stream("/Length1 " + std::to_string(program.size()), program),
        AToUnicode,
    };
    return WriteOnePage(ADir, "BT /F1 24 Tf 40 100 Td <" + Hex(AGlyphs) + "> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                        objects);
}

}  // namespace

namespace {

// A one-page file whose F1 is a simple TrueType font over the embedded
// AFontFile: code k (from 1) is the glyph of AForms[k - 1] (named through
// /Differences), with its own advance in /Widths, and the ToUnicode map
// (one-byte codes) reads it as AText[k - 1]. The content is AContent.
// Without AEmbedded the font names a face the system lacks, and its
// stand-in has no Arabic glyphs: the glyphs leave no ink.
std::filesystem::path SimpleGlyphPage(const TempDir& ADir, const std::filesystem::path& AFontFile,
                                      const std::u16string& AForms, const std::u16string& AText,
                                      const std::string& AContent, bool AEmbedded) {
    const std::string program = readFile(AFontFile);
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(AFontFile.string(), err, 12);
    std::string widths, names, pairs;
    for (size_t k = 0; k < AForms.size(); ++k) {
        const uint16_t glyph = GlyphOf(face, AForms[k]);
        widths += " " + std::to_string(std::lround(face.GlyphAdvance(glyph) * 1000));
        names += " /uni" + Hex({static_cast<uint16_t>(AForms[k])});
        pairs += "<" + Hex({static_cast<uint16_t>(k + 1)}).substr(2) + "> <" + Hex({static_cast<uint16_t>(AText[k])}) +
                 ">\n";
    }
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                             std::to_string(AForms.size()) + " beginbfchar\n" + pairs +
                             "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    const std::vector<std::string> objects{
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Face /FirstChar 1 /LastChar " +
            std::to_string(AForms.size()) + " /Widths [" + widths + " ] /Encoding << /Type /Encoding /Differences [1" +
            names + "] >> /FontDescriptor 6 0 R /ToUnicode 8 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Face /Flags 32 /FontBBox [-500 -700 1500 1200] /ItalicAngle 0 "
        "/Ascent 1000 /Descent -400 /CapHeight 700 /StemV 80 " + std::string(AEmbedded ? "/FontFile2 7 0 R" : "") + " >>",
        AEmbedded ? Stream("/Length1 " + std::to_string(program.size()), program) : "<< >>",
        Stream("", cmap),
    };
    return WriteOnePage(ADir, AContent, "<< /Font << /F1 5 0 R >> >>", objects);
}

// The one-byte codes (from 1) of the characters of AWhich within AAll.
std::string Codes(const std::u16string& AAll, const std::u16string& AWhich) {
    std::string hex = "<";
    for (const char16_t c : AWhich) hex += Hex({static_cast<uint16_t>(AAll.find(c) + 1)}).substr(2);
    return hex + ">";
}

}  // namespace

// "مرحبا بالعالم" set in its presentation forms: each word's glyphs from
// the left, as older producers drew it, in a composite TrueType font whose
// ToUnicode map gives each glyph its presentation form, or in a simple
// TrueType font whose map gives some glyphs their presentation forms and
// others their base letters, the words in page order or in reading order
// (the right-hand word first, the pen jumping back left for the other
// within one TJ, or each word or glyph placed on its own in a font whose
// glyphs leave no ink), the gap a space glyph or a move of the pen. The
// two words read whole, with the gap between them, as pdftotext reads
// them.
TEST(PDSearchDeviceUnicode, PresentationFormsDrawnLeftToRightReadAsTheirWords) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kSansArabic);
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(kSansArabic.string(), err, 12);
    ASSERT_EQ(err, fperr::kOk);
    // From the left of the page: بالعالم then مرحبا, each word's last letter first.
    const std::u16string left = u"\uFEE2\uFEDF\uFE8E\uFECC\uFEDF\uFE8E\uFE91", right = u"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3";
    const std::u16string shown = left + u" " + right;
    // The simple font's glyphs (the space last) and what its map reads them as.
    const std::u16string forms = u"\uFEE2\uFEDF\uFE8E\uFECC\uFE91\uFE92\uFEA3\uFEAE\uFEE3 ";
    const std::u16string read = u"\u0645\uFEDF\uFE8E\uFECC\uFE91\uFE91\uFEA3\u0631\uFEE3 ";
    double leftWidth = 0, rightWidth = 0, spaceWidth = 0;
    for (const char16_t c : left) leftWidth += std::lround(face.GlyphAdvance(GlyphOf(face, c)) * 1000);
    for (const char16_t c : right) rightWidth += std::lround(face.GlyphAdvance(GlyphOf(face, c)) * 1000);
    spaceWidth = std::lround(face.GlyphAdvance(GlyphOf(face, u' ')) * 1000);
    // The content of each simple-font case, the words at 24 points from x 40.
    const auto at = [](double AThousandths) { return std::to_string(40 + AThousandths * 24 / 1000); };
    // Each glyph of the line placed on its own, from the right.
    std::string byGlyph;
    double x = leftWidth + spaceWidth + rightWidth;
    for (auto ch = shown.rbegin(); ch != shown.rend(); ++ch) {
        x -= std::lround(face.GlyphAdvance(GlyphOf(face, *ch)) * 1000);
        byGlyph += "1 0 0 1 " + at(x) + " 100 Tm " + Codes(forms, std::u16string(1, *ch)) + " Tj ";
    }
    const struct {
        const char* what;
        std::string content;  // empty: the composite font, one string from the left
        bool embedded = true;
    } cases[] = {
        {"composite font, one string from the left", ""},
        {"simple font, one string from the left", "BT /F1 24 Tf 40 100 Td " + Codes(forms, shown) + " Tj ET"},
        {"simple font, one TJ from the left, the gap a move of the pen",
         "BT /F1 24 Tf 40 100 Td [" + Codes(forms, left) + " -300 " + Codes(forms, right) + "] TJ ET"},
        {"simple font, one TJ, the right-hand word first, the gap a move of the pen",
         "BT /F1 24 Tf " + at(leftWidth + 300) + " 100 Td [" + Codes(forms, right) + " " +
             std::to_string(static_cast<int>(rightWidth + leftWidth + 300)) + " " + Codes(forms, left) + "] TJ ET"},
        {"simple font, one TJ, the right-hand word first, the gap a space",
         "BT /F1 24 Tf " + at(leftWidth + spaceWidth) + " 100 Td [" + Codes(forms, right) + " " +
             std::to_string(static_cast<int>(rightWidth + spaceWidth)) + " " + Codes(forms, u" ") + " " +
             std::to_string(static_cast<int>(spaceWidth + leftWidth)) + " " + Codes(forms, left) + "] TJ ET"},
        {"simple font without ink, the right-hand word first, each in its own text object",
         "BT /F1 24 Tf " + at(leftWidth + 300) + " 100 Td " + Codes(forms, right) + " Tj ET BT /F1 24 Tf 40 100 Td " +
             Codes(forms, left) + " Tj ET",
         false},
        {"simple font without ink, glyph by glyph from the right", "BT /F1 24 Tf " + byGlyph + "ET", false},
    };
    const QString typed = QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    const std::vector<QString> expected = Words(typed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::path file;
        if (c.content.empty()) {
            std::vector<uint16_t> glyphs;
            std::vector<std::pair<uint16_t, char16_t>> map;
            for (const char16_t ch : shown) {
                glyphs.push_back(GlyphOf(face, ch));
                ASSERT_NE(glyphs.back(), 0) << int(ch);
                map.emplace_back(glyphs.back(), ch);
            }
            file = CompositeGlyphPage(dir, kSansArabic, glyphs, ToUnicodeMap(map));
        } else {
            file = SimpleGlyphPage(dir, kSansArabic, forms, read, c.content, c.embedded);
        }
        for (const bool exportDevice : {false, true}) {
            const QString ours = Joined(RenderPageText(file, 1, exportDevice));
            EXPECT_EQ(Words(ours), expected) << exportDevice << " ours: " << ours.toStdString();
        }
        EXPECT_EQ(Words(PeerReadingText(file)), expected) << PeerReadingText(file).toStdString();
    }
}

// A composite TrueType font (Identity-H, the glyph indexes as CIDs) whose
// ToUnicode map leaves some codes out: a code the map lacks reads as the
// character the embedded font's own character map gives its glyph, never
// as its CID taken for a character (an ideograph or a Latin letter).
TEST(PDSearchDeviceUnicode, CodesMissingFromTheToUnicodeMapNeverReadAsTheirCIDs) {
    ORIVANT_REQUIRE_FIXTURE(kNastaliq);
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(kNastaliq.string(), err, 12);
    ASSERT_EQ(err, fperr::kOk);
    const std::u16string word = u"\u067E\u0627\u06A9\u0633\u062A\u0627\u0646";  // Pakistan
    std::vector<uint16_t> glyphs;
    for (auto it = word.rbegin(); it != word.rend(); ++it) {
        glyphs.push_back(GlyphOf(face, *it));
        ASSERT_NE(glyphs.back(), 0) << int(*it);
    }
    // Only the first and the last letter are in the map.
    const std::string toUnicode = ToUnicodeMap({{GlyphOf(face, word.front()), word.front()},
                                                {GlyphOf(face, word.back()), word.back()}});
    TempDir dir;
    const std::filesystem::path file = CompositeGlyphPage(dir, kNastaliq, glyphs, toUnicode);
    for (const bool exportDevice : {false, true}) {
        const QString ours = Joined(RenderPageText(file, 1, exportDevice));
        EXPECT_EQ(Letters(ours), Sorted(word)) << exportDevice << " ours: " << ours.toStdString();
    }
}
