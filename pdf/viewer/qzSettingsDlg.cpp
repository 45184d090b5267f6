/*
 * Builds a five-tab modal dialog, fills it from a document each time it is shown and writes the
 * user's changes back on OK. The constructor creates every control once; showEvent then runs
 * FormShow, which loads the values and keeps a copy of them in the FShown members. btnOKClick
 * checks the passwords first, then stores the settings, and WriteDocument compares the controls
 * with those copies, so FormShow must have run before it. Closing goes through done(), which wipes
 * the password edits, so anything needed from them has to be read earlier. Reading and writing
 * both hold the document's lock.
 */
#include "qzSettingsDlg.h"

#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFViewerPreferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <mutex>

namespace {
// Row i of this list and entry i of kPermissionTypes belong together: WriteDocument turns a ticked
// row into a permission by index alone. Add, remove or move an item in both arrays at once.
const QStringList kPermissionItems = {"Print",     "Modify",    "Copy",
                                      "Annotation", "Form Fill", "Accessebility",
                                      "Document Assembly", "High Resolution Printing"};
// The permission each item of the list stands for.
constexpr TqzUserPermissionsType kPermissionTypes[] = {
    TqzUserPermissionsType::AllowPrint,         TqzUserPermissionsType::AllowModify,
    TqzUserPermissionsType::AllowCopy,          TqzUserPermissionsType::AllowAnnotation,
    TqzUserPermissionsType::AllowFormFill,      TqzUserPermissionsType::AllowAccessibility,
    TqzUserPermissionsType::AllowDocAssembly,   TqzUserPermissionsType::AllowHighResPrint};
// The position in this list is cast straight to TqzPageLayout and back, so the order has to follow
// the values of that enumeration. Rewording an item is harmless, reordering is not.
const QStringList kLayoutItems = {"None", "Single Page", "One Column", "Two Column Left", "Two Column Right",
                                  "Two Page Left", "Two Page Right"};
// Tied by position to TqzPageMode in the same way as the layouts above.
const QStringList kModeItems = {"None", "Use Outlines", "Use Thumbs", "Full Screen", "Use Attachments",
                                "Use Optional Content"};
// Index 0 has to stay "None": cbPageTransitionEffectChange takes every index above 0 as a real
// effect.
const QStringList kTransitionItems = {"None",
                                      "Split Horizontal Inward",
                                      "Split Horizontal Outward",
                                      "Split Vertical Inward",
                                      "Split Vertical Outward",
                                      "Blinds Horizontal",
                                      "Blinds Vertical",
                                      "Box Inward",
                                      "Box Outward",
                                      "Wipe Left To Right",
                                      "Wipe Bottom To Top",
                                      "Wipe Right To Left",
                                      "Wipe Top To Bottom",
                                      "Dissolve",
                                      "Glitter Left To Right",
                                      "Glitter Top To Bottom",
                                      "Glitter Top-Left To Bottom-Right"};
// Six items in the order of FShownPrefs, of the getters in FormShow and of the setters in
// WriteDocument. All four are matched by index, so a new preference has to be added at the same
// place in each.
const QStringList kPreferenceItems = {"Hide Toolbars", "Hide Menu Bar", "Hide Window UI",
                                      "Fit Window",    "Center Window", "Display Document Title"};
// Index of "Single Page" in kLayoutItems.
constexpr int kSinglePage = 1;
// Indexes in the list of cbCompType, valid only while BuildCompressPage adds its items in this
// order.
constexpr int kFlate = 0, kRunlength = 1;
// Indexes in cbCompLevel. Index 2, "Normal", has no constant because no handler selects it.
constexpr int kLevelNone = 0, kLevelFastest = 1, kLevelMaximum = 3;

// Hands back the pointer it was given, with its own type, so a control can be created, named and
// stored in its member in one expression.
template <class T>
T* Named(T* AWidget, const char* AName) {
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}

// The edit is created without a parent. It gets one, and with it an owner, when a layout installed
// on a widget takes it in; an edit that is never added to a layout would leak.
QLineEdit* Edit(const char* AName, bool AReadOnly = false) {
    auto* edit = Named(new QLineEdit, AName);
    edit->setReadOnly(AReadOnly);
    return edit;
}

// A masked edit: the text is never shown, copied or offered to input
// methods that remember what is typed.
QLineEdit* PasswordEdit(const char* AName) {
    auto* edit = Edit(AName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

QListWidget* CheckList(const char* AName, const QStringList& AItems) {
    auto* list = Named(new QListWidget, AName);
    for (const QString& text : AItems) {
        // Passing the list as parent also appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(text, list);
        // Without the selectable flag a row can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // Needed even though unchecked sounds like the default: Qt draws a check box only for an
        // item that has a check state set.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

QComboBox* DropDown(const char* AName, const QStringList& AItems) {
    auto* combo = Named(new QComboBox, AName);
    combo->addItems(AItems);
    return combo;
}

// The label gets an object name as well, so it can be found like the other controls. The form
// layout passes label and field on to the widget it lays out, which then owns both.
void AddRow(QFormLayout& AForm, const char* ALabelName, const QString& ACaption, QWidget* AField) {
    AForm.addRow(Named(new QLabel(ACaption), ALabelName), AField);
}

// AIndex must be an existing row, since item() returns null outside the list and the result is
// used unchecked. SetChecked has the same precondition.
bool Checked(const QListWidget& AList, int AIndex) { return AList.item(AIndex)->checkState() == Qt::Checked; }
void SetChecked(QListWidget& AList, int AIndex, bool AValue) {
    AList.item(AIndex)->setCheckState(AValue ? Qt::Checked : Qt::Unchecked);
}

// Splits at commas, trims each part and drops what is then empty. "x, ,y," splits into "x", " "
// and "y"; the middle part trims to nothing, which leaves "x" and "y". SkipEmptyParts alone would
// keep the blank one. An empty text gives an empty list.
QStringList CommaList(const QString& AText) {
    QStringList items;
    for (const QString& part : AText.split(u',', Qt::SkipEmptyParts))
        if (const QString item = part.trimmed(); !item.isEmpty()) items.append(item);
    return items;
}

std::u16string Text(const QLineEdit& AEdit) { return AEdit.text().toStdU16String(); }
}  // namespace

QColor TqzPDFSettingsDlg::WindowColor() { return QColor(0xFF, 0xFF, 0xFF); }
QColor TqzPDFSettingsDlg::InactiveBorderColor() { return QColor(0xD4, 0xD0, 0xC8); }

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid. PasswordMismatchMessage works the same way.
const QString& TqzPDFSettingsDlg::OwnerOnlyMessage() {
    static const QString text = QStringLiteral("Only the owner can change the encryption settings");
    return text;
}

const QString& TqzPDFSettingsDlg::PasswordMismatchMessage() {
    static const QString text = QStringLiteral("A password and its confirmation differ");
    return text;
}

TqzPDFSettingsDlg::TqzPDFSettingsDlg(QWidget* AParent) : TqzBaseDlg(AParent) { FormCreate(); }

void TqzPDFSettingsDlg::FormCreate() {
    setWindowTitle(QStringLiteral("Document Settings and Preferences"));
    setModal(true);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    setFont(font);
    resize(364, 449);

    pcSettings = Named(new QTabWidget, "pcSettings");
    // Each Build method adds its tab to pcSettings, so the tab widget has to exist first, and the
    // order of these calls is the order of the tabs.
    BuildGeneralPage();
    BuildSecurityPage();
    BuildViewPage();
    BuildEmailPage();
    BuildCompressPage();
    btnOK = Named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel")), "btnCancel");
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcSettings);
    layout->addLayout(buttons);
    // OK goes through btnOKClick and not directly to accept(), so that a failed password check can
    // leave the dialog open. Cancel needs no check and rejects at once.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The groups start greyed out, which can only be done once their pages exist, as
    // SetGroupEnabled walks the finished child widgets. FormShow sets the state again for the
    // document at hand.
    SetGroupEnabled(*gbEncryption, false);
    for (QGroupBox* group : {gbConnection, gbAddresses, gbMessage}) SetGroupEnabled(*group, false);
    SetGroupEnabled(*gbCompType, false);
    btnOK->setFocus();
}

void TqzPDFSettingsDlg::BuildGeneralPage() {
    tsDocInfo = Named(new QWidget, "tsDocInfo");
    gbGeneral = Named(new QGroupBox, "gbGeneral");
    chkOpenAfterSave = Named(new QCheckBox(QStringLiteral("Open After Save")), "chkOpenAfterSave");
    chkOpenAfterSave->setChecked(true);
    (new QVBoxLayout(gbGeneral))->addWidget(chkOpenAfterSave);
    gbDocInfo = Named(new QGroupBox(QStringLiteral("Document Information")), "gbDocInfo");
    auto* form = new QFormLayout(gbDocInfo);
    // Read-only edits, not labels, so the user can still select and copy the text. WriteDocument
    // writes none of these four back.
    edtCreator = Edit("edtCreator", true);
    edtProducer = Edit("edtProducer", true);
    edtVersion = Edit("edtVersion", true);
    edtNoPages = Edit("edtNoPages", true);
    edtTitle = Edit("edtTitle");
    edtDocSubject = Edit("edtDocSubject");
    edtAuthor = Edit("edtAuthor");
    edtKeywords = Edit("edtKeywords");
    AddRow(*form, "lblTitle", QStringLiteral("Title:"), edtTitle);
    AddRow(*form, "lblDocSubject", QStringLiteral("Subject:"), edtDocSubject);
    AddRow(*form, "lblAuthor", QStringLiteral("Author:"), edtAuthor);
    AddRow(*form, "lblKeywords", QStringLiteral("Keywords:"), edtKeywords);
    AddRow(*form, "lblCreator", QStringLiteral("Creator:"), edtCreator);
    AddRow(*form, "lblProducer", QStringLiteral("Producer: "), edtProducer);
    AddRow(*form, "lblPDFVer", QStringLiteral("PDF Version:"), edtVersion);
    AddRow(*form, "lblNoOfPages", QStringLiteral("No. of Pages:"), edtNoPages);
    auto* page = new QVBoxLayout(tsDocInfo);
    page->addWidget(gbGeneral);
    page->addWidget(gbDocInfo);
    pcSettings->addTab(tsDocInfo, QStringLiteral("General"));
}

void TqzPDFSettingsDlg::BuildSecurityPage() {
    tsSecurity = Named(new QWidget, "tsSecurity");
    chkEnableEncryption = Named(new QCheckBox(QStringLiteral("Encrypt Document ")), "chkEnableEncryption");
    // A click of the user, not a change made by the dialog itself.
    connect(chkEnableEncryption, &QCheckBox::clicked, this, [this] { chkEnableEncryptionClick(); });
    gbEncryption = Named(new QGroupBox, "gbEncryption");
    rgEncryptionLevel = Named(new QGroupBox(QStringLiteral(" Encryption Level ")), "rgEncryptionLevel");
    // Not a widget but a helper that gives the radio buttons their ids; the dialog owns it.
    rgEncryptionLevelItems = new QButtonGroup(this);
    auto* levels = new QHBoxLayout(rgEncryptionLevel);
    for (const QString& text : {QStringLiteral("40 Bit"), QStringLiteral("128 Bit")}) {
        auto* button = new QRadioButton(text);
        // The id is the number of buttons already in the group, taken before this one is added: 0
        // for "40 Bit", 1 for "128 Bit". WriteDocument reads the level back from that id, so the
        // order of the texts matters.
        rgEncryptionLevelItems->addButton(button, rgEncryptionLevelItems->buttons().size());
        levels->addWidget(button);
    }
    rgEncryptionLevelItems->button(0)->setChecked(true);
    gbUserPermissions = Named(new QGroupBox(QStringLiteral("User Permissions")), "gbUserPermissions");
    chklstUserPermissions = CheckList("chklstUserPermissions", kPermissionItems);
    (new QVBoxLayout(gbUserPermissions))->addWidget(chklstUserPermissions);
    edtOwnerPassword = PasswordEdit("edtOwnerPassword");
    edtConfirmOwnerPassword = PasswordEdit("edtConfirmOwnerPassword");
    edtUserPassword = PasswordEdit("edtUserPassword");
    edtConfirmUserPassword = PasswordEdit("edtConfirmUserPassword");
    // This form has no parent yet. Adding it to the group's layout below makes the password edits
    // children of gbEncryption, and only then can SetGroupEnabled find them.
    auto* passwords = new QFormLayout;
    AddRow(*passwords, "lblOwnerPswd", QStringLiteral("Owner Password:"), edtOwnerPassword);
    AddRow(*passwords, "lblConfirmOwnerPswd", QStringLiteral("Confirm Owner Password:"), edtConfirmOwnerPassword);
    AddRow(*passwords, "lblUserPswd", QStringLiteral("User Password:"), edtUserPassword);
    AddRow(*passwords, "lblConfirmUserPswd", QStringLiteral("Confirm User Password:"), edtConfirmUserPassword);
    auto* group = new QVBoxLayout(gbEncryption);
    group->addWidget(rgEncryptionLevel);
    group->addWidget(gbUserPermissions);
    group->addLayout(passwords);
    auto* page = new QVBoxLayout(tsSecurity);
    page->addWidget(chkEnableEncryption);
    page->addWidget(gbEncryption);
    pcSettings->addTab(tsSecurity, QStringLiteral("Security"));
}

void TqzPDFSettingsDlg::BuildViewPage() {
    tsView = Named(new QWidget, "tsView");
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    cbPageLayout = DropDown("cbPageLayout", kLayoutItems);
    cbPageMode = DropDown("cbPageMode", kModeItems);
    auto* lists = new QFormLayout(GroupBox1);
    AddRow(*lists, "lblPageLayout", QStringLiteral("Page Layout"), cbPageLayout);
    AddRow(*lists, "lblPageMode", QStringLiteral("Page Mode"), cbPageMode);
    // activated is sent for a choice of the user only, so the setCurrentIndex() calls in FormShow
    // and in the handlers themselves do not start a handler.
    connect(cbPageLayout, &QComboBox::activated, this, [this] { cbPageLayoutChange(); });

    gbPresentationMode = Named(new QGroupBox(QStringLiteral("Presentation Mode")), "gbPresentationMode");
    cbPageTransitionEffect = DropDown("cbPageTransitionEffect", kTransitionItems);
    connect(cbPageTransitionEffect, &QComboBox::activated, this, [this] { cbPageTransitionEffectChange(); });
    edtDur = Edit("edtDur");
    // The validator also covers text that arrives without a key press, such as a paste, which
    // eventFilter does not look at. The edit is its parent and deletes it.
    edtDur->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtDur));
    // Lets eventFilter see each key before the edit does.
    edtDur->installEventFilter(this);
    auto* duration = new QHBoxLayout;
    duration->addWidget(edtDur);
    duration->addWidget(Named(new QLabel(QStringLiteral("Secs")), "lblSecs"));
    auto* presentation = new QFormLayout(gbPresentationMode);
    AddRow(*presentation, "lblPageTransitionEffect", QStringLiteral("Page Transition Effect:"),
           cbPageTransitionEffect);
    presentation->addRow(Named(new QLabel(QStringLiteral("Page Transition Duration:")), "lblPageTransitionDur"),
                         duration);

    gbPresentationPageRange =
        Named(new QGroupBox(QStringLiteral("Presentation Page range")), "gbPresentationPageRange");
    lblPageExample = Named(new QLabel(QStringLiteral(
                               "Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12")),
                           "lblPageExample");
    lblPageExample->setWordWrap(true);
    rbAllPages = Named(new QRadioButton(QStringLiteral("All Pages")), "rbAllPages");
    rbPages = Named(new QRadioButton(QStringLiteral("Pages:")), "rbPages");
    rbAllPages->setChecked(true);
    edtPresentationPages = Edit("edtPresentationPages");
    // The pattern limits which characters may appear, not how they are arranged into pages and
    // ranges.
    edtPresentationPages->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,-]*")), edtPresentationPages));
    edtPresentationPages->installEventFilter(this);
    connect(rbAllPages, &QRadioButton::clicked, this, [this] { rbAllPagesClick(); });
    connect(rbPages, &QRadioButton::clicked, this, [this] { rbPagesClick(); });
    auto* range = new QVBoxLayout(gbPresentationPageRange);
    range->addWidget(lblPageExample);
    range->addWidget(rbAllPages);
    auto* pages = new QHBoxLayout;
    pages->addWidget(rbPages);
    pages->addWidget(edtPresentationPages);
    range->addLayout(pages);

