// Characters of more than one UTF-16 unit as the text devices read them:
// characters past U+FFFF that a collection's map gives a CID (embedded
// font or not, through Identity-H and through UniJIS-UTF16-H), and
// ToUnicode ranges whose destination is several units (a surrogate pair,
// a ligature's letters) over short and long ranges and across a byte
// boundary of the code. Each case is a small file, read by the search
// device and the text-export device and by pdftotext.

#include "PageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orivant::test;

namespace {

const std::filesystem::path kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string Stream(const std::string& ADict, const std::string& AData) {
    return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// The objects from 5 on of a Type0 font F1 (object 5) over a CID font of
// the collection, embedded (Liberation Sans, CIDs as glyph indexes) or
// not, with the encoding and, when given, a ToUnicode map.
std::vector<std::string> Type0Font(const std::string& AEncoding, const std::string& AOrdering, bool AEmbedded,
                                   const std::string& AToUnicode = {}) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding " + AEncoding +
                      " /DescendantFonts [6 0 R]" + (AToUnicode.empty() ? "" : " /ToUnicode 8 0 R") + " >>");
    const std::string info = "/CIDSystemInfo << /Registry (Adobe) /Ordering (" + AOrdering + ") /Supplement 6 >>";
    if (AEmbedded)
        objects.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans " + info +
                          " /FontDescriptor 7 0 R /DW 1000 /CIDToGIDMap /Identity >>");
    else
        objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular " + info +
                          " /FontDescriptor 7 0 R /DW 1000 >>");
    objects.push_back(std::string("<< /Type /FontDescriptor /FontName /") +
                      (AEmbedded ? "LiberationSans" : "KozMinPr6N-Regular") +
                      " /Flags 4 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                      "/CapHeight 700 /StemV 80" + (AEmbedded ? " /FontFile2 9 0 R" : "") + " >>");
    objects.push_back(AToUnicode.empty() ? "null" : Stream("", AToUnicode));
    if (AEmbedded) {
        static const std::string program = readFile(kLiberation);
        objects.push_back(Stream("/Length1 " + std::to_string(program.size()), program));
    }
    return objects;
}

std::string ToUnicode(const std::string& ARanges) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (UCS) /Supplement 0 >> def /CMapName /T def /CMapType 2 def\n"
           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + ARanges +
           "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

QString WithoutSpaces(const QString& AText) {
    QString out;
    for (QChar c : AText)
        if (!c.isSpace()) out += c;
    return out;
}

}  // namespace

TEST(PDTextSeveralUnits, CharactersAndRangesReadAsPdftotextReadsThem) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_FIXTURE(kLiberation);
    const struct {
        const char* what;
        std::string shown;
        std::vector<std::string> font;
        std::u16string text;
    } cases[] = {
        {"Adobe-Japan1 through Identity-H, not embedded", "<358A358A>", Type0Font("/Identity-H", "Japan1", false),
         u"\U00020BB7\U00020BB7"},
        {"Adobe-Japan1 through Identity-H, embedded", "<358A358A>", Type0Font("/Identity-H", "Japan1", true),
         u"\U00020BB7\U00020BB7"},
        {"UniJIS-UTF16-H, not embedded", "<D842DFB73042>", Type0Font("/UniJIS-UTF16-H", "Japan1", false),
         u"\U00020BB7\u3042"},
        {"UniJIS-UTF16-H, embedded", "<D842DFB73042>", Type0Font("/UniJIS-UTF16-H", "Japan1", true),
         u"\U00020BB7\u3042"},
        {"a short ligature range", "<0024002500260027>",
         Type0Font("/Identity-H", "Identity", true, ToUnicode("1 beginbfrange <0024> <0027> <00660069> endbfrange\n")),
         u"fifjfkfl"},
        {"a ligature range over 256 codes", "<0000000101000101>",
         Type0Font("/Identity-H", "Identity", true, ToUnicode("1 beginbfrange <0000> <0140> <00660069> endbfrange\n")),
         u"fifjf\u0169f\u016A"},
        {"a ligature range across a byte boundary", "<00FE00FF01000101>",
         Type0Font("/Identity-H", "Identity", true, ToUnicode("1 beginbfrange <00FE> <0102> <00660069> endbfrange\n")),
         u"fifjfkfl"},
        {"a range of surrogate pairs across a byte boundary", "<00FE00FF01000102>",
         Type0Font("/Identity-H", "Identity", true, ToUnicode("1 beginbfrange <00FE> <0102> <D835DC00> endbfrange\n")),
         u"\U0001D400\U0001D401\U0001D402\U0001D404"},
        {"single codes of several units", "<002400250026>",
         Type0Font("/Identity-H", "Identity", true,
                   ToUnicode("3 beginbfchar <0024> <00660069> <0025> <D83DDE00> <0026> <D835DC000041> endbfchar\n")),
         u"fi\U0001F600\U0001D400A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path file =
            WriteOnePage(dir, "BT /F1 24 Tf 20 100 Td " + c.shown + " Tj ET", "<< /Font << /F1 5 0 R >> >>", c.font);
        const QString peer = WithoutSpaces(PeerReadingText(file));
        EXPECT_EQ(peer, Q(c.text)) << "pdftotext: " << peer.toStdString();
        for (const bool exportDevice : {false, true}) {
            const QString ours = WithoutSpaces(Joined(RenderPageText(file, 1, exportDevice)));
            EXPECT_EQ(ours, Q(c.text)) << (exportDevice ? "export" : "search") << " device: " << ours.toStdString();
        }
    }
}
