// The document component's saves: the save core every save goes through,
// saving to a file or a stream, saving the changes back over the loaded
// file, the settings-dialog hook, and the document information.

#include "PDDocInfo.h"
#include "PDDocument.h"
#include "AtomicFile.h"
#include "PlatformStream.h"
#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzSettingsDlg.h"

#include <QApplication>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <system_error>

namespace {
constexpr int kModalCancel = 2;
constexpr int kModalOk = 1;

std::string To8Bit(std::u16string_view S) { return QString::fromStdU16String(std::u16string(S)).toStdString(); }

TqzPDSaveFlags FlagsFor(bool AIncremental) {
    TqzPDSaveFlags flags;
    flags.Incremental = AIncremental;
    flags.Full = !AIncremental;
    return flags;
}

// Puts a flag back when the scope ends, however it ends.
class TFlagRestore {
public:
    TFlagRestore(bool& AFlag, bool AValue) : FFlag(AFlag), FOld(AFlag) { FFlag = AValue; }
    ~TFlagRestore() { FFlag = FOld; }
    TFlagRestore(const TFlagRestore&) = delete;
    TFlagRestore& operator=(const TFlagRestore&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

std::unique_ptr<TqzAtomicFile> CreateOutput(const std::filesystem::path& AFileName) {
    try {
        return std::make_unique<TqzAtomicFile>(AFileName);
    } catch (const std::system_error& e) {
        throw EFileOpenError("Could not create file: " + e.code().message());
    }
}

void CommitOutput(TqzAtomicFile& AFile) {
    try {
        AFile.Commit();
    } catch (const std::system_error& e) {
        throw EFileOpenError("Could not create file: " + e.code().message());
    }
}
}  // namespace

int TqzCustomPDFDocument::ExecuteSetupDialog() {
    if (SetupDialog) return SetupDialog(*this);
    // Widgets need a widget application; a program without one saves as
    // if the dialog had been answered with OK.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return kModalOk;
    TqzPDFSettingsDlg dialog;
    dialog.SetPDFDoc(this);
    return dialog.exec() == QDialog::Accepted ? kModalOk : kModalCancel;
}

bool TqzCustomPDFDocument::EncryptionChanged() const {
    return FEncryption.GetEnabled() != FEncryptionAtLoad.GetEnabled() ||
           FEncryption.GetLevel() != FEncryptionAtLoad.GetLevel() ||
           FEncryption.GetOwnerPassword() != FEncryptionAtLoad.GetOwnerPassword() ||
           FEncryption.GetUserPassword() != FEncryptionAtLoad.GetUserPassword() ||
           !(FEncryption.GetUserPermissions() == FEncryptionAtLoad.GetUserPermissions());
}

bool TqzCustomPDFDocument::DoSave(TqzPlatformStream& Stream, const TqzPDSaveFlags& SaveFlags) {
    if (!FPDDoc) return false;
    // Text still in a viewer's open editor is part of what is saved.
    const TqzReadGate gate(*this);
    if (FShowSetupDialog && ExecuteSetupDialog() == kModalCancel) return false;
    // The dialog runs the event loop, the status message a handler: either
    // may have let the document go.
    gate.Check();
    // Taken after the dialog: a modal dialog runs the event loop.
    const TqzDocumentLock lock(FDocumentLock);
    if (OnStatusMessage) OnStatusMessage(*this, u"Saving File " + FOutputFilename.u16string());
    gate.Check();
    DoPassword(false);
    TqzPDPermissions wanted = FPermissions;
    // New encryption only when the host asked for it; otherwise the file
    // keeps its own passwords and key (a loaded encrypted file would else
    // be encrypted anew with the empty passwords Encryption starts with).
    wanted.Enable = FEncryption.GetEnabled() && EncryptionChanged();
    if (wanted.Enable && FEncryptWithAES && wanted.Level == TqzPDFEncryptionLevel::elRC4_128Bit)
        wanted.Level = TqzPDFEncryptionLevel::elAES_128Bit;
    FPDDoc->Authorize(wanted, To8Bit(FPassword));
    FPDDoc->SaveDocument(Stream, SaveFlags);
    FIsLoaded = false;
    if (OnStatusMessage) OnStatusMessage(*this, u"Save Complete");
    return true;
}

std::u16string TqzCustomPDFDocument::ReloadPassword() const {
    // A file just encrypted anew opens with its owner password (or its
    // user password when it has no owner password); otherwise the password
    // the document was opened with still fits.
    if (FEncryption.GetEnabled() && EncryptionChanged())
        return FEncryption.GetOwnerPassword().empty() ? FEncryption.GetUserPassword()
                                                      : FEncryption.GetOwnerPassword();
    return FPassword;
}

void TqzCustomPDFDocument::SaveToFile(const std::filesystem::path& FileName, bool aIncremental, bool AutoReload) {
    // Before the target is made: a document let go meanwhile is not saved
    // under a name that was meant for this one.
    const TqzReadGate gate(*this);
    auto out = CreateOutput(FileName);
    FOutputFilename = FileName;
    // A cancelled dialog writes nothing: the temporary file goes, the
    // target stays as it was, and the document stays loaded.
    if (!DoSave(out->Stream(), FlagsFor(aIncremental))) return;
    CommitOutput(*out);
    out.reset();
    if (FOpenAfterSave) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(FileName.u16string())));
    if (AutoReload) {
        const std::u16string password = ReloadPassword();
        ResetQuietly();
        LoadFromFile(FileName, password);
        NotifyLinkedControls(TqzLinkedNotice::DocumentLoaded);
    } else {
        NotifyLinkedControls(TqzLinkedNotice::DocumentClosed);
    }
}

