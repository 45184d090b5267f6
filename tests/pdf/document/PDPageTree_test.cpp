// The page tree read from files made for the purpose: attributes on
// intermediate nodes, a shared node, a cycle, an overstated /Count, broken
// nodes; what qpdf and pdfinfo read from the same files where they accept
// them; and the look-ups by number and by reference.

#include "../render/MiniPdf.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PeerPages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;

namespace {

std::unique_ptr<TqzPDDocument> Open(const TempDir& dir, const std::string& bytes, const std::string& name = "t.pdf") {
    writeFile(dir / name, bytes);
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(dir / name);
    return doc;
}

}  // namespace

// A three-level tree whose nodes give and override every inheritable
// attribute; qpdf accepts it, and qpdf and pdfinfo read the same pages.
TEST(PDPageTree, AttributesOnIntermediateNodes) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 /MediaBox [0 0 600 800] /Rotate 90 "
            "/Resources << /Font << /F1 10 0 R >> >> >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] "
            "/CropBox [10 20 290 380] /Rotate 180 >>");
    pdf.add("<< /Type /Page /Parent 3 0 R >>");
    pdf.add("<< /Type /Page /Parent 3 0 R /Rotate -90 /MediaBox [5 5 105 205] >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 /Resources << >> >>");
    pdf.add("<< /Type /Page /Parent 6 0 R /CropBox [100 100 900 700] >>");
    pdf.add("<< /Type /Page /Parent 6 0 R /Rotate 450 /MediaBox [0 792 612 0] >>");
    pdf.add("<< >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TempDir dir;
    auto doc = Open(dir, pdf.bytes());
    ASSERT_EQ(run({"qpdf", "--check", (dir / "t.pdf").string()}).exitCode, 0);
    ASSERT_EQ(doc->PageCount(), 4);
    const auto peer = PdfinfoPages(dir / "t.pdf", 4);
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(SamePage(ModelPage(*doc->GetPage(n)), peer[size_t(n - 1)])) << "page " << n;

    // Which node each value came from.
    TqzPDPage* p1 = doc->GetPage(1);
    EXPECT_EQ(p1->GetRotate(), 180);
    EXPECT_EQ(p1->GetMediabox()->GetRight(), 300);
    EXPECT_TRUE(p1->IsInheritedMediaBox());
    EXPECT_EQ(p1->GetResourceDict(), doc->GetPage(2)->GetResourceDict());
    ASSERT_NE(p1->GetResource(), nullptr);
    EXPECT_NE(p1->GetResource()->LookUpFont("F1"), nullptr);
    TqzPDPage* p3 = doc->GetPage(3);
    EXPECT_EQ(p3->GetRotate(), 90);
    EXPECT_NE(p3->GetResourceDict(), p1->GetResourceDict());  // the nearer node's empty resources
    EXPECT_EQ(p3->GetResource()->LookUpFont("F1"), nullptr);
    EXPECT_EQ(doc->GetPage(4)->GetRotate(), 450);
    EXPECT_FALSE(doc->GetPage(4)->IsInheritedMediaBox());

    // qpdf lists the same page objects in the same order.
    const CommandResult json = run({"qpdf", "--json", "--json-key=pages", (dir / "t.pdf").string()});
    std::regex obj(R"("object": "(\d+) 0 R")");
    std::vector<uint32_t> qpdfPages;
    for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), obj); it != std::sregex_iterator(); ++it)
        qpdfPages.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    ASSERT_EQ(qpdfPages.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(doc->GetPage(n)->GetBaseObject()->GetObjNumber(), qpdfPages[size_t(n - 1)]);
        TqzPDIndirectRef ref(qpdfPages[size_t(n - 1)], 0);
        EXPECT_EQ(doc->GetPageByIndRef(&ref), doc->GetPage(n));
    }
    TqzPDIndirectRef notAPage(2, 0);
    EXPECT_EQ(doc->GetPageByIndRef(&notAPage), nullptr);
}

// /Count says 10, the tree holds 2: the count is what was found, and page
// numbers past it give nothing (qpdf lists the same two pages).
TEST(PDPageTree, OverstatedCount) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10 /MediaBox [0 0 300 300] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    TempDir dir;
    auto doc = Open(dir, pdf.bytes());
    ASSERT_EQ(run({"qpdf", "--check", (dir / "t.pdf").string()}).exitCode, 0);
    const CommandResult json = run({"qpdf", "--json", "--json-key=pages", (dir / "t.pdf").string()});
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n') > 0, true);
    std::regex obj(R"("object": "(\d+) 0 R")");
    const auto found = std::distance(std::sregex_iterator(json.out.begin(), json.out.end(), obj), std::sregex_iterator());
    EXPECT_EQ(doc->PageCount(), found);
    EXPECT_EQ(doc->PageCount(), 2);
    for (int index : {-1, 0, 3, 9, 10, 11}) EXPECT_EQ(doc->GetPage(index), nullptr) << index;
    EXPECT_EQ(doc->GetPage(2)->GetPageNum(), 2);
}

