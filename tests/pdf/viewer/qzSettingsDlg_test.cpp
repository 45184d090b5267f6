// "Document Settings and Preferences" under QTest: what it shows of the
// component, its controls' rules, what OK writes and what Cancel does not,
// and a save through the dialog checked by the peers (pdfinfo for the
// document information, qpdf --show-encryption for the encryption, qpdf
// --json for page layout and mode).

#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFViewerPreferences.h"
#include "qzSettingsDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// Answers every message box that comes up, keeping its text.
class MessageBoxCloser {
public:
    // A message box run with exec() blocks its caller, but its event loop still delivers timer
    // ticks. Polling every 5 ms can therefore close a box from inside the very call that opened
    // it.
    MessageBoxCloser() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // The cast leaves other modal windows alone, so a settings dialog that is itself modal
            // stays open while this object is alive.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is stored before accept() hides the box. Once hidden it is no longer
                // the active modal widget, so the next tick does not store it twice.
                Seen.push_back(box->text());
                box->accept();
            }
        });
        FTimer.start(5);
    }
    // One entry per box, in order of appearance. The tests compare the whole vector, so a missing
    // or extra message fails as well as a wrong one.
    std::vector<QString> Seen;

private:
    QTimer FTimer;
};

// Runs AAnswer on the settings dialog once it is the modal window.
void AnswerDialog(std::function<void(TqzPDFSettingsDlg&)> AAnswer) {
    // On the heap because this function returns before any dialog is up. Call it ahead of the
    // blocking call that opens the dialog, whose event loop then runs the ticks.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, AAnswer] {
        if (auto* dlg = dynamic_cast<TqzPDFSettingsDlg*>(QApplication::activeModalWidget())) {
            // Stopping first makes the answer a single one: a later tick that still found the
            // dialog modal would run AAnswer again. The timer is emitting its own signal here, so
            // it is released with deleteLater() and not deleted on the spot.
            timer->stop();
            timer->deleteLater();
            AAnswer(*dlg);
        }
    });
    timer->start(5);
}

// Picks an entry the way a user does. setCurrentIndex() does not emit activated(), which Qt
// reserves for user choices, so the signal is emitted by hand to reach whatever is connected to
// it.
void Choose(QComboBox* ACombo, int AIndex) {
    ACombo->setCurrentIndex(AIndex);
    emit ACombo->activated(AIndex);
}

QColor Base(const QWidget* AWidget) { return AWidget->palette().color(QPalette::Base); }

// The PDF is made once for the suite, while doc_ is an ordinary member. GoogleTest builds a new
// fixture object per test, so each test loads the file afresh and settings changed in one do not
// reach the next.
class SettingsDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        // Three identical pages: an empty string for extra page entries, then the content stream.
        // The count comes back as the "3" expected in edtNoPages.
        std::vector<std::pair<std::string, std::string>> pages(3, {"", "BT /F1 24 Tf 72 700 Td (Page) Tj ET"});
        pdf_ = MakePdf(*dir_, "settings", pages);
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ASSERT_FALSE(pdf_.empty());
        ASSERT_TRUE(doc_.LoadFromFile(pdf_));
    }

    // The dialog shown (not modal) for the component.
    std::unique_ptr<TqzPDFSettingsDlg> Show() {
        // Set up doc_ before calling this, as the controls are expected to hold its values once
        // the dialog is shown. As the dialog is not modal, the test goes on and drives the
        // controls directly.
        auto dlg = std::make_unique<TqzPDFSettingsDlg>();
        dlg->SetPDFDoc(&doc_);
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline fs::path pdf_;
    TqzPDFDocument doc_;
};