    gbViewerPreferences = Named(new QGroupBox(QStringLiteral("Viewer Preferences")), "gbViewerPreferences");
    chklstViewerPreferences = CheckList("chklstViewerPreferences", kPreferenceItems);
    (new QVBoxLayout(gbViewerPreferences))->addWidget(chklstViewerPreferences);

    auto* page = new QVBoxLayout(tsView);
    for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(gbPresentationMode),
                       static_cast<QWidget*>(gbPresentationPageRange), static_cast<QWidget*>(gbViewerPreferences)})
        page->addWidget(w);
    pcSettings->addTab(tsView, QStringLiteral("View"));
}

void TqzPDFSettingsDlg::BuildEmailPage() {
    // All three groups below the check box are switched together by chkEmailAfterSaveClick.
    tsEmailDoc = Named(new QWidget, "tsEmailDoc");
    GroupBox3 = Named(new QGroupBox, "GroupBox3");
    chkEmailAfterSave = Named(new QCheckBox(QStringLiteral("Email After Save")), "chkEmailAfterSave");
    // Follows every change, the dialog's own included (FormShow relies on it).
    connect(chkEmailAfterSave, &QCheckBox::toggled, this, [this] { chkEmailAfterSaveClick(); });
    (new QVBoxLayout(GroupBox3))->addWidget(chkEmailAfterSave);
    gbConnection = Named(new QGroupBox, "gbConnection");
    edtHost = Edit("edtHost");
    edtUserID = Edit("edtUserID");
    edtPassword = PasswordEdit("edtPassword");
    auto* connection = new QFormLayout(gbConnection);
    AddRow(*connection, "lblHost", QStringLiteral("Host:"), edtHost);
    AddRow(*connection, "lblUserID", QStringLiteral("UserID:"), edtUserID);
    AddRow(*connection, "lblPassword", QStringLiteral("Password:"), edtPassword);
    gbAddresses = Named(new QGroupBox, "gbAddresses");
    edtTo = Edit("edtTo");
    edtCC = Edit("edtCC");
    edtBCC = Edit("edtBCC");
    edtFrom = Edit("edtFrom");
    auto* addresses = new QFormLayout(gbAddresses);
    AddRow(*addresses, "lblTo", QStringLiteral("To:"), edtTo);
    AddRow(*addresses, "lblCC", QStringLiteral("CC:"), edtCC);
    AddRow(*addresses, "lblBCC", QStringLiteral("BCC:"), edtBCC);
    AddRow(*addresses, "lblFrom", QStringLiteral("From:"), edtFrom);
    gbMessage = Named(new QGroupBox, "gbMessage");
    edtSubject = Edit("edtSubject");
    memoBody = Named(new QPlainTextEdit, "memoBody");
    auto* message = new QFormLayout(gbMessage);
    AddRow(*message, "lblSubject", QStringLiteral("Subject:"), edtSubject);
    AddRow(*message, "lblMessage", QStringLiteral("Message:"), memoBody);
    auto* page = new QVBoxLayout(tsEmailDoc);
    for (QWidget* w : {GroupBox3, gbConnection, gbAddresses, gbMessage}) page->addWidget(w);
    pcSettings->addTab(tsEmailDoc, QStringLiteral("Email"));
}

