// Actions read from a pdfmark file that ps2pdf makes (every kind, unknown
// ones too) and built back into dictionaries by the page, catalog and
// outline builders; destinations and file specs on their own; the
// viewer preferences; the catalog's document actions.

#include "../core/PDFBuilder.h"
#include "../render/MiniPdf.h"
#include "OutlineFixtures.h"
#include "PDAction.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDFileSpec.h"
#include "PDGoToAction.h"
#include "PDGoToEmbeddedAction.h"
#include "PDGoToRemoteAction.h"
#include "PDJavaScriptAction.h"
#include "PDLaunchAction.h"
#include "PDPage.h"
#include "PDResetFormAction.h"
#include "PDSubmitFormAction.h"
#include "PDURIAction.h"
#include "PDViewerPref.h"
#include "qzCommon.h"
#include "PlatformStream.h"

#include <gtest/gtest.h>

#include <map>

using namespace orivant::test;
using namespace orivant::test::outline;
using orivant::test::pdf::describe;

namespace {

// Sends bytes built in a test through the ordinary loader, so the tests work on parsed objects and
// can look them up by the numbers used in the text. The caller owns the document and keeps it
// alive while using its pages and dictionaries.
std::unique_ptr<TqzPDDocument> FromBytes(const std::string& ABytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(ABytes));
    return doc;
}

// Catalog 1 (with extras), pages 2, page 3 (612 x 792), page 4 (612 x 500),
// then the given objects from 5 on.
std::string TwoPages(const std::vector<std::string>& AObjects, const std::string& ACatalogExtra = "") {
    // The order of the add calls gives the object numbers, and the text relies on them: /Pages 2 0
    // R and /Kids [3 0 R 4 0 R] hold only while the catalog, the page tree and the two pages go in
    // first. The page heights differ so that a converted coordinate shows which page it was
    // measured on.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 500] >>");
    for (const auto& o : AObjects) pdf.add(o);
    return pdf.bytes();
}

// Gives null for an object that is not a dictionary as well as for a missing one, because the
// dynamic_cast fails in both cases.
TqzPDDictionary* Dict(TqzPDDocument& ADoc, uint32_t ANumber) {
    return dynamic_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->GetObject(ANumber));
}

// The entries of ADict named in AKeys, described, in that order.
std::string Entries(TqzPDDictionary* ADict, std::initializer_list<const char*> AKeys) {
    std::string out;
    // A null dictionary and a missing key both reach describe as null, so a failed lookup shows up
    // as a text difference and not as a crash. Each entry ends with a space, which is why the
    // expected strings do too.
    for (const char* k : AKeys) out += std::string(k) + "=" + describe(ADict ? ADict->LookUp(k) : nullptr) + " ";
    return out;
}

}  // namespace