TEST_F(SettingsDlgTest, ShowingFillsThePagesFromTheComponent) {
    doc_.GetDocInfo()->SetTitle(u"Kurs \u00FCber R");
    doc_.GetDocInfo()->SetAuthor(u"A. Autor");
    doc_.SetPageLayout(TqzPageLayout::plTwoPageLeft);
    doc_.GetViewerPreferences()->SetFitWindow(true);
    const auto dlg = Show();
    EXPECT_EQ(dlg->windowTitle(), "Document Settings and Preferences");
    const QStringList tabs = {"General", "Security", "View", "Email", "Compress"};
    // The loop below checks only the names listed, so the count is what catches an additional tab.
    ASSERT_EQ(dlg->pcSettings->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(dlg->pcSettings->tabText(i), tabs[i]);
    EXPECT_EQ(dlg->pcSettings->currentWidget(), dlg->tsDocInfo);

    EXPECT_EQ(dlg->edtTitle->text(), QString::fromUtf8("Kurs \u00FCber R"));
    EXPECT_EQ(dlg->edtAuthor->text(), "A. Autor");
    EXPECT_EQ(dlg->edtNoPages->text(), "3");
    EXPECT_TRUE(dlg->edtNoPages->isReadOnly());
    EXPECT_FALSE(dlg->edtProducer->text().isEmpty());
    EXPECT_TRUE(dlg->chkOpenAfterSave->isChecked());
    EXPECT_EQ(dlg->cbPageLayout->currentText(), "Two Page Left");
    EXPECT_EQ(dlg->cbPageMode->currentText(), "None");
    EXPECT_EQ(dlg->chklstViewerPreferences->item(3)->text(), "Fit Window");
    EXPECT_EQ(dlg->chklstViewerPreferences->item(3)->checkState(), Qt::Checked);
    // Row 0 was never set, so this shows that the flag set above ticks its own row and not the
    // whole list.
    EXPECT_EQ(dlg->chklstViewerPreferences->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg->cbPageTransitionEffect->count(), 17);
    EXPECT_EQ(dlg->cbPageTransitionEffect->itemText(13), "Dissolve");
    EXPECT_EQ(dlg->edtDur->text(), "1");
    // The button ids count from 0 in the order of the levels: 0 is 40 bit, and the save test picks
    // 128 bit through id 1.
    EXPECT_EQ(dlg->rgEncryptionLevelItems->checkedId(), 0) << "40 Bit";
    EXPECT_FALSE(dlg->chkEnableEncryption->isChecked());
    // The list is looked up by its object name under the group, so this line depends on that name.
    EXPECT_FALSE(dlg->gbEncryption->findChild<QListWidget*>("chklstUserPermissions")->isEnabled());
    // Compress Document checked, which enables the type group: Flate, Fastest.
    EXPECT_TRUE(dlg->chkCompressDoc->isChecked());
    EXPECT_TRUE(dlg->cbCompType->isEnabled());
    EXPECT_EQ(dlg->cbCompType->currentText(), "Flate");
    EXPECT_EQ(dlg->cbCompLevel->currentText(), "Fastest");

    // E-mail after save off: the three groups are disabled, their edits
    // coloured as inactive borders; turning it on enables and whitens them.
    ASSERT_FALSE(doc_.GetEMailAfterSave());
    // The casts give the braced list one element type, QWidget*, which the loop needs because the
    // edits and the memo are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(dlg->edtHost), static_cast<QWidget*>(dlg->edtTo),
                       static_cast<QWidget*>(dlg->memoBody), static_cast<QWidget*>(dlg->edtPassword)}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(Base(w), TqzPDFSettingsDlg::InactiveBorderColor()) << w->objectName().toStdString();
    }
    dlg->chkEmailAfterSave->click();
    EXPECT_TRUE(dlg->edtTo->isEnabled());
    EXPECT_EQ(Base(dlg->edtTo), TqzPDFSettingsDlg::WindowColor());
}

TEST_F(SettingsDlgTest, OnlyTheOwnerChangesTheEncryption) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        bool locked;  // opened with the user password of an encrypted copy
    };
    for (const Case c : {Case{"the owner of a plain file", false}, Case{"a user of an encrypted file", true}}) {
        SCOPED_TRACE(c.name);
        TqzPDFDocument doc;
        if (c.locked) {
            const fs::path locked = dir_->path() / "locked.pdf";
            // The arguments after --encrypt are the user password, the owner password and the key
            // length. A 128-bit key without AES means RC4, which newer qpdf versions write only
            // with --allow-weak-crypto.
            run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--", pdf_.string(),
                 locked.string()});
            ASSERT_TRUE(doc.LoadFromFile(locked, u"user"));
        } else {
            ASSERT_TRUE(doc.LoadFromFile(pdf_));
        }
        ASSERT_EQ(doc.GetIsEncrypted(), c.locked);
        // False in both cases, even for the plain file. Ownership alone therefore cannot decide
        // who may change the encryption; what separates the cases is whether the file is
        // encrypted.
        ASSERT_FALSE(doc.GetIsOwner());
        TqzPDFSettingsDlg dlg;
        dlg.SetPDFDoc(&doc);
        dlg.show();
        // Needed before the clicks: a refused click brings up a message box, and the closer has to
        // be running to answer it.
        MessageBoxCloser boxes;
        dlg.chkEnableEncryption->click();  // on
        EXPECT_TRUE(dlg.chkEnableEncryption->isChecked());
        EXPECT_EQ(dlg.edtOwnerPassword->isEnabled(), !c.locked);
        dlg.chkEnableEncryption->click();  // off again
        EXPECT_EQ(dlg.chkEnableEncryption->isChecked(), c.locked) << "a user cannot uncheck it";
        EXPECT_FALSE(dlg.edtOwnerPassword->isEnabled());
        // For the user each of the two clicks brings the message once, hence two copies; the plain
        // file brings none.
        const std::vector<QString> expected =
            c.locked ? std::vector<QString>(2, TqzPDFSettingsDlg::OwnerOnlyMessage()) : std::vector<QString>{};
        EXPECT_EQ(boxes.Seen, expected);
        // OK writes no encryption for the user: the group stayed disabled.
        const auto before = doc.GetEncryption();
        dlg.btnOK->click();
        // "before" is a copy taken ahead of OK, not a reference, so it cannot change along with
        // the component.
        EXPECT_EQ(doc.GetEncryption().GetOwnerPassword(), before.GetOwnerPassword());
        EXPECT_EQ(doc.GetEncryption().GetEnabled(), before.GetEnabled());
    }
}

