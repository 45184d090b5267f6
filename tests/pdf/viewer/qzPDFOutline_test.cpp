// The component's outline classes: the corpus outlines walked through them
// equal qpdf's, edits through them keep the engine's links and counts, and
// the destination, action and viewer-preference wrappers translate as the
// component promises.

#include "../core/PDFBuilder.h"
#include "../document/OutlineFixtures.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDGoToRemoteAction.h"
#include "PDNumber.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"
#include "qzExPDFDoc.h"
#include "qzNumberCheck.h"
#include "qzPDFOutline.h"
#include "qzPDFViewerPreferences.h"
#include "qzWidestrings.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace orivant::test;
using namespace orivant::test::outline;

namespace {

// Siblings are followed in a loop and children by recursion, so an item's whole subtree is filled
// in before its next sibling. A null AFirst gives an empty list, which ends the recursion at
// leaves. An item without a destination gets page 0, the same number that stands for a removed
// page in the renumbering test below.
std::vector<Item> Walk(TqzPDFOutline* AFirst) {
    std::vector<Item> out;
    for (TqzPDFOutline* o = AFirst; o; o = o->GetNext()) {
        TqzPDFDestination* d = o->GetDestination();
        out.push_back({WideStrToUTF8(o->GetTitle()), d ? d->GetPageNo() : 0, o->GetIsOpen(), Walk(o->GetChild())});
    }
    return out;
}

// The pages are blank because the tests only need targets: three pages let destinations to 1, 2
// and 3 resolve to different page objects.
std::filesystem::path ThreePages(const TempDir& ADir) {
    return MakePdf(ADir, "three", {{"", ""}, {"", ""}, {"", ""}});
}

// Returns the engine's own root dictionary rather than a wrapper, so link checks and /D lookups
// see what the document holds and not what a wrapper remembers.
TqzPDDictionary* OutlineDict(TqzCustomPDFDocument& ADoc) {
    return ADoc.GetPDDoc()->GetBookmarkRoot()->GetDict();
}

}  // namespace

TEST(PDFOutline, CorpusThroughTheComponentEqualsQpdf) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    const char* files[] = {"feature-files/nested_outline.pdf", "feature-files/doc_actions.pdf",
                           "sample-files/GeoTopo-komprimiert.pdf", "sample-files/mistitled_outlines_example.pdf"};
    for (const char* name : files) {
        const auto file = corpusDir() / name;
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file)) << name;
        // The root is no item of its own, so the walk starts at its first child. Both trees are
        // turned into text by show, which makes a mismatch readable as two listings.
        EXPECT_EQ(show(Walk(doc.GetBookmarkRoot()->GetChild())), show(qpdfOutline(file))) << name;
    }
}

