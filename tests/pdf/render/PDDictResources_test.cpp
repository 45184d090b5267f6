// The resources' lists: each kind's elements in dictionary order by index
// and count, fonts by PDF name, a font list borrowed from another owner,
// elements added, XObjects added once, and the lists built again after
// Update; XObjects of every kind made by the factory.

#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDArray.h"
#include "PDCIDFont.h"
#include "PDColorSpace.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDictResources.h"
#include "PDFont.h"
#include "PDForm.h"
#include "PDGState.h"
#include "PDXObject.h"
#include "TestSupport.h"
#include "qzFont.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

struct Opened {
    TempDir dir;
    std::unique_ptr<TqzPDDocument> doc;
    TqzPDResource* res = nullptr;
};

std::unique_ptr<Opened> Open(const std::string& AResources, const std::vector<std::string>& AObjects) {
    auto o = std::make_unique<Opened>();
    writeFile(o->dir / "r.pdf", onePagePdf("[0 0 100 100]", AResources, "", "", AObjects));
    o->doc = OpenDocument(o->dir / "r.pdf");
    o->res = dynamic_cast<TqzPDResource*>(o->doc->GetPage(1)->GetResource());
    return o;
}

const std::vector<std::string> kObjects = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",                          // 5
    "<< /Type /Font >>",                                                             // 6: no subtype
    "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>",                   // 7
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",  // 8
    "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    "/Length 1 >>\nstream\n\x80\nendstream",                                         // 9
    "<< /Type /XObject /Subtype /PS /Length 0 >>\nstream\n\nendstream",             // 10
    "<< /Type /XObject /Subtype /Weird /Length 0 >>\nstream\n\nendstream",          // 11
    "<< /Type /ExtGState /CA 0.5 >>",                                               // 12
};
const std::string kResources =
    "<< /Font << /F1 5 0 R /Bad 6 0 R /F2 7 0 R >> /XObject << /Fm 8 0 R /Im 9 0 R /Ps 10 0 R /W 11 0 R >> "
    "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS2 [/Nothing] "
    "/CS3 /DeviceGray >> /ExtGState << /GS0 12 0 R /GS1 << /ca 0.25 >> >> >>";

}  // namespace

TEST(PDDictResources, ListsInDictionaryOrder) {
    auto o = Open(kResources, kObjects);
    ASSERT_NE(o->res, nullptr);
    TqzPDResource& res = *o->res;
    // Entries that make no element are left out.
    ASSERT_EQ(res.GetFontCount(), 2);
    EXPECT_EQ(res.GetFont(0)->GetTag(), "F1");
    EXPECT_EQ(res.GetFont(1)->GetTag(), "F2");
    EXPECT_EQ(res.GetFont(0), res.LookUpFont("F1"));  // the same elements the look-ups give
    ASSERT_EQ(res.GetXObjectCount(), 3);
    const struct {
        const char* tag;
        TqzXObjectType type;
    } xobjects[] = {{"Fm", xtForm}, {"Im", xtImage}, {"Ps", xtPostScript}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(res.GetXObject(i), nullptr) << i;
        EXPECT_EQ(res.GetXObject(i)->TagName(), xobjects[i].tag);
        EXPECT_EQ(res.GetXObject(i)->SubType(), xobjects[i].type) << xobjects[i].tag;
    }
    EXPECT_TRUE(res.GetXObject(0)->IsForm());
    EXPECT_TRUE(static_cast<TqzPDForm*>(res.GetXObject(0))->GetBBox().has_value());
    ASSERT_EQ(res.GetColorSpaceCount(), 2);  // the unknown family makes nothing
    EXPECT_EQ(res.GetColorSpace(0)->GetMode(), csIndexed);
    EXPECT_EQ(res.GetColorSpace(1)->GetMode(), csDeviceGray);
    ASSERT_EQ(res.GetGStateCount(), 2);
    EXPECT_EQ(res.GetGState(0)->GetTag(), "GS0");
    EXPECT_EQ(res.GetGState(1)->GetTag(), "GS1");

    // Out of range.
    for (int i : {-1, 2, 1000}) EXPECT_EQ(res.GetFont(i), nullptr) << i;
    EXPECT_EQ(res.GetXObject(3), nullptr);
    EXPECT_EQ(res.GetColorSpace(-1), nullptr);
    EXPECT_EQ(res.GetGState(2), nullptr);

    // By PDF name.
    EXPECT_EQ(res.GetFontByName("Courier"), res.GetFont(0));
    EXPECT_EQ(res.GetFontByName("Arial,Bold"), res.GetFont(1));
    EXPECT_EQ(res.GetFontByName("Arial"), nullptr);
    EXPECT_EQ(res.GetFontByName(""), nullptr);
}

