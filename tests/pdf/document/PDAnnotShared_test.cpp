// Annotations and widgets that name one object by reference (one /MK, one
// /BS, one /Rect, one colour array), as form writers make them: an edit of
// one of them changes that one only, in the model and in the saved file.

#include "FormFixtures.h"
#include "PDAnnot.h"
#include "PDColorValue.h"
#include "PDRect.h"
#include "PageDrawFixtures.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Fields a (5) and b (6) share /MK 9, whose /BC is the array 11, and /BS
// 10; the squares 7 and 8 share /BS 10 and /Rect 12.
std::string SharingWidgets() {
    return FormPdf({"<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 10 110 30] /MK 9 0 R /BS 10 0 R >>",
                    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 50 110 70] /MK 9 0 R /BS 10 0 R >>",
                    "<< /Type /Annot /Subtype /Square /Rect 12 0 R /BS 10 0 R >>",
                    "<< /Type /Annot /Subtype /Square /Rect 12 0 R /BS 10 0 R >>",
                    "<< /BG [1 1 1] /BC 11 0 R >>", "<< /W 1 /S /S >>", "[0 0 1]", "[100 100 150 150]"},
                   "[5 0 R 6 0 R]", "[5 0 R 6 0 R 7 0 R 8 0 R]");
}

std::string Described(TqzPDDictionary& ADict, std::string_view AKey) { return pdf::describe(ADict.LookUp(AKey)); }

}  // namespace

TEST(PDAnnotShared, AnEditChangesItsOwnAnnotationOnly) {
    auto doc = LoadBytes(SharingWidgets());
    TqzPDPage& page = *doc->GetPage(1);
    TqzPDFormField* a = page.GetFormField("a");
    TqzPDFormField* b = page.GetFormField("b");
    ASSERT_TRUE(a && b);
    const std::vector<TqzPDAnnot*>& annots = *page.GetAnnots();
    ASSERT_EQ(annots.size(), 4u);
    TqzPDAnnot* square = annots[2];
    TqzPDDictionary& other = *annots[3]->GetDict();
    const std::string mkBefore = Described(*b->GetDict(), "MK");
    const std::string bsBefore = Described(*b->GetDict(), "BS");
    const std::string rectBefore = Described(other, "Rect");

    a->SetBackGroundColor(TqzPDColorValue{});
    a->SetBorderColor(TqzPDColorValue{});
    a->SetBorderWidth(5);
    square->SetBorderWidth(7);
    square->SetRect(TqzPDRect(0, 0, 20, 20));

    // The others read as before ...
    EXPECT_EQ(Described(*b->GetDict(), "MK"), mkBefore);
    EXPECT_EQ(Described(*b->GetDict(), "BS"), bsBefore);
    EXPECT_EQ(Described(other, "BS"), bsBefore);
    EXPECT_EQ(Described(other, "Rect"), rectBefore);
    EXPECT_EQ(pdf::describe(doc->GetBaseDoc()->GetObject(11)), "[i:0 i:0 i:1]");
    // ... and the edited ones have what they were given.
    EXPECT_EQ(Described(*a->GetDict(), "MK"), "<<BC=[r:0 r:0 r:0] BG=[r:0 r:0 r:0]>>");
    EXPECT_EQ(Described(*a->GetDict(), "BS"), "<<S=n:S W=r:5>>");
    EXPECT_EQ(Described(*square->GetDict(), "BS"), "<<S=n:S W=r:7>>");
    EXPECT_EQ(Described(*square->GetDict(), "Rect"), "[r:0 r:200 r:20 r:180]");

    // Saved, the peers read it, and it reads back the same.
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    SaveFull(*doc, dir / "out.pdf");
    const CommandResult check = run({"qpdf", "--check", (dir / "out.pdf").string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    auto back = std::make_unique<TqzPDDocument>();
    back->LoadDocument(dir / "out.pdf");
    TqzPDPage& saved = *back->GetPage(1);
    auto& savedMK = *static_cast<TqzPDDictionary*>(saved.GetFormField("b")->GetDict()->LookUp("MK"));
    EXPECT_EQ(Described(savedMK, "BG"), "[i:1 i:1 i:1]");
    EXPECT_EQ(Described(savedMK, "BC"), "[i:0 i:0 i:1]");
    EXPECT_EQ(Described(*(*saved.GetAnnots())[3]->GetDict(), "Rect"), "[i:100 i:100 i:150 i:150]");
}
