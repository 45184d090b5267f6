// Page operations of the document component: the range parser and its
// messages, append, insert, extract, delete, move and rotate in the page
// order pdftotext reads back, merges (order, outlines with named
// destinations, sources that cannot be opened), and what the host is told.

#include "PDBaseExceptions.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzCstPDFDoc.h"
#include "qzPDFOutline.h"
#include "qzPDFAction.h"
#include "qzPageManager.h"
#include "qzWatermark.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// A page per label, each showing its label; extra page entries by label.
fs::path Labelled(const TempDir& dir, const std::string& name, const std::vector<std::string>& labels,
                  const std::map<std::string, std::string>& extra = {}) {
    // Each pair is the page's extra dictionary entries, then its content stream. A label with no
    // entry in extra gets an empty string, and entries for labels not in the list are ignored.
    std::vector<std::pair<std::string, std::string>> pages;
    for (const std::string& l : labels) {
        auto it = extra.find(l);
        // The label goes unescaped into a PDF literal string, so it must hold no backslash or
        // unbalanced parenthesis.
        pages.emplace_back(it == extra.end() ? "" : it->second, "BT /F1 24 Tf 72 700 Td (" + l + ") Tj ET");
    }
    return MakePdf(dir, name, pages);
}

// The label of every page, as pdftotext reads them.
std::vector<std::string> Labels(const fs::path& pdf) {
    // The page count comes from pdfinfo, then pdftotext runs once per page so that each label
    // stays tied to its position. Output without a "Pages:" line gives an empty list, which makes
    // the caller's comparison fail instead of throwing here.
    std::vector<std::string> out;
    const std::string info = run({"pdfinfo", pdf.string()}).out;
    std::smatch m;
    if (!std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) return out;
    const int n = std::stoi(m[1]);
    for (int p = 1; p <= n; ++p) {
        // The same number for -f and -l limits the output to one page; the final "-" sends the
        // text to standard output.
        std::string t = run({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string(), "-"}).out;
        // pdftotext ends a page with line breaks and a form feed, which have to go before a label
        // can be compared exactly. The cast matters because isspace is undefined for negative char
        // values.
        t.erase(std::remove_if(t.begin(), t.end(),
                               [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\f'; }),
                t.end());
        out.push_back(t);
    }
    return out;
}

// Saves the document and reads the saved file, so the tests judge what another PDF reader finds
// and not the component's own view of its pages. The ".out.pdf" ending keeps the result from
// overwriting a source file of the same name.
std::vector<std::string> Labels(TqzCustomPDFDocument& doc, const TempDir& dir, const std::string& name) {
    const fs::path out = dir / (name + ".out.pdf");
    doc.SaveToFile(out, false, false);
    return Labels(out);
}

// Every test starts with fresh sources of five and three pages. The letter of a label tells which
// file a page came from and the digit its place there, so a list of labels shows both origin and
// order.
class CstPDFDocPages : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdftotext");
        five = Labelled(dir, "five", {"A1", "A2", "A3", "A4", "A5"});
        three = Labelled(dir, "three", {"B1", "B2", "B3"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its source files.
        ASSERT_FALSE(five.empty());
        ASSERT_FALSE(three.empty());
    }
    // As a fixture member the directory outlives the documents declared inside a test body, so
    // their files are still there when they are destroyed.
    TempDir dir;
    fs::path five, three;
};

}  // namespace

// Every text is parsed against a document of five pages, and the result must match in order and in
// repeats, not just as a set.
TEST(ParsePageRange, ItemsInOrderAndTheirMessages) {
    struct Case {
        std::u16string text;
        std::vector<int32_t> pages;
        std::string error;  // empty: no error
    };
    // An open start means page 1 and an open end the last page; commas and spaces both separate
    // items, and quotes around an item are dropped. A lone number outside 1 to 5 gets the "page
    // number" message, while a bad range or unreadable text gets the "page range" one. 99999999999
    // does not fit in 32 bits, so it falls into the second group although it is a single number.
    const std::vector<Case> cases = {
        {u"", {1, 2, 3, 4, 5}, ""},
        {u"3-", {3, 4, 5}, ""},
        {u"-2", {1, 2}, ""},
        {u"2,2", {2, 2}, ""},
        {u"1 3,5", {1, 3, 5}, ""},
        {u"\"2-3\",1", {2, 3, 1}, ""},
        {u"4,1-2", {4, 1, 2}, ""},
        {u"4-2", {}, "Invalid page range (4-2)"},
        {u"0-3", {}, "Invalid page range (0-3)"},
        {u"7", {}, "Invalid page number (7)"},
        {u"0", {}, "Invalid page number (0)"},
        {u"2-9", {}, "Invalid page range (2-9)"},
        {u"x", {}, "Invalid page range (x)"},
        {u"1-2x", {}, "Invalid page range (1-2x)"},
        {u"1;2", {}, "Invalid page range (1;2)"},
        {u"99999999999", {}, "Invalid page range (99999999999)"},
        {u"1-99999999999", {}, "Invalid page range (1-99999999999)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        // The list starts with a stray 42 so that a parser which appended to its output instead of
        // replacing it would fail the comparison.
        TqzCustomPDFDocument::TqzPageNumbers pages{42};
        if (c.error.empty()) {
            TqzCustomPDFDocument::ParsePageRange(c.text, 5, pages);
            EXPECT_EQ(pages, c.pages);
        } else {
            // Caught by hand because the message text is compared too. An exception of another
            // type leaves the test body and is reported by gtest as a failure.
            try {
                TqzCustomPDFDocument::ParsePageRange(c.text, 5, pages);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidPageError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
    // "5 - 2" is three items; "-" alone is the whole document.
    TqzCustomPDFDocument::TqzPageNumbers pages;
    // The spaces split the text into "5", "-" and "2", which give 5, then 1 to 5, then 2: seven
    // numbers in all.
    TqzCustomPDFDocument::ParsePageRange(u"5 - 2", 5, pages);
    EXPECT_EQ(pages, (std::vector<int32_t>{5, 1, 2, 3, 4, 5, 2}));
}

TEST_F(CstPDFDocPages, DeleteMoveRotateAndTheirReports) {
    TqzCustomPDFDocument doc;
    std::vector<std::u16string> status;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
    ASSERT_TRUE(doc.LoadFromFile(five));
    doc.DeletePages(u"1-3");
    EXPECT_EQ(status, std::vector<std::u16string>{u"3 pages deleted"});
    EXPECT_EQ(Labels(doc, dir, "deleted"), (std::vector<std::string>{"A4", "A5"}));
    // Descending and repeated numbers name the same pages as ascending ones.
    status.clear();
    // The file is loaded again before each further deletion or move, so each expected order can be
    // worked out from A1 to A5.
    ASSERT_TRUE(doc.LoadFromFile(five));
    // All numbers refer to the pages as they stood before the call. If page 1 went first and 3
    // were then counted in the shortened document, A4 would be lost instead of A3.
    doc.DeletePages(u"3,1,3");
    EXPECT_EQ(status, std::vector<std::u16string>{u"2 pages deleted"});
    EXPECT_EQ(Labels(doc, dir, "deleted2"), (std::vector<std::string>{"A2", "A4", "A5"}));

    ASSERT_TRUE(doc.LoadFromFile(five));
    // The second number is the place the page has afterwards: A1 ends up fourth, behind A4. Read
    // as "in front of the old page 4" it would have ended up third.
    doc.MovePage(1, 4);
    EXPECT_EQ(Labels(doc, dir, "moved"), (std::vector<std::string>{"A2", "A3", "A4", "A1", "A5"}));
    ASSERT_TRUE(doc.LoadFromFile(five));
    doc.MovePage(5, 1);
    EXPECT_EQ(Labels(doc, dir, "moved2"), (std::vector<std::string>{"A5", "A1", "A2", "A3", "A4"}));
    ASSERT_TRUE(doc.LoadFromFile(five));
    // Both numbers count from 1 and both are checked: 6 is no page to take, and 0 is no place to
    // move to.
    EXPECT_THROW(doc.MovePage(6, 1), EInvalidPageError);
    EXPECT_THROW(doc.MovePage(1, 0), EInvalidPageError);

    // The expected value is the page's clockwise /Rotate entry, so 90 anticlockwise is stored as
    // 270 and 270 anticlockwise as 90.
    struct Turn {
        TqzRotationAngle angle;
        int32_t rotate;
    };
    // The turns are applied to the same page one after another without reloading, so an angle
    // added to the previous one would show up at the second turn. The last entry puts page 1 back
    // to 0, which the check at the end of the test relies on.
    for (const Turn& t :
         {Turn{TqzRotationAngle::raACW90, 270}, Turn{TqzRotationAngle::raCW90, 90},
          Turn{TqzRotationAngle::raACW270, 90}, Turn{TqzRotationAngle::raCW180, 180}, Turn{TqzRotationAngle::ra0, 0}}) {
        doc.RotatePages(u"1", t.angle);
        EXPECT_EQ(doc.GetPageRotate(1), t.rotate);
    }
    // Set, not added; any multiple of 90 lands in 0..270; others refused
    // before a page changes.
    doc.RotatePages(u"2-3", -90);
    EXPECT_EQ(doc.GetPageRotate(2), 270);
    // 450 less one full turn is 90. Page 2 stood at 270 before, so adding would have given 0.
    doc.RotatePages(u"2", 450);
    EXPECT_EQ(doc.GetPageRotate(2), 90);
    // Both calls include page 1 and must fail before reaching it: the first for its angle, the
    // second because page 9 does not exist. Page 1 still at 0 and page 3 still at 270 show that
    // neither was applied in part.
    EXPECT_THROW(doc.RotatePages(u"1-5", 45), EInvalidRotation);
    EXPECT_THROW(doc.RotatePages(u"1-9", 90), EInvalidPageError);
    EXPECT_EQ(doc.GetPageRotate(1), 0);
    EXPECT_EQ(doc.GetPageRotate(3), 270);
}

TEST_F(CstPDFDocPages, InheritedRotationIsReadAndKeptByCopies) {
    // /Rotate on the tree node only.
    std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 300 500] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    // The text has no cross-reference table. qpdf rebuilds one and writes a regular file, which is
    // what the component then loads.
    writeFile(dir / "inh.raw.pdf", body);
    run({"qpdf", (dir / "inh.raw.pdf").string(), (dir / "inh.pdf").string()});
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(five));
    // The target's own pages are not turned, so the 90 found on page 6 below can only have come
    // from the source.
    EXPECT_EQ(doc.GetPageRotate(1), 0);
    // An empty range takes all pages, here the single one, which lands behind the five as page 6.
    // Once copied it no longer hangs under the source's tree node, so the rotation and media box
    // it inherited there have to be carried over with it.
    doc.AppendPagesFrom(dir / "inh.pdf", u"");
    EXPECT_EQ(doc.GetPageRotate(6), 90);
    const fs::path out = dir / "inh.out.pdf";
    doc.SaveToFile(out, false, false);
    const std::string info = run({"pdfinfo", "-f", "6", "-l", "6", "-box", out.string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +6 rot: +90"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +6 size: +300 x 500"))) << info;
}

TEST_F(CstPDFDocPages, AppendInsertAndExtractKeepRangeOrder) {
    TqzCustomPDFDocument doc;
    std::vector<std::tuple<TqzOperation, int, int>> progress;
    std::vector<std::u16string> status;
    doc.OnOperationProgress = [&](TqzCustomPDFDocument&, TqzOperation o, int32_t c, int32_t t) {
        progress.emplace_back(o, c, t);
    };
    doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
    ASSERT_TRUE(doc.LoadFromFile(five));
    // The last argument is the page to insert after, so the three pages go between A2 and A3.
    // Progress is reported once per page with the running number and the total.
    doc.InsertPagesFrom(three, u"1-3", 2);
    EXPECT_EQ(status, std::vector<std::u16string>{u"Inserting Pages..."});
    EXPECT_EQ(progress,
              (std::vector<std::tuple<TqzOperation, int, int>>{
                  {TqzOperation::opInsert, 1, 3}, {TqzOperation::opInsert, 2, 3}, {TqzOperation::opInsert, 3, 3}}));
    EXPECT_EQ(Labels(doc, dir, "inserted"), (std::vector<std::string>{"A1", "A2", "B1", "B2", "B3", "A3", "A4", "A5"}));

    // Into a component without a document: the blank page does not stay.
    TqzCustomPDFDocument source, empty;
    ASSERT_TRUE(source.LoadFromFile(three));
    empty.AppendPagesFrom(source, u"");
    EXPECT_EQ(Labels(empty, dir, "appended"), (std::vector<std::string>{"B1", "B2", "B3"}));
    TqzCustomPDFDocument fromFile;
    // The same holds when the source is a path: with no document loaded beforehand, the result has
    // just the requested pages.
    fromFile.AppendPagesFrom(three, u"2-");
    EXPECT_EQ(Labels(fromFile, dir, "appendedFile"), (std::vector<std::string>{"B2", "B3"}));
    TqzCustomPDFDocument other;
    ASSERT_TRUE(other.LoadFromFile(five));
    // Unlike deletion, copying keeps order and repeats, so "3,1,3" gives three pages with B3
    // twice. The source was already copied from above and must still have all its pages.
    other.AppendPagesFrom(source, u"3,1,3");
    EXPECT_EQ(Labels(other, dir, "appended2"),
              (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "B3", "B1", "B3"}));

    // The list still holds the three insert reports, which would spoil the count for the
    // extraction.
    progress.clear();
    ASSERT_TRUE(doc.LoadFromFile(five));
    TqzCustomPDFDocument target;
    doc.ExtractPagesTo(target, u"5,2-3");
    EXPECT_EQ(progress.size(), 3u);
    EXPECT_EQ(std::get<0>(progress.front()), TqzOperation::opExtract);
    EXPECT_EQ(Labels(target, dir, "extracted"), (std::vector<std::string>{"A5", "A2", "A3"}));
    // Over the file it was loaded from.
    const fs::path copy = dir / "copy.pdf";
    // A copy is used because the next extraction overwrites the file it reads from, and five.pdf
    // is needed again afterwards.
    fs::copy_file(five, copy);
    ASSERT_TRUE(doc.LoadFromFile(copy));
    // Source and target are the same path, so the pages must have been taken from the file before
    // it is replaced. The result is read directly from disk.
    doc.ExtractPagesTo(copy, u"4-5");
    EXPECT_EQ(Labels(copy), (std::vector<std::string>{"A4", "A5"}));
    // A bad range leaves the target alone.
    ASSERT_TRUE(doc.LoadFromFile(five));
    ASSERT_TRUE(target.LoadFromFile(three));
    // The range begins with existing pages and goes wrong at 6. The target keeping its three pages
    // shows that the range is checked before the old content is dropped.
    EXPECT_THROW(doc.ExtractPagesTo(target, u"2-7"), EInvalidPageError);
    EXPECT_EQ(target.PageCount(), 3);
    // Never from itself.
    EXPECT_THROW(doc.AppendPagesFrom(doc, u"1"), EPDFException);
    EXPECT_THROW(doc.ExtractPagesTo(doc, u"1"), EPDFException);
    EXPECT_EQ(doc.PageCount(), 5);
}

TEST_F(CstPDFDocPages, MergeListsSourcesInOrderAndOpensAllFirst) {
    const fs::path two = Labelled(dir, "two", {"C1", "C2"});
    TqzCustomPDFDocument doc;
    std::vector<std::u16string> status;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
    const std::vector<fs::path> list = {five, three, two};
    // No document is loaded here, so the result consists of the sources' pages alone.
    doc.MergeDocs(list);
    ASSERT_FALSE(status.empty());
    // The first message names the file without its directory. What comes between the first and the
    // last message is left open.
    EXPECT_EQ(status.front(), u"Merging File: five.pdf");
    EXPECT_EQ(status.back(), u"3 documents merged successfully");
    EXPECT_EQ(Labels(doc, dir, "merged"),
              (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "C1", "C2"}));

    // Into a loaded document: in front of its pages.
    ASSERT_TRUE(doc.LoadFromFile(two));
    const std::vector<fs::path> one = {three};
    doc.MergeDocs(one);
    EXPECT_EQ(Labels(doc, dir, "merged2"), (std::vector<std::string>{"B1", "B2", "B3", "C1", "C2"}));

    // A source that cannot be opened leaves the target as it was.
    const fs::path locked = dir / "locked.pdf", damaged = dir / "damaged.pdf";
    // The file needs the password "user" to open, and the merge is given none. The damaged file
    // below has a trailer without /Root, and the third one does not exist.
    run({"qpdf", "--encrypt", "user", "owner", "256", "--", three.string(), locked.string()});
    writeFile(damaged, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    for (const fs::path& bad : {locked, damaged, dir / "missing.pdf"}) {
        SCOPED_TRACE(bad.filename().string());
        ASSERT_TRUE(doc.LoadFromFile(two));
        // The bad source stands between two good ones. If sources were opened and merged one at a
        // time, the first three pages would already be in the target and the count would be 5
        // instead of 2.
        const std::vector<fs::path> withBad = {three, bad, three};
        // The three sources fail for different reasons, so the type of the exception is left open.
        EXPECT_ANY_THROW(doc.MergeDocs(withBad));
        EXPECT_EQ(doc.PageCount(), 2);
        EXPECT_EQ(Labels(doc, dir, "untouched"), (std::vector<std::string>{"C1", "C2"}));
    }
    // A component is not merged into itself.
    ASSERT_TRUE(doc.LoadFromFile(two));
    // The span of component pointers selects the overload that merges open documents instead of
    // files.
    TqzCustomPDFDocument* self[] = {&doc};
    EXPECT_THROW(doc.MergeDocs(std::span<TqzCustomPDFDocument* const>(self)), EPDFException);
    EXPECT_EQ(doc.PageCount(), 2);
}

TEST_F(CstPDFDocPages, MergedOutlinesPointAtTheirOwnCopiedPages) {
    // Explicit destinations, a named one (through /Dests) and a nested item.
    std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Dests 20 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "10 0 obj << /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >> endobj\n"
        "11 0 obj << /Title (One) /Parent 10 0 R /Next 13 0 R /Dest [4 0 R /Fit] /First 12 0 R /Last 12 0 R /Count 1 "
        ">> endobj\n"
        "12 0 obj << /Title (One.a) /Parent 11 0 R /Dest [5 0 R /XYZ 0 700 0] >> endobj\n"
        "13 0 obj << /Title (Named) /Parent 10 0 R /Prev 11 0 R /Dest /there >> endobj\n"
        "20 0 obj << /there [3 0 R /Fit] >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    writeFile(dir / "ol.raw.pdf", body);
    const fs::path outlined = dir / "ol.pdf";
    run({"qpdf", (dir / "ol.raw.pdf").string(), outlined.string()});
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(five));
    // The outlined file is listed twice so that equal titles must lead to different pages.
    // three.pdf takes pages 1 to 3, the copies 4 to 6 and 7 to 9, and the loaded five pages
    // follow. "One" points at the second page of its file, hence 5 and 8.
    const std::vector<fs::path> list = {three, outlined, outlined};
    doc.MergeDocs(list);
    const fs::path out = dir / "ol.out.pdf";
    doc.SaveToFile(out, false, false);
    // Titles, nesting and pages as qpdf resolves them.
    const std::string json = run({"qpdf", "--json", "--json-key=outlines", out.string()}).out;
    std::vector<std::pair<std::string, int>> got;
    // A std::function, because the lambda has to call itself for nested items. An item is recorded
    // before its kids, which gives the order One, One.a, Named.
    std::function<void(const QJsonArray&)> walk = [&](const QJsonArray& items) {
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            // toInt yields 0 for a missing or null value, and no expected page is 0, so a
            // destination qpdf cannot resolve fails the comparison.
            got.emplace_back(o["title"].toString().toStdString(), o["destpageposfrom1"].toInt());
            walk(o["kids"].toArray());
        }
    };
    walk(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["outlines"].toArray());
    // three.pdf (pages 1-3) has none; each copy of ol.pdf starts 3 pages after the previous.
    const std::vector<std::pair<std::string, int>> want = {{"One", 5}, {"One.a", 6}, {"Named", 4},
                                                           {"One", 8}, {"One.a", 9}, {"Named", 7}};
    EXPECT_EQ(got, want) << json;
    // Every item an object of its own, in the target's numbering.
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
}