void TqzPDFSettingsDlg::BuildCompressPage() {
    tsCompress = Named(new QWidget, "tsCompress");
    gbComp = Named(new QGroupBox, "gbComp");
    chkCompressDoc = Named(new QCheckBox(QStringLiteral("Compress Document")), "chkCompressDoc");
    // Checked before the signal is connected: the handler works on gbCompType, which is not
    // created until a few lines further down.
    chkCompressDoc->setChecked(true);
    // toggled also reports changes made by code, so the group follows the box whoever changes it.
    connect(chkCompressDoc, &QCheckBox::toggled, this, [this] { chkCompressDocClick(); });
    (new QVBoxLayout(gbComp))->addWidget(chkCompressDoc);
    gbCompType = Named(new QGroupBox, "gbCompType");
    cbCompType = DropDown("cbCompType", {QStringLiteral("Flate"), QStringLiteral("Runlength")});
    cbCompLevel = DropDown("cbCompLevel", {QStringLiteral("None"), QStringLiteral("Fastest"),
                                           QStringLiteral("Normal"), QStringLiteral("Maximum")});
    connect(cbCompType, &QComboBox::activated, this, [this] { cbCompTypeChange(); });
    auto* form = new QFormLayout(gbCompType);
    AddRow(*form, "lblCompType", QStringLiteral("Compression Type"), cbCompType);
    AddRow(*form, "lblCompLevel", QStringLiteral("Compression Level"), cbCompLevel);
    auto* page = new QVBoxLayout(tsCompress);
    page->addWidget(gbComp);
    page->addWidget(gbCompType);
    pcSettings->addTab(tsCompress, QStringLiteral("Compress"));
}

