// The page tree read as far as the page asked for: whatever the order pages
// are asked in, the list, the numbering and the inherited boxes are those of
// a walk of the whole tree (against pdfinfo's sizes), the count hint takes
// the root's claim only while it is a count, and a save after a few pages
// were read writes every page. Pages inherit resources, boxes and rotation
// from their nodes, and trees that loop or run too deep end.
#include "../render/MiniPdf.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDPageTree.h"
#include "PlatformStream.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace orivant::test;

namespace {

// Root 2: node 3 (pages 4-6, boxes inherited from it), page 7, node 8 with
// node 9 (pages 10-11) and a reference back to the root, page 7 listed again,
// and page 12 of its own size: seven pages; the root claims ACount.
std::string TreeFile(const std::string& ACount) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R 7 0 R 12 0 R] /Count " + ACount +
            " /MediaBox [0 0 612 792] >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
    for (int n = 4; n <= 6; ++n) pdf.add("<< /Type /Page /Parent 3 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [9 0 R 2 0 R] /Count 2 >>");
    pdf.add("<< /Type /Pages /Parent 8 0 R /Kids [10 0 R 11 0 R] /Count 2 /MediaBox [0 0 500 500] >>");
    pdf.add("<< /Type /Page /Parent 9 0 R >>");
    pdf.add("<< /Type /Page /Parent 9 0 R /MediaBox [0 0 200 100] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 700 250] >>");
    return pdf.bytes();
}

std::unique_ptr<TqzPDDocument> Load(const std::string& bytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
    return doc;
}

struct Seen {
    uint32_t Object;
    int32_t Number;
    double Width, Height;
    bool operator==(const Seen&) const = default;
};

Seen Look(TqzPDDocument& doc, int32_t n) {
    TqzPDPage* page = doc.GetPage(n);
    if (!page) return {0, 0, 0, 0};
    const TqzPageSize size = page->GetPageSize();
    return {page->GetBaseObject()->GetObjNumber(), page->GetPageNum(), size.Width, size.Height};
}

}  // namespace

TEST(PDPageTree, PagesAskedInAnyOrderAreThoseOfTheWholeWalk) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    const std::string bytes = TreeFile("7");
    writeFile(dir / "tree.pdf", bytes);
    const CommandResult info = run({"pdfinfo", "-f", "1", "-l", "99", (dir / "tree.pdf").string()});
    std::vector<std::pair<double, double>> peer;
    const std::regex size(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+))");
    for (std::sregex_iterator it(info.out.begin(), info.out.end(), size), end; it != end; ++it)
        peer.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    ASSERT_GE(peer.size(), 6u) << info.out << info.err;

    auto whole = Load(bytes);
    ASSERT_EQ(whole->PageCount(), 7);
    std::vector<Seen> expected;
    for (int n = 1; n <= 7; ++n) {
        expected.push_back(Look(*whole, n));
        EXPECT_EQ(expected.back().Number, n);
        // pdfinfo shows the page listed twice a second time, as its page 7.
        if (n == 7) continue;
        EXPECT_DOUBLE_EQ(expected.back().Width, peer[n - 1].first) << n;
        EXPECT_DOUBLE_EQ(expected.back().Height, peer[n - 1].second) << n;
    }
    const std::vector<std::vector<int>> orders = {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {2, 5, 1, 7}, {4, 8, 3}};
    for (const auto& order : orders) {
        auto doc = Load(bytes);
        std::string trace;
        for (int n : order) trace += std::to_string(n) + " ";
        SCOPED_TRACE(trace);
        const Seen none{0, 0, 0, 0};
        for (int n : order) EXPECT_EQ(Look(*doc, n), n <= 7 ? expected[n - 1] : none) << n;
        EXPECT_EQ(doc->PageCount(), 7);
        for (int n = 1; n <= 7; ++n) EXPECT_EQ(Look(*doc, n), expected[n - 1]) << n;
    }
}

