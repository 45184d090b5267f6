// Damaged documents through the whole model: a document with nested nodes,
// inherited attributes, widgets and several content streams, with bytes
// changed at fixed pseudo-random places, is opened, every page's boxes and
// rotation read, rendered for printing, edited and written back flat. A
// named failure is fine; a crash, a hang or an unnamed exception is not.

#include "../render/MiniPdf.h"
#include "EVarnello.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PagePicture.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace orivant::test;

namespace {

std::string Sound() {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 200] /Rotate 90 >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [10 10 290 190] "
            "/Resources << /Font << /F1 11 0 R >> >> >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Contents [9 0 R 10 0 R] /Annots [7 0 R] >>");
    pdf.add("<< /Type /Page /Parent 3 0 R /Contents 9 0 R /Rotate 180 >>");
    pdf.add("<< /Type /Page /Parent 3 0 R /Contents 10 0 R /MediaBox [0 0 100 100] >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (x) /V /On /AS /On /Rect [10 10 60 60] /P 4 0 R "
            "/AP << /N << /On 8 0 R /Off 8 0 R >> >> /Kids [] >>");
    pdf.addStream("<< /Subtype /Form /BBox [0 0 50 50] /Resources << >>", "1 0 0 rg 0 0 50 50 re f BT /F1 9 Tf (a) Tj ET");
    pdf.addStream("<<", "q 0 0 1 rg 10 10 100 50 re f Q BT /F1 12 Tf 20 20 Td (Text) Tj ET");
    pdf.addStream("<<", "0 1 0 RG 2 w 0 0 m 200 100 l S");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf.bytes();
}

// Runs the whole road; returns false when something other than a named
// engine failure escaped.
bool Road(const std::string& bytes, TqzPDDocument& other, std::string& why) {
    try {
        TqzPDDocument doc;
        doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
        const int count = doc.PageCount();
        for (int n = 1; n <= count; ++n) {
            TqzPDPage* page = doc.GetPage(n);
            try {
                page->GetMediabox();
                page->GetCropbox();
                page->GetRotate();
                page->GetPageSize();
                doc.RenderPagePicture(n, 36, 36, false, true);
            } catch (const EVarnello&) {
            }
        }
        doc.MovePage(count, 1);
        doc.InsertPages(0, other, 1, 1);
        doc.StitchPagesSideBySide(1, 2);
        doc.GetCatalog()->Update();
        if (count > 0) doc.RenderPagePicture(1, 36, 36, false, true);
    } catch (const EVarnello&) {
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    return true;
}

}  // namespace

TEST(PDDocumentHostile, ChangedBytes) {
    const std::string sound = Sound();
    TqzPDDocument other;
    other.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(sound));
    std::string why;
    ASSERT_TRUE(Road(sound, other, why)) << why;
    std::mt19937 random(20261212);
    const std::string replacements = "0123456789 []<>/()RrnNOfx-.%\n";
    for (int round = 0; round < 300; ++round) {
        std::string bytes = sound;
        const int changes = 1 + round % 4;
        for (int c = 0; c < changes; ++c) {
            const size_t at = random() % bytes.size();
            bytes[at] = replacements[random() % replacements.size()];
        }
        EXPECT_TRUE(Road(bytes, other, why)) << "round " << round << ": " << why;
    }
}

namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

}  // namespace

// A JBIG2 image whose pattern dictionary (26210 patterns of 23 x 23) runs out
// of the decoder's work budget on its first row. The decoder's bitmap and the
// renderer's image bitmap once shared a class name, and with it the
// destructor the unwinding took: the page crashed. Now the image is a named
// failure or blank, and the page still renders.
TEST(PDDocumentHostile, JBIG2HalftoneOutOfBudget) {
    const std::string jbig2 = FromHex(
        "00000000300001000000130000018f0000019000000000000000000100000000000310010100000037001717000066616c7365"
        "c270e441687a1bfd4bdef49164b1a68258c199c3af6558c673e4f8795cd08cfd7f27fc6c369695490cbb53ffac0000000417"
        "200301000000290000001700000017000000400000010d00200000000300000001000000000000000000000000bfffac");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 399 400] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> >> >>");
    pdf.addStream("<<", "0 0 1 rg 0 0 50 50 re f 399 0 0 400 0 0 cm /Im Do");
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width 399 /Height 400 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 1 /Filter /JBIG2Decode",
                  jbig2);
    TqzPDDocument doc;
    doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
    ASSERT_EQ(doc.PageCount(), 1);
    std::unique_ptr<TqzPagePicture> picture;
    try {
        picture = doc.RenderPagePicture(1, 36, 36, false, false);
    } catch (const EVarnello&) {
    }
    ASSERT_NE(picture, nullptr);
}
