// A linked viewer following what its document component does to the pages:
// edits never reach the page cache that is keyed by the file's bytes (in
// this run or the next), page operations, loads and resets lay the viewer
// out again, and a save that reloads keeps the viewer on the document.

#include "FormFieldFixtures.h"
#include "ViewerFixtures.h"
#include "qzPDFFormField.h"
#include "qzPDFShapeAnnotations.h"
#include "qzViewerWidget.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"
#include "qzWatermark.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

std::string TextPage(int n) {
    std::string s = "BT /F1 14 Tf 72 720 Td 16 TL (Page " + std::to_string(n) + " of the fixture) Tj ";
    for (int i = 0; i < 20; ++i) s += "T* (Lorem ipsum dolor sit amet " + std::to_string(i) + ") Tj ";
    return s + "ET";
}

class ViewerDocumentChanges : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        std::vector<std::pair<std::string, std::string>> pages;
        for (int n = 1; n <= 10; ++n) pages.push_back({"", TextPage(n)});
        ten_ = MakePdf(dir_, "ten", pages);
        three_ = MakePdf(dir_, "three", {{"", TextPage(1)}, {"", TextPage(2)}, {"", TextPage(3)}});
        ASSERT_FALSE(ten_.empty());
        ASSERT_FALSE(three_.empty());
        ReplacePDFCacheManager(dir_.path() / "cache")->Activate();
    }
    void TearDown() override { FreePDFCacheManager(); }

    // A shown viewer of the loaded document at 100 % on page 1.
    static std::unique_ptr<TqzPDFViewer> Show(TqzPDFDocument& doc) {
        auto viewer = std::make_unique<TqzPDFViewer>();
        viewer->resize(900, 1000);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->SetPDFDocument(&doc);
        viewer->SetZoom(100);
        viewer->SetActive(true);
        QCoreApplication::processEvents();
        return viewer;
    }
    static QImage Grab(TqzPDFViewer& v, int page) {
        TqzPageSurface* s = v.PageManager().SurfaceOf(page);
        return s ? s->grab().toImage() : QImage();
    }

    TempDir dir_;
    fs::path ten_, three_;
};