// Trees qpdf refuses: the model stays sane and reads every page once.
TEST(PDPageTree, HostileTrees) {
    const struct {
        const char* name;
        std::vector<std::string> objects;
        std::vector<uint32_t> pages;  // page objects, in order
    } cases[] = {
        {"shared node",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 4 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 100 200] >>",
          "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R /Rotate 90 >>"},
         {4, 5}},
        {"cycle",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R 3 0 R] /Count 2 >>", "<< /Type /Page /Parent 3 0 R >>"},
         {4}},
        {"page listed twice",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
          "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
         {3, 4}},
        {"node without kids, then more pages",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Count 5 >>", "<< /Type /Page /Parent 2 0 R >>"},
         {4}},
        {"kids that are not dictionaries, a missing object, other types",
         {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [7 0 R 3 0 R (x) 99 0 R null 4 0 R 5 0 R] /Count 3 >>",
          "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Font >>", "<< /Parent 2 0 R >>"},
         {3, 5}},
        {"root without kids", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 3 >>"}, {}},
    };
    for (const auto& c : cases) {
        MiniPdf pdf;
        for (const auto& o : c.objects) pdf.add(o);
        TempDir dir;
        auto doc = Open(dir, pdf.bytes());
        ASSERT_EQ(doc->PageCount(), static_cast<int32_t>(c.pages.size())) << c.name;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            TqzPDPage* page = doc->GetPage(static_cast<int32_t>(i) + 1);
            EXPECT_EQ(page->GetBaseObject()->GetObjNumber(), c.pages[i]) << c.name;
            EXPECT_EQ(page->GetPageNum(), static_cast<int32_t>(i) + 1);
        }
    }
}

// A chain of nodes far deeper than any real file: read without recursion,
// pages below the depth limit left out, and freed without recursion either.
TEST(PDPageTree, DeepTree) {
    MiniPdf pdf;
    const int depth = 3000;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < depth; ++i)
        pdf.add("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 /Rotate 90 >>");
    pdf.add("<< /Type /Page >>");
    TempDir dir;
    auto doc = Open(dir, pdf.bytes());
    EXPECT_EQ(doc->PageCount(), 0);

    MiniPdf shallow;
    shallow.add("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < 500; ++i)
        shallow.add("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 " +
                    (i == 7 ? "/Rotate 270 /MediaBox [0 0 10 20]" : "") + " >>");
    shallow.add("<< /Type /Page >>");
    auto doc2 = Open(dir, shallow.bytes(), "s.pdf");
    ASSERT_EQ(doc2->PageCount(), 1);
    EXPECT_EQ(doc2->GetPage(1)->GetRotate(), 270);
    EXPECT_EQ(doc2->GetPage(1)->GetMediabox()->GetBottom(), 20);
}

// A file doubled by qpdf until its pages share content, resources and
// boxes among hundreds of page objects: every page reads as pdfinfo reads
// it, and every page is found again by its reference, before and after
// pages move.
TEST(PDPageTree, DoubledFileMatchesPeers) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Rotate 90 "
            "/Resources << /Font << /F1 6 0 R >> /ProcSet [/PDF /Text] >> >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200.5 300.25] /Rotate 180 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /CropBox [10 10 500 700] /Odd#20Key /Unusual#2DName >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TempDir dir;
    writeFile(dir / "d0.pdf", pdf.bytes());
    for (int i = 1; i <= 6; ++i) {
        const std::string prev = (dir / ("d" + std::to_string(i - 1) + ".pdf")).string();
        ASSERT_EQ(run({"qpdf", "--empty", "--pages", prev, prev, "--", (dir / ("d" + std::to_string(i) + ".pdf")).string()})
                      .exitCode,
                  0);
    }
    const auto file = dir / "d6.pdf";
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(file);
    const int pages = 3 * 64;
    ASSERT_EQ(doc->PageCount(), pages);
    ASSERT_EQ(run({"qpdf", "--show-npages", file.string()}).out, std::to_string(pages) + "\n");
    const auto peer = PdfinfoPages(file, pages);
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(SamePage(ModelPage(*doc->GetPage(n)), peer[size_t(n - 1)])) << "page " << n;
    auto findsEveryPage = [&doc] {
        for (int n = 1; n <= doc->PageCount(); ++n) {
            TqzPDIndirectRef ref(doc->GetPage(n)->GetBaseObject()->GetObjNumber(), 0);
            if (doc->GetPageByIndRef(&ref) != doc->GetPage(n)) return n;
        }
        return 0;
    };
    EXPECT_EQ(findsEveryPage(), 0);
    doc->MovePage(0, pages);  // the last page first
    TqzPDIndirectRef gone(doc->GetPage(5)->GetBaseObject()->GetObjNumber(), 0);
    doc->DeletePage(5);
    EXPECT_EQ(doc->PageCount(), pages - 1);
    EXPECT_EQ(findsEveryPage(), 0);
    EXPECT_EQ(doc->GetPageByIndRef(&gone), nullptr);
    EXPECT_EQ(doc->GetPage(1)->GetRotate(), peer[size_t(pages - 1)].rot);
}
