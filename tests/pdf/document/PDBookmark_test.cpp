// The outline tree: read lazily and walked the way qpdf reports it (corpus
// files and qpdf-made variants), edited with every link and /Count kept
// right, and hostile outlines (loops, shared items, missing parents,
// absent pages, unresolved names) read without hang or crash.

#include "../core/PDFBuilder.h"
#include "../render/MiniPdf.h"
#include "OutlineFixtures.h"
#include "PDAction.h"
#include "PDBaseDoc.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDGoToAction.h"
#include "PDPage.h"
#include "PDURIAction.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

using namespace orivant::test;
using namespace orivant::test::outline;

namespace {

// Authorize comes before LoadDocument, so the password is already in place when the file is
// opened. Errors are not caught here: a file that fails to load throws to the caller, which the
// corpus test relies on.
std::unique_ptr<TqzPDDocument> Load(const std::filesystem::path& AFile, const std::string& APassword = {}) {
    auto doc = std::make_unique<TqzPDDocument>();
    if (!APassword.empty()) doc->Authorize(TqzPDPermissions{}, APassword);
    doc->LoadDocument(AFile);
    return doc;
}

std::unique_ptr<TqzPDDocument> FromBytes(const std::string& ABytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(ABytes));
    return doc;
}

// The item's own destination wins, and a GoTo action is consulted only when there is none. A
// destination that leads to no page therefore does not fall back to the action.
int PageOf(TqzPDBookmark& AItem) {
    TqzPDPage* page = nullptr;
    if (TqzPDDestination* d = AItem.GetDestination()) page = d->GetPage();
    else if (auto* go = dynamic_cast<TqzPDGoToAction*>(AItem.GetAction()))
        if (TqzPDDestination* d = go->GetDestination()) page = d->GetPage();
    // Page numbers start at 1, so 0 is free to mean that the item leads to no page.
    return page ? page->GetPageNum() : 0;
}

// Returns the items below AParent, not AParent itself, and an empty list for null. There is no
// loop guard here: the recursion ends only because GetFirstChild and GetNext run out, which is
// what the tests with looping outlines depend on.
std::vector<Item> Walk(TqzPDBookmark* AParent) {
    std::vector<Item> out;
    for (TqzPDBookmark* b = AParent ? AParent->GetFirstChild() : nullptr; b; b = b->GetNext())
        out.push_back({WideStrToUTF8(b->GetTitle()), PageOf(*b), b->GetIsOpen(), Walk(b)});
    return out;
}

// Catalog 1, pages 2, three pages 3..5 (792 high), outline root 6, then
// the given objects from 7 on.
std::string OutlinePdf(const std::vector<std::string>& AItems, const std::string& ARootExtra = "",
                       const std::string& ACatalogExtra = "") {
    // Objects are referred to by the order in which they are added, so item i of AItems is object
    // 7 + i. An extra object put before the items would break the references written in the tests.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R " + ACatalogExtra + " >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int i = 0; i < 3; ++i) pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The root gets no /First, /Last or /Count of its own. A test with items passes them in
    // ARootExtra, and the editing tests leave it empty to start from an outline without items.
    pdf.add("<< /Type /Outlines " + ARootExtra + " >>");
    for (const auto& o : AItems) pdf.add(o);
    return pdf.bytes();
}

}  // namespace