void TqzCustomPDFDocument::SaveToFile(const std::filesystem::path& FileName, TqzNeedAppearanceState) {
    // The input goes over before the controls are told the document
    // closes: they let go of their editors then, and the host's value
    // event would come from inside their notice.
    const TqzReadGate gate(*this);
    NotifyLinkedControls(TqzLinkedNotice::DocumentClosed);
    gate.Check();
    SaveToFile(FileName, false, false);
}

void TqzCustomPDFDocument::SaveToStream(TqzPlatformStream& Stream, bool aIncremental) {
    if (DoSave(Stream, FlagsFor(aIncremental))) NotifyLinkedControls(TqzLinkedNotice::DocumentClosed);
}

void TqzCustomPDFDocument::SaveToStream(TqzPlatformStream& Stream, TqzNeedAppearanceState) {
    SaveToStream(Stream, false);
}

void TqzCustomPDFDocument::SaveChanges(bool AutoReload) {
    // Before the name is taken: another file loaded meanwhile is not
    // written over this one's.
    const TqzReadGate gate(*this);
    if (!FFilename.empty()) {
        const std::filesystem::path name = FFilename;
        TFlagRestore noDialog(FShowSetupDialog, false);
        auto out = CreateOutput(name);
        // The save core itself, not SaveToStream: that one tells the linked
        // controls the document closed, and a viewer would let it go before
        // the reload that follows.
        if (!DoSave(out->Stream(), FlagsFor(false))) return;
        CommitOutput(*out);
        out.reset();
        const std::u16string password = ReloadPassword();
        ResetQuietly();
        if (AutoReload) {
            LoadFromFile(name, password);
            NotifyLinkedControls(TqzLinkedNotice::DocumentLoaded);
        } else {
            NotifyLinkedControls(TqzLinkedNotice::DocumentClosed);
        }
    } else if (FStream && AutoReload) {
        TqzPlatformMemoryStream memory;
        {
            TFlagRestore noDialog(FShowSetupDialog, false);
            if (!DoSave(memory, FlagsFor(false))) return;
        }
        const std::u16string password = ReloadPassword();
        ResetQuietly();
        LoadFromStream(memory, password);
        NotifyLinkedControls(TqzLinkedNotice::DocumentLoaded);
    }
}

TqzPDFInfo* TqzCustomPDFDocument::GetDocInfo() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    if (!FPDFInfo) FPDFInfo = std::make_unique<TqzPDFInfo>(FPDDoc->GetDocInfo());
    return FPDFInfo.get();
}

std::string TqzCustomPDFDocument::GetXMLMetaData() {
    TqzPDFInfo* info = GetDocInfo();
    return info ? info->GetXMLMetaData() : std::string();
}