TEST(PDFOutline, EditsKeepTheTreeAndTheLinks) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    // With points as the unit, the lengths given below need no conversion.
    doc.SetMeasurementUnit(muPoints);
    TqzPDFOutline* root = doc.GetBookmarkRoot();
    ASSERT_NE(root, nullptr);
    const TqzBookmarkAttribute red(true, false, false, false, QColor(255, 0, 0));
    TqzPDFDestination toTwo(2, TqzPDFDestinationType::dtFitH, 100.0);
    TqzPDFGoToAction toThree(3, TqzPDFDestinationType::dtXYZ, 10, 20, 0);
    // The items are added out of order on purpose: A, then C, then B before C, D after C, and A1
    // under A. That exercises a first child, an appended child, and insertion on both sides of an
    // existing item.
    TqzPDFOutline* a = root->AddChild(u"A", &toTwo, red);
    ASSERT_NE(a, nullptr);
    TqzPDFOutline* c = root->AddChild(u"C", &toThree, red);
    TqzPDFOutline* b = c->AddPrev(u"B", &toTwo, red);
    c->AddNext(u"D", &toThree, red);
    a->AddChild(u"A1", &toThree, red);
    // Each level is indented by two spaces, and the number after p is the target page counted from
    // 1.
    EXPECT_EQ(show(Walk(root->GetChild())), "A p2\n  A1 p3\nB p2\nC p3\nD p3\n");
    // The index counts from 0 among siblings, so B, second after A, has 1.
    EXPECT_EQ(b->GetBookmarkIndex(), 1);
    // Walking must reach the very wrapper AddPrev returned, not a second one for the same item;
    // callers may hold on to such pointers and compare them.
    EXPECT_EQ(root->GetChild()->GetNext(), b);
    // checkLinks reports in text, so an empty string means that it found nothing to report in the
    // dictionaries.
    EXPECT_EQ(checkLinks(OutlineDict(doc)), "");
    // Through the engine's tree the same.
    TqzPDColorValue colour;
    ASSERT_TRUE(a->GetEngineBookmark()->GetColor(colour));
    // A QColor component of 255 becomes 1 in the engine, whose colour components run from 0 to 1.
    EXPECT_EQ(colour.Value[0], 1);
    EXPECT_TRUE(a->GetEngineBookmark()->GetFlags().Bold);

    // B led to page 2 through a destination; Modify replaces its title and its target together,
    // while its place among the siblings stays.
    b->Modify(u"B renamed", &toThree, red);
    EXPECT_EQ(b->GetTitle(), u"B renamed");
    EXPECT_EQ(b->GetDestination()->GetPageNo(), 3);
    // The item called on stays and its neighbour goes: C removes D after it, then B removes A
    // before it. A takes its child A1 along, so neither appears in the listing.
    c->DeleteNext();
    b->DeletePrev();
    EXPECT_EQ(show(Walk(root->GetChild())), "B renamed p3\nC p3\n");
    EXPECT_EQ(checkLinks(OutlineDict(doc)), "");
    // Only the first child of the root is removed. C moves up to be the first item, and its index
    // falls from 1 to 0.
    root->DeleteChild();
    EXPECT_EQ(show(Walk(root->GetChild())), "C p3\n");
    EXPECT_EQ(root->GetChild()->GetBookmarkIndex(), 0);
    EXPECT_EQ(checkLinks(OutlineDict(doc)), "");
}

TEST(PDFOutline, SearchAndListings) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    TqzCustomPDFDocument doc;
    // Without a loaded document there is no outline root, so callers have to check for null before
    // they add or walk items.
    EXPECT_EQ(doc.GetBookmarkRoot(), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    // No bookmarks: one entry of one space, one node of one space.
    auto empty = doc.GetBookMarkAsString();
    ASSERT_EQ(empty->GetCount(), 1);
    EXPECT_EQ(empty->Get(0), u" ");
    QTreeWidget tree;
    doc.GetBookMarks(tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), " ");

    TqzPDFDestination page1(1, TqzPDFDestinationType::dtFit);
    TqzPDFOutline* intro = doc.GetBookmarkRoot()->AddChild(u"Intro", &page1, TqzBookmarkAttribute());
    TqzPDFDestination page3(3, TqzPDFDestinationType::dtFit);
    // This item sits below Intro while End is beside it, so the listing, the tree widget and the
    // search depths each have a nested item to tell apart from a sibling.
    intro->AddChild(u"\u00C9tude", &page3, TqzBookmarkAttribute());
    intro->AddNext(u"End", &page1, TqzBookmarkAttribute());
    auto titles = doc.GetBookMarkAsString();
    // The string list is flat and in reading order: Intro, then its child, then End.
    ASSERT_EQ(titles->GetCount(), 3);
    EXPECT_EQ(titles->Get(1), u"\u00C9tude");
    EXPECT_EQ(titles->Get(2), u"End");
    doc.GetBookMarks(tree);
    // The same widget is filled a second time. Two top-level nodes, not three, show that the
    // placeholder node of the first call was cleared.
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 1);
    // The node carries its target page in Qt::UserRole, counted from 1, apart from the title it
    // displays.
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->data(0, Qt::UserRole).toInt(), 3);
    // The search ignores case, so the spelling is not why this finds nothing: Intro is a child of
    // the root, and the root has no siblings to look through.
    EXPECT_EQ(doc.GetBookmark(u"INTRO", TqzBookmarkTraversalDepth::btdSiblingsOnly), nullptr);
    // Ignoring case has to work beyond ASCII too: the small e with acute accent must match the
    // capital one in the title.
    TqzPDFOutline* hit = doc.GetBookmark(u"\u00E9TUDE", TqzBookmarkTraversalDepth::btdFullSubTree);
    ASSERT_NE(hit, nullptr);
    // The level counts steps down from the root: Intro is at 1 and its child at 2.
    EXPECT_EQ(hit->GetLevel(), 2);
    EXPECT_EQ(doc.GetBookmark(u"end", TqzBookmarkTraversalDepth::btdChildrenOnly)->GetTitle(), u"End");
}