// Every corpus file with an outline, read the way qpdf reads it: titles,
// order, nesting, open state and destination pages.
TEST(PDBookmark, CorpusOutlinesEqualQpdf) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    int compared = 0;
    for (const auto& file : corpusFiles()) {
        const std::string password = file.filename() == "libreoffice-writer-password.pdf" ? "openpassword" : "";
        // Only files with an outline go to qpdf (one look at the catalog).
        std::unique_ptr<TqzPDDocument> doc;
        // A corpus file that does not load is skipped, not failed, since this test is only about
        // outlines. The minimum at the end keeps the skipping from hiding a general failure.
        try {
            doc = Load(file, password);
        } catch (const std::exception&) {
            continue;
        }
        // The cast of a null pointer gives null, so a missing catalog and a catalog that is not a
        // dictionary both end in the one check below.
        auto* root = dynamic_cast<TqzPDDictionary*>(doc->GetCatalog() ? doc->GetCatalog()->GetBaseObject() : nullptr);
        if (!root || !root->LookUp("Outlines")) continue;
        const auto expected = qpdfOutline(file, password);
        // Both trees are turned into text first, so a mismatch prints as two readable outlines.
        EXPECT_EQ(show(Walk(doc->GetBookmarkRoot())), show(expected)) << file;
        ++compared;
    }
    // Without this minimum the test would pass having compared nothing, for example if no file
    // loaded.
    EXPECT_GE(compared, 5);
}

// The same outlines through qpdf's rewrites: objects in object streams with
// a cross-reference stream, and encrypted with AES.
TEST(PDBookmark, QpdfVariantsReadAlike) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto source = corpusDir() / "sample-files" / "mistitled_outlines_example.pdf";
    // The expected tree comes from the source file, not from the variants, so a rewritten file
    // must still give the outline of the original.
    const auto expected = qpdfOutline(source);
    // Two empty outlines would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    // The encrypted variants are opened with the user password "u". An empty password means Load
    // does not call Authorize. The closing "--" ends qpdf's encryption options, so it has to stand
    // before the file names appended in the loop.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* password;
    } variants[] = {
        {"objstm.pdf", {"--object-streams=generate"}, ""},
        {"aes.pdf", {"--encrypt", "u", "o", "128", "--use-aes=y", "--"}, "u"},
        {"rc4.pdf", {"--allow-weak-crypto", "--encrypt", "u", "o", "40", "--"}, "u"},
    };
    for (const auto& v : variants) {
        std::vector<std::string> args = {"qpdf"};
        args.insert(args.end(), v.args.begin(), v.args.end());
        args.push_back(source.string());
        args.push_back((dir / v.name).string());
        // Stops the test if qpdf fails, as there would be no proper output file to load.
        ASSERT_EQ(run(args).exitCode, 0) << v.name;
        auto doc = Load(dir / v.name, v.password);
        EXPECT_EQ(show(Walk(doc->GetBookmarkRoot())), show(expected)) << v.name;
    }
}

TEST(PDBookmark, PdfmarkOutlineReadsFitsAndCounts) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto file = makeActionsPdf(dir.path());
    ASSERT_FALSE(file.empty());
    auto doc = Load(file);
    EXPECT_EQ(show(Walk(doc->GetBookmarkRoot())), show(qpdfOutline(file)));
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    // The last item is closed with two children; its children load lazily.
    TqzPDBookmark* parent = root->GetLastChild();
    ASSERT_NE(parent, nullptr);
    // A negative count marks a closed item, and its size is the number of items that opening it
    // would show, here 2.
    EXPECT_EQ(parent->GetCount(), -2);
    EXPECT_EQ(parent->GetLevel(), 1);
    // Child indexes start at 0, so with two children index 1 is the last and index 2 gives null
    // instead of an error.
    ASSERT_NE(parent->GetChild(1), nullptr);
    EXPECT_EQ(parent->GetChild(2), nullptr);
    EXPECT_EQ(parent->GetChild(1)->GetLevel(), 2);
    EXPECT_EQ(parent->GetChild(1)->GetBookmarkIndex(), 1);
    // The four rectangle fields are reused according to the fit. For FitZoom, Left and Top are the
    // position and Right holds the zoom factor, here 1.5, while Bottom stays 0.
    const struct {
        int index;
        TqzPageDisplayOptions fit;
        double left, top, right, bottom;
    } cases[] = {
        {0, TqzPageDisplayOptions::FitZoom, 10, 700, 1.5, 0},
        // Left, bottom, right, top in the array.
        {1, TqzPageDisplayOptions::FitRect, 10, 400, 300, 20},
    };
    for (const auto& c : cases) {
        TqzPDDestination* d = root->GetChild(c.index)->GetDestination();
        ASSERT_NE(d, nullptr) << c.index;
        EXPECT_EQ(d->GetDisplayOptions(), c.fit);
        EXPECT_EQ(d->GetRect().GetLeft(), c.left);
        EXPECT_EQ(d->GetRect().GetTop(), c.top);
        EXPECT_EQ(d->GetRect().GetRight(), c.right);
        EXPECT_EQ(d->GetRect().GetBottom(), c.bottom);
    }
    EXPECT_EQ(parent->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitHeight);
    EXPECT_EQ(parent->GetChild(0)->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitWidth);
    // FitWidth has a single coordinate, kept in Left, whereas FitHeight keeps its own in Top.
    EXPECT_EQ(parent->GetChild(0)->GetDestination()->GetRect().GetLeft(), 30);
}

