// The wheel acts on the control under the pointer: a wheel event that
// reaches another control (the one with the keyboard focus, as some
// platforms deliver it) is handed to the viewer under the pointer, which
// scrolls, or zooms with Ctrl, without having the focus.

#include "ViewerSuite.h"
#include "qzPDFViewer.h"
#include "qzWheelHook.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

class WheelHookTest : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        std::vector<std::pair<std::string, std::string>> pages(4, {"", "BT /F1 24 Tf 72 700 Td (Page) Tj ET"});
        pdf_ = MakePdf(*dir_, "wheel", pages);
    }

    // A window with an edit that has the focus above an active viewer.
    void SetUp() override {
        ViewerSuite::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        edit_ = new QLineEdit;
        viewer_ = std::make_unique<TqzPDFViewer>();
        layout->addWidget(edit_);
        layout->addWidget(viewer_.get());
        window_->resize(700, 600);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoomType(TqzStdZoomType::sztActualSize);
        viewer_->SetActive(true);
        edit_->setFocus();
        QTest::qWait(10);
        ASSERT_TRUE(edit_->hasFocus());
    }
    void TearDown() override {
        viewer_.release();  // the window owns it
        window_.reset();
        InstallWheelHook();
        ViewerSuite::TearDown();
    }

    // One wheel turn with the pointer over the viewer's pages, delivered to
    // AReceiver.
    void Wheel(QWidget& AReceiver, int ADelta, Qt::KeyboardModifiers AKeys) {
        const QPoint global = viewer_->viewport()->mapToGlobal(viewer_->viewport()->rect().center());
        QWheelEvent event(AReceiver.mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, ADelta),
                          Qt::NoButton, AKeys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&AReceiver, &event);
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* edit_ = nullptr;
};

TEST_F(WheelHookTest, TheViewerUnderThePointerTakesTheWheelWithoutTheFocus) {
    ASSERT_TRUE(WheelHookInstalled());
    ASSERT_EQ(QApplication::widgetAt(viewer_->viewport()->mapToGlobal(viewer_->viewport()->rect().center())),
              viewer_->PageManager().SurfaceOf(1))
        << "the pointer rests on the first page";
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
        int delta;
        int scrolled;    // pixels down
        double zoom;     // afterwards
    };
    const Case cases[] = {
        {"a notch away from the user scrolls down 120 pixels", Qt::NoModifier, -120, 120, 100},
        {"a notch towards the user scrolls back up", Qt::NoModifier, 120, -120, 100},
        {"Ctrl and a notch away zooms in one step", Qt::ControlModifier, 120, 0, 150},
        {"Ctrl and a notch towards the user zooms out one step", Qt::ControlModifier, -120, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = viewer_->GetVScrollPos();
        Wheel(*edit_, c.delta, c.keys);
        EXPECT_EQ(viewer_->GetVScrollPos() - before, c.scrolled);
        EXPECT_DOUBLE_EQ(viewer_->GetZoom(), c.zoom);
        EXPECT_TRUE(edit_->hasFocus()) << "the focus stays where it was";
        EXPECT_FALSE(viewer_->hasFocus());
    }
}

TEST_F(WheelHookTest, WithoutTheHookTheWheelStaysWithTheControlItWasSentTo) {
    RemoveWheelHook();
    ASSERT_FALSE(WheelHookInstalled());
    Wheel(*edit_, -120, Qt::NoModifier);
    Wheel(*edit_, 120, Qt::ControlModifier);
    EXPECT_EQ(viewer_->GetVScrollPos(), 0);
    EXPECT_DOUBLE_EQ(viewer_->GetZoom(), 100);
    // A second viewer puts back one hook, which the first viewer uses too.
    TqzPDFViewer other;
    EXPECT_TRUE(WheelHookInstalled());
    Wheel(*edit_, -120, Qt::NoModifier);
    EXPECT_EQ(viewer_->GetVScrollPos(), 120);
}

TEST_F(WheelHookTest, AModalDialogKeepsTheWheelFromTheWindowItBlocks) {
    QDialog dialog(window_.get());
    auto* field = new QLineEdit(&dialog);
    dialog.setModal(true);
    dialog.setGeometry(window_->geometry().right() + 50, window_->geometry().top(), 200, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    Wheel(*field, -120, Qt::NoModifier);
    Wheel(*field, 120, Qt::ControlModifier);
    EXPECT_EQ(viewer_->GetVScrollPos(), 0);
    EXPECT_DOUBLE_EQ(viewer_->GetZoom(), 100);
}

}  // namespace
