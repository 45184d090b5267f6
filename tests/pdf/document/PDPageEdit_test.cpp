// Editing the page list on the model: create, delete, move (to the last
// place too), insert from another document, merge (the source's last page
// kept), replace, stitch, and the flat write-back that keeps what pages
// inherited from intermediate nodes.

#include "../render/MiniPdf.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDBaseDoc.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDPage.h"
#include "PDPageTree.h"
#include "PDRect.h"
#include "PDStream.h"
#include "PagePicture.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <sstream>

using namespace orivant::test;

namespace {

// A document of AN pages whose page i (1-based) has media box width
// 100 * i and the content "i" as a comment, so pages can be told apart;
// the pages sit under two intermediate nodes that give /Rotate 90 and the
// resources.
std::string Pages(int AN) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int half = AN / 2;
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count " + std::to_string(AN) + " >>");
    std::string a, b;
    for (int i = 1; i <= AN; ++i) (i <= half ? a : b) += std::to_string(3 + 2 + 2 * (i - 1)) + " 0 R ";
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [" + a + "] /Rotate 90 /Resources << /Font << /F1 " +
            std::to_string(5 + 2 * AN) + " 0 R >> >> >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [" + b + "] /CropBox [0 0 50 50] >>");
    for (int i = 1; i <= AN; ++i) {
        pdf.add("<< /Type /Page /Parent " + std::string(i <= half ? "3" : "4") + " 0 R /MediaBox [0 0 " +
                std::to_string(100 * i) + " 100] /Contents " + std::to_string(6 + 2 * (i - 1)) + " 0 R >>");
        pdf.addStream("<<", "%" + std::to_string(i) + "\n0 0 1 rg 0 0 10 10 re f");
    }
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf.bytes();
}

std::unique_ptr<TqzPDDocument> Open(const TempDir& dir, const std::string& name, int pages) {
    writeFile(dir / name, Pages(pages));
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(dir / name);
    return doc;
}

// The widths of the pages in order, in hundreds: which page is where.
std::vector<int> Order(TqzPDDocument& doc) {
    std::vector<int> out;
    for (int n = 1; n <= doc.PageCount(); ++n) {
        TqzPDPage* page = doc.GetPage(n);
        EXPECT_EQ(page->GetPageNum(), n);
        TqzPDRect* mb = page->GetMediabox();
        out.push_back(mb ? static_cast<int>(mb->GetRight() / 100) : 0);
    }
    return out;
}

int KidsCount(TqzPDDocument& doc) {
    auto* root = static_cast<TqzPDDictionary*>(doc.GetBaseDoc()->GetDocRoot()->LookUp("Pages"));
    int32_t count = -1;
    if (auto* c = root->LookUp("Count"); c && c->IsInteger()) count = static_cast<TqzPDInteger*>(c)->GetValue();
    return count;
}

}  // namespace