TEST(PDPageTree, CountHintTakesTheClaimOnlyWhenItIsACount) {
    struct Case {
        const char* count;
        int hint;
    };
    // Before any page is read; a claim that is no count gives the true count.
    const Case cases[] = {{"7", 7}, {"40", 40}, {"2", 2}, {"0", 7}, {"-3", 7}, {"(seven)", 7}, {"99999999", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto doc = Load(TreeFile(c.count));
        EXPECT_EQ(doc->PageCountHint(), c.hint);
        EXPECT_EQ(doc->PageCount(), 7);
        EXPECT_EQ(doc->PageCountHint(), 7);
    }
    // The pages found so far when the claim is lower.
    auto doc = Load(TreeFile("2"));
    ASSERT_NE(doc->GetPage(4), nullptr);
    EXPECT_EQ(doc->PageCountHint(), 4);
}

TEST(PDPageTree, ASaveAfterAFewPagesWritesEveryPage) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Load(TreeFile("7"));
    ASSERT_NE(doc->GetPage(2), nullptr);
    doc->GetPage(2)->SetRotate(180);
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc->SaveDocument(dir / "saved.pdf", flags);
    const CommandResult pages = run({"qpdf", "--show-npages", (dir / "saved.pdf").string()});
    EXPECT_EQ(pages.out, "7\n") << pages.err;
    auto again = std::make_unique<TqzPDDocument>();
    again->LoadDocument(dir / "saved.pdf");
    ASSERT_EQ(again->PageCount(), 7);
    EXPECT_DOUBLE_EQ(again->GetPage(7)->GetPageSize().Width, 700);
    EXPECT_DOUBLE_EQ(again->GetPage(1)->GetPageSize().Width, 300);
    EXPECT_EQ(again->GetPage(2)->GetRotate(), 180);
    EXPECT_EQ(again->GetPage(3)->GetRotate(), 0);
}

// What pages take from the nodes above them: resources, boxes and rotation
// from the nearest node that has them, a page's own entries first; contents
// as one stream or a list.
TEST(PDPageTree, PagesInheritFromTheirNodes) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The root gives resources, a media box and a rotation; a middle node
    // overrides the rotation and adds a crop box; the second page has its
    // own everything.
    pdf.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] /Rotate 90 "
            "/Resources << /ColorSpace << /CS0 /DeviceRGB >> >> >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 180 /CropBox [10 10 200 300] >>");
    pdf.add("<< /Type /Page /Parent 3 0 R >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 5 0 R /MediaBox [0 0 50 60] /Rotate -90 /Resources << >> /Contents 8 0 R >>");
    pdf.add("<< /Type /Page /Parent 5 0 R /Contents [8 0 R 9 0 R] >>");
    pdf.addStream("<<", "0 0 1 1 re f");
    pdf.addStream("<<", "0 0 1 1 re S");
    auto doc = Load(pdf.bytes());
    ASSERT_EQ(doc->PageCount(), 3);
    for (int outside : {0, 4, -1}) EXPECT_EQ(doc->GetPage(outside), nullptr) << outside;

    TqzPDPage* p1 = doc->GetPage(1);
    EXPECT_EQ(p1->GetRotate(), 180);
    ASSERT_NE(p1->GetMediabox(), nullptr);
    EXPECT_EQ(p1->GetMediabox()->GetBottom(), 400);
    ASSERT_NE(p1->GetCropbox(), nullptr);
    EXPECT_EQ(p1->GetCropbox()->GetLeft(), 10);
    ASSERT_NE(p1->GetResource(), nullptr);
    EXPECT_NE(p1->GetResource()->LookUpColorSpace("CS0"), nullptr);
    EXPECT_EQ(p1->GetResource()->LookUpColorSpace("Missing"), nullptr);
    EXPECT_TRUE(p1->GetContents().empty());

    TqzPDPage* p2 = doc->GetPage(2);
    EXPECT_EQ(p2->GetRotate(), -90);
    EXPECT_EQ(p2->GetMediabox()->GetRight(), 50);
    EXPECT_EQ(p2->GetCropbox(), nullptr);
    ASSERT_NE(p2->GetResource(), nullptr);
    EXPECT_EQ(p2->GetResource()->LookUpColorSpace("CS0"), nullptr);  // its own, empty resources
    EXPECT_EQ(p2->GetContents().size(), 1u);

    TqzPDPage* p3 = doc->GetPage(3);
    EXPECT_EQ(p3->GetRotate(), 90);
    EXPECT_NE(p3->GetResource()->LookUpColorSpace("CS0"), nullptr);
    EXPECT_EQ(p3->GetContents().size(), 2u);
}

