// Outline, action and viewer-preference edits saved through the writer and
// read back by the peers: qpdf (--check, the outline, the objects) and
// mutool (the outline), and by a walk over the saved file's links.

#include "../core/PDFBuilder.h"
#include "../render/MiniPdf.h"
#include "OutlineFixtures.h"
#include "PDAction.h"
#include "PDBaseDoc.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDNumberCheck.h"
#include "PDPage.h"
#include "PDViewerPref.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace orivant::test;
using namespace orivant::test::outline;

namespace {

std::unique_ptr<TqzPDDocument> Load(const std::filesystem::path& AFile) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(AFile);
    return doc;
}

void Save(TqzPDDocument& ADoc, const std::filesystem::path& AFile) {
    TqzPDSaveFlags flags;
    flags.Full = true;
    ADoc.SaveDocument(AFile, flags);
}

// mutool's outline: one line per item, a tab per level, the title, the page.
std::string MutoolOutline(const std::filesystem::path& AFile) {
    std::istringstream lines(run({"mutool", "show", AFile.string(), "outline"}).out);
    std::string out, line;
    while (std::getline(lines, line)) {
        const size_t quote = line.find('"');
        const size_t end = line.rfind('"');
        if (quote == std::string::npos || end <= quote) continue;
        const size_t depth = quote - 2;  // the marker and one tab come first
        std::string page = "0";
        if (size_t at = line.find("#page=", end); at != std::string::npos) {
            page = line.substr(at + 6);
            page = page.substr(0, page.find_first_not_of("0123456789"));
        }
        out += std::string(depth * 2, ' ') + line.substr(quote + 1, end - quote - 1) + " p" + page + "\n";
    }
    return out;
}

std::string Titles(const std::vector<Item>& AItems, int ADepth = 0) {
    std::string out;
    for (const auto& i : AItems)
        out += std::string(ADepth * 2, ' ') + i.title + " p" + std::to_string(i.page) + "\n" + Titles(i.kids, ADepth + 1);
    return out;
}

// An object of qpdf's JSON view by its reference ("12 0 R").
QJsonValue QpdfObject(const QJsonObject& AObjects, const QString& ARef) {
    return AObjects.value("obj:" + ARef).toObject().value("value");
}

QJsonObject QpdfObjects(const std::filesystem::path& AFile) {
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(
        run({"qpdf", "--json=2", "--json-key=qpdf", AFile.string()}).out));
    const auto qpdf = json.object().value("qpdf").toArray();
    return qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
}

}  // namespace

