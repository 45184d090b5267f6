// Fonts made again for every page: a page lets its fonts go once drawn, and
// the document remembers what each embedded Type 1 program says of its own
// encoding, so the program is read once. What a font draws by must not
// change with that: the program's names under each font's own /Encoding, as
// mutool trace reports them page by page, and nothing kept from a file that
// was loaded before.

#include "../render/MiniPdf.h"
#include "FontProgramEncodings.h"
#include "PD8bitFont.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orivant::test;

namespace {

constexpr const char* kProgram = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Three pages showing the codes 65 to 67 in font /F1: pages 1 and 3 share
// font 7 (no /Encoding), page 2 has font 8 (/Differences [67 /D]); both
// fonts draw with program 10, whose own encoding is AOwnEncoding
// (PostScript "dup code /name put" entries).
std::string ThreePages(const std::string& AOwnEncoding) {
    std::string program = readFile(kProgram);
    const std::string standard = "/Encoding StandardEncoding def";
    const auto at = program.find(standard);
    if (at == std::string::npos) return {};
    program.replace(at, standard.size(),
                    "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for " + AOwnEncoding + " readonly def");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int font : {7, 8, 7})
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 " +
                std::to_string(font) + " 0 R >> >> /Contents 6 0 R >>");
    pdf.addStream("<<", "BT /F1 20 Tf 10 10 Td <414243> Tj ET");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Fixture /FontDescriptor 9 0 R "
                             "/FirstChar 65 /LastChar 67 /Widths [667 667 722] ";
    pdf.add(font + ">>");
    pdf.add(font + "/Encoding << /Differences [67 /D] >> >>");
    pdf.add("<< /Type /FontDescriptor /FontName /AAAAAA+Fixture /Flags 32 /FontBBox [-200 -300 1100 1000] "
            "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 10 0 R >>");
    pdf.addStream("<< /Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0", program);
    return pdf.bytes();
}

// The names font /F1 of every page gives the codes 65 to 67, each page's
// fonts let go before the next page is asked, as the renderer does.
std::vector<std::vector<std::string>> OurNames(TqzPDDocument& ADoc) {
    std::vector<std::vector<std::string>> pages;
    for (int n = 1; n <= ADoc.PageCount(); ++n) {
        TqzPDPage* page = ADoc.GetPage(n);
        auto* font = dynamic_cast<TqzPD8bitFont*>(page->GetResource()->LookUpFont("F1"));
        std::vector<std::string> names;
        for (int code = 65; code <= 67; ++code) names.push_back(font ? font->GetEncoding(code) : "?");
        pages.push_back(names);
        page->FreeResources();
    }
    return pages;
}

// The glyph names mutool trace reports, page by page.
std::vector<std::vector<std::string>> MutoolNames(const std::filesystem::path& AFile) {
    std::vector<std::vector<std::string>> pages;
    std::istringstream in(run({"mutool", "trace", AFile.string()}).out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos) pages.emplace_back();
        const auto g = line.find(" glyph=\"");
        if (g == std::string::npos || pages.empty()) continue;
        const auto from = g + 8;
        pages.back().push_back(line.substr(from, line.find('"', from) - from));
    }
    return pages;
}

}  // namespace

TEST(PDDocumentFontPrograms, FontsMadeAgainDrawByTheProgramAsMutoolDoes) {
    ORIVANT_REQUIRE_TOOL("mutool");
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "fonts-urw-base35 missing";
    TempDir dir;
    const auto file = dir / "three-pages.pdf";
    writeFile(file, ThreePages("dup 65 /B put dup 66 /A put dup 67 /C put"));
    TqzPDDocument doc;
    doc.LoadDocument(file);
    const std::vector<std::vector<std::string>> want = {{"B", "A", "C"}, {"B", "A", "D"}, {"B", "A", "C"}};
    EXPECT_EQ(MutoolNames(file), want);
    EXPECT_EQ(OurNames(doc), want);
    // Asked again, every font is made afresh and finds the program read.
    EXPECT_EQ(OurNames(doc), want);
    EXPECT_EQ(doc.GetFontProgramEncodings()->Size(), 1u);
}

TEST(PDDocumentFontPrograms, AnotherFileLoadedReadsItsOwnPrograms) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "fonts-urw-base35 missing";
    TempDir dir;
    // The same object numbers, programs that name the codes otherwise.
    const auto first = dir / "first.pdf", second = dir / "second.pdf";
    writeFile(first, ThreePages("dup 65 /B put dup 66 /A put dup 67 /C put"));
    writeFile(second, ThreePages("dup 65 /C put dup 66 /B put dup 67 /A put"));
    TqzPDDocument doc;
    doc.LoadDocument(first);
    EXPECT_EQ(OurNames(doc).front(), (std::vector<std::string>{"B", "A", "C"}));
    doc.LoadDocument(second);
    EXPECT_EQ(OurNames(doc), (std::vector<std::vector<std::string>>{{"C", "B", "A"}, {"C", "B", "D"}, {"C", "B", "A"}}));
}