// Enables or disables the widgets inside AGroup at every depth, nested groups and their radio
// buttons included, because findChildren searches recursively. The enabled flag of AGroup itself
// is left as it is.
void TqzPDFSettingsDlg::SetGroupEnabled(QWidget& AGroup, bool AEnabled) {
    for (QWidget* child : AGroup.findChildren<QWidget*>()) {
        // Only fields that paint a background of their own are recoloured; labels and buttons are
        // just enabled or disabled.
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QListWidget*>(child) || qobject_cast<QPlainTextEdit*>(child)) {
            QPalette palette = child->palette();
            // Without a colour group argument setColor() sets the colour for the active, inactive
            // and disabled states alike, so a disabled field really shows the grey.
            palette.setColor(QPalette::Base, AEnabled ? WindowColor() : InactiveBorderColor());
            child->setPalette(palette);
        }
        child->setEnabled(AEnabled);
    }
}

// Each show event loads the pages afresh, so the dialog object can be used for several showings.
void TqzPDFSettingsDlg::showEvent(QShowEvent* Event) {
    TqzBaseDlg::showEvent(Event);
    FormShow();
}

// Fills the controls and records what it put there. It also works without a document: the
// information is then empty, layout and mode are 0 and the preferences are all off.
void TqzPDFSettingsDlg::FormShow() {
    pcSettings->setCurrentWidget(tsDocInfo);
    TqzCustomPDFDocument* doc = PDFDoc();
    // The information and preference objects work on the engine document
    // directly: a viewer's rendering thread may be inside it.
    std::unique_lock<std::recursive_mutex> lock;
    // unique_lock can start out empty, which covers the case without a document. Once taken, the
    // lock is held to the end of the function, because layout, mode and preferences are read from
    // the document further down.
    if (doc) lock = std::unique_lock<std::recursive_mutex>(doc->DocumentLock());
    // Reset first, so a document without an information object does not show the texts of an
    // earlier showing.
    FShownInfo = {};
    if (doc) {
        if (TqzPDFInfo* info = doc->GetDocInfo()) {
            FShownInfo = {QString::fromStdU16String(info->GetTitle()), QString::fromStdU16String(info->GetSubject()),
                          QString::fromStdU16String(info->GetAuthor()),
                          QString::fromStdU16String(info->GetKeywords())};
            edtCreator->setText(QString::fromStdU16String(info->GetCreator()));
        }
        edtNoPages->setText(QString::number(doc->PageCount()));
    }
    // The edits are filled from the stored copy itself, so an edit the user leaves alone compares
    // equal in WriteDocument and is not written.
    edtTitle->setText(FShownInfo[0]);
    edtDocSubject->setText(FShownInfo[1]);
    edtAuthor->setText(FShownInfo[2]);
    edtKeywords->setText(FShownInfo[3]);
    edtProducer->setText(QStringLiteral("Orivant PDF engine"));

    chkCompressDoc->setChecked(true);
    // Called by hand because setChecked() sends toggled only when the state changes. The box is
    // usually checked already, and the group would then stay as it was.
    chkCompressDocClick();
    // Setting the index by code does not run cbCompTypeChange, so the level set next stays at
    // "Fastest" and is not raised to "Maximum".
    cbCompType->setCurrentIndex(kFlate);
    cbCompLevel->setCurrentIndex(kLevelFastest);
    cbCompLevel->setEnabled(chkCompressDoc->isChecked());

    chkEmailAfterSave->setChecked(false);
    // This box is connected through clicked, which setChecked() does not send, so the group has to
    // be switched off separately.
    chkEnableEncryption->setChecked(false);
    SetGroupEnabled(*gbEncryption, false);
    if (doc && doc->GetEMailAfterSave()) chkEmailAfterSave->setChecked(true);
    // Brings the three groups into line even if the box did not change and toggled was therefore
    // not sent, as when it was unchecked before and stays so.
    chkEmailAfterSaveClick();
    edtDur->setText(QStringLiteral("1"));

    // The layout, mode and preferences the document has: OK keeps them
    // unless the user picks others.
    FShownLayout = doc ? static_cast<int>(doc->GetPageLayout()) : 0;
    FShownMode = doc ? static_cast<int>(doc->GetPageMode()) : 0;
    cbPageLayout->setCurrentIndex(FShownLayout);
    cbPageMode->setCurrentIndex(FShownMode);
    // The order of the getters is the row order of the list; the loop below copies value i to row
    // i.
    FShownPrefs = {};
    if (TqzPDFViewerPreferences* prefs = doc ? doc->GetViewerPreferences() : nullptr)
        FShownPrefs = {prefs->GetHideToolbar(), prefs->GetHideMenubar(),   prefs->GetHideWindowUI(),
                       prefs->GetFitWindow(),   prefs->GetCenterWindow(), prefs->GetDisplayDocTitle()};
    for (int i = 0; i < 6; ++i) SetChecked(*chklstViewerPreferences, i, FShownPrefs[static_cast<size_t>(i)]);
}

