// The component's FDF export: a file next to the loaded PDF names it by its
// bare name (the engine document only ever sees a copy of the bytes), and
// pdftk fills the same form from it; nothing is written without a document.

#include "../core/PDFBuilder.h"
#include "TestSupport.h"
#include "qzExPDFDoc.h"

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

TEST(ExPDFDocumentFDF, ExportsTheLoadedForm) {
    TempDir dir;
    TqzExPDFDocument component;
    EXPECT_FALSE(component.ExportFDFDataTo(dir / "none.fdf"));
    EXPECT_FALSE(fs::exists(dir / "none.fdf"));

    auto form = [](const std::string& AValue) {
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>";
        b.objects[4] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [10 10 150 30] /P 3 0 R "
                       "/DA (/Helv 10 Tf 0 g)" + AValue + " >>";
        return b.build();
    };
    writeFile(dir / "form.pdf", form(" /V (Ann \\(Oslo\\))"));
    writeFile(dir / "blank.pdf", form(""));
    ASSERT_TRUE(component.LoadFromFile(dir / "form.pdf"));
    ASSERT_TRUE(component.ExportFDFDataTo(dir / "form.fdf"));
    const std::string text = readFile(dir / "form.fdf");
    EXPECT_NE(text.find("<</T (who) /V (Ann \\(Oslo\\)) >>"), std::string::npos) << text;
    EXPECT_NE(text.find("/F (form.pdf) /UF (form.pdf)"), std::string::npos) << text;

    if (!haveTool("pdftk") || !haveTool("qpdf")) GTEST_SKIP() << "pdftk or qpdf missing";
    const fs::path filled = dir / "filled.pdf";
    ASSERT_EQ(run({"pdftk", (dir / "blank.pdf").string(), "fill_form", (dir / "form.fdf").string(), "output",
                   filled.string()})
                  .exitCode,
              0);
    EXPECT_NE(run({"qpdf", "--json=2", "--json-key=acroform", filled.string()}).out.find("\"value\": \"u:Ann (Oslo)\""),
              std::string::npos);
}