TEST_F(SettingsDlgTest, KeyFiltersAndTheViewPageRules) {
    const auto dlg = Show();
    // Widgets on a tab page that is not current are hidden and cannot take the focus, so the View
    // page comes first.
    dlg->pcSettings->setCurrentWidget(dlg->tsView);
    // Duration: digits and backspace only.
    dlg->edtDur->setFocus();
    dlg->edtDur->end(false);
    // The field starts at "1" with the cursor at its end. "a" and "-" are dropped and "5" is
    // appended, giving "15".
    QTest::keyClicks(dlg->edtDur, "a5-");
    EXPECT_EQ(dlg->edtDur->text(), "15");
    QTest::keyClick(dlg->edtDur, Qt::Key_Backspace);
    EXPECT_EQ(dlg->edtDur->text(), "1");
    // Page range: digits, comma and hyphen, each choosing "Pages:".
    ASSERT_TRUE(dlg->rbAllPages->isChecked());
    QTest::keyClicks(dlg->edtPresentationPages, "x");
    EXPECT_TRUE(dlg->rbAllPages->isChecked()) << "a swallowed key chooses nothing";
    QTest::keyClicks(dlg->edtPresentationPages, "3");
    EXPECT_TRUE(dlg->rbPages->isChecked());
    EXPECT_FALSE(dlg->rbAllPages->isChecked());
    QTest::keyClicks(dlg->edtPresentationPages, ",5-7;");
    EXPECT_EQ(dlg->edtPresentationPages->text(), "3,5-7");
    // Choosing all pages empties the range, so the Backspace that follows has nothing to delete.
    // It is the key itself, not a change of text, that chooses "Pages:".
    dlg->rbAllPages->click();
    EXPECT_TRUE(dlg->edtPresentationPages->text().isEmpty());
    // Backspace passes and chooses "Pages:" as well.
    ASSERT_TRUE(dlg->rbAllPages->isChecked());
    QTest::keyClick(dlg->edtPresentationPages, Qt::Key_Backspace);
    EXPECT_TRUE(dlg->rbPages->isChecked());
    EXPECT_FALSE(dlg->rbAllPages->isChecked());
    dlg->edtPresentationPages->setText("12");
    dlg->edtPresentationPages->end(false);
    QTest::keyClick(dlg->edtPresentationPages, Qt::Key_Backspace);
    EXPECT_EQ(dlg->edtPresentationPages->text(), "1");
    dlg->rbAllPages->click();

    // A transition effect other than None keeps the layout at Single Page.
    Choose(dlg->cbPageTransitionEffect, 13);  // Dissolve
    EXPECT_EQ(dlg->cbPageLayout->currentText(), "Single Page");
    Choose(dlg->cbPageLayout, 3);
    EXPECT_EQ(dlg->cbPageLayout->currentText(), "Single Page");
    // With the effect back at None the same choice of entry 3, turned back to Single Page just
    // above, now holds.
    Choose(dlg->cbPageTransitionEffect, 0);
    Choose(dlg->cbPageLayout, 3);
    EXPECT_EQ(dlg->cbPageLayout->currentText(), "Two Column Left");

    // Compression: Runlength has no level; Flate comes back at Maximum.
    Choose(dlg->cbCompType, 1);
    EXPECT_FALSE(dlg->cbCompLevel->isEnabled());
    EXPECT_EQ(dlg->cbCompLevel->currentText(), "None");
    Choose(dlg->cbCompType, 0);
    EXPECT_TRUE(dlg->cbCompLevel->isEnabled());
    // The dialog opens at Fastest, so the level in force before Runlength is not restored.
    EXPECT_EQ(dlg->cbCompLevel->currentText(), "Maximum");
    dlg->chkCompressDoc->click();
    EXPECT_FALSE(dlg->cbCompType->isEnabled());
}

