// Fonts made again for every page share the ToUnicode map the document
// parsed first from the same bytes; a stream given new data (a new data
// stream, or its own written over), or a file loaded in its place, is
// parsed anew.

#include "../render/MiniPdf.h"
#include "FontProgramEncodings.h"
#include "PDDictResources.h"
#include "MemoryStream.h"
#include "PDCMap.h"
#include "PDBaseDoc.h"
#include "PDDocument.h"
#include "PDFont.h"
#include "PDPage.h"
#include "PDStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

std::string Map(const std::string& ATarget) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n"
           "1 beginbfchar <41> <" + ATarget + "> endbfchar\n"
           "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Three pages showing code 0x41 in font /F1: pages 1 and 3 share font 7,
// page 2 has font 8; both read the ToUnicode map 9, which maps 0x41 to
// ATarget (UTF-16 hex).
std::string ThreePages(const std::string& ATarget) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int font : {7, 8, 7})
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 " +
                std::to_string(font) + " 0 R >> >> /Contents 6 0 R >>");
    pdf.addStream("<<", "BT /F1 20 Tf 10 10 Td <41> Tj ET");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 9 0 R >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 9 0 R >>");
    pdf.addStream("<<", Map(ATarget));
    return pdf.bytes();
}

const TqzPDCMapParser* MapOfPage(TqzPDDocument& ADoc, int APage) {
    TqzPDFont* font = ADoc.GetPage(APage)->GetResource()->LookUpFont("F1");
    return font ? font->GetToUnicode() : nullptr;
}

int64_t CodeOfPage(TqzPDDocument& ADoc, int APage) {
    const TqzPDCMapParser* map = MapOfPage(ADoc, APage);
    const int64_t code = map ? map->GetCode(0x41) : -2;
    ADoc.GetPage(APage)->FreeResources();
    return code;
}

}  // namespace

TEST(PDDocumentToUnicode, FontsOfEveryPageShareTheMapParsedOnce) {
    TempDir dir;
    const auto first = dir / "first.pdf", second = dir / "second.pdf";
    writeFile(first, ThreePages("00E9"));
    writeFile(second, ThreePages("00DF"));
    TqzPDDocument doc;
    doc.LoadDocument(first);
    // Page 1's fonts stay while the others are made: one map for all.
    const TqzPDCMapParser* map = MapOfPage(doc, 1);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetCode(0x41), 0xE9);
    EXPECT_EQ(MapOfPage(doc, 2), map) << "another font reading the same map";
    EXPECT_EQ(MapOfPage(doc, 3), map) << "the same font made for another page";
    EXPECT_EQ(doc.GetFontProgramEncodings()->ToUnicodeCount(), 1u);
    for (int n = 1; n <= 3; ++n) doc.GetPage(n)->FreeResources();
    EXPECT_EQ(CodeOfPage(doc, 2), 0xE9) << "the map outlives the fonts that read it";

    // New data in the map's stream: read anew.
    auto* stream = dynamic_cast<TqzPDStream*>(doc.GetBaseDoc()->GetObject(9));
    ASSERT_TRUE(stream);
    stream->SetStream(MakeMemoryStream(Map("00FC")));
    EXPECT_EQ(CodeOfPage(doc, 1), 0xFC);
    EXPECT_EQ(CodeOfPage(doc, 2), 0xFC);
    // Written over in place, the data stream the same object as before:
    // read anew too (a map kept by where it came from would not see it).
    TqzStream* data = stream->GetStream();
    data->SetPosition(0, TSeekOrigin::soBeginning);
    data->Write(std::string_view(Map("00E0")));
    data->SetPosition(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(CodeOfPage(doc, 1), 0xE0);
    EXPECT_EQ(CodeOfPage(doc, 3), 0xE0);

    // Another file at the same object numbers brings its own map.
    doc.LoadDocument(second);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(CodeOfPage(doc, n), 0xDF) << n;
}