TEST(PDBookmark, TitlesFlagsAndColour) {
    // The first two bytes decide the encoding: FE FF, written as octal escapes or as hex digits,
    // announces UTF-16BE, so \000A after it is U+0041. The last title has no such mark and its hex
    // digits are plain bytes. The doubled backslashes leave the escapes for the PDF parser to
    // decode.
    const struct {
        const char* title;
        std::u16string expected;
    } titles[] = {
        {"(Intro)", u"Intro"},
        {"(\\376\\377\\000A)", u"A"},
        {"<FEFF06A9062A0627062A>", u"\u06A9\u062A\u0627\u062A"},
        {"<496E74726F>", u"Intro"},
    };
    for (const auto& t : titles) {
        // /F 3 sets both flag bits, 1 for italic and 2 for bold.
        auto doc = FromBytes(OutlinePdf({std::string("<< /Title ") + t.title + " /Parent 6 0 R /F 3 /C [1 0 0.5] >>"},
                                        "/First 7 0 R /Last 7 0 R /Count 1"));
        TqzPDBookmark* item = doc->GetBookmarkRoot()->GetFirstChild();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetTitle(), t.expected) << t.title;
        EXPECT_TRUE(item->GetFlags().Italic);
        EXPECT_TRUE(item->GetFlags().Bold);
        TqzPDColorValue colour;
        EXPECT_TRUE(item->GetColor(colour));
        // 0.5 has an exact binary form, so comparing for equality is sound here.
        EXPECT_EQ(colour.Value[2], 0.5);
        EXPECT_EQ(colour.ColorSpace, TqzPDColorSpaceType::csDeviceRGB);
    }
}

