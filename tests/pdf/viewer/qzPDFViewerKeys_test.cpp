// The viewer's page number under its second name, its declared key
// operations (which do nothing: the keys themselves act through the key
// events), and the Tab key, which stays in the viewer only while it has
// fields to move between.

#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

std::string LongPage(int n) {
    std::string s = "BT /F1 14 Tf 72 720 Td 16 TL (Page " + std::to_string(n) + ") Tj ";
    for (int i = 0; i < 30; ++i) s += "T* (line " + std::to_string(i) + ") Tj ";
    return s + "ET";
}

class ViewerKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        plain_ = MakePdf(*dir_, "plain", {{"", LongPage(1)}, {"", LongPage(2)}, {"", LongPage(3)}});
        // One text field on page 1 (its widget annotation on the page).
        const std::string body =
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >> endobj\n"
            "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /F 4 /Rect [72 600 300 620] /P 3 0 R >> "
            "endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        form_ = QpdfMended(*dir_, "form", body);
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(plain_.empty());
        ASSERT_FALSE(form_.empty());
        ReplacePDFCacheManager(dir_->path() / ("cache-" + std::to_string(++serial_)))->Activate();
    }
    void TearDown() override {
        window_.reset();
        FreePDFCacheManager();
    }
    // A window of a line edit, the viewer and another line edit, the
    // viewer showing AFile (or nothing) and holding the focus.
    TqzPDFViewer& Open(const fs::path& AFile, bool AInteractiveForms = true) {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        before_ = new QLineEdit(window_.get());
        viewer_ = new TqzPDFViewer(window_.get());
        after_ = new QLineEdit(window_.get());
        layout->addWidget(before_);
        layout->addWidget(viewer_, 1);
        layout->addWidget(after_);
        window_->resize(800, 500);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        viewer_->SetInteractiveForms(AInteractiveForms);
        if (!AFile.empty()) {
            EXPECT_TRUE(doc_.LoadFromFile(AFile));
            viewer_->SetPDFDocument(&doc_);
            viewer_->SetActive(true);
        }
        QApplication::setActiveWindow(window_.get());
        viewer_->setFocus();
        return *viewer_;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline fs::path plain_, form_;
    static inline int serial_ = 0;
    TqzPDFDocument doc_;
    std::unique_ptr<QWidget> window_;
    QLineEdit* before_ = nullptr;
    QLineEdit* after_ = nullptr;
    TqzPDFViewer* viewer_ = nullptr;
};

}  // namespace

TEST_F(ViewerKeys, PageNoIsTheCurrentPage) {
    TqzPDFViewer& v = Open(plain_);
    // (The viewer's bars light the part under the mouse.)
    EXPECT_EQ(v.VertScrollBar().GetStyle(), TScrollBarStyle::ssHotTrack);
    EXPECT_EQ(v.HorzScrollBar().GetStyle(), TScrollBarStyle::ssHotTrack);
    EXPECT_EQ(v.GetPageNo(), 1);
    v.SetPageNo(3);
    EXPECT_EQ(v.GetPageNo(), 3);
    EXPECT_EQ(v.GetCurrentPageIndex(), 3);
    EXPECT_EQ(v.GetVScrollPos(), v.GetScrollPosFromPageIndex(3));
    v.SetCurrentPageIndex(2);
    EXPECT_EQ(v.GetPageNo(), 2);
    // Held to the document's pages, as GoToPage holds them.
    v.SetPageNo(99);
    EXPECT_EQ(v.GetPageNo(), 3);
    v.SetPageNo(-5);
    EXPECT_EQ(v.GetPageNo(), 1);
}