// When this runs the click has already flipped the box, so isChecked() is the state the user asked
// for. Since setChecked() does not send clicked, changing the box in here does not call the
// handler again.
void TqzPDFSettingsDlg::chkEnableEncryptionClick() {
    // A file without encryption has no owner password to prove: whoever
    // holds it is its owner.
    if (PDFDoc() && (PDFDoc()->GetIsOwner() || !PDFDoc()->GetIsEncrypted())) {
        SetGroupEnabled(*gbEncryption, chkEnableEncryption->isChecked());
        return;
    }
    QMessageBox::information(this, windowTitle(), OwnerOnlyMessage(), QMessageBox::Ok);
    chkEnableEncryption->setChecked(true);
}

void TqzPDFSettingsDlg::chkEmailAfterSaveClick() {
    for (QGroupBox* group : {gbConnection, gbAddresses, gbMessage})
        SetGroupEnabled(*group, chkEmailAfterSave->isChecked());
}

void TqzPDFSettingsDlg::chkCompressDocClick() { SetGroupEnabled(*gbCompType, chkCompressDoc->isChecked()); }

// Picking "Runlength" sets the level to "None" and locks it; picking "Flate" unlocks it and
// selects "Maximum". The level chosen before is overwritten in both cases, also when the user
// picks the type that is already shown, because activated is sent then too.
void TqzPDFSettingsDlg::cbCompTypeChange() {
    if (cbCompType->currentIndex() == kRunlength) {
        cbCompLevel->setEnabled(false);
        cbCompLevel->setCurrentIndex(kLevelNone);
    } else if (cbCompType->currentIndex() == kFlate) {
        cbCompLevel->setEnabled(true);
        cbCompLevel->setCurrentIndex(kLevelMaximum);
    }
}

