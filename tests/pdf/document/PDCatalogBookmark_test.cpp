// The catalog's first outline item, by destination and by action: read back
// by qpdf with its title, page, destination array and /F flags; a document
// that has outlines gets nothing new.

#include "../render/MiniPdf.h"
#include "DocumentFixtures.h"
#include "OutlineFixtures.h"
#include "PDArray.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDestination.h"
#include "PDGoToAction.h"
#include "PDURIAction.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orivant::test;
using namespace orivant::test::outline;
namespace fs = std::filesystem;

namespace {

// Objects are numbered in the order they are added, so the catalog is 1, the page tree 2 and the
// pages 3 and 4. Entries of AMore start at 5, which is the number ACatalogExtra has to use to
// refer to them. Both pages are 200 high, and the expected destination numbers below are worked
// out from that height.
std::string TwoPages(const std::string& ACatalogExtra = "", const std::vector<std::string>& AMore = {}) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
    for (const auto& o : AMore) pdf.add(o);
    return pdf.bytes();
}

// Doubles as the expected value in the test table, where it is filled by position, so the order of
// the fields matters there.
struct Read {
    std::vector<Item> items;
    std::string dest;  // the first item's /Dest as qpdf writes it, the page reference as "p<n>"
    int flags = -1;    // its /F, -1 when missing
    std::string uri;   // its /A /URI
};

// Joins two views from qpdf: its own reading of the outline gives the titles, pages and
// destination, and the raw objects give /F and /A. Everything but the item list describes the
// first top-level item only.
Read ReadBack(const fs::path& AFile) {
    Read r;
    r.items = qpdfOutline(AFile);
    const auto refs = qpdfPageRefs(AFile);
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(
                          run({"qpdf", "--json=2", "--json-key=outlines", "--json-key=qpdf", AFile.string()}).out))
                          .object();
    const auto outlines = json.value("outlines").toArray();
    if (outlines.isEmpty()) return r;
    const auto first = outlines.at(0).toObject();
    for (const auto& v : first.value("dest").toArray()) {
        // The page reference and the fit name arrive as strings and the coordinates as numbers;
        // QString::number writes a whole number without decimals, so 150 compares as "150".
        std::string s = v.isString() ? v.toString().toStdString() : QString::number(v.toDouble()).toStdString();
        // Object numbers may change in a save, so the reference is replaced by the page's
        // position, counted from 1.
        for (size_t p = 0; p < refs.size(); ++p)
            if (refs[p] == s) s = "p" + std::to_string(p + 1);
        r.dest += (r.dest.empty() ? "" : " ") + s;
    }
    // In version 2 of qpdf's JSON the "qpdf" array holds a header first and the object table
    // second, keyed like "obj:7 0 R".
    const auto objects = json.value("qpdf").toArray().at(1).toObject();
    const auto item = objects.value("obj:" + first.value("object").toString()).toObject().value("value").toObject();
    if (item.contains("/F")) r.flags = item.value("/F").toInt();
    const auto action = item.value("/A");
    // /A may be a dictionary in place or a reference to follow. With no /A the lookup finds
    // nothing and the URI stays empty.
    const auto actionDict = action.isObject()
                                ? action.toObject()
                                : objects.value("obj:" + action.toString()).toObject().value("value").toObject();
    r.uri = actionDict.value("/URI").toString().toStdString();
    if (r.uri.starts_with("u:")) r.uri.erase(0, 2);  // qpdf's mark of a text string
    return r;
}

}  // namespace

