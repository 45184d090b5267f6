// Pages that share objects (one /Contents array, one resources dictionary,
// one font dictionary), as files have them and as the engine makes them
// when it copies a page twice: drawing on one of them leaves the others as
// they were, in the model and as the peers draw the saved file.

#include "../render/MiniPdf.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PageDrawFixtures.h"

#include <QCryptographicHash>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Two pages drawing through the same /Contents array (5), with the same
// resources dictionary (7) whose /Font dictionary (8) is an object too.
std::string SharingPages() {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 5 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 5 0 R >>");
    pdf.add("[6 0 R]");
    pdf.addStream("<<", "0 0 1 rg 20 20 60 60 re f BT /F1 20 Tf 20 150 Td (Shared) Tj ET");
    pdf.add("<< /Font 8 0 R >>");
    pdf.add("<< /F1 9 0 R >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf.bytes();
}

std::string RenderMd5(const fs::path& AFile, int APage) {
    const CommandResult r = run({"pdftoppm", "-r", "36", "-f", std::to_string(APage), "-l", std::to_string(APage),
                                 AFile.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QCryptographicHash::hash(QByteArray::fromStdString(r.out), QCryptographicHash::Md5).toHex().toStdString();
}

// The keys of a resources dictionary's category, in order.
std::string Keys(TqzPDPage& APage, const char* AKind) {
    TqzPDDictionary* res = APage.GetResourceDict();
    TqzPDBaseObject* kind = res ? res->LookUp(AKind) : nullptr;
    std::string out;
    if (!kind || !kind->IsDict()) return out;
    auto* d = static_cast<TqzPDDictionary*>(kind);
    for (int32_t i = 0; i < d->GetLength(); ++i) out += d->GetKey(i) + " ";
    return out;
}

// A half-transparent red square over the page (an ExtGState and a content
// stream of its own) and a font entry, on that page only.
void DrawOn(TqzPDPage& APage) {
    APage.SetRenderMode(TRenderMode::rmOverLay);
    const TqzBrush red{0x0000FF, TqzBrushStyle::bsSolid};
    APage.DrawRectangle(100, 100, 180, 180, nullptr, &red, 50, 50);
    auto font = std::make_unique<TqzPDDictionary>();
    font->Add("Type", std::make_unique<TqzPDName>("Font"));
    font->Add("Subtype", std::make_unique<TqzPDName>("Type1"));
    font->Add("BaseFont", std::make_unique<TqzPDName>("Courier"));
    APage.AddResource("Font", "QVFntOwn", std::move(font));
}

}  // namespace

TEST(PDPageShared, DrawingOnAPageOfAFileLeavesThePagesItSharedWith) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    writeFile(dir / "in.pdf", SharingPages());
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(dir / "in.pdf");
    DrawOn(*doc->GetPage(1));
    // In the model: page 2 keeps one content stream and its one font.
    EXPECT_EQ(doc->GetPage(2)->GetContents().size(), 1u);
    EXPECT_EQ(Keys(*doc->GetPage(2), "Font"), "F1 ");
    EXPECT_EQ(Keys(*doc->GetPage(2), "ExtGState"), "");
    EXPECT_EQ(Keys(*doc->GetPage(1), "Font"), "F1 QVFntOwn ");
    EXPECT_EQ(Keys(*doc->GetPage(1), "ExtGState").size() > 0, true);
    SaveFull(*doc, dir / "out.pdf");
    ExpectPeersAccept(dir / "out.pdf");
    EXPECT_EQ(RenderMd5(dir / "out.pdf", 2), RenderMd5(dir / "in.pdf", 2));
    EXPECT_NE(RenderMd5(dir / "out.pdf", 1), RenderMd5(dir / "in.pdf", 1));
    // A second drawing on the same page adds to the array it made itself.
    const size_t streams = doc->GetPage(1)->GetContents().size();
    doc->GetPage(1)->AddContentStream("%more", false);
    EXPECT_EQ(doc->GetPage(1)->GetContents().size(), streams + 1);
    EXPECT_EQ(doc->GetPage(2)->GetContents().size(), 1u);
}

TEST(PDPageShared, DrawingOnOneCopyOfAPageLeavesTheOtherCopy) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    writeFile(dir / "in.pdf", SharingPages());
    TqzPDDocument source;
    source.LoadDocument(dir / "in.pdf");
    auto doc = BlankDoc(200, 200);
    doc->AppendPages(source, 1, 1);
    doc->AppendPages(source, 1, 1);
    ASSERT_EQ(doc->PageCount(), 3);
    DrawOn(*doc->GetPage(2));
    EXPECT_EQ(doc->GetPage(3)->GetContents().size(), 1u);
    EXPECT_EQ(Keys(*doc->GetPage(3), "Font"), "F1 ");
    SaveFull(*doc, dir / "out.pdf");
    ExpectPeersAccept(dir / "out.pdf");
    EXPECT_EQ(RenderMd5(dir / "out.pdf", 3), RenderMd5(dir / "in.pdf", 1));
    EXPECT_NE(RenderMd5(dir / "out.pdf", 2), RenderMd5(dir / "in.pdf", 1));
}

// A box or rotation named by reference from several pages: setting it on
// one page gives that page its own entry.
TEST(PDPageShared, BoxesAndRotationNamedByReference) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /CropBox 5 0 R /Rotate 6 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /CropBox 5 0 R /Rotate 6 0 R >>");
    pdf.add("[0 0 200 100]");
    pdf.add("90");
    TempDir dir;
    writeFile(dir / "in.pdf", pdf.bytes());
    TqzPDDocument doc;
    doc.LoadDocument(dir / "in.pdf");
    TqzPDPage& first = *doc.GetPage(1);
    TqzPDPage& second = *doc.GetPage(2);
    ASSERT_EQ(first.GetMediabox()->GetRight(), 200);
    first.SetMediaBox(0, 0, 400, 300);
    first.SetCropBox(10, 10, 390, 290);
    first.SetRotate(180);
    EXPECT_EQ(first.GetMediabox()->GetRight(), 400);
    EXPECT_EQ(first.GetCropbox()->GetLeft(), 10);
    EXPECT_EQ(first.GetRotate(), 180);
    TqzPDPage fresh(&doc, nullptr, second.GetDict());
    for (TqzPDPage* page : {&second, &fresh}) {
        EXPECT_EQ(page->GetMediabox()->GetRight(), 200);
        EXPECT_EQ(page->GetMediabox()->GetBottom(), 100);
        EXPECT_EQ(page->GetCropbox()->GetLeft(), 0);
        EXPECT_EQ(page->GetRotate(), 90);
    }
    // Once the page has its own entries, they are written through.
    first.SetMediaBox(0, 0, 500, 300);
    EXPECT_EQ(first.GetMediabox()->GetRight(), 500);
    EXPECT_EQ(static_cast<TqzPDArray*>(first.GetDict()->LookupRefObj("MediaBox"))->GetLength(), 4);
}