// Any transition forces the layout to "Single Page". With "None" at index 0, or with no selection
// at -1, the layout is left alone.
void TqzPDFSettingsDlg::cbPageTransitionEffectChange() {
    if (cbPageTransitionEffect->currentIndex() > 0) cbPageLayout->setCurrentIndex(kSinglePage);
}

// Applies the same rule from the other side. With "Dissolve" selected, choosing "Two Column Left"
// (index 3) puts the layout straight back to index 1; with "None" the choice stands.
void TqzPDFSettingsDlg::cbPageLayoutChange() { cbPageTransitionEffectChange(); }

// "All Pages" and a typed range exclude each other, so the range is dropped. Typing into the edit
// again moves the choice back to "Pages:" through eventFilter.
void TqzPDFSettingsDlg::rbAllPagesClick() {
    if (rbAllPages->isChecked()) edtPresentationPages->clear();
}

// Does for this single edit what SetGroupEnabled does for a whole group: enable it and give it the
// white background.
void TqzPDFSettingsDlg::rbPagesClick() {
    edtPresentationPages->setEnabled(true);
    QPalette palette = edtPresentationPages->palette();
    palette.setColor(QPalette::Base, WindowColor());
    edtPresentationPages->setPalette(palette);
}

// Returning true swallows the key, false lets the edit have it. A "7" reaches both edits; a "," is
// swallowed in edtDur but accepted in edtPresentationPages; an "a" reaches neither. Other events
// and other objects go to the base class.
bool TqzPDFSettingsDlg::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress || (AWatched != edtDur && AWatched != edtPresentationPages))
        return TqzBaseDlg::eventFilter(AWatched, AEvent);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const QString text = key->text();
    const bool backspace = key->key() == Qt::Key_Backspace;
    // Keys without a character (arrows, Delete) edit as usual.
    if (text.isEmpty() && !backspace) return false;
    // Backspace is recognised by its key code, as its text may be empty. Substituting the
    // character here keeps front() from being called on an empty string.
    const QChar c = backspace ? QChar(u'\b') : text.front();
    const bool digit = c >= u'0' && c <= u'9';
    if (AWatched == edtDur) return !digit && !backspace;
    if (!digit && !backspace && c != u',' && c != u'-') return true;
    // Every key the page range takes chooses "Pages:".
    rbPages->setChecked(true);
    rbAllPages->setChecked(false);
    return false;
}