TEST(PDPageEdit, CreateDeleteMove) {
    TempDir dir;
    const struct {
        const char* what;
        std::function<void(TqzPDDocument&)> edit;
        std::vector<int> order;
    } cases[] = {
        {"create first", [](TqzPDDocument& d) { d.CreatePage(1, TqzPDRect(0, 0, 900, 100)); }, {9, 1, 2, 3, 4}},
        {"create last", [](TqzPDDocument& d) { d.CreatePage(5, TqzPDRect(0, 0, 900, 100)); }, {1, 2, 3, 4, 9}},
        {"create out of range", [](TqzPDDocument& d) {
             EXPECT_EQ(d.CreatePage(0, TqzPDRect(0, 0, 900, 100)), nullptr);
             EXPECT_EQ(d.CreatePage(6, TqzPDRect(0, 0, 900, 100)), nullptr);
         }, {1, 2, 3, 4}},
        {"delete", [](TqzPDDocument& d) { d.DeletePage(2); }, {1, 3, 4}},
        {"delete out of range", [](TqzPDDocument& d) { d.DeletePage(0); d.DeletePage(5); }, {1, 2, 3, 4}},
        {"delete range", [](TqzPDDocument& d) { d.DeletePages(2, 3); }, {1, 4}},
        {"delete reversed range", [](TqzPDDocument& d) { d.DeletePages(3, 2); }, {1, 2, 3, 4}},
        {"move to the front", [](TqzPDDocument& d) { d.MovePage(0, 3); }, {3, 1, 2, 4}},
        {"move after page 1", [](TqzPDDocument& d) { d.MovePage(1, 4); }, {1, 4, 2, 3}},
        {"move towards the back", [](TqzPDDocument& d) { d.MovePage(2, 1); }, {2, 3, 1, 4}},
        {"move to the last place", [](TqzPDDocument& d) { d.MovePage(4, 2); }, {1, 3, 4, 2}},
        {"move out of range", [](TqzPDDocument& d) { d.MovePage(5, 1); d.MovePage(1, 0); }, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        auto doc = Open(dir, "d.pdf", 4);
        c.edit(*doc);
        EXPECT_EQ(Order(*doc), c.order) << c.what;
        EXPECT_EQ(doc->PageCount(), static_cast<int>(c.order.size())) << c.what;
        EXPECT_EQ(KidsCount(*doc), static_cast<int>(c.order.size())) << c.what;
        // Look-up by reference follows the pages where they went.
        for (int n = 1; n <= doc->PageCount(); ++n) {
            TqzPDBaseObject* dict = doc->GetPageBaseObject(n);
            EXPECT_EQ(doc->GetPageByIndRef(dict), doc->GetPage(n)) << c.what;
        }
    }
    // A new page has its own box, an empty content array and the root as
    // parent, under a new object number.
    auto doc = Open(dir, "d.pdf", 4);
    const int32_t last = doc->GetLastObjectNumber();
    TqzPDPage* page = doc->CreatePage(3, TqzPDRect(0, 0, 595, 842));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDict()->GetObjNumber(), static_cast<uint32_t>(last + 1));
    EXPECT_FALSE(page->IsInheritedMediaBox());
    EXPECT_EQ(page->GetPageSize().Width, 595);
    EXPECT_TRUE(page->GetContents().empty());
    EXPECT_EQ(page->GetDict()->LookupRefObj("Parent")->GetObjNumber(), 2u);
    EXPECT_EQ(doc->GetPage(3), page);
}

TEST(PDPageEdit, InsertMergeReplace) {
    TempDir dir;
    auto target = Open(dir, "t.pdf", 2);
    auto source = Open(dir, "s.pdf", 5);
    // Merging takes every page of the source, the last one included.
    target->MergeDocs(*source);
    EXPECT_EQ(Order(*target), (std::vector<int>{1, 2, 1, 2, 3, 4, 5}));
    EXPECT_EQ(KidsCount(*target), 7);
    // The copies keep what they inherited there (rotation, resources, crop
    // box), and their content.
    TqzPDPage* copy = target->GetPage(3);
    EXPECT_EQ(copy->GetRotate(), 90);
    EXPECT_EQ(target->GetPage(7)->GetCropbox()->GetRight(), 50);
    ASSERT_NE(copy->GetResource(), nullptr);
    EXPECT_NE(copy->GetResource()->LookUpFont("F1"), nullptr);
    EXPECT_NE(copy->GetDict()->GetObjNumber(), source->GetPage(1)->GetDict()->GetObjNumber());
    ASSERT_EQ(copy->GetContents().size(), 1u);
    auto* stream = static_cast<TqzPDStream*>(copy->GetContents()[0]);
    stream->Reset();
    std::string data(100, '\0');
    data.resize(stream->Read(data, 100));
    EXPECT_EQ(data.substr(0, 3), "%1\n");
    // It renders like the source page.
    auto picture = target->RenderPagePicture(3, 72, 72, false, false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 100);  // turned: 100 wide, 100 high

    auto doc = Open(dir, "r.pdf", 4);
    doc->InsertPages(1, *source, 4, 2);
    EXPECT_EQ(Order(*doc), (std::vector<int>{1, 4, 5, 2, 3, 4}));
    doc->InsertPages(0, *source, 5, 2);  // past the source's end: nothing
    doc->InsertPages(9, *source, 1, 1);
    EXPECT_EQ(doc->PageCount(), 6);
    doc->ReplacePages(2, *source, 1, 2);
    EXPECT_EQ(Order(*doc), (std::vector<int>{1, 1, 2, 2, 3, 4}));
    doc->AppendPages(*source, 3, 1);
    EXPECT_EQ(Order(*doc).back(), 3);
}