TEST_F(CstPDFDocPages, BoxesTransitionsAndThumbnails) {
    // Page 2 inherits its media box from the tree: SetPageMediaBox passes it by.
    std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 700] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\ntrailer << /Root 1 0 R /Size 5 >>\n%%EOF\n";
    writeFile(dir / "boxes.raw.pdf", body);
    run({"qpdf", (dir / "boxes.raw.pdf").string(), (dir / "boxes.pdf").string()});
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(dir / "boxes.pdf"));
    // The boxes that follow are given in inches and stored in points, 72 to the inch: 5 becomes
    // 360, and the crop box 1, 1, 3, 4 becomes 72, 72, 216, 288.
    doc.SetMeasurementUnit(muInches);
    doc.SetPageMediaBox(u"", TqzRect{0, 0, 5, 5});
    // Page 2 does get a crop box of its own, although the call before left its inherited media box
    // at 500 by 700.
    doc.SetPageCropBox(u"2", TqzRect{1, 1, 3, 4});
    doc.SetPageTransitionEffect(u"1", 2.5F, TqzTransitionEffect::teDissolve);
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(QColor(10, 200, 30));
    doc.AddThumbnail(2, thumb);
    // The document has two pages, so 3 is the first number past the end.
    EXPECT_THROW(doc.AddThumbnail(3, thumb), EInvalidPageError);
    const fs::path out = dir / "boxes.out.pdf";
    doc.SaveToFile(out, false, false);
    const std::string info = run({"pdfinfo", "-box", "-f", "1", "-l", "2", out.string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 MediaBox: +0\\.00 +0\\.00 +360\\.00 +360\\.00"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 MediaBox: +0\\.00 +0\\.00 +500\\.00 +700\\.00"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 CropBox: +72\\.00 +72\\.00 +216\\.00 +288\\.00"))) << info;
    // QDF form leaves streams uncompressed and objects outside object streams, so dictionary keys
    // can be found as plain text.
    const std::string qdf = run({"qpdf", "--qdf", "--object-streams=disable", out.string(), "-"}).out;
    // Excluding ">" keeps the match inside the /Trans dictionary; a /Dissolve further on in the
    // file would not count.
    EXPECT_TRUE(std::regex_search(qdf, std::regex("/Trans <<[^>]*/S /Dissolve"))) << qdf;
    EXPECT_TRUE(std::regex_search(qdf, std::regex("/Thumb [0-9]+ 0 R"))) << qdf;
}

// The crop box given is the one the page is shown with: a crop box that
// reaches past the media box is taken within it, as pdfinfo reports it and
// as the page size says; one without a crop box gives the media box.
TEST_F(CstPDFDocPages, CropBoxIsGivenWithinTheMediaBox) {
    // This test compares the component directly with what pdfinfo reports about the same file.
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    writeFile(dir / "crop.raw.pdf",
              "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
              "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [-100 -100 400 400] >> endobj\n"
              "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [200 -50 400 100] >> endobj\n"
              "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >> endobj\n"
              "trailer << /Root 1 0 R /Size 6 >>\n%%EOF\n");
    const fs::path pdf = dir / "crop.pdf";
    run({"qpdf", (dir / "crop.raw.pdf").string(), pdf.string()});
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const std::string info = run({"pdfinfo", "-box", "-f", "1", "-l", "3", pdf.string()}).out;
    // The second page's crop box, 200 -50 400 100, cut to a media box of 0 0 300 300 leaves 200 0
    // 300 100. The first reaches past all four sides and so becomes the whole media box.
    const double expected[3][4] = {{0, 0, 300, 300}, {200, 0, 300, 100}, {0, 0, 300, 200}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const TqzRect crop = doc.GetPageCropBox(n, muPoints);
        // Sorting the edges makes the check independent of whether Top or Bottom holds the larger
        // value.
        const double got[4] = {std::min(crop.Left, crop.Right), std::min(crop.Top, crop.Bottom),
                               std::max(crop.Left, crop.Right), std::max(crop.Top, crop.Bottom)};
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(got[k], expected[n - 1][k]) << info;
        // The expected box is turned into a regular expression in which " +" allows for the column
        // padding of pdfinfo. The longest line here is about 50 characters, well within the
        // buffer.
        char peer[96];
        std::snprintf(peer, sizeof peer, "Page +%d CropBox: +%.2f +%.2f +%.2f +%.2f", n, expected[n - 1][0],
                      expected[n - 1][1], expected[n - 1][2], expected[n - 1][3]);
        EXPECT_TRUE(std::regex_search(info, std::regex(peer))) << info;
        // The page size follows the visible box: for the second page the width is 300 - 200 = 100,
        // not the 300 of its media box.
        EXPECT_DOUBLE_EQ(got[2] - got[0], doc.GetPageSize(n, muPoints).Width);
    }
}

TEST_F(CstPDFDocPages, MergedOutlineUnderATitleOfTheHostsChoice) {
    std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "10 0 obj << /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >> endobj\n"
        "11 0 obj << /Title (Second page) /Parent 10 0 R /Dest [4 0 R /Fit] >> endobj\n"
        "trailer << /Root 1 0 R /Size 12 >>\n%%EOF\n";
    writeFile(dir / "t.raw.pdf", body);
    const fs::path outlined = dir / "t.pdf";
    run({"qpdf", (dir / "t.raw.pdf").string(), outlined.string()});
    TqzCustomPDFDocument doc;
    std::vector<std::u16string> offered;
    // The title is passed by reference, and what the handler writes into it becomes the item under
    // which that file's outline is placed.
    doc.OnBookmarkMerge = [&](TqzCustomPDFDocument&, const std::u16string& file, std::u16string& title, TqzPDFAction&,
                              TqzBookmarkAttribute&) {
        offered.push_back(file);
        title = u"From " + fs::path(file).filename().u16string();
    };
    std::vector<std::tuple<TqzOperation, int, int>> progress;
    doc.OnOperationProgress = [&](TqzCustomPDFDocument&, TqzOperation o, int32_t c, int32_t t) {
        progress.emplace_back(o, c, t);
    };
    ASSERT_TRUE(doc.LoadFromFile(five));
    const std::vector<fs::path> list = {outlined, three};
    doc.MergeDocs(list);
    ASSERT_EQ(offered.size(), 2u);  // three.pdf is offered too, but has no outline
    // For a merge, progress counts documents: the total is 2 for two sources, although they have
    // five pages between them.
    EXPECT_EQ(progress.front(), (std::tuple<TqzOperation, int, int>{TqzOperation::opMerge, 1, 2}));
    // Expected below the root is one item, "From t.pdf", with "Second page" as its child. The
    // fatal assertions stop the test before a null pointer is followed.
    TqzPDFOutline* root = doc.GetBookmarkRoot();
    ASSERT_NE(root, nullptr);
    TqzPDFOutline* top = root->GetChild();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetTitle(), u"From t.pdf");
    EXPECT_EQ(top->GetNext(), nullptr);
    ASSERT_NE(top->GetChild(), nullptr);
    EXPECT_EQ(top->GetChild()->GetTitle(), u"Second page");
    ASSERT_NE(top->GetChild()->GetDestination(), nullptr);
    // Sources go in front of the loaded pages and t.pdf comes first, so its second page is also
    // page 2 of the result.
    EXPECT_EQ(top->GetChild()->GetDestination()->GetPageNo(), 2);
    // Without the outline option nothing is carried.
    TqzCustomPDFDocument bare;
    // The first document merged its outline with the options left alone, so carrying outlines is
    // the default and has to be switched off here. The root itself is still expected to exist.
    bare.MergeOptions = {};
    ASSERT_TRUE(bare.LoadFromFile(five));
    bare.MergeDocs(list);
    EXPECT_EQ(bare.GetBookmarkRoot()->GetChild(), nullptr);
}

