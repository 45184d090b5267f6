// Page editing beyond drawing: named resources, page actions, the
// thumbnail and the transition, each read back by qpdf from the saved file.

#include "../render/MiniPdf.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDURIAction.h"
#include "PageDrawFixtures.h"

#include <regex>

using namespace orivant::test;

namespace {

// The page dictionary of page 1 as qpdf prints it.
std::string PeerPageDict(const std::filesystem::path& AFile) {
    // Two qpdf runs: the listing supplies the object number of page 1, the second run prints that
    // object. A listing line "page 1: 3 0 R" gives m[1] = "3" and so --show-object=3.
    const std::string pages = run({"qpdf", "--show-pages", AFile.string()}).out;
    std::smatch m;
    // With no match the result is an empty string, so a caller looking for an entry in it fails
    // its own check.
    if (!std::regex_search(pages, m, std::regex(R"(page 1: (\d+) 0 R)"))) return {};
    return run({"qpdf", "--show-object=" + m[1].str(), AFile.string()}).out;
}

// ARef is the bare object number; callers cut "7 0 R" at its first blank and pass "7".
std::string PeerObject(const std::filesystem::path& AFile, const std::string& ARef) {
    return run({"qpdf", "--show-object=" + ARef, AFile.string()}).out;
}

// "n 0 R" of AKey in qpdf's rendering of a dictionary.
std::string RefOf(const std::string& ADict, const std::string& AKey) {
    // Takes the first match anywhere in the text, nested dictionaries included, which is how a
    // font name deep in the resources is found from the page's dictionary. A key holding a direct
    // value gives an empty string. AKey goes into the pattern unescaped, so it must be free of
    // regex characters.
    std::smatch m;
    return std::regex_search(ADict, m, std::regex("/" + AKey + R"( (\d+ \d+ R))")) ? m[1].str() : std::string();
}

}  // namespace

TEST(PDPagePresentation, TransitionsAsWritten) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // teNone still expects a transition dictionary, with style /R. The /Di angles count
    // counterclockwise from left to right, so bottom to top is 90 and top to bottom 270.
    struct Case {
        TqzPDTransitionEffect Effect;
        const char* Entries;  // after /D, in qpdf's key order
    } cases[] = {
        {TqzPDTransitionEffect::teNone, "/S /R"},
        {TqzPDTransitionEffect::teSplitHorizontalInward, "/Dm /H /M /I /S /Split"},
        {TqzPDTransitionEffect::teSplitVerticalOutward, "/Dm /V /M /O /S /Split"},
        {TqzPDTransitionEffect::teBlindsVertical, "/Dm /V /S /Blinds"},
        {TqzPDTransitionEffect::teBoxOutward, "/M /O /S /Box"},
        {TqzPDTransitionEffect::teWipeBottomToTop, "/Di 90 /S /Wipe"},
        {TqzPDTransitionEffect::teWipeTopToBottom, "/Di 270 /S /Wipe"},
        {TqzPDTransitionEffect::teDissolve, "/S /Dissolve"},
        {TqzPDTransitionEffect::teGlitterTopLeftToBottomRight, "/Di 315 /S /Glitter"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // A new document for each effect, so no entry of the previous case can be left in the
        // page.
        auto doc = BlankDoc(100, 100);
        // The one duration must turn up twice, as the page's /Dur and the transition's /D. 1.5 is
        // exact in a float, so it prints without stray digits.
        doc->GetPage(1)->SetPageTransitionEffect(c.Effect, 1.5f);
        SaveFull(*doc, dir / "t.pdf");
        const std::string page = PeerPageDict(dir / "t.pdf");
        EXPECT_NE(page.find("/Dur 1.5"), std::string::npos) << page;
        // The whole dictionary is compared up to its closing brackets, so a surplus entry fails as
        // well as a missing one. The first split case gives "/Trans << /D 1.5 /Dm /H /M /I /S
        // /Split /Type /Trans >>".
        const std::string trans = "/Trans << /D 1.5 " + std::string(c.Entries) + " /Type /Trans >>";
        EXPECT_NE(page.find(trans), std::string::npos) << page << "\nwanted " << trans;
    }
}