// Pages of a document inserted into itself are the pages as they were
// before the insertion, whatever place the copies take.
TEST(PDPageEdit, InsertFromItself) {
    TempDir dir;
    const struct {
        int32_t After, Start, Count;
        std::vector<int> Order;
    } cases[] = {
        {0, 1, 2, {1, 2, 1, 2}},
        {1, 1, 2, {1, 1, 2, 2}},
        {2, 1, 2, {1, 2, 1, 2}},
        {0, 2, 1, {2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.After) + " " + std::to_string(c.Start) + " " + std::to_string(c.Count));
        auto doc = Open(dir, "self.pdf", 2);
        doc->InsertPages(c.After, *doc, c.Start, c.Count);
        EXPECT_EQ(Order(*doc), c.Order);
        EXPECT_EQ(KidsCount(*doc), static_cast<int>(c.Order.size()));
    }
}

// A root page-tree node without /Type (files have them, readers take them)
// is written back like any other: pages created, deleted and moved are the
// pages of the saved file, which says /Type /Pages from then on.
TEST(PDPageEdit, EditsReachARootWithoutType) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    std::string bytes = Pages(4);
    // The root is the first node; blanks keep the offsets.
    const std::string typed = "/Type /Pages /Kids [3 0 R 4 0 R]";
    ASSERT_NE(bytes.find(typed), std::string::npos);
    bytes.replace(bytes.find(typed), 12, std::string(12, ' '));
    writeFile(dir / "untyped.pdf", bytes);
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(dir / "untyped.pdf");
    ASSERT_EQ(Order(*doc), (std::vector<int>{1, 2, 3, 4}));
    doc->DeletePage(2);
    doc->MovePage(0, 3);
    doc->CreatePage(2, TqzPDRect(0, 0, 700, 100));
    ASSERT_EQ(Order(*doc), (std::vector<int>{4, 7, 1, 3}));
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc->SaveDocument(dir / "out.pdf", flags);
    const CommandResult check = run({"qpdf", "--check", (dir / "out.pdf").string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::string pages = run({"qpdf", "--show-pages", (dir / "out.pdf").string()}).out;
    std::istringstream lines(pages);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) listed += line.rfind("page ", 0) == 0;
    EXPECT_EQ(listed, 4) << pages;
    TqzPDDocument again;
    again.LoadDocument(dir / "out.pdf");
    EXPECT_EQ(Order(again), (std::vector<int>{4, 7, 1, 3}));
    auto* root = static_cast<TqzPDDictionary*>(again.GetBaseDoc()->GetDocRoot()->LookUp("Pages"));
    EXPECT_TRUE(root->IsDict("Pages"));
}

// A catalog whose /Pages names no page-tree node (a number, a page) opens with no pages; the pages then created
// and copied in must be the pages of the saved file, in full and in an
// update, not left out because the tree had no root to list them in.
TEST(PDPageEdit, PagesAddedWhereTheCatalogNamesNoTreeAreSaved) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const struct {
        const char* what;
        std::string catalog;
    } cases[] = {
        {"a number", "<< /Type /Catalog /Pages 6 >>"},
        {"a page", "<< /Type /Catalog /Pages 2 0 R >>"},
    };
    for (const auto& c : cases) {
        MiniPdf pdf;
        pdf.add(c.catalog);
        pdf.add("<< /Type /Page /MediaBox [0 0 50 50] >>");
        writeFile(dir / "in.pdf", pdf.bytes());
        for (const bool incremental : {true, false}) {
            const std::string what = std::string(c.what) + (incremental ? ", incremental" : ", full");
            auto doc = std::make_unique<TqzPDDocument>();
            doc->LoadDocument(dir / "in.pdf");
            ASSERT_EQ(doc->PageCount(), 0) << what;
            ASSERT_NE(doc->CreatePage(1, TqzPDRect(0, 0, 300, 100)), nullptr) << what;
            doc->InsertPages(0, *doc, 1, 1);
            doc->CreatePage(3, TqzPDRect(0, 0, 500, 100));
            ASSERT_EQ(Order(*doc), (std::vector<int>{3, 3, 5})) << what;
            TqzPDSaveFlags flags;
            flags.Incremental = incremental;
            flags.Full = !incremental;
            doc->SaveDocument(dir / "out.pdf", flags);
            const CommandResult npages = run({"qpdf", "--show-npages", (dir / "out.pdf").string()});
            EXPECT_EQ(npages.out, "3\n") << what << npages.err;
            if (!incremental) {
                const CommandResult check = run({"qpdf", "--check", (dir / "out.pdf").string()});
                EXPECT_EQ(check.exitCode, 0) << what << check.out << check.err;
            }
            TqzPDDocument again;
            again.LoadDocument(dir / "out.pdf");
            EXPECT_EQ(Order(again), (std::vector<int>{3, 3, 5})) << what;
        }
    }
}