// Every kind from a real file: the factory's class and type, the values
// each class reads, and the page builder's dictionary for the kinds it
// writes, compared with the file's own.
TEST(PDAction, PdfmarkKindsReadAndBuiltBack) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    TempDir dir;
    const auto file = makeActionsPdf(dir.path());
    ASSERT_FALSE(file.empty());
    TqzPDDocument doc;
    doc.LoadDocument(file);
    std::map<std::string, TqzPDBookmark*> items;
    // Follows the top-level siblings only; the two children of the closed parent item are not
    // visited. The titles are the keys by which the rest of the test finds its actions.
    for (TqzPDBookmark* b = doc.GetBookmarkRoot()->GetFirstChild(); b; b = b->GetNext())
        items[WideStrToUTF8(b->GetTitle())] = b;
    using T = TqzPDActionType;
    // Three outcomes are told apart: a kind with its own type, a kind that gets an action object
    // but reports actionNone (Named, Hide, Sound and others), and a kind for which GetAction
    // returns null (Import, OCG, Unknown).
    const struct {
        const char* title;
        bool made;
        T type;
    } kinds[] = {
        {"Remote", true, T::actionGoToR},      {"Launch", true, T::actionLaunch},
        {"URI", true, T::actionURI},           {"Script", true, T::actionJavaScript},
        {"Submit", true, T::actionSubmitForm}, {"Reset", true, T::actionResetForm},
        {"Embedded", true, T::actionGoToE},    {"Named", true, T::actionNone},
        {"Hide", true, T::actionNone},         {"Thread", true, T::actionNone},
        {"Sound", true, T::actionNone},        {"Movie", true, T::actionNone},
        {"Rendition", true, T::actionNone},    {"Trans", true, T::actionNone},
        {"3D", true, T::actionNone},           {"Import", false, T::actionNone},
        {"OCG", false, T::actionNone},         {"Unknown", false, T::actionNone},
    };
    for (const auto& k : kinds) {
        // This has to stop the test: operator[] on the map would insert a null bookmark for an
        // absent title, and the next line would call through it.
        ASSERT_TRUE(items.count(k.title)) << k.title;
        TqzPDAction* a = items[k.title]->GetAction();
        EXPECT_EQ(a != nullptr, k.made) << k.title;
        // EXPECT_EQ lets the test go on after a mismatch, so the type is read only when there is
        // an action.
        if (a) {
            EXPECT_EQ(a->GetActionType(), k.type) << k.title;
        }
    }
    auto* remote = dynamic_cast<TqzPDGoToRemoteAction*>(items["Remote"]->GetAction());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetFileName(), "other.pdf");
    EXPECT_EQ(remote->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitAll);
    auto* launch = dynamic_cast<TqzPDLaunchAction*>(items["Launch"]->GetAction());
    EXPECT_EQ(launch->GetApplicationToLaunch(), "app.exe");
    EXPECT_EQ(launch->GetApplicationParameter(), "-x");
    // The PostScript string doubles its backslash and so does the C++ literal, so both stand for a
    // single one.
    EXPECT_EQ(launch->GetDefaultDirectory(), "C:\\tmp");
    EXPECT_EQ(launch->GetLaunchActionType(), TqzLaunchActionType::ltPrint);
    EXPECT_TRUE(launch->GetOpenInNewWindow());
    auto* uri = dynamic_cast<TqzPDURIAction*>(items["URI"]->GetAction());
    EXPECT_EQ(uri->GetURI(), "http://example.com/a?b=1");
    EXPECT_TRUE(uri->GetTrackMousePointer());
    // The fixture escapes the inner parentheses for PostScript; the script read from the PDF has
    // them plain.
    EXPECT_EQ(dynamic_cast<TqzPDJavaScriptAction*>(items["Script"]->GetAction())->GetJavaScript(), "app.alert(1);");
    EXPECT_EQ(dynamic_cast<TqzPDSubmitFormAction*>(items["Submit"]->GetAction())->GetURL(),
              "http://example.com/submit");
    auto* embedded = dynamic_cast<TqzPDGoToEmbeddedAction*>(items["Embedded"]->GetAction());
    EXPECT_EQ(embedded->GetFileName(), "doc.pdf");
    // The target dictionary in the fixture has /R /C, which is read as the child relation.
    EXPECT_EQ(embedded->GetTargetType(), TqzTargetType::ttChild);
    EXPECT_FALSE(embedded->GetOpenInNewWindow());

    // Built back by the page builder: the entries it writes match the file's.
    TqzPDPage* page = doc.GetPage(1);
    // Only keys that can be compared with the file's own dictionary are listed. For Remote that is
    // /S alone; its /D and /F, like the /Win of Launch, are compared with literal text further
    // down.
    const struct {
        const char* title;
        std::initializer_list<const char*> keys;
    } back[] = {
        {"URI", {"S", "URI", "IsMap"}},
        {"Script", {"S", "JS"}},
        {"Reset", {"S", "Flags"}},
        {"Remote", {"S"}},
        {"Launch", {"S", "NewWindow"}},
    };
    for (const auto& b : back) {
        TqzPDAction* a = items[b.title]->GetAction();
        auto built = page->MakeActionDict(*a);
        EXPECT_EQ(Entries(built.get(), b.keys), Entries(a->GetDict(), b.keys)) << b.title;
        // Checked against a literal, because the comparison above only says that two dictionaries
        // agree on the listed keys.
        EXPECT_EQ(describe(built->LookUp("Type")), "n:Action");
    }
    auto built = page->MakeActionDict(*launch);
    EXPECT_EQ(describe(built->LookUp("Win")), "<<F=s:app.exe P=s:-x D=s:C:\\tmp O=s:print>>");
    // The pdfmark names page 4 counting from 1, while the /D of a remote go-to counts from 0, so
    // the array holds 3.
    built = page->MakeActionDict(*remote);
    // The remote page number comes from the file's /D.
    EXPECT_EQ(describe(built->LookUp("D")), "[i:3 n:Fit]");
    EXPECT_EQ(describe(built->LookUp("F")), "s:other.pdf");
}

TEST(PDAction, FactoryEdges) {
    // Objects 5 to 9 are, in order: a kind without a class of its own, a kind that is not made, a
    // dictionary without /S, an /S that is a string and not a name, and an /S in the wrong case.
    auto doc = FromBytes(TwoPages({"<< /S /Named /N /NextPage >>", "<< /S /ImportData >>", "<< /N /x >>",
                                   "<< /S (GoTo) >>", "<< /S /goto >>"}));
    EXPECT_EQ(TqzPDAction::MakeAction(doc.get(), nullptr, Dict(*doc, 5))->GetActionType(),
              TqzPDActionType::actionNone);
    // The generic action does not hold on to the dictionary it was made from, so code that needs
    // the base object has to expect null here.
    EXPECT_EQ(TqzPDAction::MakeAction(doc.get(), nullptr, Dict(*doc, 5))->GetBaseObject(), nullptr);
    for (uint32_t n : {6u, 7u, 8u, 9u}) EXPECT_EQ(TqzPDAction::MakeAction(doc.get(), nullptr, Dict(*doc, n)), nullptr) << n;
    EXPECT_EQ(TqzPDAction::MakeAction(doc.get(), nullptr, nullptr), nullptr);
    // The constructor takes a dictionary that the factory refuses, object 8 with its string /S.
    // With the type then set to actionNone, GetActionType throws, although the factory's Named
    // action above, which has no base object, answers actionNone quietly.
    TqzPDGoToAction wrapped(doc.get(), Dict(*doc, 8), nullptr);
    wrapped.SetActionType(TqzPDActionType::actionNone);
    EXPECT_THROW(wrapped.GetActionType(), ExBadAction);
}

