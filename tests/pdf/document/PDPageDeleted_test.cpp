// What outlives a deleted page: the form's fields, the annotations of other
// pages and the bookmarks that found that page let go of it, so asking them
// for their page afterwards answers "none" (or the page that is left)
// rather than reading the freed page.

#include "FormFixtures.h"
#include "PDAnnot.h"
#include "PDBookmark.h"
#include "PDDestination.h"
#include "PDGoToAction.h"
#include "PDLinkAnnot.h"
#include "PDRect.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Page 1 (object 3) lists a square that names page 2 as its page; page 2
// (object 4) shows the text field 5. An outline item goes to page 2.
std::string FieldOnSecondPage() {
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> /Outlines 7 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [6 0 R] >>";
    b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [5 0 R] >>";
    b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /P 4 0 R /Rect [10 10 110 30] >>";
    b.objects[6] = "<< /Type /Annot /Subtype /Square /P 4 0 R /Rect [10 10 110 30] >>";
    b.objects[7] = "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>";
    b.objects[8] = "<< /Title (Two) /Parent 7 0 R /Dest [4 0 R /Fit] >>";
    return b.build();
}

}  // namespace

TEST(PDPageDeleted, NothingKeepsTheDeletedPage) {
    // Deleted alone, or in a range, or moved to the front first (the
    // square's page then being page 1).
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        auto doc = LoadBytes(FieldOnSecondPage());
        // Everything finds page 2 once, as a caller looking at it does.
        TqzPDFormField* field = doc->GetPage(2)->GetFormField("name");
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->GetPage(), doc->GetPage(2));
        TqzPDAnnot* square = (*doc->GetPage(1)->GetAnnots())[0];
        ASSERT_EQ(square->GetPage(), doc->GetPage(2));
        EXPECT_EQ(square->GetRect()->GetTop(), 200 - 10);  // measured on page 2, 200 high
        TqzPDBookmark* item = doc->GetBookmarkRoot() ? doc->GetBookmarkRoot()->GetFirstChild() : nullptr;
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->GetDestination(), nullptr);
        ASSERT_EQ(item->GetDestination()->GetPage(), doc->GetPage(2));
        if (way == 0) doc->DeletePage(2);
        else if (way == 1) doc->DeletePages(2, 2);
        else {
            doc->MovePage(0, 2);
            EXPECT_EQ(field->GetPage(), doc->GetPage(1));
            doc->DeletePage(1);
        }
        ASSERT_EQ(doc->PageCount(), 1);
        EXPECT_EQ(field->GetPage(), nullptr);
        EXPECT_EQ(field->GetFieldName(), "name");
        field->SetRect(TqzPDRect(20, 20, 120, 40));
        EXPECT_EQ(square->GetPage(), nullptr);
        square->SetRect(TqzPDRect(0, 0, 50, 50));
        EXPECT_EQ(item->GetDestination()->GetPage(), nullptr);
        // The page that stays keeps its own annotation object.
        EXPECT_EQ((*doc->GetPage(1)->GetAnnots())[0], square);
    }
}

// A field taken off its page's list, then the page deleted: the field
// handed out before stays good to ask.
TEST(PDPageDeleted, RemovedFieldOutlivesItsPage) {
    auto doc = LoadBytes(FieldOnSecondPage());
    TqzPDFormField* field = doc->GetPage(2)->GetFormField("name");
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->GetPage(), doc->GetPage(2));
    doc->RemoveFormField(2, "name");
    doc->DeletePage(2);
    EXPECT_EQ(field->GetPage(), nullptr);
    EXPECT_EQ(field->GetValue(), "Ann");
}