TEST(PDFOutline, DestinationAndActionWrappers) {
    TqzPDFDestination d(5, TqzPDFDestinationType::dtXYZ, 10, 20, 150);
    EXPECT_EQ(d.GetZoom(), 150);
    // The last number of the constructor is read back both as the zoom and as the right edge;
    // which meaning applies depends on the destination type. The bottom, not given here, reads -1.
    EXPECT_EQ(d.GetRight(), 150);
    EXPECT_EQ(d.GetBottom(), -1);
    EXPECT_EQ(d.GetDestinationType(), TqzPDFDestinationType::dtXYZ);
    const TqzPDFDestinationType all[] = {TqzPDFDestinationType::dtXYZ, TqzPDFDestinationType::dtFit,
                                         TqzPDFDestinationType::dtFitH, TqzPDFDestinationType::dtFitV,
                                         TqzPDFDestinationType::dtFitR, TqzPDFDestinationType::dtFitB,
                                         TqzPDFDestinationType::dtFitBH, TqzPDFDestinationType::dtFitBV};
    // Each type must come back unchanged from a plain destination and from a go-to action, since
    // both wrappers translate it to and from the engine.
    for (auto t : all) {
        TqzPDFDestination each(1, t);
        EXPECT_EQ(each.GetDestinationType(), t);
        TqzPDFGoToAction go(1, t);
        EXPECT_EQ(go.GetDestinationType(), t);
    }
    TqzPDFDestination fresh;
    EXPECT_EQ(fresh.GetPageNo(), 1);
    EXPECT_EQ(fresh.GetDestinationType(), TqzPDFDestinationType::dtFit);

    TqzPDFGoToRAction remote(3, TqzPDFDestinationType::dtFitV, 42);
    EXPECT_EQ(remote.GetPageNo(), 3);
    // The component counts pages from 1 and the engine's remote action from 0, so page 3 is held
    // as 2 and must still read as 3 through the wrapper.
    EXPECT_EQ(static_cast<TqzPDGoToRemoteAction*>(remote.GetEngineAction())->GetPageNum(), 2);
    EXPECT_EQ(remote.GetLeft(), 42);
    // For a rectangle the four numbers are left, bottom, right, top. For dtXYZ the second number
    // is the top instead, so arguments cannot be carried over from one type to the other.
    TqzPDFGoToAction four(2, TqzPDFDestinationType::dtFitR, 1, 2, 3, 4);
    EXPECT_EQ(four.GetLeft(), 1);
    EXPECT_EQ(four.GetBottom(), 2);
    EXPECT_EQ(four.GetRight(), 3);
    EXPECT_EQ(four.GetTop(), 4);

    TqzPDFLaunchAction launch;
    launch.SetLaunchActionType(TqzPDFLaunchActionType::atPrint);
    // Naming the application after choosing the print action must not reset the action type.
    launch.SetApplicationToLaunch("tool");
    EXPECT_EQ(launch.GetLaunchActionType(), TqzPDFLaunchActionType::atPrint);
    EXPECT_EQ(launch.GetApplicationToLaunch(), "tool");
    TqzPDFURIAction uri;
    uri.SetURI(u"http://example.com/\u00E9");
    EXPECT_EQ(uri.GetURI(), u"http://example.com/\u00E9");
    EXPECT_FALSE(uri.GetIsCompositeAction());
}