// The /D of a go-to action, read afresh at every call.
TEST(PDAction, DestinationArrays) {
    // The four rectangle fields are reused by the fit kinds. /FitR lists left, bottom, right, top,
    // so 10 20 300 400 gives top 400 and bottom 20. /XYZ puts its zoom into right, as the 2 in the
    // third case shows. Null and absent numbers read as 0, and page 0 stands for no page, as with
    // the unknown object 99 or the bare name /FitB.
    const struct {
        const char* d;
        TqzPageDisplayOptions fit;
        double left, top, right, bottom;
        int page;
    } cases[] = {
        {"[3 0 R /FitR 10 20 300 400]", TqzPageDisplayOptions::FitRect, 10, 400, 300, 20, 1},
        {"[3 0 R /XYZ null null 0]", TqzPageDisplayOptions::FitZoom, 0, 0, 0, 0, 1},
        {"[4 0 R /XYZ 5 6.5 2]", TqzPageDisplayOptions::FitZoom, 5, 6.5, 2, 0, 2},
        {"[4 0 R /FitBH 77]", TqzPageDisplayOptions::FitBoundingBoxHeight, 0, 77, 0, 0, 2},
        {"[4 0 R /FitV]", TqzPageDisplayOptions::FitWidth, 0, 0, 0, 0, 2},
        {"[99 0 R /Fit]", TqzPageDisplayOptions::FitAll, 0, 0, 0, 0, 0},
        {"/FitB", TqzPageDisplayOptions::FitBoundingBox, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto doc = FromBytes(TwoPages({std::string("<< /S /GoTo /D ") + c.d + " >>"}));
        TqzPDGoToAction action(doc.get(), Dict(*doc, 5), nullptr);
        TqzPDDestination* d = action.GetDestination();
        ASSERT_NE(d, nullptr) << c.d;
        EXPECT_EQ(d->GetDisplayOptions(), c.fit) << c.d;
        EXPECT_EQ(d->GetRect().GetLeft(), c.left) << c.d;
        EXPECT_EQ(d->GetRect().GetTop(), c.top) << c.d;
        EXPECT_EQ(d->GetRect().GetRight(), c.right) << c.d;
        EXPECT_EQ(d->GetRect().GetBottom(), c.bottom) << c.d;
        // GetPage is null when the array names no known page; that becomes 0 here to match the
        // table.
        EXPECT_EQ(d->GetPage() ? d->GetPage()->GetPageNum() : 0, c.page) << c.d;
        // The same object again, refreshed from the file.
        d->GetRect().SetLeft(-5);
        // The earlier pointer stays good across calls, but a change made through it does not last:
        // in the first case left goes from -5 back to 10.
        EXPECT_EQ(action.GetDestination(), d);
        EXPECT_EQ(d->GetRect().GetLeft(), c.left) << c.d;
    }
}

// The builders take destinations from the top of the page and convert a
// copy: building twice gives the same array and leaves the action alone.
TEST(PDAction, BuildersConvertACopy) {
    auto doc = FromBytes(TwoPages({}));
    TqzPDPage* tall = doc->GetPage(1);
    TqzPDPage* short_ = doc->GetPage(2);
    // The arguments are left, top, right, bottom, with y counted down from the top edge of the
    // page. For FitZoom the third one carries the zoom, so it must come out as 1.5 and not be
    // converted.
    TqzPDRect xyzRect(50, 100, 1.5, 0);
    TqzPDGoToAction xyz(std::make_unique<TqzPDDestination>(doc.get(), tall, TqzPageDisplayOptions::FitZoom, &xyzRect));
    TqzPDRect box(10, 100, 300, 300);
    TqzPDGoToAction fitr(std::make_unique<TqzPDDestination>(doc.get(), tall, TqzPageDisplayOptions::FitRect, &box));
    // PDF counts y from the bottom, so the builders subtract from a page height: 792 - 100 = 692
    // on the tall page and 500 - 100 = 400 on the short one. The FitR box swaps its order too:
    // bottom 300 becomes 492 and is written before top, 692.
    const struct {
        TqzPDAction* action;
        TqzPDPage* building;
        const char* page;
        const char* catalog;
    } cases[] = {
        // The page copy uses its own height; the catalog's the destination page's.
        {&xyz, tall, "[ref:3/0 n:XYZ r:50 r:692 r:1.5]", "[ref:3/0 n:XYZ r:50 r:692 r:1.5]"},
        {&xyz, short_, "[ref:3/0 n:XYZ r:50 r:400 r:1.5]", "[ref:3/0 n:XYZ r:50 r:692 r:1.5]"},
        {&fitr, tall, "[ref:3/0 n:FitR r:10 r:492 r:300 r:692]", "[ref:3/0 n:FitR r:10 r:492 r:300 r:692]"},
    };
    // The second round catches a builder that converts the action's own rectangle: a top already
    // turned into 692 would come out as 792 - 692 = 100.
    for (const auto& c : cases)
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(describe(c.building->MakeActionDict(*c.action)->LookUp("D")), c.page);
            EXPECT_EQ(describe(doc->GetCatalog()->MakeActionDict(*c.action)->LookUp("D")), c.catalog);
        }
    EXPECT_EQ(xyz.GetDestination()->GetRect().GetTop(), 100);
    EXPECT_EQ(fitr.GetDestination()->GetRect().GetBottom(), 300);
    // No page: nothing to go to, so no /D.
    TqzPDGoToAction nowhere;
    EXPECT_EQ(tall->MakeActionDict(nowhere)->LookUp("D"), nullptr);
    // The action kind is still written, so a missing destination leaves a dictionary with /S but
    // without /D.
    EXPECT_EQ(describe(tall->MakeActionDict(nowhere)->LookUp("S")), "n:GoTo");
}