// Deleted pages take their fields out of the form: a field whose widgets
// all showed there goes, a field with widgets on a page that stays keeps
// those; a widget a page that stays lists too stays. The saved form, as
// qpdf reads it, has no field that shows on no page.
TEST(PDPageDeleted, DeletedPagesTakeTheirFieldsOutOfTheForm) {
    const auto file = [] {
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 10 0 R 13 0 R] >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 15 0 R] /Count 3 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [5 0 R 8 0 R 13 0 R] >>";
        b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [6 0 R 9 0 R 11 0 R 12 0 R 13 0 R] >>";
        b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /P 3 0 R /Rect [10 10 110 30] >>";
        b.objects[6] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /P 4 0 R /Rect [10 10 110 30] >>";
        b.objects[7] = "<< /FT /Tx /T (c) /Kids [8 0 R 9 0 R] >>";
        b.objects[8] = "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /P 3 0 R /Rect [10 50 110 70] >>";
        b.objects[9] = "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /P 4 0 R /Rect [10 50 110 70] >>";
        b.objects[10] = "<< /FT /Btn /Ff 49152 /T (r) /V /x /Kids [11 0 R 12 0 R] >>";
        b.objects[11] = "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /P 4 0 R /AS /x /Rect [10 90 30 110] >>";
        b.objects[12] = "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /P 4 0 R /AS /Off /Rect [40 90 60 110] >>";
        b.objects[13] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (both) /Rect [10 130 110 150] >>";
        b.objects[15] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
        return b.build();
    };
    for (const bool range : {false, true}) {
        SCOPED_TRACE(range);
        auto doc = LoadBytes(file());
        ASSERT_EQ(doc->GetCatalog()->GetFormFields().size(), 5u);
        if (range) doc->DeletePages(2, 3);
        else doc->DeletePage(2);
        EXPECT_EQ(pdf::describe(doc->GetBaseDoc()->GetDocRoot()->LookUp("AcroForm")), "<<Fields=[ref:5/0 ref:7/0 ref:13/0]>>");
        EXPECT_EQ(pdf::describe(doc->GetBaseDoc()->GetObject(7)), "<<FT=n:Tx Kids=[ref:8/0] T=s:c>>");
        std::vector<std::string> names;
        for (TqzPDFormField* f : doc->GetCatalog()->GetFormFields()) names.push_back(f->GetFullQualifiedName());
        EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "both"}));

        ORIVANT_REQUIRE_TOOL("qpdf");
        TempDir dir;
        TqzPDSaveFlags flags;
        flags.Full = true;
        doc->SaveDocument(dir / "out.pdf", flags);
        EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
        const std::string json =
            run({"qpdf", "--json=2", "--json-key=acroform", (dir / "out.pdf").string()}).out;
        for (const char* gone : {"\"fullname\": \"b\"", "\"fullname\": \"r\""})
            EXPECT_EQ(json.find(gone), std::string::npos) << gone << json;
        for (const char* kept : {"\"fullname\": \"a\"", "\"fullname\": \"c\"", "\"fullname\": \"both\""})
            EXPECT_NE(json.find(kept), std::string::npos) << kept << json;
    }
}