// Loops and shared dictionaries end the walk; nothing is loaded twice.
TEST(PDBookmark, HostileOutlinesEndEveryWalk) {
    // The number is how many top-level items the walk must still yield. In "next loop" object 7
    // leads to 8 and 8 back to 7, which is already loaded, so the list ends at 2. In "first to
    // itself" the bad child link is dropped but /Next is still followed, which also gives 2.
    const struct {
        const char* what;
        std::vector<std::string> items;
        int expectedTop;
    } cases[] = {
        {"next loop", {"<< /Title (a) /Parent 6 0 R /Next 8 0 R >>", "<< /Title (b) /Parent 6 0 R /Next 7 0 R >>"}, 2},
        {"next to itself", {"<< /Title (a) /Parent 6 0 R /Next 7 0 R >>"}, 1},
        {"first to ancestor", {"<< /Title (a) /Parent 6 0 R /First 6 0 R /Last 6 0 R /Count 1 >>"}, 1},
        {"first to itself", {"<< /Title (a) /Parent 6 0 R /First 7 0 R /Next 8 0 R >>", "<< /Title (b) >>"}, 2},
        {"child next to parent",
         {"<< /Title (a) /Parent 6 0 R /First 8 0 R /Last 8 0 R /Count 1 >>", "<< /Title (c) /Next 7 0 R >>"}, 1},
        {"missing parent and page",
         {"<< /Title (a) /Dest [99 0 R /XYZ 0 0 0] /Next 8 0 R >>", "<< /Title (b) /Dest [1 /Fit] >>"}, 2},
        {"not dictionaries", {"<< /Title (a) /Next 5 /First [1 2] >>"}, 1},
    };
    for (const auto& c : cases) {
        // The root entries are the same for all cases, so /Last and /Count may disagree with the
        // real list. In "next loop", /Last names object 7 although 8 comes after it.
        auto doc = FromBytes(OutlinePdf(c.items, "/First 7 0 R /Last 7 0 R /Count 3"));
        TqzPDBookmark* root = doc->GetBookmarkRoot();
        const auto tree = Walk(root);
        EXPECT_EQ(static_cast<int>(tree.size()), c.expectedTop) << c.what << "\n" << show(tree);
        // Only one case has destinations at all: one names an object that does not exist, the
        // other has a number where the page reference belongs. Both must read as no page.
        for (const auto& item : tree) EXPECT_EQ(item.page, 0) << c.what;
        EXPECT_NE(root->GetLastChild(), nullptr) << c.what;
        // An index far past the end makes the lookup run through the whole list, so it has to stop
        // at the loops too.
        EXPECT_EQ(root->GetChild(50), nullptr) << c.what;
        EXPECT_EQ(root->GetByTitle("nothing", TqzOutlineTaversalType::ottDepthFirst,
                                   TqzOutlineTraversalDepth::otdFullSubtree),
                  nullptr)
            << c.what;
    }
}

// A chain deeper than the nesting bound is cut there, and every walk ends.
TEST(PDBookmark, NestingIsBounded) {
    std::vector<std::string> items;
    const int depth = TqzPDBookmark::kMaxOutlineDepth + 50;
    // Item i is object 7 + i, so its /First names object 8 + i, the next item. The last one points
    // to an object that was never added.
    for (int i = 0; i < depth; ++i)
        items.push_back("<< /Title (x" + std::to_string(i) + ") /First " + std::to_string(8 + i) + " 0 R >>");
    auto doc = FromBytes(OutlinePdf(items, "/First 7 0 R"));
    int levels = 0;
    // Counts from the first item down, so the root itself is not part of the bound.
    for (TqzPDBookmark* b = doc->GetBookmarkRoot()->GetFirstChild(); b; b = b->GetFirstChild()) ++levels;
    EXPECT_EQ(levels, TqzPDBookmark::kMaxOutlineDepth);
    EXPECT_EQ(doc->GetBookmarkRoot()->GetByTitle("missing", TqzOutlineTaversalType::ottDepthFirst,
                                                 TqzOutlineTraversalDepth::otdFullSubtree),
              nullptr);
}

