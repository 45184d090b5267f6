// Pages, annotations and outline items whose dictionaries are written
// directly inside their parent (a page in /Kids, an annotation in /Annots,
// an item in its neighbour's /Next): each keeps its place and content
// through edits and saves that replace the parent's array or entry. And
// pages that share one /Annots array: an edit of one page's annotations
// leaves the other's.
#include "../core/PDFBuilder.h"
#include "../render/MiniPdf.h"
#include "AnnotFixtures.h"
#include "OutlineFixtures.h"
#include "PDBaseDoc.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDSquareAnnot.h"
#include "PDTextField.h"
#include "PageDrawFixtures.h"
#include "TestSupport.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

// The /NM of each annotation object of a page ("-" without one).
std::string NamesOf(TqzPDPage& APage) {
    std::string out;
    if (const auto* list = APage.GetAnnots())
        for (TqzPDAnnot* a : *list) {
            const std::string nm = PDStringBytes(a->GetDict()->LookUp("NM"));
            out += (out.empty() ? "" : " ") + (nm.empty() ? std::string("-") : nm);
        }
    return out;
}

std::string QpdfPageCount(const std::filesystem::path& AFile) {
    return run({"qpdf", "--show-npages", AFile.string()}).out;
}

void ExpectQpdfClean(const std::filesystem::path& AFile) {
    const CommandResult check = run({"qpdf", "--check", AFile.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

}  // namespace

// qpdf, pdfinfo and mutool read two pages here; the second is written
// into the root's /Kids. Saved twice from one document, both files hold
// both pages, the second with its own box and content.
TEST(PDDirectElements, APageWrittenInKidsKeepsItsPlaceAndContent) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>]"
            " /Count 2 /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    pdf.addStream("<<", "0 0 1 rg 0 0 300 300 re f");
    pdf.addStream("<<", "1 0 0 rg 0 0 10 10 re f");
    TempDir dir;
    writeFile(dir / "in.pdf", pdf.bytes());
    ASSERT_EQ(QpdfPageCount(dir / "in.pdf"), "2\n");

    auto doc = LoadBytes(pdf.bytes());
    ASSERT_EQ(doc->PageCount(), 2);
    doc->GetPage(1)->SetRotate(90);
    for (const char* name : {"first.pdf", "second.pdf"}) {
        SCOPED_TRACE(name);
        SaveFull(*doc, dir / name);
        ExpectQpdfClean(dir / name);
        EXPECT_EQ(QpdfPageCount(dir / name), "2\n");
        auto back = std::make_unique<TqzPDDocument>();
        back->LoadDocument(dir / name);
        ASSERT_EQ(back->PageCount(), 2);
        EXPECT_EQ(back->GetPage(1)->GetRotate(), 90);
        EXPECT_DOUBLE_EQ(back->GetPage(1)->GetPageSize().Width, 200);
        EXPECT_DOUBLE_EQ(back->GetPage(2)->GetPageSize().Width, 300);
        const std::vector<TqzPDBaseObject*> contents = back->GetPage(2)->GetContents();
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(pdf::streamData(contents[0]), "0 0 1 rg 0 0 300 300 re f");
    }
}

// Annotations written directly in /Annots: one taken out with RemoveAnnot
// stays a sound object (the page keeps it alive) and an edit of it reaches
// no page; with the array shared by two pages, each page removes from its
// own list.
TEST(PDDirectElements, ADirectAnnotationOutlivesItsRemoval) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    const std::string a = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /NM (A) /Contents (a) >>";
    const std::string b = "<< /Type /Annot /Subtype /Square /Rect [20 20 30 30] /NM (B) /Contents (b) >>";
    TempDir dir;
    {
        auto l = LoadPage(AnnotPdf({}, 200, "[" + a + " " + b + "]"));
        ASSERT_EQ(NamesOf(*l.page), "A B");
        TqzPDAnnot* removed = l.annots()[0];
        l.page->RemoveAnnot(0);
        removed->SetContents("changed");
        EXPECT_EQ(PDStringBytes(removed->GetDict()->LookUp("Contents")), "changed");
        EXPECT_EQ(NamesOf(*l.page), "B");
        SaveFull(*l.doc, dir / "one.pdf");
        ExpectQpdfClean(dir / "one.pdf");
        auto back = std::make_unique<TqzPDDocument>();
        back->LoadDocument(dir / "one.pdf");
        EXPECT_EQ(NamesOf(*back->GetPage(1)), "B");
        EXPECT_EQ(PDStringBytes((*back->GetPage(1)->GetAnnots())[0]->GetDict()->LookUp("Contents")), "b");
    }
    {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>");
        pdf.add("[" + a + " " + b + "]");
        auto doc = LoadBytes(pdf.bytes());
        TqzPDPage& one = *doc->GetPage(1);
        TqzPDPage& two = *doc->GetPage(2);
        ASSERT_EQ(NamesOf(one), "A B");
        ASSERT_EQ(NamesOf(two), "A B");
        one.RemoveAnnot(0);
        EXPECT_EQ(NamesOf(two), "A B");
        two.RemoveAnnot(0);
        EXPECT_EQ(NamesOf(one), "B");
        EXPECT_EQ(NamesOf(two), "B");
        (*one.GetAnnots())[0]->SetContents("seen by both");
        SaveFull(*doc, dir / "two.pdf");
        ExpectQpdfClean(dir / "two.pdf");
        auto back = std::make_unique<TqzPDDocument>();
        back->LoadDocument(dir / "two.pdf");
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(NamesOf(*back->GetPage(p)), "B");
            EXPECT_EQ(PDStringBytes((*back->GetPage(p)->GetAnnots())[0]->GetDict()->LookUp("Contents")),
                      "seen by both");
        }
    }
}