// Compares the owner pair and the user pair, and both must match exactly. Two empty edits are
// equal, so a password left out altogether is not reported as a mismatch.
bool TqzPDFSettingsDlg::CheckPasswords() {
    if (!chkEnableEncryption->isChecked() || !gbEncryption->isEnabled()) return true;
    if (edtOwnerPassword->text() == edtConfirmOwnerPassword->text() &&
        edtUserPassword->text() == edtConfirmUserPassword->text())
        return true;
    // Brings the Security tab to the front before the message appears, so the edits to correct are
    // in view whichever tab OK was pressed from.
    pcSettings->setCurrentWidget(tsSecurity);
    QMessageBox::warning(this, windowTitle(), PasswordMismatchMessage(), QMessageBox::Ok);
    return false;
}

void TqzPDFSettingsDlg::btnOKClick() {
    TqzCustomPDFDocument* doc = PDFDoc();
    // Has to come before the first write: returning here leaves the document untouched and the
    // dialog open with everything typed still in it.
    if (!CheckPasswords()) return;
    if (doc) {
        doc->SetOpenAfterSave(chkOpenAfterSave->isChecked());
        // The mail details are copied only while the box is checked. Otherwise just the flag is
        // cleared and the document's mail settings are not touched from here.
        if (chkEmailAfterSave->isChecked()) {
            doc->SetEMailAfterSave(true);
            TqzEMailInfo& mail = doc->GetEMailInfo();
            mail.Host = Text(*edtHost);
            mail.UserID = Text(*edtUserID);
            mail.Password = Text(*edtPassword);
            mail.Body.append(memoBody->toPlainText());
            mail.FromAddress = Text(*edtFrom);
            mail.Subject = Text(*edtSubject);
            // The three address edits take several entries separated by commas; blank entries are
            // dropped.
            mail.RecipientList = CommaList(edtTo->text());
            mail.CCList = CommaList(edtCC->text());
            mail.BCCList = CommaList(edtBCC->text());
        } else {
            doc->SetEMailAfterSave(false);
        }
        WriteDocument();
    }
    // Comes last because accept() leads to done(), which empties the password edits read above.
    // Without a document OK simply closes the dialog.
    accept();
}