TEST(PDPageEdit, Stitch) {
    TempDir dir;
    auto doc = Open(dir, "s.pdf", 4);
    auto text = [](TqzPDBaseObject* s) {
        auto* st = static_cast<TqzPDStream*>(s);
        st->Reset();
        std::string data(200, '\0');
        data.resize(st->Read(data, 200));
        return data;
    };
    // The form a stitched page's last stream draws: the source's content,
    // in a form XObject of its own listed in the target's resources.
    auto drawnForm = [&](TqzPDPage& APage, const std::string& ALast) {
        const size_t slash = ALast.rfind('/'), end = ALast.rfind(" Do");
        EXPECT_NE(slash, std::string::npos) << ALast;
        EXPECT_NE(end, std::string::npos) << ALast;
        if (slash == std::string::npos || end == std::string::npos) return std::string();
        auto* form = APage.GetResource()->LookUpXObject(ALast.substr(slash + 1, end - slash - 1));
        EXPECT_NE(form, nullptr) << ALast;
        return form && form->IsStream() ? text(form) : std::string();
    };
    // Side by side: 100 wide and 200 wide make 300; the source's form is
    // drawn after a move by the old width.
    doc->StitchPagesSideBySide(1, 2);
    TqzPDPage* target = doc->GetPage(1);
    EXPECT_EQ(target->GetMediabox()->GetRight(), 300);
    const auto streams = target->GetContents();
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(text(streams[0]), "q\r\n");
    const std::string last = text(streams[2]);
    EXPECT_EQ(last.substr(0, 21), "Q\r\nq 1 0 0 1 100 0 cm");
    EXPECT_EQ(drawnForm(*target, last).substr(0, 3), "%2\n");
    // Overlay: the narrower target takes the source's media box; pages as
    // wide as each other (both cut to 50 by the inherited crop box) keep theirs.
    auto overlay = Open(dir, "o.pdf", 4);
    overlay->Stitch(1, 2);
    EXPECT_EQ(overlay->GetPage(1)->GetMediabox()->GetRight(), 200);
    EXPECT_FALSE(overlay->GetPage(1)->IsInheritedMediaBox());
    ASSERT_EQ(overlay->GetPage(1)->GetContents().size(), 3u);
    EXPECT_EQ(drawnForm(*overlay->GetPage(1), text(overlay->GetPage(1)->GetContents()[2])).substr(0, 3), "%2\n");
    overlay->Stitch(3, 4);
    EXPECT_EQ(overlay->GetPage(3)->GetMediabox()->GetRight(), 300);
    EXPECT_EQ(overlay->GetPage(3)->GetContents().size(), 3u);
    doc->Stitch(0, 1);
    doc->StitchPagesSideBySide(1, 9);
    EXPECT_EQ(doc->PageCount(), 4);
}