// Go-to actions are readied in the component's unit; the zoom is not a length.
TEST(PDFOutline, ResolveActionDestination) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    doc.SetMeasurementUnit(muInches);
    TqzPDFGoToAction go(2, TqzPDFDestinationType::dtXYZ, 1, 2, 1.5);
    doc.ResolveActionDestination(&go);
    // One inch is 72 points, so 1 and 2 become 72 and 144. The action passed in is itself changed,
    // so resolving it again would convert its lengths twice.
    EXPECT_EQ(go.GetLeft(), 72);
    EXPECT_EQ(go.GetTop(), 144);
    EXPECT_EQ(go.GetZoom(), 1.5);
    EXPECT_EQ(go.GetEngineAction()->GetDestination()->GetPage(), doc.GetPDDoc()->GetPage(2));
    // Page 7 lies in another file, so no page of this document is attached, although there are
    // only three here. The length is converted all the same: for dtFitH the single number is the
    // top, 1 inch or 72 points.
    TqzPDFGoToRAction remote(7, TqzPDFDestinationType::dtFitH, 1);
    doc.ResolveActionDestination(&remote);
    EXPECT_EQ(remote.GetTop(), 72);
    EXPECT_EQ(remote.GetEngineAction()->GetDestination()->GetPage(), nullptr);
    // An outline item made from a go-to action goes to its page.
    doc.SetMeasurementUnit(muPoints);
    TqzPDFGoToAction toThree(3, TqzPDFDestinationType::dtFit);
    TqzPDFOutline* item = doc.GetBookmarkRoot()->AddChild(u"go", &toThree, TqzBookmarkAttribute());
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetDestination(), nullptr);
    EXPECT_EQ(item->GetDestination()->GetPageNo(), 3);
    // The item offers its target both ways: as a destination with a page number and as an action
    // that keeps its go-to class.
    EXPECT_NE(dynamic_cast<TqzPDFGoToAction*>(item->GetAction()), nullptr);
}