// Destinations given by name: through /Dests (a name) or the /Names tree
// (a string, found across kids by their limits); what names nothing has no
// page.
TEST(PDBookmark, NamedDestinations) {
    // Objects 7 to 11 are the items, 12 is the root of the name tree and 13 and 14 are its leaves.
    // "sec3" falls within (n) to (z), so it is found in 14. The leaves also show both forms of a
    // value: a bare array in 13 and a dictionary with /D in 14.
    const std::vector<std::string> items = {
        "<< /Title (by name) /Parent 6 0 R /Dest /chap2 /Next 8 0 R >>",
        "<< /Title (by string) /Parent 6 0 R /Dest (sec3) /Prev 7 0 R /Next 9 0 R >>",
        "<< /Title (action) /Parent 6 0 R /A << /S /GoTo /D (sec3) >> /Prev 8 0 R /Next 10 0 R >>",
        "<< /Title (unresolved) /Parent 6 0 R /Dest (nowhere) /Prev 9 0 R /Next 11 0 R >>",
        "<< /Title (fit name) /Parent 6 0 R /Dest /Fit /Prev 10 0 R >>",
        "<< /Kids [13 0 R 14 0 R] >>",
        "<< /Limits [(a) (m)] /Names [(abc) [3 0 R /Fit]] >>",
        "<< /Limits [(n) (z)] /Names [(sec3) << /D [5 0 R /FitH 100] >>] >>",
    };
    auto doc = FromBytes(OutlinePdf(items, "/First 7 0 R /Last 11 0 R /Count 5",
                                    "/Dests << /chap2 [4 0 R /XYZ 0 500 0] >> /Names << /Dests 12 0 R >>"));
    const auto tree = Walk(doc->GetBookmarkRoot());
    ASSERT_EQ(tree.size(), 5u);
    // /chap2 names object 4, the second page, and sec3 names object 5, the third. The item with a
    // GoTo action must reach the same page as the one with /Dest.
    EXPECT_EQ(tree[0].page, 2);
    EXPECT_EQ(tree[1].page, 3);
    EXPECT_EQ(tree[2].page, 3);
    EXPECT_EQ(tree[3].page, 0);
    EXPECT_EQ(tree[4].page, 0);
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    // /FitH reads as FitHeight, with its coordinate in Top.
    EXPECT_EQ(root->GetChild(1)->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitHeight);
    EXPECT_EQ(root->GetChild(1)->GetDestination()->GetRect().GetTop(), 100);
    // /Fit is not a key in /Dests, so it gives no page, yet the destination still exists and
    // carries the fit that the name spells.
    EXPECT_EQ(root->GetChild(4)->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitAll);
}

// A name tree whose node lists itself (twice, then a leaf): each node is
// opened once, so the leaf is found and a name it lacks is not looked for
// along 2^depth paths.
TEST(PDBookmark, ANameTreeListingItselfIsWalkedOnce) {
    // Objects 7 and 8 are the items, 9 is the node that lists itself and 10 is the leaf. The leaf
    // stands last in /Kids, so it is reached only if both self references are passed over without
    // ending the search.
    const std::vector<std::string> items = {
        "<< /Title (found) /Parent 6 0 R /Dest (there) /Next 8 0 R >>",
        "<< /Title (missing) /Parent 6 0 R /Dest (nowhere) /Prev 7 0 R >>",
        "<< /Kids [9 0 R 9 0 R 10 0 R] >>",
        "<< /Limits [(there) (there)] /Names [(there) [4 0 R /Fit]] >>",
    };
    auto doc = FromBytes(OutlinePdf(items, "/First 7 0 R /Last 8 0 R /Count 2", "/Names << /Dests 9 0 R >>"));
    const auto tree = Walk(doc->GetBookmarkRoot());
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].page, 2);
    EXPECT_EQ(tree[1].page, 0);
}