TEST(PDCatalogBookmark, CreateNewBookmarkReadsBackInQpdf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TqzPDOutlineFlag plain, bold, italic, both;
    bold.Bold = true;
    italic.Italic = true;
    both.Bold = both.Italic = true;
    const struct {
        const char* what;
        int page;  // 0: none
        TqzPageDisplayOptions fit;
        // For the 200 high page, a top of 50 becomes 200 - 50 = 150 in /XYZ, where the third
        // value, 2, is the zoom. In the rectangle row, 20 and 120 become top 180 and bottom 80,
        // written as left, bottom, right, top.
        TqzPDRect rect;  // measured from the top of the page
        bool action;     // a GoTo action to the destination instead; "uri" for a URI action
        bool uri;
        // Read back from /F as italic 1, bold 2, both 3; a plain item is expected to have no /F at
        // all, hence -1.
        TqzPDOutlineFlag flags;
        // UTF-8. The non-ASCII literal is split after its hex escapes, because the letters "be"
        // that follow would be read as more hex digits.
        std::string title;
        Read expected;
    } cases[] = {
        {"zoom", 2, TqzPageDisplayOptions::FitZoom, TqzPDRect(10, 50, 2, 0), false, false, bold, "Chapter 1",
         {{{"Chapter 1", 2}}, "p2 /XYZ 10 150 2", 2, ""}},
        {"whole page", 1, TqzPageDisplayOptions::FitAll, TqzPDRect(0, 0, 0, 0), false, false, italic, "Start",
         {{{"Start", 1}}, "p1 /Fit", 1, ""}},
        {"rectangle", 2, TqzPageDisplayOptions::FitRect, TqzPDRect(10, 20, 110, 120), false, false, plain, "Box",
         {{{"Box", 2}}, "p2 /FitR 10 80 110 180", -1, ""}},
        {"width", 1, TqzPageDisplayOptions::FitHeight, TqzPDRect(0, 30, 0, 0), false, false, plain, "Top",
         {{{"Top", 1}}, "p1 /FitH 170", -1, ""}},
        {"go-to action", 2, TqzPageDisplayOptions::FitAll, TqzPDRect(0, 0, 0, 0), true, false, both,
         "\xC3\x9C" "bersicht",
         {{{"\xC3\x9C" "bersicht", 2}}, "", 3, ""}},
        {"uri action", 0, TqzPageDisplayOptions::None, TqzPDRect(0, 0, 0, 0), true, true, plain, "Web",
         {{{"Web", 0}}, "", -1, "https://example.org/"}},
        {"neither", 0, TqzPageDisplayOptions::None, TqzPDRect(0, 0, 0, 0), false, false, plain, "Title only",
         {{{"Title only", 0}}, "", -1, ""}},
    };
    // Each row needs a fresh document, since a second call on the same one would find outlines and
    // add nothing.
    for (const auto& c : cases) {
        TempDir dir;
        auto doc = LoadBytes(TwoPages());
        TqzPDBookmark* item = nullptr;
        if (c.action) {
            std::unique_ptr<TqzPDAction> action;
            if (c.uri) {
                auto u = std::make_unique<TqzPDURIAction>();
                u->SetURI("https://example.org/");
                action = std::move(u);
            } else {
                action = std::make_unique<TqzPDGoToAction>(
                    std::make_unique<TqzPDDestination>(doc.get(), doc->GetPage(c.page), c.fit, &c.rect));
            }
            // The unique_ptr keeps ownership and destroys the action at the end of this block,
            // before the document is saved.
            item = doc->CreateBookmarkRoot(c.title, action.get(), c.flags);
        } else {
            TqzPDDestination dest(doc.get(), c.page ? doc->GetPage(c.page) : nullptr, c.fit, &c.rect);
            item = doc->CreateBookmarkRoot(c.title, dest, c.flags);
        }
        ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(utf8(item->GetTitle()), c.title) << c.what;
        EXPECT_EQ(item, doc->GetBookmarkRoot()->GetFirstChild()) << c.what;
        EXPECT_EQ(checkLinks(doc->GetBookmarkRoot()->GetDict()), "") << c.what;
        TqzPDSaveFlags flags;
        flags.Full = true;
        doc->SaveDocument(dir / "out.pdf", flags);
        // qpdf exits with a nonzero code for warnings as well as errors, so either one fails the
        // row.
        EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0) << c.what;
        const Read got = ReadBack(dir / "out.pdf");
        EXPECT_EQ(show(got.items), show(c.expected.items)) << c.what;
        // qpdf reports the target of a GoTo action as a destination too, while the action rows
        // leave the expected text empty. Their target page is still compared through the items.
        if (!c.action) EXPECT_EQ(got.dest, c.expected.dest) << c.what;
        EXPECT_EQ(got.flags, c.expected.flags) << c.what;
        EXPECT_EQ(got.uri, c.expected.uri) << c.what;
    }
}