TEST_F(SettingsDlgTest, OkWritesOpenAfterSaveAndTheMailSettings) {
    {
        // Untouched: Open After Save is on.
        const auto dlg = Show();
        // The dialog was opened with show(), so the click is handled before it returns. The closed
        // dialog still exists through the unique_ptr, and its result can be read.
        dlg->btnOK->click();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(doc_.GetOpenAfterSave());
        EXPECT_FALSE(doc_.GetEMailAfterSave());
        EXPECT_TRUE(doc_.GetEMailInfo().RecipientList.isEmpty());
    }
    const auto dlg = Show();
    // Both clicks toggle, so they rely on the opening state: Open After Save on, e-mail off. The
    // mail switch must come before the typing below, since a disabled edit ignores keys.
    dlg->chkOpenAfterSave->click();
    dlg->chkEmailAfterSave->click();
    dlg->edtHost->setText("smtp.example.org");
    dlg->edtUserID->setText("kurs");
    QTest::keyClicks(dlg->edtPassword, "m41l-secret");
    EXPECT_NE(dlg->edtPassword->displayText(), "m41l-secret") << "masked";
    EXPECT_EQ(dlg->edtPassword->echoMode(), QLineEdit::Password);
    // The list is split at the comma and the blank after it is trimmed, giving two recipients. The
    // CC of a single blank gives an empty list, not one blank address.
    dlg->edtTo->setText("a@example.org, b@example.org");
    dlg->edtCC->setText(" ");
    dlg->edtFrom->setText("me@example.org");
    dlg->edtSubject->setText("Unterlagen");
    dlg->memoBody->setPlainText("Anbei die Datei.");
    dlg->btnOK->click();
    EXPECT_FALSE(doc_.GetOpenAfterSave());
    ASSERT_TRUE(doc_.GetEMailAfterSave());
    const TqzEMailInfo& mail = doc_.GetEMailInfo();
    EXPECT_EQ(mail.RecipientList, QStringList({"a@example.org", "b@example.org"}));
    EXPECT_TRUE(mail.CCList.isEmpty());
    EXPECT_EQ(mail.Host, u"smtp.example.org");
    EXPECT_EQ(mail.UserID, u"kurs");
    EXPECT_EQ(mail.Password, u"m41l-secret");
    EXPECT_EQ(mail.FromAddress, u"me@example.org");
    EXPECT_EQ(mail.Subject, u"Unterlagen");
    EXPECT_EQ(mail.Body, QStringList({"Anbei die Datei."}));
    EXPECT_TRUE(dlg->edtPassword->text().isEmpty()) << "no password stays in the closed dialog";
}