// Add a subtree, move an item, delete one, retitle one in Persian, give
// FitR and XYZ destinations; the saved file's outline is the same to qpdf,
// mutool and a walk over its links.
TEST(PDOutlineSave, EditedOutlineSavedAndReadByPeers) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("mutool");
    TempDir dir;
    const auto source = makeActionsPdf(dir.path());
    ASSERT_FALSE(source.empty());
    auto doc = Load(source);
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    const TqzPDOutlineFlag plain;
    // Keep only the last item ("Parent", closed, two children) and the first two.
    while (root->GetChild(2) && root->GetChild(2)->GetNext()) ASSERT_TRUE(root->DeleteChild(2));
    TqzPDBookmark* parent = root->GetChild(2);
    ASSERT_EQ(parent->GetTitle(), u"Parent");
    // A subtree under the first item.
    TqzPDRect box(10, 100, 300, 300);
    TqzPDDestination fitr(doc.get(), doc->GetPage(3), TqzPageDisplayOptions::FitRect, &box);
    TqzPDRect at(20, 50, 2, 0);
    TqzPDDestination xyz(doc.get(), doc->GetPage(1), TqzPageDisplayOptions::FitZoom, &at);
    TqzPDBookmark* sub = root->GetChild(0)->AddNewChild("Subtree", &xyz, plain);
    sub->AddNewChild("Leaf R", &fitr, plain);
    sub->AddNewChild("Leaf Z", &xyz, plain)->AddNewPrev("Leaf between", &xyz, plain);
    // Move "Child A" to the end of the top level.
    TqzPDBookmark moved(doc.get(), parent->GetChild(0)->GetDict(), nullptr);
    ASSERT_TRUE(parent->DeleteChild(0));
    root->AddChild(&moved);
    // Retitle and redirect the second item.
    TqzPDBookmark* second = root->GetChild(1);
    second->SetTitle(u"\u0641\u0635\u0644 \u062F\u0648\u0645");
    TqzPDRect r2(5, 10, 200, 400);
    second->SetDestination(
        std::make_unique<TqzPDDestination>(doc.get(), doc->GetPage(2), TqzPageDisplayOptions::FitRect, &r2));
    const auto out = dir / "edited.pdf";
    Save(*doc, out);

    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << run({"qpdf", "--check", out.string()}).out;
    const std::string expected =
        "GoTo XYZ p2\n"
        "  Subtree p1\n"
        "    Leaf R p3\n"
        "    Leaf between p1\n"
        "    Leaf Z p1\n"
        "\u0641\u0635\u0644 \u062F\u0648\u0645 p2\n"
        "Parent p1\n"
        "  Child B p3\n"
        "Child A p2\n";
    EXPECT_EQ(Titles(qpdfOutline(out)), expected);
    EXPECT_EQ(MutoolOutline(out), expected);
    auto reread = Load(out);
    EXPECT_EQ(checkLinks(reread->GetBookmarkRoot()->GetDict()), "");
    // The numbers as qpdf reads them: FitR left, bottom, right, top.
    const auto objects = QpdfObjects(out);
    TqzPDBookmark* leafR = reread->GetBookmarkRoot()->GetFirstChild()->GetFirstChild()->GetFirstChild();
    ASSERT_NE(leafR, nullptr);
    const QString leafRef = QString::number(leafR->GetDict()->GetObjNumber()) + " 0 R";
    const auto dest = QpdfObject(objects, leafRef).toObject().value("/Dest").toArray();
    ASSERT_EQ(dest.size(), 6);
    EXPECT_EQ(dest.at(1).toString(), "/FitR");
    EXPECT_EQ(dest.at(2).toDouble(), 10);
    const double height = reread->GetPage(3)->GetPageHeight();
    EXPECT_EQ(dest.at(3).toDouble(), height - 300);
    EXPECT_EQ(dest.at(4).toDouble(), 300);
    EXPECT_EQ(dest.at(5).toDouble(), height - 100);
}

// Each action kind the outline builder writes, made from the pdfmark file's
// actions onto new items: qpdf finds the saved file sound and shows the
// entries the source had.
TEST(PDOutlineSave, ActionsWrittenBack) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto source = makeActionsPdf(dir.path());
    ASSERT_FALSE(source.empty());
    auto doc = Load(source);
    TqzPDBookmark* root = doc->GetBookmarkRoot();
    const std::vector<std::string> kinds = {"URI", "Script", "Launch", "Remote"};
    for (const auto& title : kinds) {
        TqzPDBookmark* item = root->GetFirstChild()->GetByTitle(title, TqzOutlineTaversalType::ottDepthFirst,
                                                                 TqzOutlineTraversalDepth::otdSiblingsOnly);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->GetAction(), nullptr);
        ASSERT_NE(root->AddNewChild(title + " copy", item->GetAction(), TqzPDOutlineFlag{}), nullptr);
    }
    const auto out = dir / "actions-out.pdf";
    Save(*doc, out);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    // The saved file's numbers are the writer's: items are found by title.
    const auto objects = QpdfObjects(out);
    const auto outlines = QJsonDocument::fromJson(QByteArray::fromStdString(
                              run({"qpdf", "--json=2", "--json-key=outlines", out.string()}).out))
                              .object()
                              .value("outlines")
                              .toArray();
    std::map<std::string, QJsonObject> actions;
    for (const auto& v : outlines) {
        const auto item = QpdfObject(objects, v.toObject().value("object").toString()).toObject();
        QJsonValue a = item.value("/A");
        if (a.isString()) a = QpdfObject(objects, a.toString());
        actions[v.toObject().value("title").toString().toStdString()] = a.toObject();
    }
    const char* keys[] = {"/S", "/URI", "/JS", "/F", "/Win"};
    for (const auto& title : kinds) {
        const auto& a = actions[title];
        const auto& b = actions[title + " copy"];
        ASSERT_FALSE(b.isEmpty()) << title;
        for (const char* k : keys) EXPECT_EQ(a.value(k), b.value(k)) << k << " of " << title;
        EXPECT_EQ(b.value("/Type").toString(), "/Action") << title;
    }
    // The launch copy's operation is the standard's string.
    EXPECT_EQ(actions["Launch copy"].value("/Win").toObject().value("/O").toString(), "u:print");
    EXPECT_EQ(actions["Remote copy"].value("/D").toArray().at(0).toInt(), 3);
}