TEST(PDAction, BuilderKinds) {
    auto doc = FromBytes(TwoPages({}));
    TqzPDPage* page = doc->GetPage(1);
    // One action keeps its default launch type and the other is set to print, so the /O entry of
    // /Win can be seen to follow the type: open for the first, print for the second.
    TqzPDLaunchAction open, print;
    open.SetApplicationToLaunch("viewer");
    print.SetApplicationToLaunch("viewer");
    print.SetLaunchActionType(TqzLaunchActionType::ltPrint);
    // The whole dictionary is compared here: the program name appears both in /F and inside /Win,
    // and /NewWindow is written as false even though nobody set it.
    EXPECT_EQ(describe(page->MakeActionDict(open).get()),
              "<<Type=n:Action S=n:Launch F=s:viewer NewWindow=b:false Win=<<F=s:viewer O=s:open>>>>");
    EXPECT_EQ(describe(page->MakeActionDict(print)->LookUp("Win")), "<<F=s:viewer O=s:print>>");
    // The format alone decides the flags in these cases: HTML sets the bit worth 4, XML the bit
    // worth 32, and FDF sets none.
    const struct {
        TqzFormSubmitFormat format;
        const char* flags;
    } formats[] = {{TqzFormSubmitFormat::fsfHTML, "i:4"}, {TqzFormSubmitFormat::fsfFDF, "i:0"},
                   {TqzFormSubmitFormat::fsfXML, "i:32"}};
    for (const auto& f : formats) {
        TqzPDSubmitFormAction submit;
        submit.SetURL("http://example.com/s");
        submit.SetFormat(f.format);
        auto built = page->MakeActionDict(submit);
        EXPECT_EQ(describe(built->LookUp("Flags")), f.flags);
        EXPECT_EQ(describe(built->LookUp("F")), "s:http://example.com/s");
        // The catalog and outline builders write form actions as bare actions.
        EXPECT_EQ(describe(doc->GetCatalog()->MakeActionDict(submit).get()), "<<Type=n:Action>>");
    }
    // A reset action made without arguments does not yet carry its type, and the builder goes by
    // the type and not by the class. It therefore writes a bare action until SetActionType is
    // called, unlike the submit action above, which needs no such call.
    TqzPDResetFormAction reset;
    EXPECT_EQ(describe(page->MakeActionDict(reset).get()), "<<Type=n:Action>>");
    reset.SetActionType(TqzPDActionType::actionResetForm);
    EXPECT_EQ(describe(page->MakeActionDict(reset).get()), "<<Type=n:Action S=n:ResetForm Flags=i:0>>");
    // The URI is bytes, written as they are.
    TqzPDURIAction uri("http://example.com/%E2%82%AC?q=\xC3\xA9");
    EXPECT_EQ(describe(page->MakeActionDict(uri)->LookUp("URI")), "s:http://example.com/%E2%82%AC?q=\xC3\xA9");
    // The page number set here goes into the array unchanged, as 4. The top of 92 is measured from
    // the top edge, and the building page is 792 high, so 792 - 92 = 700 is written.
    TqzPDGoToRemoteAction remote;
    remote.SetPageNum(4);
    remote.SetFileName("other.pdf");
    remote.GetDestination()->SetDisplayOptions(TqzPageDisplayOptions::FitHeight);
    remote.GetDestination()->GetRect().SetTop(92);
    EXPECT_EQ(describe(page->MakeActionDict(remote)->LookUp("D")), "[i:4 n:FitH r:700]");
    // The catalog copy has no page to measure from here: numbers unchanged.
    EXPECT_EQ(describe(doc->GetCatalog()->MakeActionDict(remote)->LookUp("D")), "[i:4 n:FitH r:92]");
}