// A go-to action used again (a second bookmark, an item modified with it,
// the document's open action) lands where it did the first time: each use
// readies a copy, never the caller's action.
TEST(PDFOutline, GoToActionUsedAgainLandsInTheSamePlace) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    // A pixel is 1/96 inch, so 96 and 192 pixels come to 72 and 144 points. A second conversion of
    // the same action would give 54 instead of 72 and show up below.
    doc.SetMeasurementUnit(muPixels);
    TqzPDFGoToAction go(2, TqzPDFDestinationType::dtXYZ, 96, 192, 0);
    TqzPDFGoToRAction remote(1, TqzPDFDestinationType::dtFitH, 96);
    remote.SetFileName("other.pdf");
    TqzPDFOutline* root = doc.GetBookmarkRoot();
    TqzPDFGoToAction elsewhere(1, TqzPDFDestinationType::dtFit);
    for (const char16_t* title : {u"one", u"two"}) root->AddChild(title, &go, TqzBookmarkAttribute());
    // The item starts with another target, so that the shared action reaches it through Modify and
    // not through AddChild.
    root->AddChild(u"three", &elsewhere, TqzBookmarkAttribute())->Modify(u"three", &go, TqzBookmarkAttribute());
    for (const char16_t* title : {u"r1", u"r2"}) root->AddChild(title, &remote, TqzBookmarkAttribute());
    TqzPDFDocumentLevelAction open;
    open.OpenAction = &go;
    doc.AddDocumentLevelAction(open);
    // The caller's actions keep their lengths.
    EXPECT_EQ(go.GetLeft(), 96);
    EXPECT_EQ(go.GetTop(), 192);
    EXPECT_EQ(remote.GetTop(), 96);
    // Every /D written holds the same numbers: 72 points in, 144 down.
    const auto numbers = [](TqzPDBaseObject* AAction) {
        std::vector<double> out;
        auto* action = dynamic_cast<TqzPDDictionary*>(AAction);
        auto* d = action ? dynamic_cast<TqzPDArray*>(action->LookUp("D")) : nullptr;
        // The first two entries of /D are the page and the type name, so reading starts at index
        // 2. Entries that are not numbers are passed over, and a missing action or /D gives an
        // empty list, which the size checks below catch.
        for (int32_t i = 2; d && i < d->GetLength(); ++i) {
            double v = 0;
            if (PDNumberValue(d->Get(i), v)) out.push_back(v);
        }
        return out;
    };
    // PDF heights count from the bottom of the page, so 144 points down a Letter page 792 high is
    // written as 648.
    const double top = 792 - 144;  // ThreePages: Letter pages
    std::vector<std::vector<double>> got;
    auto* item = dynamic_cast<TqzPDDictionary*>(OutlineDict(doc)->LookUp("First"));
    // The limit of ten keeps a chain of /Next entries that loops from hanging the test.
    for (int n = 0; item && n < 10; ++n, item = dynamic_cast<TqzPDDictionary*>(item->LookUp("Next")))
        got.push_back(numbers(item->LookUp("A")));
    // In order: one, two and three from the local action, then r1 and r2 from the remote one.
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(got[i].size(), 2u) << i;
        EXPECT_EQ(got[i][0], 72) << i;
        EXPECT_EQ(got[i][1], top) << i;
    }
    EXPECT_EQ(got[3], got[4]);
    ASSERT_FALSE(got[3].empty());
    // The remote top is converted to 72 points but not turned into a height from the bottom,
    // unlike the local tops above, since the action has no page here to measure from.
    EXPECT_EQ(got[3][0], 72);
    auto* catalog = doc.GetPDDoc()->GetBaseDoc()->GetDocRoot();
    const std::vector<double> opened = numbers(catalog->LookUp("OpenAction"));
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[0], 72);
    EXPECT_EQ(opened[1], top);
}

TEST(PDFOutline, ViewerPreferences) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    TqzPDFViewerPreferences* prefs = doc.GetViewerPreferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->GetHideToolbar());
    prefs->SetHideToolbar(true);
    prefs->SetHideMenubar(true);
    prefs->SetHideWindowUI(true);
    prefs->SetFitWindow(true);
    prefs->SetCenterWindow(true);
    prefs->SetDisplayDocTitle(true);
    // A clone reads the same engine object afresh.
    auto clone = TqzPDFViewerPreferences(doc.GetPDDoc()).Clone();
    EXPECT_TRUE(clone->GetHideMenubar());
    EXPECT_TRUE(clone->GetDisplayDocTitle());
    auto* root = static_cast<TqzPDDictionary*>(doc.GetPDDoc()->GetCatalog()->GetBaseObject());
    // The setters write straight into the catalog, without a save. Only the six entries set above
    // are there, so reading a preference has added none.
    EXPECT_EQ(pdf::describe(root->LookUp("ViewerPreferences")),
              "<<CenterWindow=b:true DisplayDocTitle=b:true FitWindow=b:true HideMenubar=b:true HideToolbar=b:true "
              "HideWindowUI=b:true>>");
    // Without a document the preferences read as false, and setting one must be harmless.
    TqzPDFViewerPreferences none;
    EXPECT_FALSE(none.GetFitWindow());
    none.SetFitWindow(true);
}