TEST(PDBookmark, GetByTitle) {
    // The tree is Start, Middle and Intro at the top, with Deep below Start and Deeper below Deep.
    const std::vector<std::string> items = {
        "<< /Title (Start) /Parent 6 0 R /Next 8 0 R /First 10 0 R /Last 10 0 R /Count 1 >>",
        "<< /Title (Middle) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R >>",
        "<< /Title (Intro) /Parent 6 0 R /Prev 8 0 R >>",
        "<< /Title (Deep) /Parent 7 0 R /First 11 0 R /Last 11 0 R /Count 1 >>",
        "<< /Title (Deeper) /Parent 10 0 R >>",
    };
    auto doc = FromBytes(OutlinePdf(items, "/First 7 0 R /Last 9 0 R /Count 5"));
    TqzPDBookmark* start = doc->GetBookmarkRoot()->GetFirstChild();
    using D = TqzOutlineTraversalDepth;
    // Letter case is ignored. Searching the siblings includes the starting item, as "start" shows,
    // but not its children. Searching the children goes one level down, so "deeper" is found only
    // with the full subtree.
    const struct {
        const char* name;
        D depth;
        const char16_t* found;
    } cases[] = {
        {"intro", D::otdSiblingsOnly, u"Intro"}, {"DEEP", D::otdSiblingsOnly, nullptr},
        {"deep", D::otdChildrenOnly, u"Deep"},   {"deeper", D::otdChildrenOnly, nullptr},
        {"deeper", D::otdFullSubtree, u"Deeper"}, {"start", D::otdSiblingsOnly, u"Start"},
    };
    for (const auto& c : cases) {
        TqzPDBookmark* hit = start->GetByTitle(c.name, TqzOutlineTaversalType::ottDepthFirst, c.depth);
        if (!c.found) {
            EXPECT_EQ(hit, nullptr) << c.name;
            // The flag is kept on the item the search started from and is reset by a search that
            // fails, since the cases alternate between hits and misses on the same item.
            EXPECT_FALSE(start->GetTitleFound());
        } else {
            ASSERT_NE(hit, nullptr) << c.name;
            EXPECT_EQ(hit->GetTitle(), c.found);
            EXPECT_TRUE(start->GetTitleFound());
        }
    }
    // Intro is a sibling of Start and so lies outside its subtree.
    EXPECT_EQ(start->GetByTitle("intro", TqzOutlineTaversalType::ottBreadthFirst, D::otdFullSubtree), nullptr);
}

// Building and editing in memory: links, /Count and the loaded list stay
// in step through every operation.
TEST(PDBookmark, EditingKeepsLinksAndCounts) {
    auto doc = FromBytes(OutlinePdf({}));
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    auto* rootDict = root->GetDict();
    const TqzPDOutlineFlag plain;
    TqzPDDestination dest(doc.get(), doc->GetPage(2), TqzPageDisplayOptions::FitZoom);
    TqzPDBookmark* a = root->AddNewChild("A", &dest, plain);
    TqzPDBookmark* c = root->AddNewChild("C", &dest, plain);
    ASSERT_NE(a, nullptr);
    // B goes in before C and D after it, so the top level reads A, B, C, D although C was added
    // second.
    TqzPDBookmark* b = c->AddNewPrev("B", &dest, plain);
    TqzPDBookmark* d = c->AddNewNext("D", &dest, plain);
    TqzPDBookmark* a1 = a->AddNewChild("A1", &dest, plain);
    a1->AddNewNext("A2", &dest, plain);
    a->SetIsOpen(false);
    EXPECT_EQ(checkLinks(rootDict), "");
    EXPECT_EQ(show(Walk(root)), "A p2 closed\n  A1 p2\n  A2 p2\nB p2\nC p2\nD p2\n");
    EXPECT_EQ(a->GetCount(), -2);
    a->SetIsOpen(true);
    // Opening A adds its two children to the four top-level items, 4 + 2 = 6.
    EXPECT_EQ(root->GetCount(), 6);
    EXPECT_EQ(checkLinks(rootDict), "");
    // Closing an item inside a closed one changes only the inner count.
    a->SetIsOpen(false);
    // A1 is open, so the new item would be visible if A were opened: A goes from -2 to -3. The
    // root does not change, as A is closed.
    a1->AddNewChild("A1a", &dest, plain);
    EXPECT_EQ(a->GetCount(), -3);
    a1->SetIsOpen(false);
    EXPECT_EQ(a1->GetCount(), -1);
    EXPECT_EQ(a->GetCount(), -2);  // A1 and A2; A1a stays hidden in A1
    EXPECT_EQ(root->GetCount(), 4);
    // Closing the root leaves its count positive, because the root's count is simply the number of
    // visible items.
    root->SetIsOpen(false);
    EXPECT_EQ(root->GetCount(), 4);
    // Only A1 and A2 appear, 4 + 2 = 6, because A1 is still closed. Opening A1 further down adds
    // A1a and makes 7.
    a->SetIsOpen(true);
    EXPECT_EQ(root->GetCount(), 6);
    EXPECT_EQ(checkLinks(rootDict), "");
    a1->SetIsOpen(true);
    EXPECT_EQ(root->GetCount(), 7);
    EXPECT_EQ(checkLinks(rootDict), "");
    ASSERT_TRUE(a1->DeleteChild(0));
    EXPECT_EQ(root->GetCount(), 6);
    EXPECT_EQ(b->GetBookmarkIndex(), 1);
    EXPECT_EQ(d->GetBookmarkIndex(), 3);

    // The root count goes from 6 to 5 with C, then to 2 when A takes its two visible children with
    // it, leaving B and D.
    EXPECT_TRUE(b->DeleteNext());  // C
    EXPECT_TRUE(b->DeletePrev());  // A with its two children
    EXPECT_EQ(checkLinks(rootDict), "");
    EXPECT_EQ(root->GetCount(), 2);
    // B is now the first item, so there is nothing before it to delete and the call reports false.
    EXPECT_FALSE(b->DeletePrev());
    EXPECT_TRUE(root->DeleteChild(1));  // D, the last: /Last moves back
    EXPECT_EQ(checkLinks(rootDict), "");
    // One item is left, so index 1 is past the end and nothing is deleted.
    EXPECT_FALSE(root->DeleteChild(1));
    EXPECT_TRUE(root->DeleteChild(0));
    EXPECT_EQ(checkLinks(rootDict), "");
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    // The root has no parent to hold a sibling, so the call returns null instead of creating a
    // loose item.
    EXPECT_EQ(root->AddNewNext("no parent", &dest, plain), nullptr);
}