// A document with outlines gets no new item: the outline root comes back
// and no object is made; so does one without a root dictionary's outlines
// being touched when there is no catalog.
TEST(PDCatalogBookmark, ExistingOutlinesAreKept) {
    auto doc = LoadBytes(TwoPages("/Outlines 5 0 R", {"<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
                                                      "<< /Title (Old) /Parent 5 0 R /Dest [3 0 R /Fit] >>"}));
    // Taken before the calls, so that an object made by either of them would show as a higher
    // number.
    const int32_t last = doc->GetLastObjectNumber();
    TqzPDDestination dest(doc.get(), doc->GetPage(2), TqzPageDisplayOptions::FitAll);
    TqzPDBookmark* got = doc->CreateBookmarkRoot("New", dest, TqzPDOutlineFlag());
    EXPECT_EQ(got, doc->GetBookmarkRoot());
    EXPECT_EQ(doc->GetLastObjectNumber(), last);
    EXPECT_EQ(utf8(doc->GetBookmarkRoot()->GetFirstChild()->GetTitle()), "Old");
    // The null action must take the same early way out as the destination did.
    EXPECT_EQ(doc->CreateBookmarkRoot("New", nullptr, TqzPDOutlineFlag()), doc->GetBookmarkRoot());

    // Nothing was loaded here, so there is no catalog to hold an outline.
    TqzPDDocument empty;
    EXPECT_EQ(empty.CreateBookmarkRoot("x", dest, TqzPDOutlineFlag()), nullptr);
}

// The destination array: the page's reference, the fit name and its numbers
// in PDF space; a page the document lacks gives null.
TEST(PDCatalogBookmark, MakeDestArray) {
    auto doc = LoadBytes(TwoPages());
    const TqzPDRect rect(5, 10, 15, 20);
    const struct {
        TqzPageDisplayOptions fit;
        // The length is the page, the name and these numbers, so FitRect gives 2 + 4 = 6. For
        // None, -1 means that even the name is left out and only the page remains, a length of 1.
        int numbers;  // after the name
    } cases[] = {{TqzPageDisplayOptions::None, -1},          {TqzPageDisplayOptions::FitZoom, 3},
                 {TqzPageDisplayOptions::FitAll, 0},         {TqzPageDisplayOptions::FitHeight, 1},
                 {TqzPageDisplayOptions::FitWidth, 1},       {TqzPageDisplayOptions::FitRect, 4},
                 {TqzPageDisplayOptions::FitBoundingBox, 0}, {TqzPageDisplayOptions::FitBoundingBoxHeight, 1},
                 {TqzPageDisplayOptions::FitBoundingBoxWidth, 1}};
    for (const auto& c : cases) {
        TqzPDDestination dest(doc.get(), doc->GetPage(2), c.fit, &rect);
        auto array = doc->GetCatalog()->MakeDestArray(dest);
        ASSERT_TRUE(array);
        EXPECT_EQ(array->GetLength(), c.numbers < 0 ? 1 : 2 + c.numbers) << PDFitName(c.fit);
        ASSERT_TRUE(array->GetRefObj(0) && array->GetRefObj(0)->IsIndirectRef());
        // Page 2 is object 4 in TwoPages.
        EXPECT_EQ(array->GetRefObj(0)->GetObjNumber(), 4u);
    }
    // Without a page the array keeps its shape: a null object in the page's place, then the fit
    // name.
    TqzPDDestination nowhere(doc.get(), nullptr, TqzPageDisplayOptions::FitAll);
    auto array = doc->GetCatalog()->MakeDestArray(nowhere);
    ASSERT_EQ(array->GetLength(), 2);
    EXPECT_TRUE(array->Get(0)->IsNull());
}