// Destinations and zooms that no reader can read (1e20 written out is 21
// digits) are refused where they come in, changing nothing; sound ones
// reach a file qpdf reads.
TEST(PDFOutline, DestinationNumbersNoReaderCanReadAreRefused) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // These two objects are shared by the setter cases below, and their starting values are what
    // must still be there after every refusal.
    TqzPDFDestination dest(1, TqzPDFDestinationType::dtXYZ, 10, 20, 150);
    TqzPDFGoToAction go(1, TqzPDFDestinationType::dtXYZ, 10, 20, 1.5);
    // Constructors and setters are both covered, because a number can enter either way. Besides
    // 1e20, the cases try its negative, not-a-number, infinity and a zoom below zero.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"destination left", [] { TqzPDFDestination(1, TqzPDFDestinationType::dtXYZ, 1e20, 0, 100); }},
        {"destination zoom", [] { TqzPDFDestination(1, TqzPDFDestinationType::dtXYZ, 0, 0, 1e20); }},
        {"negative zoom", [] { TqzPDFDestination(1, TqzPDFDestinationType::dtXYZ, 0, 0, -2); }},
        {"rectangle", [&] { TqzPDFDestination(1, TqzPDFDestinationType::dtFitR, 0, nan, 10, 10); }},
        {"top", [&] { TqzPDFDestination(1, TqzPDFDestinationType::dtFitH, inf); }},
        {"set top", [&] { dest.SetTop(1e20); }},
        {"set zoom", [&] { dest.SetZoom(1e20); }},
        {"set right", [&] { dest.SetRight(-1e20); }},
        {"link zoom", [] { TqzPDFGoToAction(2, TqzPDFDestinationType::dtXYZ, 0, 0, 1e20); }},
        {"remote left", [] { TqzPDFGoToRAction(2, TqzPDFDestinationType::dtFitV, 1e20); }},
        {"action left", [&] { go.SetLeft(-1e20); }},
        {"action zoom", [&] { go.SetZoom(nan); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), EInvalidNumber);
    }
    EXPECT_EQ(dest.GetTop(), 20);
    // This also covers the refused SetRight, because for dtXYZ the right edge and the zoom read
    // the same number.
    EXPECT_EQ(dest.GetZoom(), 150);
    EXPECT_EQ(go.GetLeft(), 10);
    EXPECT_EQ(go.GetZoom(), 1.5);

    TempDir dir;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(ThreePages(dir)));
    doc.SetMeasurementUnit(muPoints);
    // The objects that refused the bad numbers are used here, which shows that they are still fit
    // to be written.
    ASSERT_NE(doc.GetBookmarkRoot()->AddChild(u"dest", &dest, TqzBookmarkAttribute()), nullptr);
    ASSERT_NE(doc.GetBookmarkRoot()->AddChild(u"go", &go, TqzBookmarkAttribute()), nullptr);
    const auto out = dir / "numbers.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    // 1e20 written out is a 1 followed by twenty zeros, so this run of zeros would give such a
    // number away.
    EXPECT_EQ(readFile(out).find("00000000000000000000"), std::string::npos);
}

namespace {

// Four pages, an outline item for each: "one" and "three" by /Dest, "two"
// and "four" by a go-to action.
std::filesystem::path FourPagesOutlined(const TempDir& ADir) {
    std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >> endobj\n"
                       "3 0 obj << /Type /Outlines /First 20 0 R /Last 23 0 R /Count 4 >> endobj\n";
    // Pages are objects 10 to 13 and outline items 20 to 23, so item 20 + i leads to page 10 + i.
    // For i = 1, object 21 has /Prev 20, /Next 22 and page 11.
    for (int p = 10; p <= 13; ++p)
        body += std::to_string(p) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    const char* titles[] = {"one", "two", "three", "four"};
    for (int i = 0; i < 4; ++i) {
        const std::string page = std::to_string(10 + i) + " 0 R";
        std::string item = std::to_string(20 + i) + " 0 obj << /Title (" + titles[i] + ") /Parent 3 0 R";
        if (i > 0) item += " /Prev " + std::to_string(19 + i) + " 0 R";
        if (i < 3) item += " /Next " + std::to_string(21 + i) + " 0 R";
        // The two kinds alternate because a page operation has to renumber targets held directly
        // and targets held inside an action.
        item += i % 2 == 0 ? " /Dest [" + page + " /Fit]" : " /A << /S /GoTo /D [" + page + " /Fit] >>";
        body += item + " >> endobj\n";
    }
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    // The text has no cross-reference table, so it goes through QpdfMended before any test loads
    // it. An empty path from here is what the caller checks for.
    return QpdfMended(ADir, "outlined", body);
}

}  // namespace