// Edits made and never saved, with and without a notice to the viewer:
// pages shown after them are drawn from the document, not read from the
// cache of the unchanged file, and the pictures drawn from the edited
// document are not stored there, so a later opening of the unchanged file
// shows the file.
TEST_F(ViewerDocumentChanges, EditedPagesNeitherComeFromNorGoToTheFilesCache) {
    struct Case {
        const char* Name;
        std::function<void(TqzPDFDocument&)> Edit;
    };
    const std::vector<Case> cases = {
        {"mask", [](TqzPDFDocument& d) { d.MaskRect(1, QRect(100, 100, 300, 200), QColor(255, 0, 0)); }},
        {"watermark",
         [](TqzPDFDocument& d) {
             TqzTextWatermarkTemplate t;
             t.Text = u"WATERMARK";
             t.Font.Size = 60;
             t.Overlay = true;
             d.InsertWatermark(t);
         }},
        {"search and replace", [](TqzPDFDocument& d) { EXPECT_GT(d.SearchAndReplace(u"Lorem", u"XXXXX", 1, {}), 0); }},
        // Written on the pages with no notice to the viewer.
        {"text out",
         [](TqzPDFDocument& d) {
             d.TextOut(u"EDITED EDITED EDITED", u"", 100, 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReplacePDFCacheManager(dir_.path() / (std::string("cache-") + c.Name))->Activate();
        QImage original1, original9;
        {
            TqzPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(ten_));
            auto viewer = Show(doc);
            original1 = Grab(*viewer, 1);
            viewer->GoToPage(9, 0, 0);
            original9 = Grab(*viewer, 9);
            viewer->GoToPage(1, 0, 0);
            ASSERT_EQ(viewer->PageManager().SurfaceOf(9), nullptr);
            ASSERT_FALSE(original1.isNull() || original9.isNull());

            c.Edit(doc);
            // The page in view is drawn again, with the edit.
            const QImage edited1 = Grab(*viewer, 1);
            ASSERT_FALSE(edited1.isNull());
            if (std::string(c.Name) != "text out") EXPECT_LT(Psnr(edited1, original1), 40.0);
            // Page 9, cached before the edit, is drawn from the document.
            viewer->GoToPage(9, 0, 0);
            TqzPageSurface* s9 = viewer->PageManager().SurfaceOf(9);
            ASSERT_NE(s9, nullptr);
            const QImage edited9 = s9->grab().toImage();
            EXPECT_FALSE(s9->PictureFromCache());
            EXPECT_EQ(s9->RenderCount(), 1);
            if (std::string(c.Name) == "watermark") EXPECT_LT(Psnr(edited9, original9), 40.0);
        }
        // The unchanged file opened again shows the file, from the cache.
        TqzPDFDocument again;
        ASSERT_TRUE(again.LoadFromFile(ten_));
        auto viewer = Show(again);
        const QImage shown1 = Grab(*viewer, 1);
        EXPECT_GE(Psnr(shown1, original1), 50.0);
        viewer->GoToPage(9, 0, 0);
        EXPECT_GE(Psnr(Grab(*viewer, 9), original9), 50.0);
    }
}

// An annotation changed through its wrapper and never saved is a change of
// the document like any other: the document counts as changed since it was
// read, so the page drawn with the change is not stored under the unchanged
// file's key (the next opening of the file does not find it), and a viewer
// shown on the document draws the page again.
TEST_F(ViewerDocumentChanges, AnnotationEditsThroughTheirWrappersCountAsChanges) {
    const fs::path file = MakePdf(
        dir_, "square",
        {{"/Annots [<< /Type /Annot /Subtype /Square /Rect [100 300 500 700] /C [0 0 1] /IC [0 0 1] /BS << /W 2 >> >>]",
          TextPage(1)},
         {"", TextPage(2)}});
    ASSERT_FALSE(file.empty());
    struct Case {
        const char* Name;
        std::function<void(TqzPDFAnnotation&)> Edit;
    };
    const std::vector<Case> cases = {
        {"interior colour",
         [](TqzPDFAnnotation& a) {
             auto* square = dynamic_cast<TqzPDFSquareAnnotation*>(&a);
             ASSERT_NE(square, nullptr);
             square->SetInteriorColor(QColor(255, 0, 0));
         }},
        {"bounds", [](TqzPDFAnnotation& a) { a.SetBounds(50, 50, 300, 300); }},
        {"one edge", [](TqzPDFAnnotation& a) { a.SetRectLeft(20); }},
        {"border width", [](TqzPDFAnnotation& a) { a.SetBorderWidth(9); }},
        {"contents", [](TqzPDFAnnotation& a) { a.SetContents(u"changed"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReplacePDFCacheManager(dir_.path() / ("annot-cache-" + std::to_string(++n)))->Activate();
        {
            TqzPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(file));
            // Edited before any viewer draws the page.
            {
                const auto list = doc.GetAnnotations(1);
                ASSERT_TRUE(list && list->Count() == 1);
                c.Edit(*list->GetAnnotation(0));
            }
            EXPECT_TRUE(doc.GetChangedSinceRead());
            auto viewer = Show(doc);
            TqzPageSurface* s = viewer->PageManager().SurfaceOf(1);
            ASSERT_NE(s, nullptr);
            ASSERT_FALSE(Grab(*viewer, 1).isNull());
            EXPECT_FALSE(s->PictureFromCache());
            // Edited again with the page shown: the viewer draws it anew.
            const int32_t renders = s->RenderCount();
            {
                const auto list = doc.GetAnnotations(1);
                ASSERT_TRUE(list && list->Count() == 1);
                c.Edit(*list->GetAnnotation(0));
            }
            s = viewer->PageManager().SurfaceOf(1);
            ASSERT_NE(s, nullptr);
            ASSERT_FALSE(s->grab().toImage().isNull());
            EXPECT_GT(s->RenderCount(), renders);
        }
        // Nothing drawn from the edited document was stored for the file.
        TqzPDFDocument again;
        ASSERT_TRUE(again.LoadFromFile(file));
        auto viewer = Show(again);
        ASSERT_FALSE(Grab(*viewer, 1).isNull());
        TqzPageSurface* s = viewer->PageManager().SurfaceOf(1);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->PictureFromCache());
    }
}

// Page operations on the linked document lay the viewer out again: the
// page count, the pages' shapes and what GoToPage accepts follow the
// document; a reset and a failed load leave no pages of the old document.
TEST_F(ViewerDocumentChanges, PageOperationsLoadsAndResetsLayTheViewerOutAgain) {
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(three_));
    auto viewer = Show(doc);
    TqzPageManager& pm = viewer->PageManager();
    ASSERT_EQ(pm.PageProps().size(), 3u);
    const double w = pm.PageProps()[0].FActualWidth, h = pm.PageProps()[0].FActualHeight;
    ASSERT_NEAR(w, 816, 1);
    ASSERT_NEAR(h, 1056, 1);

    // A turned page takes its new shape, and its surface with it.
    doc.RotatePages(u"1", 90);
    ASSERT_EQ(pm.PageProps().size(), 3u);
    EXPECT_NEAR(pm.PageProps()[0].FActualWidth, h, 1);
    EXPECT_NEAR(pm.PageProps()[0].FActualHeight, w, 1);
    TqzPageSurface* s1 = pm.SurfaceOf(1);
    ASSERT_NE(s1, nullptr);
    EXPECT_GT(s1->width(), s1->height());
    EXPECT_LT(Psnr(Grab(*viewer, 1), Grab(*viewer, 2)), 40.0);

    // A deleted page leaves the layout.
    const int32_t range3 = viewer->VertScrollBar().GetRange();
    doc.DeletePages(u"1");
    EXPECT_EQ(pm.PageProps().size(), 2u);
    EXPECT_NEAR(pm.PageProps()[0].FActualWidth, w, 1);
    EXPECT_EQ(viewer->GoToPage(3, 0, 0), 2);
    EXPECT_EQ(pm.SurfaceOf(3), nullptr);
    // The turned first page (816 pixels high) and a border less.
    EXPECT_NEAR(viewer->VertScrollBar().GetRange(), range3 - 816 - viewer->GetBorderWidth(), 1);

    // A reset leaves nothing to show; the viewer stays linked and shows the
    // next document loaded.
    doc.Reset();
    EXPECT_TRUE(pm.PageProps().empty());
    EXPECT_TRUE(pm.VisiblePages().empty());
    EXPECT_EQ(viewer->VertScrollBar().GetRange(), 0);
    EXPECT_EQ(viewer->GetPDFDocument(), &doc);
    ASSERT_TRUE(doc.LoadFromFile(ten_));
    EXPECT_EQ(pm.PageProps().size(), 10u);
    EXPECT_NE(pm.SurfaceOf(1), nullptr);

    // A load that fails leaves no page of the document it replaced.
    const fs::path broken = dir_.path() / "broken.pdf";
    writeFile(broken, "%PDF-1.4\nthis is no PDF at all\n");
    EXPECT_ANY_THROW(doc.LoadFromFile(broken));
    EXPECT_FALSE(doc.GetIsLoaded());
    EXPECT_TRUE(pm.PageProps().empty());
    EXPECT_TRUE(pm.VisiblePages().empty());
}

// The field widgets follow the pages: after each operation they lie where
// a viewer opened on the saved result puts them.
TEST_F(ViewerDocumentChanges, FieldWidgetsFollowThePageOperations) {
    const fs::path form = FormFile(dir_, "form", {{{"/FT /Tx /T (a) /Rect [72 700 300 720]"}},
                                                  {{"/FT /Tx /T (b) /Rect [300 100 500 130]"}},
                                                  {}});
    ASSERT_FALSE(form.empty());
    // Each surface's widgets: field name and place, page by page.
    using Placed = std::vector<std::pair<std::u16string, QRect>>;
    auto placed = [](TqzPDFViewer& v, int page) {
        Placed out;
        TqzPageSurface* s = v.PageManager().SurfaceOf(page);
        if (!s) return out;
        for (const auto& w : s->Widgets())
            if (TqzPDFFormField* f = w->FormField()) out.emplace_back(f->GetFieldName(), w->geometry());
        return out;
    };
    struct Case {
        const char* Name;
        std::function<void(TqzPDFDocument&)> Operation;
    };
    const std::vector<Case> cases = {
        {"rotate", [](TqzPDFDocument& d) { d.RotatePages(u"1-2", 90); }},
        {"delete", [](TqzPDFDocument& d) { d.DeletePages(u"1"); }},
        {"move", [](TqzPDFDocument& d) { d.MovePage(3, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(form));
        auto viewer = Show(doc);
        ASSERT_EQ(placed(*viewer, 1).size(), 1u);
        c.Operation(doc);
        const Placed shown1 = placed(*viewer, 1), shown2 = placed(*viewer, 2);
        const fs::path out = dir_.path() / (std::string(c.Name) + ".pdf");
        doc.SaveToFile(out, false, false);
        TqzPDFDocument saved;
        ASSERT_TRUE(saved.LoadFromFile(out));
        auto fresh = Show(saved);
        EXPECT_EQ(shown1, placed(*fresh, 1));
        EXPECT_EQ(shown2, placed(*fresh, 2));
    }
}

// SaveChanges(true) over the loaded file keeps the viewer linked, active
// and showing the reloaded pages, as SaveToFile with a reload does.
TEST_F(ViewerDocumentChanges, SavingTheChangesWithAReloadKeepsTheViewer) {
    const fs::path copy = dir_.path() / "copy.pdf";
    fs::copy_file(three_, copy);
    struct Case {
        const char* Name;
        std::function<void(TqzPDFDocument&)> Save;
    };
    const std::vector<Case> cases = {
        {"SaveChanges", [](TqzPDFDocument& d) { d.SaveChanges(true); }},
        {"SaveToFile", [&](TqzPDFDocument& d) { d.SaveToFile(copy, false, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(copy));
        auto viewer = Show(doc);
        const int32_t count = doc.PageCount() - 1;
        doc.DeletePages(u"2");
        c.Save(doc);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(viewer->GetPDFDocument(), &doc);
        EXPECT_TRUE(viewer->GetActive());
        EXPECT_EQ(viewer->PageCount(), count);
        EXPECT_EQ(viewer->PageManager().PageProps().size(), static_cast<size_t>(count));
        EXPECT_NE(viewer->PageManager().SurfaceOf(1), nullptr);
    }
    const CommandResult pages = run({"qpdf", "--show-npages", copy.string()});
    EXPECT_EQ(pages.out, "1\n");
}

}  // namespace