TEST(PDAction, SettersWriteThrough) {
    // The four dictionaries become objects 5 to 8. Each action is wrapped round one of them, and
    // the checks mostly read the dictionary itself, so a setter that changed only the action's own
    // copy would fail.
    auto doc = FromBytes(TwoPages({"<< /S /URI /URI (http://a) >>", "<< /S /Launch /F (x) >>",
                                   "<< /S /GoToR /F << /Type /Filespec /F (old.pdf) >> /D [0 /Fit] >>",
                                   "<< /S /JavaScript >>"}));
    TqzPDURIAction uri(doc.get(), Dict(*doc, 5), nullptr);
    uri.SetURI("http://b/\xC3\xA9");
    uri.SetTrackMousePointer(true);
    EXPECT_EQ(Entries(Dict(*doc, 5), {"URI", "IsMap"}), "URI=s:http://b/\xC3\xA9 IsMap=b:true ");
    TqzPDLaunchAction launch(doc.get(), Dict(*doc, 6), nullptr);
    // The file has no /Win, so the setters for type and parameter have to create it. The program
    // name goes to the outer /F and adds nothing to /Win.
    launch.SetLaunchActionType(TqzLaunchActionType::ltPrint);
    launch.SetApplicationParameter("-p");
    launch.SetApplicationToLaunch("y");
    EXPECT_EQ(describe(Dict(*doc, 6)->LookUp("Win")), "<<O=s:print P=s:-p>>");
    EXPECT_EQ(describe(Dict(*doc, 6)->LookUp("F")), "s:y");
    TqzPDGoToRemoteAction remote(doc.get(), Dict(*doc, 7), nullptr);
    EXPECT_EQ(remote.GetFileName(), "old.pdf");
    remote.SetFileName("new.pdf");
    // The file name must change inside the existing file spec dictionary. If the setter had put a
    // plain string in its place, IsDict would be false and Entries would get null, giving a
    // mismatch in place of a bad cast.
    EXPECT_EQ(Entries(Dict(*doc, 7)->LookUp("F")->IsDict() ? static_cast<TqzPDDictionary*>(Dict(*doc, 7)->LookUp("F")) : nullptr, {"F"}),
              "F=s:new.pdf ");
    // This dictionary has no /JS at first; the setter adds it.
    TqzPDJavaScriptAction script(doc.get(), Dict(*doc, 8), nullptr);
    script.SetJavaScript("x");
    EXPECT_EQ(describe(Dict(*doc, 8)->LookUp("JS")), "s:x");
    EXPECT_EQ(script.GetJavaScript(), "x");
}