// A page operation moves the pages under an outline already walked: its
// items lead to their pages' new numbers, those of pages gone to none (0),
// on the wrappers and destinations handed out before.
TEST(PDFOutline, PageOperationsRenumberTheOutlineWalkedBefore) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto file = FourPagesOutlined(dir);
    ASSERT_FALSE(file.empty());
    // The cases below capture this document by reference and insert from it again and again, so it
    // has to outlive the loop.
    TqzCustomPDFDocument other;
    ASSERT_TRUE(other.LoadFromFile(ThreePages(dir)));
    const std::pair<const char*, std::function<void(TqzCustomPDFDocument&)>> cases[] = {
        {"delete 1-2", [](TqzCustomPDFDocument& d) { d.DeletePages(u"1-2"); }},
        {"delete 3", [](TqzCustomPDFDocument& d) { d.DeletePages(u"3"); }},
        {"move 4 to 1", [](TqzCustomPDFDocument& d) { d.MovePage(4, 1); }},
        {"insert first", [&](TqzCustomPDFDocument& d) { d.InsertPagesFrom(other, u"1", 0); }},
        {"insert after 2", [&](TqzCustomPDFDocument& d) { d.InsertPagesFrom(other, u"1-2", 2); }},
        {"merge", [&](TqzCustomPDFDocument& d) {
             TqzCustomPDFDocument* sources[] = {&other};
             d.MergeDocs(std::span<TqzCustomPDFDocument* const>(sources));
         }},
    };
    // The rows match the cases by index, so a new case needs its listing at the same place.
    // Inserting two pages after page 2 moves "three" from 3 to 5 and leaves "one" and "two" alone.
    // Merging puts the other document's three pages in front, so "one" moves from 1 to 4.
    const char* expected[] = {
        "one p0\ntwo p0\nthree p1\nfour p2\n", "one p1\ntwo p2\nthree p0\nfour p3\n",
        "one p2\ntwo p3\nthree p4\nfour p1\n", "one p2\ntwo p3\nthree p4\nfour p5\n",
        "one p1\ntwo p2\nthree p5\nfour p6\n", "one p4\ntwo p5\nthree p6\nfour p7\n",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        // Each case loads the file afresh, so the page numbers of one operation do not carry into
        // the next.
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzPDFOutline* root = doc.GetBookmarkRoot();
        ASSERT_NE(root, nullptr);
        // Besides checking the start, this walk makes the wrappers and destinations exist before
        // the pages move. Without it they could be read only afterwards, and stale ones would go
        // unnoticed.
        ASSERT_EQ(show(Walk(root->GetChild())), "one p1\ntwo p2\nthree p3\nfour p4\n");
        TqzPDFDestination* first = root->GetChild()->GetDestination();
        cases[i].second(doc);
        EXPECT_EQ(doc.GetBookmarkRoot(), root);
        EXPECT_EQ(show(Walk(root->GetChild())), expected[i]);
        // The destination object must be the same one even when its page is deleted, as in the
        // first case: its page number turns to 0, but the pointer a caller holds stays valid.
        EXPECT_EQ(root->GetChild()->GetDestination(), first);
    }
}
