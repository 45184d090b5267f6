// The viewer's print commands: the pop-up menu's Print item and Ctrl+Print
// print the document through the printer component after its dialog (here
// answered by the test), a cancelled dialog prints nothing, and the view's
// picture prints through a given printer.

#include "PrintFixtures.h"
#include "ViewerSuite.h"
#include "qzPDFPrinter.h"

#include "MessageBox.h"

#include <QMenu>

#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {


class ViewerPrint : public ViewerSuite {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir_ = std::make_unique<TempDir>();
        pdf_ = NumberedPdf(*dir_, "Manual", 3);
    }
    void SetUp() override {
        ViewerSuite::SetUp();
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        ORIVANT_REQUIRE_TOOL("pdftoppm");
    }
    // The dialog's answer: print to out as PDF (or cancel), noting what the
    // viewer's printer was set up with.
    void Answer(TqzPDFViewer& v, const fs::path& out, bool accept) {
        v.OnPrintDialog = [this, out, accept](TqzPDFPrinter& p) {
            ++asked;
            autoRotate = p.GetAutoRotate();
            fitted = p.GetScaling() == TqzPDFPageScaling::psFitPage;
            p.Printer().setOutputFormat(QPrinter::PdfFormat);
            p.Printer().setOutputFileName(QString::fromStdString(out.string()));
            // No margins, so a sheet tells its page as the fixtures compare.
            p.Printer().setFullPage(true);
            p.Printer().setPageLayout(
                QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            return accept;
        };
    }
    int asked = 0;
    bool autoRotate = false, fitted = false;
};

QAction* Item(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(ViewerPrint, MenuPrintItemPrintsEveryPageAfterTheDialog) {
    TqzPDFViewer& v = Open();
    const fs::path out = dir_->path() / "menu.pdf";
    Answer(v, out, true);
    std::unique_ptr<QMenu> menu(v.DefaultPopup());
    QAction* print = Item(*menu, QStringLiteral("Print"));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(autoRotate);
    EXPECT_TRUE(fitted);
    EXPECT_EQ(PdfPages(out), 3);
    const std::vector<QImage> sources = PeerPages(pdf_, 24);
    std::vector<int> order;
    for (const QImage& sheet : PeerPages(out, 24)) order.push_back(WhichPage(sheet, sources));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ViewerPrint, CtrlPrintKeyPrintsAndACancelledDialogPrintsNothing) {
    TqzPDFViewer& v = Open();
    const fs::path cancelled = dir_->path() / "cancelled.pdf";
    Answer(v, cancelled, false);
    std::unique_ptr<QMenu> menu(v.DefaultPopup());
    Item(*menu, QStringLiteral("Print"))->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(cancelled));

    const fs::path keyed = dir_->path() / "keyed.pdf";
    Answer(v, keyed, true);
    QTest::keyClick(&v, Qt::Key_Print, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(PdfPages(keyed), 3);
}

// A job that cannot start is told: in the status text and in a message box
// (a printer that refuses its output here; a missing printer fails alike).
TEST_F(ViewerPrint, PrintFailureBecomesTheStatusTextAndAMessage) {
    std::vector<orivant::platform::MessageBoxRequest> boxes;
    struct Restore {
        orivant::platform::MessageBoxHandler previous;
        ~Restore() { orivant::platform::SetMessageBoxHandler(previous); }
    } restore{orivant::platform::SetMessageBoxHandler(
        [&](const orivant::platform::MessageBoxRequest& r) { boxes.push_back(r); })};
    TqzPDFViewer& v = Open();
    Answer(v, dir_->path() / "no-folder" / "x.pdf", true);
    std::unique_ptr<QMenu> menu(v.DefaultPopup());
    Item(*menu, QStringLiteral("Print"))->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(v.GetStatus().contains(QStringLiteral("could not start"))) << v.GetStatus().toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, orivant::platform::MessageBoxIcon::Error);
    EXPECT_NE(boxes[0].text.find("could not be printed"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("could not start"), std::string::npos) << boxes[0].text;

    // Ctrl+Print the same; a cancelled dialog says nothing.
    QTest::keyClick(&v, Qt::Key_Print, Qt::ControlModifier);
    EXPECT_EQ(boxes.size(), 2u);
    Answer(v, dir_->path() / "cancel.pdf", false);
    Item(*menu, QStringLiteral("Print"))->trigger();
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ViewerPrint, GivenPrintersPrintTheDocumentAndTheView) {
    TqzPDFViewer& v = Open(QSize(700, 500));
    const fs::path doc = dir_->path() / "given.pdf";
    TqzPDFPrinter printer(nullptr, PdfPrinter(doc));
    printer.SetShowSetupDialog(false);
    v.PrintDoc(&printer);
    EXPECT_EQ(printer.GetPDFDocument(), &doc_);
    EXPECT_EQ(PdfPages(doc), 3);

    const fs::path view = dir_->path() / "view.pdf";
    TqzPDFPrinter viewPrinter(nullptr, PdfPrinter(view));
    viewPrinter.SetShowSetupDialog(false);
    v.PrintCurrentView(&viewPrinter);
    EXPECT_EQ(PdfPages(view), 1);
    // Page 1's bar is in view: the sheet is not blank.
    const std::vector<QImage> sheet = PeerPages(view, 24);
    ASSERT_EQ(sheet.size(), 1u);
    bool dark = false;
    for (int y = 0; y < sheet[0].height() && !dark; ++y)
        for (int x = 0; x < sheet[0].width() && !dark; ++x) dark = qGray(sheet[0].pixel(x, y)) < 64;
    EXPECT_TRUE(dark);
}

}  // namespace