TEST(PDDestination, ReadAndFitNames) {
    // An unknown fit name, here /fit in lower case, and an array without a name leave the kind at
    // None and the rectangle at -1 throughout; the numbers after the unknown name are not used. A
    // known name with missing numbers gives 0, as /FitH does.
    const struct {
        const char* array;
        TqzPageDisplayOptions fit;
        double left, top, right, bottom;
    } cases[] = {
        {"[3 0 R /XYZ null 700 0]", TqzPageDisplayOptions::FitZoom, 0, 700, 0, 0},
        {"[3 0 R /FitR 10 20 300 400]", TqzPageDisplayOptions::FitRect, 10, 400, 300, 20},
        {"[3 0 R /FitH]", TqzPageDisplayOptions::FitHeight, 0, 0, 0, 0},
        {"[3 0 R /FitBV 3.5]", TqzPageDisplayOptions::FitBoundingBoxWidth, 3.5, 0, 0, 0},
        {"[3 0 R /fit 1 2 3 4]", TqzPageDisplayOptions::None, -1, -1, -1, -1},
        {"[3 0 R]", TqzPageDisplayOptions::None, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        auto doc = FromBytes(TwoPages({c.array}));
        auto* array = doc->GetBaseDoc()->GetObject(5);
        TqzPDDestination d(doc.get(), array, nullptr);
        EXPECT_EQ(d.GetDisplayOptions(), c.fit) << c.array;
        EXPECT_EQ(d.GetRect().GetLeft(), c.left) << c.array;
        EXPECT_EQ(d.GetRect().GetTop(), c.top) << c.array;
        EXPECT_EQ(d.GetRect().GetRight(), c.right) << c.array;
        EXPECT_EQ(d.GetRect().GetBottom(), c.bottom) << c.array;
        // The page is the document's own page object and not a copy, so the pointers can be
        // compared. It is found even when the fit name is unknown.
        EXPECT_EQ(d.GetPage(), doc->GetPage(1)) << c.array;
        // Setting stores only: the file's array stays as it was.
        const std::string before = describe(array);
        d.SetDisplayOptions(TqzPageDisplayOptions::FitAll);
        d.SetPage(doc->GetPage(2));
        EXPECT_EQ(describe(array), before);
        EXPECT_EQ(d.GetPage(), doc->GetPage(2));
    }
    // Runs over the enum values 1 to 8, one for each fit name, and checks that name and value lead
    // back to each other. A new kind outside this range would not be covered until the bound is
    // raised.
    for (int i = 1; i <= 8; ++i) {
        const auto option = static_cast<TqzPageDisplayOptions>(i);
        EXPECT_EQ(PDFitFromName(PDFitName(option)), option);
    }
    EXPECT_FALSE(PDFitFromName("").has_value());
}

TEST(PDFileSpec, StringsAndDictionaries) {
    // The objects are a file spec given as a plain string, a dictionary whose /EF points at that
    // string and not at a stream, and a URL spec that has no /F yet.
    auto doc = FromBytes(TwoPages({"(plain.txt)", "<< /Type /Filespec /F (a.pdf) /Desc (Att) /EF << /F 5 0 R >> >>",
                                   "<< /Type /Filespec /FS /URL /V true >>"}));
    TqzPDFileSpec plain(doc->GetBaseDoc()->GetObject(5));
    EXPECT_EQ(plain.GetFileName(), "plain.txt");
    EXPECT_FALSE(plain.GetIsEmbedded());
    EXPECT_EQ(plain.GetEmbeddedFileStream(), nullptr);
    TqzPDFileSpec attached(Dict(*doc, 6));
    EXPECT_EQ(attached.GetFileName(), "a.pdf");
    EXPECT_EQ(attached.GetDescription(), "Att");
    // The embedded flag is true although no stream can be had from this spec, so a caller has to
    // check the stream for null even when the flag is set.
    EXPECT_TRUE(attached.GetIsEmbedded());
    // /EF /F is not a stream here.
    EXPECT_EQ(attached.GetEmbeddedFileStream(), nullptr);
    TqzPDFileSpec url(Dict(*doc, 7));
    EXPECT_EQ(url.GetFileSystem(), TqzPDFileSystem::fsURL);
    EXPECT_TRUE(url.GetIsVolatile());
    // The setter adds an /F entry that the file lacked.
    url.SetFileName("http://x/y");
    EXPECT_EQ(describe(Dict(*doc, 7)->LookUp("F")), "s:http://x/y");
    // The two setters clear differently: fsNone removes /FS from the dictionary, while a false /V
    // stays there as an explicit entry.
    url.SetFileSystem(TqzPDFileSystem::fsNone);
    EXPECT_EQ(Dict(*doc, 7)->LookUp("FS"), nullptr);
    url.SetIsVolatile(false);
    EXPECT_EQ(describe(Dict(*doc, 7)->LookUp("V")), "b:false");
}

TEST(PDViewerPref, ReadWriteAndCatalog) {
    auto doc = FromBytes(TwoPages({}, "/ViewerPreferences << /HideToolbar true /FitWindow false /HideMenuBar true "
                                      "/CenterWindow 1 /DisplayDocTitle true >>"));
    TqzPDViewerPref* prefs = doc->GetViewerPref();
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->GetFitWindow());
    EXPECT_TRUE(prefs->GetHideToolBar());
    EXPECT_FALSE(prefs->GetHideMenuBar());  // the key is /HideMenubar
    EXPECT_FALSE(prefs->GetCenterWindow());  // an integer is not a boolean
    EXPECT_TRUE(prefs->GetDisplayDocTitle());
    // A preference the dictionary does not mention reads as false.
    EXPECT_FALSE(prefs->GetHideWindowUI());
    prefs->SetFitWindow(true);
    prefs->SetCenterWindow(true);
    prefs->SetHideWindowUI(true);
    // The getter answers what was set; the dictionary has the new values.
    EXPECT_TRUE(prefs->GetFitWindow());
    auto* dict = static_cast<TqzPDDictionary*>(prefs->GetBaseObject());
    EXPECT_EQ(Entries(dict, {"FitWindow", "CenterWindow", "HideWindowUI"}),
              "FitWindow=b:true CenterWindow=b:true HideWindowUI=b:true ");
    // A document without the dictionary gets an empty one.
    auto bare = FromBytes(TwoPages({}));
    EXPECT_FALSE(bare->GetViewerPref()->GetHideToolBar());
    bare->GetViewerPref()->SetHideToolBar(true);
    // Read through the catalog, which shows that the new dictionary is linked into the document: a
    // value set through the preferences object appears there.
    auto* root = static_cast<TqzPDDictionary*>(bare->GetCatalog()->GetBaseObject());
    EXPECT_EQ(describe(root->LookUp("ViewerPreferences")), "<<HideToolbar=b:true>>");
}