// A move: the item is deleted from its place and linked in elsewhere; stale
// links of its old place do not travel with it.
TEST(PDBookmark, MoveAnItem) {
    auto doc = FromBytes(OutlinePdf({}));
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    const TqzPDOutlineFlag plain;
    TqzPDDestination dest(doc.get(), doc->GetPage(1), TqzPageDisplayOptions::FitAll);
    TqzPDBookmark* one = root->AddNewChild("one", &dest, plain);
    root->AddNewChild("two", &dest, plain);
    TqzPDBookmark* three = root->AddNewChild("three", &dest, plain);
    three->AddNewChild("three.a", &dest, plain);
    // A second bookmark object over the dictionary of "two", without a parent. The check for being
    // linked therefore has to come from the dictionaries, not from this object.
    TqzPDBookmark moved(doc.get(), root->GetChild(1)->GetDict(), nullptr);
    // Still in the outline: linking it a second time is refused.
    one->AddChild(&moved);
    EXPECT_EQ(show(Walk(root)), "one p1\ntwo p1\nthree p1\n  three.a p1\n");
    // Deleting takes the item out of the outline but leaves its dictionary usable through moved.
    // Afterwards index 1 is "three", which is why "two" ends up below it.
    ASSERT_TRUE(root->DeleteChild(1));
    root->GetChild(1)->AddChild(&moved);
    EXPECT_EQ(show(Walk(root)), "one p1\nthree p1\n  three.a p1\n  two p1\n");
    EXPECT_EQ(checkLinks(root->GetDict()), "");
    EXPECT_EQ(root->GetCount(), 4);
}