// An outline whose items are written directly in the root and in each
// other: adding and deleting items relinks the entries that held them,
// and every item stays whole, linked soundly, and read by qpdf as by us.
TEST(PDDirectElements, DirectOutlineItemsCanBeEdited) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    using namespace orivant::test::outline;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Outlines /Count 2 /First << /Title (A) /Parent 5 0 R /Dest [3 0 R /Fit]"
            " /Next << /Title (B) /Parent 5 0 R /Dest [4 0 R /Fit] >> >> >>");
    const auto walk = [](TqzPDBookmark* ARoot) {
        std::string out;
        for (TqzPDBookmark* b = ARoot->GetFirstChild(); b; b = b->GetNext())
            out += (out.empty() ? "" : " ") + WideStrToUTF8(b->GetTitle());
        return out;
    };
    const auto rootDict = [](TqzPDDocument& ADoc) {
        return AsPDDict(ADoc.GetBaseDoc()->GetDocRoot()->LookUp("Outlines"));
    };
    const TqzPDOutlineFlag plain;
    struct Case {
        const char* name;
        std::function<void(TqzPDBookmark&)> edit;
        std::string titles;
    };
    const std::vector<Case> cases = {
        {"next then child",
         [&](TqzPDBookmark& ARoot) {
             ASSERT_NE(ARoot.GetFirstChild()->AddNewNext("A2", static_cast<TqzPDAction*>(nullptr), plain), nullptr);
             ASSERT_NE(ARoot.AddNewChild("C", static_cast<TqzPDAction*>(nullptr), plain), nullptr);
         },
         "A A2 B C"},
        {"delete the first", [](TqzPDBookmark& ARoot) { ASSERT_TRUE(ARoot.DeleteChild(0)); }, "B"},
        {"delete the last", [](TqzPDBookmark& ARoot) { ASSERT_TRUE(ARoot.DeleteChild(1)); }, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = LoadBytes(pdf.bytes());
        TqzPDBookmark* root = doc->GetBookmarkRoot();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(walk(root), "A B");
        c.edit(*root);
        EXPECT_EQ(walk(root), c.titles);
        EXPECT_EQ(checkLinks(rootDict(*doc)), "");
        TempDir dir;
        SaveFull(*doc, dir / "out.pdf");
        ExpectQpdfClean(dir / "out.pdf");
        std::string theirs;
        for (const Item& item : qpdfOutline(dir / "out.pdf")) theirs += (theirs.empty() ? "" : " ") + item.title;
        EXPECT_EQ(theirs, c.titles);
        auto back = std::make_unique<TqzPDDocument>();
        back->LoadDocument(dir / "out.pdf");
        EXPECT_EQ(walk(back->GetBookmarkRoot()), c.titles);
    }
}

// Two pages naming one /Annots array: adding an annotation or a field on
// page 1, or removing one there, changes page 1 only.
TEST(PDSharedAnnots, AnEditOfOnePageLeavesTheOther) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>");
    pdf.add("[6 0 R]");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /NM (A) >>");
    struct Case {
        const char* name;
        std::function<void(TqzPDDocument&)> edit;
        std::string first;
    };
    const std::vector<Case> cases = {
        {"annotation added",
         [](TqzPDDocument& ADoc) {
             TqzPDSquareAnnot square;
             square.SetRect(TqzPDRect(20, 20, 40, 40));
             square.SetName("S");
             ADoc.GetPage(1)->InsertAnnotation(square);
         },
         "A S"},
        {"field added",
         [](TqzPDDocument& ADoc) {
             TqzPDFormTextField text;
             text.SetFieldName("t");
             text.SetRect(TqzPDRect(20, 60, 180, 80));
             ADoc.AddFormField(text, 1);
         },
         "A -"},
        {"annotation removed", [](TqzPDDocument& ADoc) { ADoc.GetPage(1)->RemoveAnnot(0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = LoadBytes(pdf.bytes());
        c.edit(*doc);
        EXPECT_EQ(NamesOf(*doc->GetPage(1)), c.first);
        EXPECT_EQ(NamesOf(*doc->GetPage(2)), "A");
        TempDir dir;
        SaveFull(*doc, dir / "out.pdf");
        ExpectQpdfClean(dir / "out.pdf");
        auto back = std::make_unique<TqzPDDocument>();
        back->LoadDocument(dir / "out.pdf");
        EXPECT_EQ(NamesOf(*back->GetPage(1)), c.first);
        EXPECT_EQ(NamesOf(*back->GetPage(2)), "A");
    }
}