// A page's open and close actions come back as the action classes, each
// with its trigger, open first; what /AA holds besides (or a kind the
// factory does not make) is left out, and changes made through the page
// are seen at once.
TEST(PDPageActions, OpenAndCloseActionsAsTheirClasses) {
    using T = TqzPageActionTrigger;
    using A = TqzPDActionType;
    // In the first case the file lists /C before /O, yet the open action is expected first, so the
    // order comes from the page and not from the file. The cases with an empty list cover an /AA
    // that is missing, is no dictionary, or has nothing usable under /O or /C.
    const struct {
        const char* what;
        std::string aa;
        std::vector<std::pair<T, A>> want;
    } cases[] = {
        {"both", "<< /C << /S /JavaScript /JS (x) >> /O << /S /URI /URI (http://o/) >> >>",
         {{T::atBeforePageOpen, A::actionURI}, {T::atAfterPageClose, A::actionJavaScript}}},
        {"close only, by reference", "<< /C 5 0 R >>", {{T::atAfterPageClose, A::actionGoTo}}},
        {"open only", "<< /O << /S /Launch /F (a.exe) >> >>", {{T::atBeforePageOpen, A::actionLaunch}}},
        {"an action in place of /AA", "<< /S /URI /URI (http://x/) >>", {}},
        {"other triggers only", "<< /E << /S /URI /URI (http://e/) >> >>", {}},
        {"a kind not made", "<< /O << /S /Frobnicate >> >>", {}},
        {"not a dictionary", "[1 2]", {}},
        {"none", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is put together by hand because /AA belongs in the page dictionary, where
        // TwoPages has no place for extras. Object 5 is there in each case, though only the
        // close-only case refers to it.
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + (c.aa.empty() ? "" : "/AA " + c.aa) + " >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        pdf.add("<< /S /GoTo /D [4 0 R /Fit] >>");
        auto doc = FromBytes(pdf.bytes());
        TqzPDPage* page = doc->GetPage(1);
        const auto& actions = page->GetActions();
        std::vector<std::pair<T, A>> got;
        // Trigger and type are collected as pairs, so the comparison checks the order of the list
        // as well as its contents.
        for (const auto& a : actions) got.emplace_back(a.Trigger, a.Action->GetActionType());
        EXPECT_EQ(got, c.want);
        for (const auto& [trigger, type] : c.want) {
            // Looking an action up by its trigger has to agree with the list.
            ASSERT_NE(page->GetAction(trigger), nullptr);
            EXPECT_EQ(page->GetAction(trigger)->GetActionType(), type);
        }
        // Holds for the close-only case alone, and checks that an action stored by reference still
        // has its destination read.
        if (c.want.size() == 1 && c.want[0].second == A::actionGoTo) {
            auto* goTo = dynamic_cast<TqzPDGoToAction*>(page->GetAction(T::atAfterPageClose));
            ASSERT_NE(goTo, nullptr);
            ASSERT_NE(goTo->GetDestination(), nullptr);
            EXPECT_EQ(goTo->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitAll);
        }
    }

    // Set, replaced and removed through the page.
    auto doc = FromBytes(TwoPages({}));
    TqzPDPage* page = doc->GetPage(1);
    EXPECT_TRUE(page->GetActions().empty());
    TqzPDURIAction uri("http://u/");
    page->AddAction(uri, T::atAfterPageClose);
    ASSERT_EQ(page->GetActions().size(), 1u);
    auto* read = dynamic_cast<TqzPDURIAction*>(page->GetAction(T::atAfterPageClose));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetURI(), "http://u/");
    TqzPDJavaScriptAction script;
    script.SetJavaScript("app.alert(1)");
    page->AddAction(script, T::atBeforePageOpen);
    ASSERT_EQ(page->GetActions().size(), 2u);
    // The script was added second but is listed first, since the list puts the open action ahead
    // of the close action whatever the order of the calls.
    EXPECT_EQ(page->GetActions()[0].Trigger, T::atBeforePageOpen);
    EXPECT_EQ(page->GetActions()[0].Action->GetActionType(), A::actionJavaScript);
    page->RemoveAction(T::atAfterPageClose);
    ASSERT_EQ(page->GetActions().size(), 1u);
    EXPECT_EQ(page->GetAction(T::atAfterPageClose), nullptr);
    // Removing one trigger leaves the other action in place.
    EXPECT_NE(page->GetAction(T::atBeforePageOpen), nullptr);
}