TEST(PDDictResources, EmptyAndMissing) {
    auto o = Open("<< >>", {});
    ASSERT_NE(o->res, nullptr);
    EXPECT_EQ(o->res->GetFontCount(), 0);
    EXPECT_TRUE(o->res->GetFontList().empty());
    EXPECT_EQ(o->res->GetXObjectCount(), 0);
    EXPECT_EQ(o->res->GetColorSpaceCount(), 0);
    EXPECT_EQ(o->res->GetGStateCount(), 0);
    EXPECT_EQ(o->res->GetFontByName("Courier"), nullptr);
    TqzPDResource none(nullptr);
    EXPECT_EQ(none.GetFontCount(), 0);
    EXPECT_EQ(none.GetFontByName("Courier"), nullptr);
    EXPECT_EQ(none.GetXObject(0), nullptr);
}

TEST(PDDictResources, AddBorrowAndUpdate) {
    auto o = Open(kResources, kObjects);
    TqzPDResource& res = *o->res;
    auto other = Open(kResources, kObjects);

    // Added elements go last; nullptr adds nothing.
    const int32_t added = res.AddColorSpace(std::make_unique<TqzPDDeviceRGBColorSpace>());
    EXPECT_EQ(added, 2);
    EXPECT_EQ(res.GetColorSpaceCount(), 3);
    EXPECT_EQ(res.GetColorSpace(2)->GetMode(), csDeviceRGB);
    EXPECT_EQ(res.AddColorSpace(nullptr), -1);
    EXPECT_EQ(res.AddExtGState(std::make_unique<TqzPDGState>(nullptr, "GSnew")), 2);
    EXPECT_EQ(res.GetGState(2)->GetTag(), "GSnew");
    EXPECT_EQ(res.AddFont(nullptr), -1);
    // An XObject over an object already listed is not listed twice.
    TqzPDBaseObject* form = res.GetXObject(0)->GetBaseObject();
    EXPECT_EQ(res.AddXObject(TqzPDXObject::MakeXObject(&res, form, "Again", o->doc.get())), 0);
    EXPECT_EQ(res.GetXObjectCount(), 3);
    TqzPDBaseObject* foreign = other->res->GetXObject(1)->GetBaseObject();
    EXPECT_EQ(res.AddXObject(TqzPDXObject::MakeXObject(&res, foreign, "Im2")), 3);
    EXPECT_EQ(res.GetXObjectCount(), 4);

    // Update drops the font and colour-space lists: built again from the
    // dictionary, without what was added, from the same elements.
    TqzPDFont* first = res.GetFont(0);
    const int spaces = res.GetColorSpaceCount();
    res.Update();
    EXPECT_EQ(res.GetColorSpaceCount(), spaces - 1);
    EXPECT_EQ(res.GetFontCount(), 2);
    EXPECT_EQ(res.GetFont(0), first);
    EXPECT_EQ(res.GetGStateCount(), 3);  // other kinds are kept

    // A borrowed font list: found by tag there, not freed here.
    std::vector<TqzPDFont*> borrowed = {other->res->GetFont(1)};
    res.SetFontResource(borrowed);
    EXPECT_EQ(res.GetFontCount(), 1);
    EXPECT_EQ(res.LookUpFont("F2"), other->res->GetFont(1));
    EXPECT_EQ(res.LookUpFont("F1"), nullptr);
    EXPECT_EQ(res.GetFontByName("Arial,Bold"), other->res->GetFont(1));
    res.Update();
    EXPECT_EQ(res.GetFontCount(), 1);
    o.reset();
    EXPECT_EQ(other->res->GetFont(1)->GetTag(), "F2");  // still alive
}