// Requires a document, as PDFDoc() is dereferenced unchecked; btnOKClick calls it only when there
// is one.
void TqzPDFSettingsDlg::WriteDocument() {
    // A page the user edited and a save that dropped it would lose what was
    // typed: the other pages are written too, but only where they differ
    // from what the dialog found.
    TqzCustomPDFDocument& doc = *PDFDoc();
    // One lock spans all the writes, so another thread that takes it cannot get in between two of
    // them.
    const std::lock_guard<std::recursive_mutex> lock(doc.DocumentLock());
    if (TqzPDFInfo* info = doc.GetDocInfo()) {
        // Edits, setters and FShownInfo share one order: title, subject, author, keywords. If only
        // the title went from "Report" to "Report 2", index 0 differs and SetTitle is the one
        // setter called.
        const std::array<QLineEdit*, 4> edits = {edtTitle, edtDocSubject, edtAuthor, edtKeywords};
        using Setter = void (TqzPDFInfo::*)(std::u16string_view);
        const std::array<Setter, 4> setters = {&TqzPDFInfo::SetTitle, &TqzPDFInfo::SetSubject,
                                               &TqzPDFInfo::SetAuthor, &TqzPDFInfo::SetKeywords};
        for (size_t i = 0; i < edits.size(); ++i)
            if (edits[i]->text() != FShownInfo[i]) (info->*setters[i])(Text(*edits[i]));
    }
    // The index is -1 when nothing is selected, as after ClearAll. That counts as no choice and
    // must not reach the cast. If the document had layout 1 and the user picked 3, SetPageLayout
    // gets 3; if it still shows 1, nothing is written.
    if (cbPageLayout->currentIndex() >= 0 && cbPageLayout->currentIndex() != FShownLayout)
        doc.SetPageLayout(static_cast<TqzPageLayout>(cbPageLayout->currentIndex()));
    if (cbPageMode->currentIndex() >= 0 && cbPageMode->currentIndex() != FShownMode)
        doc.SetPageMode(static_cast<TqzPageMode>(cbPageMode->currentIndex()));
    if (TqzPDFViewerPreferences* prefs = doc.GetViewerPreferences()) {
        using Setter = void (TqzPDFViewerPreferences::*)(bool);
        // Same order as the rows of the list and as FShownPrefs. Each setter is called only when
        // its row differs from the value found on showing.
        const std::array<Setter, 6> setters = {
            &TqzPDFViewerPreferences::SetHideToolbar, &TqzPDFViewerPreferences::SetHideMenubar,
            &TqzPDFViewerPreferences::SetHideWindowUI, &TqzPDFViewerPreferences::SetFitWindow,
            &TqzPDFViewerPreferences::SetCenterWindow, &TqzPDFViewerPreferences::SetDisplayDocTitle};
        for (size_t i = 0; i < setters.size(); ++i)
            if (const bool on = Checked(*chklstViewerPreferences, static_cast<int>(i)); on != FShownPrefs[i])
                (prefs->*setters[i])(on);
    }
    // Only the owner can turn the encryption group on; a document whose
    // box stays unchecked keeps the encryption it has.
    if (chkEnableEncryption->isChecked() && gbEncryption->isEnabled()) {
        TqzPDFEncryptionSettings& encryption = doc.GetEncryption();
        encryption.SetEnabled(true);
        // checkedId() is the id given in BuildSecurityPage. Any value other than 1, including -1
        // for no button checked, selects 40 bit.
        encryption.SetLevel(rgEncryptionLevelItems->checkedId() == 1 ? qzCrypt::TqzPDFEncryptionLevel::el128bit
                                                                     : qzCrypt::TqzPDFEncryptionLevel::el40bit);
        TqzUserPermissions permissions;
        // Row i adds entry i of kPermissionTypes, so a tick at row 2, "Copy", includes AllowCopy.
        // The loop runs over the rows of the list, so the array must have at least as many
        // entries.
        for (int i = 0; i < chklstUserPermissions->count(); ++i)
            if (Checked(*chklstUserPermissions, i)) permissions.Include(kPermissionTypes[i]);
        encryption.SetUserPermissions(permissions);
        encryption.SetOwnerPassword(Text(*edtOwnerPassword));
        encryption.SetUserPassword(Text(*edtUserPassword));
    }
}

// accept() and reject() both end here, so OK and Cancel clear the edits alike. On OK the passwords
// have already been copied to the document by then.
void TqzPDFSettingsDlg::done(int AResult) {
    TqzBaseDlg::done(AResult);
    // Nothing typed as a password outlives the dialog's answer.
    for (QLineEdit* edit : {edtOwnerPassword, edtConfirmOwnerPassword, edtUserPassword, edtConfirmUserPassword,
                            edtPassword})
        edit->clear();
}

void TqzPDFSettingsDlg::ClearAll() {
    for (QLineEdit* edit : {edtTitle, edtKeywords, edtVersion, edtNoPages, edtOwnerPassword, edtConfirmOwnerPassword,
                            edtUserPassword, edtConfirmUserPassword, edtSubject, edtHost, edtUserID, edtPassword,
                            edtFrom, edtTo, edtCC, edtBCC, edtPresentationPages})
        edit->clear();
    memoBody->clear();
    // -1 deselects. WriteDocument takes a negative layout or mode as nothing to write, so clearing
    // the lists does not reset the document.
    for (QComboBox* combo : {cbPageLayout, cbPageMode, cbPageTransitionEffect}) combo->setCurrentIndex(-1);
    edtDur->setText(QStringLiteral("1"));
    // Both unchecked: the radio buttons are not exclusive for a moment.
    rbAllPages->setAutoExclusive(false);
    // Qt ignores setChecked(false) on the checked button of an exclusive set, which is why
    // exclusiveness is lifted around this call and restored after it.
    rbAllPages->setChecked(false);
    rbAllPages->setAutoExclusive(true);
}