TEST(PDPagePresentation, ResourcesActionsAndThumbnail) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = BlankDoc(100, 100);
    TqzPDPage* page = doc->GetPage(1);
    // A font resource on a page that had none.
    auto font = std::make_unique<TqzPDDictionary>(doc->GetBaseDoc());
    font->Add("Type", std::make_unique<TqzPDName>("Font"));
    font->Add("Subtype", std::make_unique<TqzPDName>("Type1"));
    font->Add("BaseFont", std::make_unique<TqzPDName>("Helvetica"));
    // The move leaves font empty; from here the dictionary is reached through the returned
    // pointer.
    TqzPDBaseObject* stored = page->AddNewObject(std::move(font));
    page->AddResource(TqzPDResourceType::resFont, "F1", *stored);
    // Actions on close, then on open and off again.
    TqzPDURIAction uri("https://example.com/");
    page->AddAction(uri, TqzPageActionTrigger::atAfterPageClose);
    page->AddAction(uri, TqzPageActionTrigger::atBeforePageOpen);
    // Taking the open action off must leave the close action in place; both are checked in the
    // saved file below.
    page->RemoveAction(TqzPageActionTrigger::atBeforePageOpen);
    page->RemoveAction(TqzPageActionTrigger::atBeforePageOpen);  // nothing left to remove
    // A 3 x 2 thumbnail of RGB samples.
    const std::vector<uint8_t> rgb(3 * 2 * 3, 0x80);
    // 3 x 2 pixels with three bytes each make the 18 bytes passed in.
    page->AddThumbnail(rgb, 3, 2);
    const auto file = dir / "p.pdf";
    SaveFull(*doc, file);
    ExpectPeersAccept(file);
    const std::string dict = PeerPageDict(file);
    const std::string fontRef = RefOf(dict, "F1");
    ASSERT_FALSE(fontRef.empty()) << dict;
    EXPECT_NE(PeerObject(file, fontRef.substr(0, fontRef.find(' '))).find("/BaseFont /Helvetica"), std::string::npos);
    EXPECT_TRUE(std::regex_search(dict, std::regex(R"(/AA << /C << .*/URI \(https://example.com/\))"))) << dict;
    // The pattern above would still match with an open action after /C, so its absence needs a
    // check of its own.
    EXPECT_EQ(dict.find("/O <<"), std::string::npos) << dict;
    const std::string thumbRef = RefOf(dict, "Thumb");
    ASSERT_FALSE(thumbRef.empty()) << dict;
    const std::string thumb = PeerObject(file, thumbRef.substr(0, thumbRef.find(' ')));
    EXPECT_NE(thumb.find("/Width 3"), std::string::npos) << thumb;
    EXPECT_NE(thumb.find("/Height 2"), std::string::npos) << thumb;
    EXPECT_NE(thumb.find("/BitsPerComponent 8 /ColorSpace /DeviceRGB"), std::string::npos) << thumb;
    // Read back by the model: sizes are integers.
    TqzPDDocument back;
    back.LoadDocument(file);
    auto* thumbDict = static_cast<TqzPDStream*>(back.GetPage(1)->GetDict()->LookUp("Thumb"))->GetDict();
    // The text search for "/Width 3" would accept 3.0 too; only the object's type tells an integer
    // from a real.
    EXPECT_TRUE(thumbDict->LookUp("Width")->IsInteger());
    EXPECT_TRUE(thumbDict->LookUp("Height")->IsInteger());
    EXPECT_EQ(StreamBytes(back.GetPage(1)->GetDict()->LookUp("Thumb")), std::string(rgb.begin(), rgb.end()));
}

// Each kind goes under its own category, as a reference to the object;
// /ProcSet, an array of names, takes no named entries.
TEST(PDPagePresentation, ResourceKindsGoUnderTheirCategories) {
    auto doc = BlankDoc(100, 100);
    TqzPDPage* page = doc->GetPage(1);
    const std::pair<TqzPDResourceType, const char*> kinds[] = {
        {TqzPDResourceType::resExtGState, "ExtGState"}, {TqzPDResourceType::resColorSpace, "ColorSpace"},
        {TqzPDResourceType::resPattern, "Pattern"},     {TqzPDResourceType::resShading, "Shading"},
        {TqzPDResourceType::resXObject, "XObject"},     {TqzPDResourceType::resFont, "Font"},
        {TqzPDResourceType::resProperties, "Properties"},
    };
    // The same name R1 serves every kind on one page, since resource names need to be unique only
    // within their category.
    for (const auto& [kind, category] : kinds) {
        TqzPDBaseObject* object = page->AddNewObject(std::make_unique<TqzPDDictionary>(doc->GetBaseDoc()));
        page->AddResource(kind, "R1", *object);
        auto* res = page->GetResourceDict();
        ASSERT_NE(res, nullptr);
        auto* cat = static_cast<TqzPDDictionary*>(res->LookUp(category));
        ASSERT_NE(cat, nullptr) << category;
        // LookupRefObj gives the stored reference itself, so the test can see that the entry
        // points to the object and is not a copy of it.
        TqzPDBaseObject* entry = cat->LookupRefObj("R1");
        ASSERT_NE(entry, nullptr) << category;
        EXPECT_TRUE(entry->IsIndirectRef());
        EXPECT_EQ(entry->GetObjNumber(), object->GetObjNumber());
    }
    TqzPDBaseObject* object = page->AddNewObject(std::make_unique<TqzPDDictionary>(doc->GetBaseDoc()));
    page->AddResource(TqzPDResourceType::resProcSet, "R1", *object);
    // The loop has already created the resource dictionary, so the pointer is valid here. The call
    // must leave no /ProcSet entry of any type behind.
    EXPECT_EQ(page->GetResourceDict()->LookUp("ProcSet"), nullptr);
}