TEST_F(CstPDFDocPages, ControlsAreToldOfChangesWithTheDocumentFree) {
    // A viewer told of a change may wait for its rendering thread, which
    // needs the document: the notice comes after the lock is let go.
    TqzCustomPDFDocument doc, other;
    Recorder r, o;
    std::vector<bool> freeAtNotice;
    // Builds the callback for one document. It refers to that document and to freeAtNotice, so
    // both must outlive the registration.
    auto probe = [&](TqzCustomPDFDocument& d) {
        return [&] {
            // The lock is tried from a second thread, because asking on the notifying thread
            // proves nothing: a recursive lock would be granted to its own holder, and with a
            // plain mutex the attempt is undefined. The join finishes the write to freeAtNotice
            // before the notice returns.
            std::thread t([&] {
                const bool got = d.DocumentLock().try_lock();
                if (got) d.DocumentLock().unlock();
                freeAtNotice.push_back(got);
            });
            t.join();
        };
    };
    r.inside = probe(doc);
    o.inside = probe(other);
    doc.RegisterLinkedControl(&r);
    other.RegisterLinkedControl(&o);
    ASSERT_TRUE(doc.LoadFromFile(five));
    // Whatever was recorded while loading is dropped, so the counts below cover just the edits.
    freeAtNotice.clear();
    r.seen.clear();
    doc.DeletePages(u"1");
    doc.RotatePages(u"1", 90);
    doc.MovePage(1, 2);
    doc.InsertPagesFrom(three, u"1", 0);
    TqzTextWatermarkTemplate t;
    t.Text = u"x";
    doc.InsertWatermark(t, u"1");
    // Extraction changes the target and not its source: doc gets exactly five notices, one for
    // each edit above, and none for this call.
    doc.ExtractPagesTo(other, u"1");
    EXPECT_EQ(r.seen, std::vector<TqzLinkedNotice>(5, TqzLinkedNotice::PageContentChanged));
    ASSERT_FALSE(o.seen.empty());
    // Just the last notice is fixed, since others may come while the target is being filled.
    EXPECT_EQ(o.seen.back(), TqzLinkedNotice::PageContentChanged);
    EXPECT_EQ(std::count(freeAtNotice.begin(), freeAtNotice.end(), false), 0);
    // The recorders are declared after the documents and so are destroyed before them;
    // unregistering keeps the documents from holding pointers to dead controls.
    doc.UnRegisterLinkedControl(&r);
    other.UnRegisterLinkedControl(&o);
}