// A source page whose content decodes to just over the most a stitch
// copies (one deflated MiB of spaces listed 256 times, and the line ends
// between streams) is refused with the page error, and the target keeps
// its content, box and resources. Its stitch used to draw an empty form
// and report nothing.
TEST(PDPageEdit, AStitchedSourceTooLargeIsRefused) {
    ASSERT_EQ(TqzPDPageTree::kMaxStitchedContent, size_t(256) << 20);
    const QByteArray packed = qCompress(QByteArray(1 << 20, ' '));
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>");
    std::string large;
    for (int i = 0; i < 256; ++i) large += "6 0 R ";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents [" + large + "] >>");
    pdf.addStream("<<", "0 0 1 rg 0 0 10 10 re f");
    // qCompress puts the length before the zlib stream.
    pdf.addStream("<< /Filter /FlateDecode", std::string(packed.constData() + 4, packed.size() - 4));
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "overlay");
        auto doc = std::make_unique<TqzPDDocument>();
        doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(pdf.bytes()));
        try {
            sideBySide ? doc->StitchPagesSideBySide(1, 2) : doc->Stitch(1, 2);
            ADD_FAILURE() << "not refused";
        } catch (const ExBadPage& e) {
            EXPECT_NE(std::string(e.what()).find("256 MiB"), std::string::npos) << e.what();
        }
        TqzPDPage* target = doc->GetPage(1);
        EXPECT_EQ(target->GetContents().size(), 1u);
        EXPECT_EQ(target->GetMediabox()->GetRight(), 100);
        EXPECT_EQ(target->GetResourceDict(), nullptr);
    }
}

// The flat write-back: every page keeps the attributes its nodes gave it,
// the root lists every page and counts them.
TEST(PDPageEdit, UpdateWritesTheTreeFlat) {
    TempDir dir;
    auto doc = Open(dir, "u.pdf", 4);
    doc->MovePage(0, 4);
    doc->GetCatalog()->Update();
    auto* root = static_cast<TqzPDDictionary*>(doc->GetBaseDoc()->GetDocRoot()->LookUp("Pages"));
    auto* kids = static_cast<TqzPDArray*>(root->LookUp("Kids"));
    ASSERT_EQ(kids->GetLength(), 4);
    EXPECT_EQ(KidsCount(*doc), 4);
    for (int i = 0; i < 4; ++i) {
        TqzPDBaseObject* ref = kids->GetRefObj(i);
        ASSERT_TRUE(ref->IsIndirectRef());
        TqzPDPage* page = doc->GetPage(i + 1);
        EXPECT_EQ(ref->GetObjNumber(), page->GetDict()->GetObjNumber());
        EXPECT_EQ(page->GetDict()->LookupRefObj("Parent")->GetObjNumber(), root->GetObjNumber());
        // A page read from its dictionary alone sees what it inherited before.
        TqzPDPage alone(doc.get(), nullptr, page->GetDict());
        EXPECT_EQ(alone.GetRotate(), page->GetRotate()) << i;
        EXPECT_EQ(alone.GetResourceDict() != nullptr, page->GetResourceDict() != nullptr) << i;
        EXPECT_EQ(alone.GetCropbox() != nullptr, page->GetCropbox() != nullptr) << i;
    }
    EXPECT_EQ(doc->GetPage(1)->GetCropbox()->GetRight(), 50);
    EXPECT_EQ(doc->GetPage(2)->GetRotate(), 90);
}

// New resource names come from the document's random source, so a fixed
// sequence gives fixed names; a name the page already uses is passed over.
TEST(PDPageEdit, ResourceNames) {
    TempDir dir;
    auto doc = Open(dir, "n.pdf", 2);
    std::vector<uint32_t> sequence = {29, 7, 7, 12};
    size_t next = 0;
    doc->SetRandomSource([&] { return sequence[next++ % sequence.size()]; });
    TqzPDPage* page = doc->GetPage(1);
    EXPECT_EQ(page->GetResourceName(TqzResourceKind::Font), "QVFnt29");
    EXPECT_EQ(page->GetResourceName(TqzResourceKind::XObject), "QVXbj7");
    page->AddResource("ExtGState", "QVGS7", std::make_unique<TqzPDDictionary>());
    EXPECT_EQ(page->GetResourceName(TqzResourceKind::ExtGState), "QVGS12");  // 7 is taken
    EXPECT_EQ(page->GetResourceName(TqzResourceKind::Properties), "QVProp29");
    // Adding gave the page resources of its own, with what it inherited.
    EXPECT_NE(page->GetResource()->LookUpFont("F1"), nullptr);
    EXPECT_NE(page->GetResourceDict(), doc->GetPage(2)->GetResourceDict());
    // Every number taken: the name is still new.
    doc->SetRandomSource([] { return 5u; });
    page->AddResource("Font", "QVFnt5", std::make_unique<TqzPDDictionary>());
    page->AddResource("Font", "QVFnt6", std::make_unique<TqzPDDictionary>());
    EXPECT_EQ(page->GetResourceName(TqzResourceKind::Font), "QVFnt7");
    // The process-wide source gives numbers in range.
    TqzPDDocument fresh;
    const uint32_t n = fresh.GetRandomSource()();
    EXPECT_LT(n, 2147483647u);
}

