// Wrappers of annotations and fields handed out for one load of a document
// let go of their objects when the component loads again (another file, or
// the same one after a save with reload): the next document's objects are
// made at the addresses the last one's had and carry the same object
// numbers, so an old wrapper must read defaults and write nothing instead
// of reaching them (or freed memory).

#include "../render/MiniPdf.h"
#include "TestSupport.h"
#include "qzExPDFDoc.h"
#include "qzPDFAction.h"
#include "qzPDFFormField.h"
#include "qzPDFLinkAnnotation.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Page 1 holds a link (object 6) going to page 2 and a text field "name"
// (object 7); the two files built differ only in the texts.
std::filesystem::path LinkAndFieldFile(const TempDir& ADir, const std::string& AName, const std::string& AText) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [6 0 R 7 0 R] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    pdf.addStream("<<", "");
    pdf.add("<< /Type /Annot /Subtype /Link /Rect [10 10 100 50] /Contents (" + AText +
            " link) /A << /S /GoTo /D [4 0 R /XYZ 0 700 0] >> >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (" + AText +
            ") /Rect [100 100 300 130] /P 3 0 R /DA (/Helv 10 Tf 0 g) >>");
    const auto file = ADir / (AName + ".pdf");
    writeFile(file, pdf.bytes());
    return file;
}

struct TOldWrappers {
    std::unique_ptr<TqzAnnotationList> Annots;
    TqzPDFLinkAnnotation* Link = nullptr;
    TqzPDFGoToAction* GoTo = nullptr;
    std::unique_ptr<TqzPDFFormField> Field;
};

TOldWrappers TakeWrappers(TqzExPDFDocument& ADoc) {
    TOldWrappers out;
    out.Annots = ADoc.GetAnnotations(1);
    EXPECT_EQ(out.Annots->Count(), 2);
    out.Link = dynamic_cast<TqzPDFLinkAnnotation*>(out.Annots->GetAnnotation(0));
    EXPECT_NE(out.Link, nullptr);
    if (out.Link) out.GoTo = dynamic_cast<TqzPDFGoToAction*>(out.Link->GetAction());
    EXPECT_NE(out.GoTo, nullptr);
    if (out.GoTo) EXPECT_NEAR(out.GoTo->GetTop(), 700, 1e-9);
    out.Field = ADoc.GetPDFFormField(1);
    EXPECT_NE(out.Field, nullptr);
    return out;
}

// The old wrappers after the component loaded again, used the way a caller
// would after listing the new document's annotations (which is when the
// allocator hands their addresses out again): they stand for nothing, and
// what is written through them reaches nothing.
void ExpectDetached(TqzExPDFDocument& ADoc, TOldWrappers& AOld, const std::u16string& AWant) {
    auto fresh = ADoc.GetAnnotations(1);
    ASSERT_EQ(fresh->Count(), 2);
    auto freshField = ADoc.GetPDFFormField(1);
    ASSERT_NE(freshField, nullptr);

    EXPECT_EQ(AOld.Link->GetEngineAnnot(), nullptr);
    EXPECT_EQ(AOld.Link->GetContents(), u"");
    AOld.Link->SetContents(u"through the old wrapper");
    EXPECT_EQ(fresh->GetAnnotation(0)->GetContents(), AWant + u" link");
    // The go-to action the old link handed out refers to nothing now.
    EXPECT_EQ(AOld.Link->GetAction(), AOld.GoTo);
    EXPECT_EQ(AOld.GoTo->GetEngineAction(), nullptr);
    EXPECT_EQ(AOld.GoTo->GetTop(), 0);

    EXPECT_FALSE(AOld.Field->IsAttached());
    EXPECT_EQ(AOld.Field->GetValue(), u"");
    AOld.Field->SetValue(u"through the old wrapper");
    EXPECT_EQ(freshField->GetValue(), AWant);
    EXPECT_EQ(ADoc.GetPDFFormField(1)->GetValue(), AWant);
}

// Each case starts with the first file loaded and its wrappers taken.
class WrappersAcrossLoads : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(doc.LoadFromFile(first));
        old = TakeWrappers(doc);
        ASSERT_TRUE(old.Link && old.GoTo && old.Field);
    }

    TempDir dir;
    const std::filesystem::path first = LinkAndFieldFile(dir, "first", "first");
    TqzExPDFDocument doc;
    TOldWrappers old;
};

}  // namespace

TEST_F(WrappersAcrossLoads, LoadingAnotherFileDetachesTheOldWrappers) {
    const auto second = LinkAndFieldFile(dir, "second", "second");
    ASSERT_TRUE(doc.LoadFromFile(second));
    ExpectDetached(doc, old, u"second");
}

TEST_F(WrappersAcrossLoads, SaveWithReloadDetachesTheOldWrappers) {
    doc.SaveToFile(dir / "saved.pdf", false, true);
    ASSERT_TRUE(doc.GetIsLoaded());
    ExpectDetached(doc, old, u"first");
    // Nothing of the old wrappers reached the file either.
    doc.SaveToFile(dir / "again.pdf", false, false);
    const std::string bytes = readFile(dir / "again.pdf");
    EXPECT_EQ(bytes.find("through the old wrapper"), std::string::npos);
}

TEST_F(WrappersAcrossLoads, ResetDetachesAndWrappersOfTheNewLoadWork) {
    doc.Reset();
    EXPECT_EQ(old.Link->GetContents(), u"");
    EXPECT_EQ(old.Field->GetValue(), u"");
    ASSERT_TRUE(doc.LoadFromFile(first));
    EXPECT_EQ(old.Field->GetValue(), u"");
    // Wrappers made for this load read and write it.
    auto field = doc.GetPDFFormField(1);
    ASSERT_NE(field, nullptr);
    field->SetValue(u"changed");
    EXPECT_EQ(doc.GetPDFFormField(u"name")->GetValue(), u"changed");
    auto annots = doc.GetAnnotations(1);
    annots->GetAnnotation(0)->SetContents(u"edited");
    EXPECT_EQ(doc.GetAnnotations(1)->GetAnnotation(0)->GetContents(), u"edited");
}