// A save through the dialog answered with Cancel writes nothing and leaves
// the component as it was; answered with OK, the saved file has what the
// dialog set, as the peers read it.
TEST_F(SettingsDlgTest, ASaveWritesWhatTheDialogSetAndNothingOnCancel) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    std::vector<std::string> logged;
    // A Qt message handler is a plain function pointer, and only a lambda without captures
    // converts to one. The static pointer lets it reach the local vector.
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->push_back(text.toStdString()); });
    doc_.SetShowSetupDialog(true);
    const fs::path out = dir_->path() / "saved.pdf";
    // Used for both Cancel and OK, so the two runs differ only in how the dialog is closed.
    auto fill = [](TqzPDFSettingsDlg& dlg) {
        dlg.chkOpenAfterSave->setChecked(false);
        dlg.edtTitle->setText(QString::fromUtf8("Einf\u00FChrung in R"));
        dlg.edtDocSubject->setText("Statistik");
        dlg.edtAuthor->setText("R Core");
        dlg.edtKeywords->setText("R, Kurs");
        // A click toggles, so encryption must be off when the dialog opens. It comes before the
        // permissions and passwords because those controls are disabled until it is on.
        dlg.chkEnableEncryption->click();
        dlg.rgEncryptionLevelItems->button(1)->click();  // 128 Bit
        dlg.chklstUserPermissions->item(0)->setCheckState(Qt::Checked);  // Print
        dlg.chklstUserPermissions->item(2)->setCheckState(Qt::Checked);  // Copy
        QTest::keyClicks(dlg.edtOwnerPassword, "own3r-pw");
        QTest::keyClicks(dlg.edtConfirmOwnerPassword, "own3r-pw");
        QTest::keyClicks(dlg.edtUserPassword, "us3r-pw");
        QTest::keyClicks(dlg.edtConfirmUserPassword, "us3r-pw");
        // Entry 3 holds only while the transition effect is None, which fill leaves untouched.
        Choose(dlg.cbPageLayout, 3);  // Two Column Left
        Choose(dlg.cbPageMode, 1);    // Use Outlines
    };

    AnswerDialog([&](TqzPDFSettingsDlg& dlg) {
        fill(dlg);
        dlg.btnCancel->click();
    });
    // With the setup dialog switched on, the save blocks until the dialog is answered, so
    // everything below sees the outcome.
    doc_.SaveToFile(out, false, false);
    EXPECT_FALSE(fs::exists(out)) << "nothing written";
    EXPECT_TRUE(doc_.GetIsLoaded());
    EXPECT_FALSE(doc_.GetOpenAfterSave());
    EXPECT_TRUE(doc_.GetDocInfo()->GetTitle().empty());
    EXPECT_FALSE(doc_.GetEncryption().GetEnabled());
    EXPECT_TRUE(doc_.GetEncryption().GetOwnerPassword().empty());
    EXPECT_EQ(doc_.GetPageLayout(), TqzPageLayout::plNone);
    EXPECT_EQ(doc_.GetPageMode(), TqzPageMode::pmNone);

    // OK with a confirmation that differs: a message, the dialog stays, and
    // once it matches OK goes through.
    MessageBoxCloser boxes;
    bool stayed = false;
    AnswerDialog([&](TqzPDFSettingsDlg& dlg) {
        fill(dlg);
        // Shortens the confirmation from "us3r-pw" to "us3r-p"; the "w" typed later completes it
        // again.
        QTest::keyClick(dlg.edtConfirmUserPassword, Qt::Key_Backspace);
        dlg.btnOK->click();
        // The dialog opens on the General page and fill never changes it, so finding the Security
        // page current shows that the refused OK brought it up.
        stayed = dlg.isVisible() && dlg.pcSettings->currentWidget() == dlg.tsSecurity;
        EXPECT_FALSE(dlg.edtOwnerPassword->displayText().contains("own3r"));
        QTest::keyClicks(dlg.edtConfirmUserPassword, "w");
        dlg.btnOK->click();
    });
    doc_.SaveToFile(out, false, false);
    EXPECT_TRUE(stayed);
    // Exactly one message: the second OK, with matching passwords, raised none.
    EXPECT_EQ(boxes.Seen, std::vector<QString>{TqzPDFSettingsDlg::PasswordMismatchMessage()});
    ASSERT_TRUE(fs::exists(out));

    const std::string info = run({"pdfinfo", "-enc", "UTF-8", "-upw", "us3r-pw", out.string()}).out;
    EXPECT_NE(info.find("Title:           Einf\u00FChrung in R\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Statistik\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          R Core\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        R, Kurs\n"), std::string::npos) << info;
    // Opened with the owner password, since at revision 3 the user password can be recovered from
    // it; that is how qpdf can print it here.
    const std::string enc = run({"qpdf", "--password=own3r-pw", "--show-encryption", out.string()}).out;
    EXPECT_NE(enc.find("R = 3\n"), std::string::npos) << enc;
    EXPECT_NE(enc.find("User password = us3r-pw\n"), std::string::npos) << enc;
    EXPECT_NE(enc.find("Supplied password is owner password"), std::string::npos) << enc;
    EXPECT_NE(enc.find("print low resolution: allowed"), std::string::npos) << enc;
    EXPECT_NE(enc.find("extract for any purpose: allowed"), std::string::npos) << enc;
    // Only Print and Copy were ticked, so this checks that a permission left unticked is really
    // denied.
    EXPECT_NE(enc.find("modify other: not allowed"), std::string::npos) << enc;
    const std::string json = run({"qpdf", "--password=us3r-pw", "--json", out.string()}).out;
    EXPECT_NE(json.find("\"/PageLayout\": \"/TwoColumnLeft\""), std::string::npos);
    EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);

    // The handler writes through sink into the local vector, so the earlier one is put back before
    // that vector goes away and before it is read.
    qInstallMessageHandler(previous);
    for (const std::string& line : logged) {
        // Searching for the first part of each password also catches a shortened one, such as the
        // "us3r-p" of the refused attempt.
        EXPECT_EQ(line.find("own3r"), std::string::npos) << line;
        EXPECT_EQ(line.find("us3r"), std::string::npos) << line;
    }
}

}  // namespace