// Destinations that found their page once and keep it: an outline item's
// and a link's go-to action read before the page goes, destinations a
// caller made with the page (kept by a new action and by an outline item),
// and one of a document loaded again. Each gives its page while the page
// is in the document, and none afterwards (not the freed page, nor a new
// page that took its place in memory).
TEST(PDPageDeleted, DestinationsLetGoOfTheDeletedPage) {
    const auto file = [] {
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [5 0 R] >>";
        b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>";
        b.objects[5] = "<< /Type /Annot /Subtype /Link /Rect [10 10 110 30] "
                       "/A << /S /GoTo /D [4 0 R /XYZ 0 100 0] >> >>";
        b.objects[7] = "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>";
        b.objects[8] = "<< /Title (Go) /Parent 7 0 R /Next 9 0 R /A << /S /GoTo /D [4 0 R /Fit] >> >>";
        b.objects[9] = "<< /Title (Kept) /Parent 7 0 R /Prev 8 0 R /Dest [3 0 R /Fit] >>";
        return b.build();
    };
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        auto doc = LoadBytes(file());
        TqzPDPage* second = doc->GetPage(2);
        ASSERT_NE(second, nullptr);
        TqzPDBookmark* go = doc->GetBookmarkRoot()->GetFirstChild();
        ASSERT_NE(go, nullptr);
        auto* outlineGoTo = dynamic_cast<TqzPDGoToAction*>(go->GetAction());
        ASSERT_NE(outlineGoTo, nullptr);
        TqzPDDestination* outlineDest = outlineGoTo->GetDestination();
        ASSERT_EQ(outlineDest->GetPage(), second);
        auto* link = dynamic_cast<TqzPDLinkAnnot*>((*doc->GetPage(1)->GetAnnots())[0]);
        ASSERT_NE(link, nullptr);
        auto* linkGoTo = dynamic_cast<TqzPDGoToAction*>(link->GetAction());
        ASSERT_NE(linkGoTo, nullptr);
        TqzPDDestination* linkDest = linkGoTo->GetDestination();
        ASSERT_EQ(linkDest->GetPage(), second);
        // Made by a caller with the page, kept by the caller, by a new
        // action and by an outline item.
        TqzPDDestination made(doc.get(), second, TqzPageDisplayOptions::FitAll);
        TqzPDDestination set;
        set.SetPage(second);
        TqzPDGoToAction action(std::make_unique<TqzPDDestination>(doc.get(), second, TqzPageDisplayOptions::FitAll));
        TqzPDBookmark* kept = go->GetNext();
        ASSERT_NE(kept, nullptr);
        kept->SetDestination(std::make_unique<TqzPDDestination>(doc.get(), second, TqzPageDisplayOptions::FitAll));
        ASSERT_EQ(kept->GetDestination()->GetPage(), second);
        ASSERT_EQ(made.GetPage(), second);

        if (way == 0) doc->DeletePage(2);
        else if (way == 1) doc->DeletePages(2, 2);
        // Loaded again, every page (and outline item) of the first load goes;
        // what the caller made stays.
        else doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(file()));
        // A new page, which the allocator may place where the old one was.
        doc->CreatePage(1, TqzPDRect(0, 792, 612, 0));
        for (TqzPDDestination* d : {&made, &set, action.GetDestination()}) EXPECT_EQ(d->GetPage(), nullptr);
        if (way == 2) continue;
        EXPECT_EQ(doc->PageCount(), 2);
        for (TqzPDDestination* d : {outlineDest, linkDest, kept->GetDestination()}) EXPECT_EQ(d->GetPage(), nullptr);
        // Read again, the actions find no page either: it is not in the file.
        EXPECT_EQ(outlineGoTo->GetDestination()->GetPage(), nullptr);
    }
}

// A destination holding a page of another document names no page of this
// one: an outline item's destination (set, or given to a new item, also
// as the first item of a document without outlines) and a go-to action
// written on a page would otherwise refer to whatever object of this file
// has the other page's number.
TEST(PDPageDeleted, DestinationsNameNoPageOfAnotherDocument) {
    auto a = LoadBytes(FieldOnSecondPage());
    auto b = LoadBytes(FieldOnSecondPage());
    TqzPDPage* other = b->GetPage(2);  // object 4, as A's page 2
    ASSERT_NE(other, nullptr);
    TqzPDDestination dest(b.get(), other, TqzPageDisplayOptions::FitAll);

    TqzPDBookmark* item = a->GetBookmarkRoot()->GetFirstChild();
    ASSERT_NE(item, nullptr);
    item->SetDestination(dest);
    ASSERT_NE(item->GetDestination(), nullptr);
    EXPECT_EQ(item->GetDestination()->GetPage(), nullptr);

    const TqzPDOutlineFlag plain{};
    TqzPDBookmark* added = a->GetBookmarkRoot()->AddNewChild("New", &dest, plain);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->GetDestination() == nullptr || added->GetDestination()->GetPage() == nullptr);

    pdf::PdfBuilder bare;
    bare.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bare.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    bare.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
    bare.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>";
    auto c = LoadBytes(bare.build());
    TqzPDBookmark* first = c->CreateBookmarkRoot("First", dest, plain);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetDestination() == nullptr || first->GetDestination()->GetPage() == nullptr);

    TqzPDGoToAction go(std::make_unique<TqzPDDestination>(b.get(), other, TqzPageDisplayOptions::FitAll));
    std::unique_ptr<TqzPDDictionary> written = a->GetPage(1)->MakeActionDict(go);
    ASSERT_NE(written, nullptr);
    if (auto* d = dynamic_cast<TqzPDArray*>(written->LookUp("D"))) {
        TqzPDBaseObject* page = d->GetRefObj(0);
        EXPECT_FALSE(page && page->IsIndirectRef()) << page->GetObjNumber();
    }
}