// Deleting every page would save a file without pages, which poppler and
// mutool refuse: the component refuses it (an empty range means every
// page) before a page goes, and the document stays whole.
TEST_F(CstPDFDocPages, DeletingEveryPageIsRefused) {
    TqzCustomPDFDocument doc;
    std::vector<std::u16string> status;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
    ASSERT_TRUE(doc.LoadFromFile(five));
    // "5,1-4,2" has six entries but names five different pages, so distinct pages have to be
    // counted. The document is not reloaded between ranges, so a page lost to one of them would
    // show in the next count.
    for (const char16_t* range : {u"", u"1-5", u"1-", u"5,1-4,2", u"5,4,3,2,1"}) {
        SCOPED_TRACE(utf8(range));
        try {
            doc.DeletePages(range);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidPageError& e) {
            EXPECT_NE(std::string(e.what()).find("every page"), std::string::npos) << e.what();
        }
        EXPECT_EQ(doc.PageCount(), 5);
    }
    // The refusal is reported by the exception alone; no message about deleted pages goes out.
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(Labels(doc, dir, "kept"), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5"}));
    // All but one is fine.
    ASSERT_TRUE(doc.LoadFromFile(five));
    doc.DeletePages(u"1-4");
    EXPECT_EQ(Labels(doc, dir, "last"), (std::vector<std::string>{"A5"}));
}

// Inserting after a page the document does not have raises the page-number
// error MovePage raises, before a page is copied or progress is reported;
// 0 (in front) and the page count (at the end) are places that exist.
TEST_F(CstPDFDocPages, InsertingAfterAPageThatIsNotThereIsRefused) {
    TqzCustomPDFDocument doc, source;
    std::vector<int32_t> progress;
    doc.OnOperationProgress = [&](TqzCustomPDFDocument&, TqzOperation, int32_t c, int32_t) { progress.push_back(c); };
    ASSERT_TRUE(source.LoadFromFile(three));
    // 6 is just past the last page and 99 far past it; the negative numbers are the other side of
    // the permitted 0 to 5.
    for (const int32_t after : {99, 6, -1, -5}) {
        SCOPED_TRACE(after);
        // The overloads taking an open document and a path are both tried, as each has to make the
        // check.
        for (const bool fromFile : {false, true}) {
            ASSERT_TRUE(doc.LoadFromFile(five));
            try {
                if (fromFile)
                    doc.InsertPagesFrom(three, u"1-2", after);
                else
                    doc.InsertPagesFrom(source, u"1-2", after);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidPageError& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid page number (" + std::to_string(after) + ")");
            }
            // The list is not cleared between passes, so it being empty covers all refused calls
            // so far.
            EXPECT_TRUE(progress.empty());
            EXPECT_EQ(Labels(doc, dir, "refused"), (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5"}));
        }
    }
    ASSERT_TRUE(doc.LoadFromFile(five));
    doc.InsertPagesFrom(source, u"2", 0);
    // The insertion in front has made six pages, so 6 is now the end of the document, although the
    // same number was refused above with five pages.
    doc.InsertPagesFrom(three, u"3", 6);
    EXPECT_EQ(Labels(doc, dir, "ends"), (std::vector<std::string>{"B2", "A1", "A2", "A3", "A4", "A5", "B3"}));
}