// A copied page brings what it reaches and no more: an annotation's /P back
// to the page leads to the copy, one to another page of the source is cut,
// so the source's page tree never comes along. The source's request for
// field appearances travels with its pages.
TEST(PDPageEdit, CopiesBringTheirObjectsOnly) {
    MiniPdf src;
    src.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /NeedAppearances true >> >>");
    src.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>");
    src.add("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R 7 0 R] >>");
    src.add("<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    src.addStream("<<", "0 0 10 10 re f");
    src.add("<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /P 3 0 R >>");
    src.add("<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /P 4 0 R >>");
    src.addStream("<<", std::string(5000, ' '));
    TempDir dir;
    writeFile(dir / "src.pdf", src.bytes());
    TqzPDDocument source;
    source.LoadDocument(dir / "src.pdf");
    auto doc = Open(dir, "t.pdf", 1);
    ASSERT_EQ(doc->GetBaseDoc()->GetDocRoot()->LookUp("AcroForm"), nullptr);
    const int32_t before = doc->GetLastObjectNumber();
    doc->InsertPages(1, source, 1, 1);
    ASSERT_EQ(doc->PageCount(), 2);
    TqzPDPage* copy = doc->GetPage(2);
    // The page, its content stream and two annotations.
    EXPECT_EQ(doc->GetLastObjectNumber() - before, 4);
    auto* annots = static_cast<TqzPDArray*>(copy->GetDict()->LookUp("Annots"));
    ASSERT_EQ(annots->GetLength(), 2);
    auto* own = static_cast<TqzPDDictionary*>(annots->Get(0));
    EXPECT_EQ(own->LookupRefObj("P")->GetObjNumber(), copy->GetDict()->GetObjNumber());
    auto* other = static_cast<TqzPDDictionary*>(annots->Get(1));
    EXPECT_TRUE(other->LookUp("P")->IsNull());
    EXPECT_EQ(copy->GetMediabox()->GetRight(), 100);
    auto* form = doc->GetBaseDoc()->GetDocRoot()->LookUp("AcroForm");
    ASSERT_TRUE(form && form->IsDict());
    EXPECT_TRUE(static_cast<TqzPDDictionary*>(form)->LookUp("NeedAppearances")->IsBoolean());
}

// New content streams go last, first, or at a position of /Contents (past
// the end is last; a position wins over AtFirst); a single stream becomes
// the first element of an array first.
TEST(PDPageEdit, ContentStreamsAtAPosition) {
    TempDir dir;
    auto doc = Open(dir, "streams.pdf", 1);
    TqzPDPage* page = doc->GetPage(1);
    const struct {
        const char* data;
        bool first;
        int32_t at;
    } steps[] = {{"%A", false, -1}, {"%B", true, -1}, {"%C", false, 1}, {"%D", true, 99}, {"%E", false, 0},
                 {"%F", true, 2}};
    for (const auto& s : steps) page->AddContentStream(s.data, s.first, s.at);
    std::string order;
    for (TqzPDBaseObject* object : page->GetContents()) {
        auto* stream = dynamic_cast<TqzPDStream*>(object);
        ASSERT_NE(stream, nullptr);
        std::vector<uint8_t> bytes(2);
        stream->Reset();
        ASSERT_EQ(stream->Read(bytes), 2u);
        order += static_cast<char>(bytes[1]);
    }
    EXPECT_EQ(order, "EBFC1AD");
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc->SaveDocument(dir / "out.pdf", flags);
    EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
}