// Each preference read, set and read again, both ways, over a dictionary
// that has the key, one that has another kind of value there, and one
// without it: the getter answers what was set last.
TEST(PDViewerPref, GettersAnswerWhatWasLastSet) {
    using Get = bool (TqzPDViewerPref::*)();
    using Set = void (TqzPDViewerPref::*)(bool);
    // Pointers to member functions tie each dictionary key to its getter and setter. The key is
    // spelled as the file has it, which can differ from the method: HideToolbar goes with
    // GetHideToolBar.
    const struct {
        const char* key;
        Get get;
        Set set;
    } cases[] = {
        {"HideToolbar", &TqzPDViewerPref::GetHideToolBar, &TqzPDViewerPref::SetHideToolBar},
        {"HideMenubar", &TqzPDViewerPref::GetHideMenuBar, &TqzPDViewerPref::SetHideMenuBar},
        {"HideWindowUI", &TqzPDViewerPref::GetHideWindowUI, &TqzPDViewerPref::SetHideWindowUI},
        {"FitWindow", &TqzPDViewerPref::GetFitWindow, &TqzPDViewerPref::SetFitWindow},
        {"CenterWindow", &TqzPDViewerPref::GetCenterWindow, &TqzPDViewerPref::SetCenterWindow},
        {"DisplayDocTitle", &TqzPDViewerPref::GetDisplayDocTitle, &TqzPDViewerPref::SetDisplayDocTitle},
    };
    // Four starting states: a false and a true value, an integer where a boolean belongs, and the
    // empty text, for which no preferences dictionary is written at all.
    for (const char* there : {"false", "true", "1", ""}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " over " + (*there ? there : "nothing"));
            const std::string entries = *there ? "/ViewerPreferences << /" + std::string(c.key) + " " + there + " >>" : "";
            // Each pair of state and key gets a new document, so what one case sets cannot reach
            // the next.
            auto doc = FromBytes(TwoPages({}, entries));
            TqzPDViewerPref& prefs = *doc->GetViewerPref();
            // Only a stored boolean true reads as true; the integer 1 and the missing key both
            // give false.
            EXPECT_EQ((prefs.*c.get)(), std::string(there) == "true");
            // The sequence changes the value in both directions, whatever the file started with:
            // false to true and true to false.
            for (const bool value : {true, false, true}) {
                (prefs.*c.set)(value);
                EXPECT_EQ((prefs.*c.get)(), value);
                EXPECT_EQ(Entries(static_cast<TqzPDDictionary*>(prefs.GetBaseObject()), {c.key}),
                          std::string(c.key) + (value ? "=b:true " : "=b:false "));
            }
        }
    }
}

TEST(PDCatalog, OutlineRootAndDocumentActions) {
    auto doc = FromBytes(TwoPages({}));
    auto* root = static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetBaseObject());
    // The file has no outline. Asking for the root puts an /Outlines entry into the catalog, so
    // this call has to come before the lookups below.
    TqzPDBookmark* outline = doc->GetBookmarkRoot();
    ASSERT_NE(outline, nullptr);
    // LookupRefObj gives the entry as stored, LookUp the object behind it. The outline must be a
    // reference to an object of its own and not a dictionary written into the catalog.
    ASSERT_TRUE(root->LookupRefObj("Outlines")->IsIndirectRef());
    EXPECT_EQ(describe(root->LookUp("Outlines")), "<<Type=n:Outlines>>");
    EXPECT_EQ(outline->GetFirstChild(), nullptr);
    // A second call returns the same root and does not start another outline.
    EXPECT_EQ(doc->GetBookmarkRoot(), outline);

    TqzPDJavaScriptAction script;
    script.SetJavaScript("print()");
    // The same script is registered for two events, and each gets an entry under /AA: /WP for
    // before printing and /DS for after saving. Removing one later leaves the other.
    doc->GetCatalog()->AddAction(script, TqzDocActionTrigger::atBeforeDocPrint);
    doc->GetCatalog()->AddAction(script, TqzDocActionTrigger::atAfterDocSave);
    EXPECT_EQ(describe(root->LookUp("AA")), "<<DS=<<S=n:JavaScript JS=s:print()>> WP=<<S=n:JavaScript JS=s:print()>>>>");
    doc->GetCatalog()->RemoveAction(TqzDocActionTrigger::atBeforeDocPrint);
    EXPECT_EQ(describe(root->LookUp("AA")), "<<DS=<<S=n:JavaScript JS=s:print()>>>>");
    TqzPDURIAction uri("http://x");
    // A URI action is refused for the event before closing but accepted for opening, where it goes
    // into /OpenAction and not into /AA.
    EXPECT_THROW(doc->GetCatalog()->AddAction(uri, TqzDocActionTrigger::atBeforeDocClose), ExBadAction);
    doc->GetCatalog()->AddAction(uri, TqzDocActionTrigger::atBeforeDocOpen);
    // Unlike the scripts under /AA, this dictionary carries a /Type, and /IsMap is written as
    // false without having been set.
    EXPECT_EQ(describe(root->LookUp("OpenAction")), "<<Type=n:Action S=n:URI URI=s:http://x IsMap=b:false>>");
}