// Trees a file can make endless or too deep end: kids that refer back to an
// ancestor or are no dictionary are passed over, and a chain of nodes deeper
// than the limit is not followed (nor does it reach the stack's end).
TEST(PDPageTree, HostileTreesEnd) {
    MiniPdf loop;
    loop.add("<< /Type /Catalog /Pages 2 0 R >>");
    loop.add("<< /Type /Pages /Kids [3 0 R 2 0 R 7 0 R 4 0 R] /Count 9 >>");
    loop.add("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>");
    loop.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
    loop.addStream("<<", "0 0 1 1 re f");
    auto doc = Load(loop.bytes());
    ASSERT_EQ(doc->PageCount(), 1);
    TqzRecordingDevice device;
    doc->DisplayPage(device, 1, 72, 72, 0, false, true, false, false);
    EXPECT_EQ(device.Count("Fill"), 1);

    MiniPdf deep;
    deep.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int levels = 3000;
    static_assert(levels > TqzPDPageTree::kMaxTreeDepth);
    for (int i = 0; i < levels; ++i)
        deep.add("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 >>");
    deep.add("<< /Type /Page /MediaBox [0 0 10 10] >>");
    EXPECT_EQ(Load(deep.bytes())->PageCount(), 0);
}

// ReplacePages checks both ranges before it changes anything (an error,
// and the pages as they were), and takes this document's own pages as
// they were before the change. Pages are told apart by their widths.
TEST(PDPageTree, ReplacePagesChecksBothRangesAndCopiesPagesAsTheyWere) {
    const auto file = [](std::vector<int> AWidths) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (size_t i = 0; i < AWidths.size(); ++i) kids += std::to_string(i + 3) + " 0 R ";
        pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(AWidths.size()) + " >>");
        for (int w : AWidths) pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " 100] >>");
        return pdf.bytes();
    };
    const auto widths = [](TqzPDDocument& ADoc) {
        std::vector<int> out;
        for (int32_t p = 1; p <= ADoc.PageCount(); ++p) out.push_back(static_cast<int>(ADoc.GetPage(p)->GetPageSize().Width));
        return out;
    };
    enum Source { One, Two, Self };
    struct Case {
        int32_t start;
        Source source;
        int32_t sourceStart, count;
        std::vector<int> after;  // empty: refused
    };
    const std::vector<Case> cases = {
        {1, One, 1, 2, {}},   // two pages from a one-page source
        {3, Two, 1, 2, {}},   // the target range runs past the last page
        {0, Two, 1, 1, {}},
        {1, Two, 2, 2, {}},
        {1, Two, 1, -1, {}},
        {2, Two, 1, 2, {100, 400, 500}},
        {1, One, 1, 1, {400, 200, 300}},
        {1, Self, 2, 1, {200, 200, 300}},
        {1, Self, 2, 2, {200, 300, 300}},
        {2, Self, 1, 2, {100, 100, 200}},
        {3, Self, 1, 1, {100, 200, 100}},
        {2, Two, 1, 0, {100, 200, 300}},
    };
    auto one = Load(file({400}));
    auto two = Load(file({400, 500}));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.source << " " << c.sourceStart << " " << c.count);
        auto doc = Load(file({100, 200, 300}));
        TqzPDDocument& source = c.source == One ? *one : c.source == Two ? *two : *doc;
        if (c.after.empty()) {
            EXPECT_THROW(doc->ReplacePages(c.start, source, c.sourceStart, c.count, false), std::out_of_range);
            EXPECT_EQ(widths(*doc), std::vector<int>({100, 200, 300}));
        } else {
            doc->ReplacePages(c.start, source, c.sourceStart, c.count, false);
            EXPECT_EQ(widths(*doc), c.after);
        }
    }
}

// A page written directly in /Kids is a page like any other: found in its
// place and given a number of its own, so a reference can name it.
TEST(PDPageTree, APageWrittenInKidsGetsANumber) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 300 100] >> 3 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    auto doc = Load(pdf.bytes());
    ASSERT_EQ(doc->PageCount(), 2);
    EXPECT_DOUBLE_EQ(doc->GetPage(1)->GetPageSize().Width, 300);
    TqzPDBaseObject* first = doc->GetPage(1)->GetBaseObject();
    ASSERT_FALSE(first->IsDirect());
    EXPECT_GT(first->GetObjNumber(), 3u);
    EXPECT_EQ(doc->GetPageByIndRef(first), doc->GetPage(1));
}