// A new item whose destination is refused only once its numbers are turned
// into page space (a top of -999,999 on a page 792 high lies 1,000,791
// below the page's top, past the largest position a file takes) is never
// linked in: the outline's /First, /Last, /Next, /Prev and /Count stay as
// they were, for qpdf and for a walk of the saved file. The item used to be
// linked first and refused after, left in the chain and out of the count.
TEST(PDOutlineSave, AnItemRefusedForItsPageNumbersIsNotLinked) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    pdf.add("<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>");
    pdf.add("<< /Title (One) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>");
    pdf.add("<< /Title (Two) /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /Fit] >>");
    using Add = std::function<TqzPDBookmark*(TqzPDBookmark&, TqzPDDestination*)>;
    const TqzPDOutlineFlag plain;
    const struct {
        const char* what;
        Add add;
    } cases[] = {
        {"last child of the root", [&](TqzPDBookmark& r, TqzPDDestination* d) { return r.AddNewChild("New", d, plain); }},
        {"first child of an item", [&](TqzPDBookmark& r, TqzPDDestination* d) {
             return r.GetChild(0)->AddNewChild("New", d, plain);
         }},
        {"after the first", [&](TqzPDBookmark& r, TqzPDDestination* d) { return r.GetChild(0)->AddNewNext("New", d, plain); }},
        {"after the last", [&](TqzPDBookmark& r, TqzPDDestination* d) { return r.GetChild(1)->AddNewNext("New", d, plain); }},
        {"before the first", [&](TqzPDBookmark& r, TqzPDDestination* d) { return r.GetChild(0)->AddNewPrev("New", d, plain); }},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = std::make_unique<TqzPDDocument>();
        doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
        TqzPDBookmark& root = *doc->GetBookmarkRoot();
        TqzPDRect below(0, -999999, 0, 0);
        TqzPDDestination far(doc.get(), doc->GetPage(1), TqzPageDisplayOptions::FitZoom, &below);
        EXPECT_THROW(c.add(root, &far), ExBadNumber);
        EXPECT_EQ(checkLinks(root.GetDict()), "");
        ASSERT_NE(root.GetChild(1), nullptr);
        EXPECT_EQ(root.GetChild(2), nullptr);
        EXPECT_EQ(root.GetChild(0)->GetFirstChild(), nullptr);
        const auto out = dir / ("refused" + std::to_string(n++) + ".pdf");
        Save(*doc, out);
        const CommandResult check = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(Titles(qpdfOutline(out)), "One p1\nTwo p1\n");
        EXPECT_EQ(checkLinks(Load(out)->GetBookmarkRoot()->GetDict()), "");
    }
}

TEST(PDOutlineSave, ViewerPreferencesSeenByQpdf) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto source = makeActionsPdf(dir.path());
    ASSERT_FALSE(source.empty());
    const struct {
        const char* key;
        void (TqzPDViewerPref::*set)(bool);
    } prefs[] = {
        {"/HideToolbar", &TqzPDViewerPref::SetHideToolBar},   {"/HideMenubar", &TqzPDViewerPref::SetHideMenuBar},
        {"/HideWindowUI", &TqzPDViewerPref::SetHideWindowUI}, {"/FitWindow", &TqzPDViewerPref::SetFitWindow},
        {"/CenterWindow", &TqzPDViewerPref::SetCenterWindow}, {"/DisplayDocTitle", &TqzPDViewerPref::SetDisplayDocTitle},
    };
    for (const auto& p : prefs) {
        auto doc = Load(source);
        (doc->GetViewerPref()->*p.set)(true);
        const auto out = dir / "prefs.pdf";
        Save(*doc, out);
        const auto objects = QpdfObjects(out);
        const QString rootRef = objects.value("trailer").toObject().value("value").toObject().value("/Root").toString();
        QJsonValue vp = QpdfObject(objects, rootRef).toObject().value("/ViewerPreferences");
        if (vp.isString()) vp = QpdfObject(objects, vp.toString());
        EXPECT_EQ(vp.toObject().value(p.key), QJsonValue(true)) << p.key;
        EXPECT_EQ(vp.toObject().size(), 1) << p.key;
    }
}