// Look-ups by name find what was added too, in list order: the
// dictionary's own entry of a name comes before an added element of the
// same name, and a name only an added element has finds that element (an
// added XObject as its object). A form's /FormType is read once it is an
// integer.
TEST(PDDictResources, LookUpsFindAddedElements) {
    auto o = Open(kResources, kObjects);
    TqzPDResource& res = *o->res;
    auto other = Open(kResources, kObjects);

    // Looked up once before the add: a miss is not the last word.
    EXPECT_EQ(res.LookUpColorSpace("CSnew"), nullptr);
    auto space = std::make_unique<TqzPDDeviceRGBColorSpace>();
    space->SetTagName("CSnew");
    TqzPDColorSpace* added = space.get();
    res.AddColorSpace(std::move(space));
    EXPECT_EQ(res.LookUpColorSpace("CSnew"), added);
    auto shadow = std::make_unique<TqzPDDeviceRGBColorSpace>();
    shadow->SetTagName("CS3");
    res.AddColorSpace(std::move(shadow));
    ASSERT_NE(res.LookUpColorSpace("CS3"), nullptr);
    EXPECT_EQ(res.LookUpColorSpace("CS3")->GetMode(), csDeviceGray) << "the dictionary's entry comes first";

    auto gs = std::make_unique<TqzPDGState>(nullptr, "GSnew");
    TqzPDGState* addedGs = gs.get();
    res.AddExtGState(std::move(gs));
    EXPECT_EQ(res.LookUpGState("GSnew"), addedGs);
    EXPECT_NE(res.LookUpGState("GS0"), addedGs);

    auto font = TqzPDFont::MakeFont(o->doc.get(), "Fnew",
                                    static_cast<TqzPDDictionary*>(other->res->GetFont(0)->GetBaseObject()));
    ASSERT_TRUE(font);
    TqzPDFont* addedFont = font.get();
    EXPECT_EQ(res.LookUpFont("Fnew"), nullptr);
    res.AddFont(std::move(font));
    EXPECT_EQ(res.LookUpFont("Fnew"), addedFont);
    EXPECT_NE(res.LookUpFont("F1"), addedFont);

    TqzPDBaseObject* foreign = other->res->GetXObject(1)->GetBaseObject();
    EXPECT_EQ(res.LookUpXObject("Im2"), nullptr);
    res.AddXObject(TqzPDXObject::MakeXObject(&res, foreign, "Im2"));
    EXPECT_EQ(res.LookUpXObject("Im2"), foreign);
    EXPECT_EQ(res.LookUpXObject("Fm"), res.GetXObject(0)->GetBaseObject());

    // /FormType: an integer is read, anything else leaves -1.
    auto* form = dynamic_cast<TqzPDForm*>(res.GetXObject(0));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFormType(), -1);
    const struct {
        const char* extra;
        int32_t type;
    } kinds[] = {{"/FormType 1", 1}, {"/FormType 2", 2}, {"/FormType 1.0", -1}, {"/FormType /One", -1}, {"", -1}};
    for (const auto& k : kinds) {
        auto f = Open("<< /XObject << /Fm 5 0 R >> >>",
                      {std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] ") + k.extra +
                       " /Length 0 >>\nstream\n\nendstream"});
        auto* fm = dynamic_cast<TqzPDForm*>(f->res->GetXObject(0));
        ASSERT_NE(fm, nullptr) << k.extra;
        EXPECT_EQ(fm->GetFormType(), k.type) << k.extra;
        EXPECT_EQ(fm->GetFormType(), k.type) << k.extra;
    }
}

// New resource names: "QV", the kind's part and a decimal number; patterns
// are not listed by AddPattern.
TEST(PDDictResources, ResourceNamesAndPatterns) {
    const struct {
        TqzPDResourceType type;
        const char* prefix;
    } kinds[] = {{TqzPDResourceType::resExtGState, "QVGS"},  {TqzPDResourceType::resColorSpace, "QVCS"},
                 {TqzPDResourceType::resPattern, "QVPtrn"},  {TqzPDResourceType::resShading, "QVShd"},
                 {TqzPDResourceType::resXObject, "QVXbj"},   {TqzPDResourceType::resFont, "QVFnt"},
                 {TqzPDResourceType::resProcSet, "QVProS"},  {TqzPDResourceType::resProperties, "QVProp"}};
    for (const auto& k : kinds) {
        const std::string name = TqzPDResource::GetResourceName(k.type);
        ASSERT_EQ(name.rfind(k.prefix, 0), 0u) << name;
        const std::string digits = name.substr(std::string(k.prefix).size());
        ASSERT_FALSE(digits.empty()) << name;
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(std::stoll(digits), 2147483646LL) << name;
    }
    auto o = Open(kResources, kObjects);
    EXPECT_EQ(o->res->AddPattern(nullptr), 0);
}

// Update brings every listed font up to date first: a composite font being
// written, added to the resources, gets its /W array then; after it, the
// added font is no longer listed (and freed with the list).
TEST(PDDictResources, UpdateWritesAddedCompositeFontsThenDropsThem) {
    std::vector<TqzPDObjectPtr> objs;  // the written font's objects outlive the resources
    auto o = Open(kResources, kObjects);
    TqzPDResource& res = *o->res;
    const int32_t fonts = res.GetFontCount();
    auto font = std::make_unique<TqzPDCIDFont>(nullptr, TqzFont("Arial", 12, 0, 0), "F9");
    font->ProcessUniscribe(u"AB", std::vector<TqzShapedGlyph>{{10, 500}, {11, 600}});
    font->CreateFontDict(objs);
    ASSERT_EQ(objs.size(), 4u);
    auto* descendant = static_cast<TqzPDDictionary*>(objs[1].get());
    ASSERT_EQ(res.AddFont(std::move(font)), fonts);
    EXPECT_EQ(res.GetFontCount(), fonts + 1);
    res.Update();
    auto* w = dynamic_cast<TqzPDArray*>(descendant->LookUp("W"));
    ASSERT_NE(w, nullptr) << "the added font was not brought up to date";
    EXPECT_EQ(w->GetLength(), 2);
    EXPECT_EQ(res.GetFontCount(), fonts);
    EXPECT_EQ(res.LookUpFont("F9"), nullptr);
}
