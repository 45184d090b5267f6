#pragma once
// "Document Settings and Preferences": the modal dialog a document
// component shows before a save when ShowSetupDialog is set. Its pages show
// the document information and page count, open-after-save and the e-mail
// settings, security, view and compression. OK writes what was changed to
// the component (open-after-save, the e-mail settings, the document
// information, page layout and mode, viewer preferences, and the
// encryption when the owner turned it on); Cancel writes nothing.
//
// Passwords are typed into masked edits, never shown or logged, and the
// edits are emptied when the dialog closes. Every control has its name as
// object name.

#include "qzBaseDlg.h"
#include "qzCstPDFDocTypes.h"

#include <QColor>
#include <QString>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TqzPDFSettingsDlg : public TqzBaseDlg {
public:
    explicit TqzPDFSettingsDlg(QWidget* AParent = nullptr);

    // Empties the texts and passwords, deselects the view lists, duration
    // "1", no page range.
    void ClearAll();

    // The colours of an edit or list in an enabled and a disabled group.
    static QColor WindowColor();
    static QColor InactiveBorderColor();
    static const QString& OwnerOnlyMessage();
    static const QString& PasswordMismatchMessage();

    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTabWidget* pcSettings;
    // General
    QWidget* tsDocInfo;
    QGroupBox* gbGeneral;
    QCheckBox* chkOpenAfterSave;
    QGroupBox* gbDocInfo;
    QLineEdit *edtCreator, *edtProducer, *edtVersion, *edtNoPages;
    QLineEdit *edtTitle, *edtDocSubject, *edtAuthor, *edtKeywords;
    // Security
    QWidget* tsSecurity;
    QGroupBox* gbEncryption;
    QGroupBox* rgEncryptionLevel;
    QButtonGroup* rgEncryptionLevelItems;  // "40 Bit" 0, "128 Bit" 1
    QGroupBox* gbUserPermissions;
    QListWidget* chklstUserPermissions;
    QLineEdit *edtOwnerPassword, *edtConfirmOwnerPassword, *edtUserPassword, *edtConfirmUserPassword;
    QCheckBox* chkEnableEncryption;
    // View
    QWidget* tsView;
    QGroupBox* GroupBox1;
    QComboBox *cbPageLayout, *cbPageMode;
    QGroupBox* gbPresentationMode;
    QComboBox* cbPageTransitionEffect;
    QLineEdit* edtDur;
    QGroupBox* gbPresentationPageRange;
    QLabel* lblPageExample;
    QRadioButton *rbAllPages, *rbPages;
    QLineEdit* edtPresentationPages;
    QGroupBox* gbViewerPreferences;
    QListWidget* chklstViewerPreferences;
    // Email
    QWidget* tsEmailDoc;
    QGroupBox* GroupBox3;
    QCheckBox* chkEmailAfterSave;
    QGroupBox* gbConnection;
    QLineEdit *edtHost, *edtUserID, *edtPassword;
    QGroupBox* gbAddresses;
    QLineEdit *edtTo, *edtCC, *edtBCC, *edtFrom;
    QGroupBox* gbMessage;
    QLineEdit* edtSubject;
    QPlainTextEdit* memoBody;
    // Compress
    QWidget* tsCompress;
    QGroupBox *gbComp, *gbCompType;
    QComboBox *cbCompType, *cbCompLevel;
    QCheckBox* chkCompressDoc;

    // The handlers, as the controls call them.
    void FormShow();
    void chkEnableEncryptionClick();
    void btnOKClick();
    void chkEmailAfterSaveClick();
    void chkCompressDocClick();
    void cbCompTypeChange();
    void cbPageTransitionEffectChange();
    void cbPageLayoutChange();
    void rbAllPagesClick();
    void rbPagesClick();

    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormCreate();
    void BuildGeneralPage();
    void BuildSecurityPage();
    void BuildViewPage();
    void BuildEmailPage();
    void BuildCompressPage();
    static void SetGroupEnabled(QWidget& AGroup, bool AEnabled);
    // False, with a message, when the owner turned encryption on and a
    // password differs from its confirmation: OK then writes nothing.
    bool CheckPasswords();
    // The document information, view and encryption, where changed.
    void WriteDocument();

    // What FormShow found, so OK writes only what the user changed.
    std::array<QString, 4> FShownInfo;  // title, subject, author, keywords
    int FShownLayout = -1, FShownMode = -1;
    std::array<bool, 6> FShownPrefs{};
};