// The destination of a new item is measured from the top of its page; the
// array is written in the standard's order, and the caller's destination
// is not changed.
TEST(PDBookmark, NewItemDestinationArrays) {
    auto doc = FromBytes(OutlinePdf({}));
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    const TqzPDOutlineFlag bold{false, true, false, false};
    // The fields are left, top, right and bottom. For FitZoom the third is the zoom factor 1.5,
    // and the bottom of 300 is not written to the array.
    TqzPDRect rect(50, 100, 1.5, 300);
    TqzPDDestination xyz(doc.get(), doc->GetPage(1), TqzPageDisplayOptions::FitZoom, &rect);
    TqzPDRect box(10, 100, 300, 300);
    TqzPDDestination fitr(doc.get(), doc->GetPage(1), TqzPageDisplayOptions::FitRect, &box);
    TqzPDBookmark* a = root->AddNewChild("xyz", &xyz, bold);
    TqzPDBookmark* b = root->AddNewChild("fitr", &fitr, bold);
    root->AddNewChild("fitr again", &fitr, bold);
    auto dest = [](TqzPDBookmark* AItem) { return pdf::describe(AItem->GetDict()->LookUp("Dest")); };
    // The page is 792 high, so a top of 100 becomes 792 - 100 = 692.
    EXPECT_EQ(dest(a), "[ref:3/0 n:XYZ r:50 r:692 r:1.5]");
    // /FitR takes left, bottom, right, top: the bottom of 300 becomes 792 - 300 = 492 and stands
    // before the top of 692.
    EXPECT_EQ(dest(b), "[ref:3/0 n:FitR r:10 r:492 r:300 r:692]");
    // The same destination object is used twice. If the first call had converted its rectangle in
    // place, the second array would be converted twice and differ.
    EXPECT_EQ(dest(root->GetChild(2)), dest(b));
    EXPECT_EQ(fitr.GetRect().GetTop(), 100);
    EXPECT_EQ(pdf::describe(a->GetDict()->LookUp("F")), "i:2");
    // The read side gives back the same rectangle in PDF space.
    TqzPDBookmark reread(doc.get(), b->GetDict(), nullptr);
    EXPECT_EQ(reread.GetDestination()->GetRect().GetTop(), 692);
    EXPECT_EQ(reread.GetDestination()->GetRect().GetBottom(), 492);
}

TEST(PDBookmark, ActionsOfItems) {
    auto doc = FromBytes(OutlinePdf({"<< /Title (bad) /Parent 6 0 R /A 5 >>"}, "/First 7 0 R /Last 7 0 R /Count 1"));
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    TqzPDBookmark* bad = root->GetFirstChild();
    EXPECT_EQ(bad->GetAction(), nullptr);
    // RemoveAction reports the malformed entry by throwing, but /A is gone by then, as the next
    // check shows. A caller that catches the exception is left with an item without an action.
    EXPECT_THROW(bad->RemoveAction(), ExBadAction);
    EXPECT_EQ(bad->GetDict()->LookUp("A"), nullptr);
    TqzPDURIAction uri("http://example.com/\xE2\x82\xAC");
    TqzPDBookmark* item = root->AddNewChild("link", &uri, TqzPDOutlineFlag{});
    // LookupRefObj gives the entry as stored, while LookUp follows the reference. The action must
    // be an object of its own, not a dictionary written inside the item.
    TqzPDBaseObject* a = item->GetDict()->LookupRefObj("A");
    ASSERT_TRUE(a && a->IsIndirectRef());
    EXPECT_EQ(pdf::describe(item->GetDict()->LookUp("A")),
              "<<Type=n:Action S=n:URI URI=s:http://example.com/\xE2\x82\xAC IsMap=b:false>>");
    // An item has either an action or a destination, so setting the destination must also remove
    // /A. Page 3 is object 5.
    item->SetDestination(std::make_unique<TqzPDDestination>(doc.get(), doc->GetPage(3), TqzPageDisplayOptions::FitAll));
    EXPECT_EQ(item->GetDict()->LookUp("A"), nullptr);
    EXPECT_EQ(pdf::describe(item->GetDict()->LookUp("Dest")), "[ref:5/0 n:Fit]");
    // A title outside Latin text is written as UTF-16BE after the FEFF mark, four hex digits for
    // each of these five letters, starting with 0641 for the first.
    item->SetTitle(u"\u0641\u0627\u0631\u0633\u06CC");
    EXPECT_EQ(pdf::describe(item->GetDict()->LookUp("Title")), "h:FEFF064106270631063306CC");
}