// The declared key operations change nothing, on a viewer with a document
// and on one without; the keys themselves still act.
TEST_F(ViewerKeys, KeyOperationsDoNothingAndTheKeysStillAct) {
    const std::function<void(TqzPDFViewer&)> ops[] = {
        [](TqzPDFViewer& v) { v.KeyHome(); },      [](TqzPDFViewer& v) { v.KeyEnd(); },
        [](TqzPDFViewer& v) { v.KeyPageUp(); },    [](TqzPDFViewer& v) { v.KeyPageDown(); },
        [](TqzPDFViewer& v) { v.KeyArrowUp(); },   [](TqzPDFViewer& v) { v.KeyArrowDown(); },
        [](TqzPDFViewer& v) { v.KeyArrowLeft(); }, [](TqzPDFViewer& v) { v.KeyArrowRight(); },
    };
    {  // Empty: no document at all.
        TqzPDFViewer empty;
        for (const auto& op : ops) op(empty);
        EXPECT_FALSE(empty.GetActive());
        EXPECT_EQ(empty.GetPageNo(), 1);
        EXPECT_EQ(empty.GetVScrollPos(), 0);
        EXPECT_EQ(empty.GetHScrollPos(), 0);
        // The keys themselves on an empty viewer: nothing scrolls; End
        // stores the last page (the page count, 0), as an inactive viewer
        // stores any page it is sent to.
        QTest::keyClick(&empty, Qt::Key_Right);
        EXPECT_EQ(empty.GetHScrollPos(), 0);
        EXPECT_EQ(empty.GetPageNo(), 1);
        QTest::keyClick(&empty, Qt::Key_End);
        EXPECT_EQ(empty.GetPageNo(), empty.PageCount());
        EXPECT_EQ(empty.GetVScrollPos(), 0);
    }
    TqzPDFViewer& v = Open(plain_);
    v.SetZoom(200);  // wider than the view: the horizontal bar shows
    v.SetPageNo(2);
    v.SetHScrollPos(50);
    const int32_t vpos = v.GetVScrollPos(), hpos = v.GetHScrollPos();
    ASSERT_EQ(hpos, 50);
    int changes = 0;
    v.OnChange = [&](TqzPDFViewer&) { ++changes; };
    for (const auto& op : ops) op(v);
    EXPECT_EQ(v.GetPageNo(), 2);
    EXPECT_EQ(v.GetVScrollPos(), vpos);
    EXPECT_EQ(v.GetHScrollPos(), hpos);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(&v, Qt::Key_Right);
    EXPECT_EQ(v.GetHScrollPos(), hpos + 40);
    QTest::keyClick(&v, Qt::Key_Home);
    EXPECT_EQ(v.GetPageNo(), 1);
    QTest::keyClick(&v, Qt::Key_End);
    EXPECT_EQ(v.GetPageNo(), 3);
}

// Tab stays in the viewer only with InteractiveForms on and fields in the
// document; otherwise it moves the focus on, as it does between any two
// controls.
TEST_F(ViewerKeys, TabStaysOnlyWhileThereAreFieldsToMoveBetween) {
    struct TCase {
        const char* name;
        bool form;
        bool interactive;
        bool stays;
    } cases[] = {
        {"fields, interactive", true, true, true},
        {"fields, not interactive", true, false, false},
        {"no fields, interactive", false, true, false},
        {"no fields, not interactive", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqzPDFViewer& v = Open(c.form ? form_ : plain_, c.interactive);
        ASSERT_TRUE(v.hasFocus());
        EXPECT_EQ(v.TakesTab(), c.stays);
        QTest::keyClick(&v, Qt::Key_Tab);
        Settle();
        if (c.stays) {
            EXPECT_FALSE(after_->hasFocus());
            // The field's editor took it, within the viewer.
            EXPECT_TRUE(v.isAncestorOf(QApplication::focusWidget()) || v.hasFocus());
        } else {
            EXPECT_TRUE(after_->hasFocus()) << "Tab went on to the next control";
            v.setFocus();
            QTest::keyClick(&v, Qt::Key_Backtab, Qt::ShiftModifier);
            Settle();
            EXPECT_TRUE(before_->hasFocus()) << "Shift+Tab went back to the one before";
        }
        doc_.Reset();
    }
    // Once the last field is removed from the document shown, Tab leaves
    // the viewer again.
    {
        TqzPDFViewer& v = Open(form_, true);
        ASSERT_TRUE(v.TakesTab());
        for (int i = 0; i < 100 && doc_.GetFormFieldCount() > 0; ++i) doc_.RemoveFormField(1);
        ASSERT_EQ(doc_.GetFormFieldCount(), 0);
        v.setFocus();
        EXPECT_FALSE(v.TakesTab());
        QTest::keyClick(&v, Qt::Key_Tab);
        Settle();
        EXPECT_TRUE(after_->hasFocus()) << "Tab went on to the next control";
        doc_.Reset();
    }
    // An inactive viewer keeps no Tab either.
    TqzPDFViewer& idle = Open({});
    EXPECT_FALSE(idle.TakesTab());
    QTest::keyClick(&idle, Qt::Key_Tab);
    EXPECT_TRUE(after_->hasFocus());
}
