#include "qzCstPDFDoc.h"

#include "FontConfigLoad.h"
#include "PDBaseExceptions.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "qzPDFInfo.h"
#include "PlatformStream.h"
#include "qzPDFOutline.h"
#include "qzPDFViewerPreferences.h"
#include "qzCommon.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

namespace {
std::string To8Bit(std::u16string_view S) {
    return QString::fromStdU16String(std::u16string(S)).toStdString();
}

// Engine permission flags and the component's permission members, paired.
using TFlag = bool TqzPDPermissions::*;
constexpr std::array<std::pair<TFlag, TqzUserPermissionsType>, 8> kPermissionPairs{{
    {&TqzPDPermissions::CopyText, TqzUserPermissionsType::AllowCopy},
    {&TqzPDPermissions::ModifyContents, TqzUserPermissionsType::AllowModify},
    {&TqzPDPermissions::Print, TqzUserPermissionsType::AllowPrint},
    {&TqzPDPermissions::ModifyTextAnnots, TqzUserPermissionsType::AllowAnnotation},
    {&TqzPDPermissions::FillForms, TqzUserPermissionsType::AllowFormFill},
    {&TqzPDPermissions::PrintToDigitalCopy, TqzUserPermissionsType::AllowAccessibility},
    {&TqzPDPermissions::AssmbleDoc, TqzUserPermissionsType::AllowDocAssembly},
    {&TqzPDPermissions::PrintHighQuality, TqzUserPermissionsType::AllowHighResPrint},
}};

constexpr uint32_t kHashSeed = 0x9747B28C;

}  // namespace

TqzCustomPDFDocument::TqzCustomPDFDocument(QObject* AOwner) : TqzPDFBaseComponent(AOwner) {
    FAbout = "Orivant PDF engine";
    FVersion = std::string(kVersion);
    FEncryption.SetLevel(qzCrypt::TqzPDFEncryptionLevel::el40bit);
    FEncryption.SetEnabled(false);
}

TqzCustomPDFDocument::~TqzCustomPDFDocument() {
    LetLinkedControlsGo();
    const TqzDocumentLock lock(FDocumentLock);
    // The engine document reads the stream: it goes first, after the
    // wrappers that point into it.
    NewLoad();
    FPDDoc.reset();
    FStream.reset();
    // The list of system fonts a load started is waited for while the
    // application still stands: its end takes fontconfig's configuration
    // down, which that thread must be done with.
    WaitForFontConfig();
}

void TqzCustomPDFDocument::EnsureEngineDocument() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) FPDDoc = std::make_unique<TqzPDDocument>();
}

bool TqzCustomPDFDocument::LoadFromFile(const std::filesystem::path& FileName, std::u16string_view Password) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec)) throw EFileNotFound("File Not Found");
    std::shared_ptr<TqzPlatformStream> file;
    try {
        file = std::make_shared<TqzPlatformFileStream>(FileName, TqzPlatformFileStream::fmOpenRead);
    } catch (const std::system_error& e) {
        throw EFileOpenError(e.what());
    }
    EnsureEngineDocument();
    const bool dropped = FIsLoaded;
    if (dropped) ResetQuietly();
    FStream = file;
    FLoadedFromFile = true;
    bool result = false;
    try {
        result = LoadCurrentStream(Password);
    } catch (...) {
        FWorkFilename = FFilename = FileName;
        FFileSize = file->GetSize();
        if (dropped) LoadFailedAfterReset();
        throw;
    }
    FWorkFilename = FFilename = FileName;
    FFileSize = file->GetSize();
    if (!result && dropped) LoadFailedAfterReset();
    return result;
}

bool TqzCustomPDFDocument::LoadFromFileUnattended(const std::filesystem::path& FileName,
                                                  std::u16string_view Password) {
    struct Attended {
        bool& Flag;
        ~Attended() { Flag = false; }
    } attended{FUnattended};
    FUnattended = true;
    return LoadFromFile(FileName, Password);
}

bool TqzCustomPDFDocument::LoadFromStream(TqzPlatformStream& Stream, std::u16string_view Password) {
    EnsureEngineDocument();
    // The copy is taken before the reset, which may free the stream the
    // caller handed in when it is our own input.
    auto copy = std::make_shared<TqzPlatformMemoryStream>();
    std::vector<uint8_t> buf(1 << 16);
    for (int64_t at = 0;;) {
        const size_t n = Stream.ReadAt(at, buf);
        if (n == 0) break;
        copy->Write(std::span<const uint8_t>(buf.data(), n));
        at += static_cast<int64_t>(n);
    }
    copy->Seek(0, TSeekOrigin::soBeginning);
    const bool dropped = FIsLoaded;
    if (dropped) ResetQuietly();
    FStream = std::move(copy);
    FLoadedFromFile = false;
    bool result = false;
    try {
        result = LoadCurrentStream(Password);
    } catch (...) {
        if (dropped) LoadFailedAfterReset();
        throw;
    }
    if (!result && dropped) LoadFailedAfterReset();
    return result;
}

bool TqzCustomPDFDocument::LoadCurrentStream(std::u16string_view Password) {
    // The pages about to be shown may need system fonts: their list loads
    // beside the reading of the file.
    StartFontConfigLoad();
    // The lock is held around the engine's work only: the handlers and the
    // linked controls run without it.
    FPassword = std::u16string(Password);
    // Answers that did not open the file: the same answer again ends the
    // loop instead of asking forever.
    std::set<std::u16string> failed;
    for (;;) {
        try {
            if (OnBeginRead && !FUnattended) OnBeginRead(*this);
            const TqzDocumentLock lock(FDocumentLock);
            FPDDoc->Authorize(TqzPDPermissions{}, To8Bit(FPassword));
            NewLoad();
            FPDDoc->LoadDocument(FStream);
            break;
        } catch (const ExPasswordRequired&) {
            {
                const TqzDocumentLock lock(FDocumentLock);
                FIsLoaded = false;
            }
            if (!OnPassword || FUnattended) throw;
            failed.insert(FPassword);
            DoPassword(true);
            if (!FContinue || failed.count(FPassword)) {
                FContinue = true;
                return false;
            }
        }
    }
    {
        const TqzDocumentLock lock(FDocumentLock);
        FIsEncrypted = FPDDoc->IsEncrypted();
        FEncryption.SetEnabled(FIsEncrypted);
        const TqzPDPermissions engine = FPDDoc->GetPermission();
        TqzUserPermissions members = FEncryption.GetUserPermissions();
        for (const auto& [flag, member] : kPermissionPairs)
            if (engine.*flag) members.Include(member);
        FEncryption.SetUserPermissions(members);
        FEncryptionAtLoad = FEncryption;
        if (FIsEncrypted) DoPassword(false);
        FIsLoaded = true;
        FContinue = true;
        FFileSize = FStream->GetSize();
    }
    if (FUnattended) return true;
    if (OnEndRead) OnEndRead(*this);
    NotifyLinkedControls(TqzLinkedNotice::DocumentLoaded);
    return true;
}

void TqzCustomPDFDocument::DoPassword(bool Ask) {
    if (!OnPassword && !FEncryption.GetEnabled()) return;
    if (Ask && OnPassword) OnPassword(*this, FPassword, FContinue, FTries);
    ++FTries;
    if (!FContinue && !FEncryption.GetEnabled()) return;
    FPermissions.OwnerPassword = To8Bit(FEncryption.GetOwnerPassword());
    FPermissions.UserPassword = To8Bit(FEncryption.GetUserPassword());
    FPermissions.Level = FEncryption.GetLevel() == qzCrypt::TqzPDFEncryptionLevel::el40bit
                             ? TqzPDFEncryptionLevel::elRC4_40Bit
                             : TqzPDFEncryptionLevel::elRC4_128Bit;
    const TqzUserPermissions members = FEncryption.GetUserPermissions();
    for (const auto& [flag, member] : kPermissionPairs)
        if (members.Contains(member)) FPermissions.*flag = true;
    FPermissions.Enable = FEncryption.GetEnabled();
}

void TqzCustomPDFDocument::NewLoad() {
    ++FLoadSerial;
    FChangedSinceRead = false;
    DropNavigation();
    // Both only name places in the last document's lists.
    FPageFieldMemo.reset();
    FFormFieldIndex.reset();
}

uint64_t TqzCustomPDFDocument::GetLoadSerial() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FLoadSerial;
}

void TqzCustomPDFDocument::Reset() {
    ResetQuietly();
    // A viewer lays out what is left (nothing) instead of the old pages.
    if (!FUnattended) NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzCustomPDFDocument::ResetQuietly() {
    // What a viewer's editor still holds belongs to the document that goes.
    if (!FUnattended) HandOverLinkedInput();
    const TqzDocumentLock lock(FDocumentLock);
    ResetLoaded();
}

void TqzCustomPDFDocument::LoadFailedAfterReset() {
    // The document that was shown is gone and none came: a viewer lets go
    // of its pages (and stays linked for the next load).
    if (!FUnattended) NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzCustomPDFDocument::ResetLoaded() {
    NewLoad();
    if (FPDDoc) {
        // The CMap folder is the host's setting, not the file's: it stays.
        std::u16string cmaps = FPDDoc->GetCMapPath();
        FPDDoc = std::make_unique<TqzPDDocument>();
        FPDDoc->SetCMapPath(std::move(cmaps));
    }
    // Copied pages read the streams of their sources until now.
    DropPageSources();
    FHash = 0;
    FLoadedFromFile = false;
    FStream.reset();
    FIsLoaded = false;
    FTries = 0;
    FPassword.clear();
    FFilename.clear();
    FWorkFilename.clear();
    FOutputFilename.clear();
    FPermissions = TqzPDPermissions{};
    FPermissions.Level = TqzPDFEncryptionLevel::elRC4_128Bit;
    FNeedsRedraw.clear();
    DropPreparedPage();
}

void TqzCustomPDFDocument::DropPreparedPage() {
    const TqzDocumentLock lock(FDocumentLock);
    FPreparedPage.reset();
}

void TqzCustomPDFDocument::KeepPreparedPage(TqzPreparedPage APage) {
    const TqzDocumentLock lock(FDocumentLock);
    FPreparedPage = std::move(APage);
}

std::optional<TqzCustomPDFDocument::TqzPreparedPage> TqzCustomPDFDocument::TakePreparedPage(int32_t APage,
                                                                                           double ADPI,
                                                                                           bool AWithFields) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPreparedPage || FPreparedPage->Page != APage || FPreparedPage->DPI != ADPI ||
        FPreparedPage->WithFields != AWithFields)
        return std::nullopt;
    return std::exchange(FPreparedPage, std::nullopt);
}

void TqzCustomPDFDocument::SetFileName(const std::filesystem::path& Value) {
    if (Value.empty()) {
        FFilename.clear();
        return;
    }
    FFilename = Value;
    LoadFromFile(Value, {});
}

bool TqzCustomPDFDocument::GetIsOwner() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FIsLoaded && FPDDoc && FPDDoc->IsOwner();
}

void TqzCustomPDFDocument::RegisterLinkedControl(LinkedControl* AControl) { FLinkedControls.push_back(AControl); }

void TqzCustomPDFDocument::UnRegisterLinkedControl(LinkedControl* AControl) {
    const auto at = std::find(FLinkedControls.begin(), FLinkedControls.end(), AControl);
    if (at == FLinkedControls.end()) throw std::out_of_range("List index out of bounds (-1)");
    FLinkedControls.erase(at);
}

void TqzCustomPDFDocument::LetLinkedControlsGo() {
    // The lock is not held meanwhile: a viewer's rendering thread that is
    // ending may be waiting for it.
    if (FLinkedControls.empty()) return;
    NotifyLinkedControls(TqzLinkedNotice::DocumentClosed);
    FLinkedControls.clear();
}

namespace {
bool OnMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}  // namespace

TqzCustomPDFDocument::TqzReadGate::TqzReadGate(TqzCustomPDFDocument& ADoc) : FDoc(ADoc) {
    FSerial = FDoc.GetLoadSerial();
    FWasLoaded = FDoc.GetIsLoaded();
    // A reader on another thread (a viewer's rendering thread) reads the
    // fields as they are: the controls are widgets of the main thread.
    if (!OnMainThread()) return;
    if (FDoc.FGateDepth++ > 0) {
        FCounted = true;
        return;
    }
    // A gate that does not open (the hand-over raised, or the document
    // changed in it) is not counted: its destructor never runs, and a count
    // left behind would make every later gate a nested one that hands
    // nothing over.
    try {
        FDoc.HandOverLinkedInput();
        if (Changed()) throw EDocumentChanged();
    } catch (...) {
        --FDoc.FGateDepth;
        throw;
    }
    FCounted = true;
}

TqzCustomPDFDocument::TqzReadGate::~TqzReadGate() {
    if (FCounted) --FDoc.FGateDepth;
}

bool TqzCustomPDFDocument::TqzReadGate::Changed() const {
    return FDoc.GetLoadSerial() != FSerial || (FWasLoaded && !FDoc.GetIsLoaded());
}

void TqzCustomPDFDocument::TqzReadGate::Check() const {
    if (Changed()) throw EDocumentChanged();
}

void TqzCustomPDFDocument::HandOverLinkedInput() {
    // The controls are widgets of the main thread; a reader on another
    // thread reads the fields as they are.
    if (FHandingOver || FLinkedControls.empty() || !OnMainThread()) return;
    FHandingOver = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FHandingOver};
    // The same walk as the notices: a control may unlink during it.
    const std::vector<LinkedControl*> walk = FLinkedControls;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        LinkedControl* control = *it;
        if (control && std::find(FLinkedControls.begin(), FLinkedControls.end(), control) != FLinkedControls.end())
            control->HandOverInput(*this);
    }
}

void TqzCustomPDFDocument::NotifyFieldValuesChanged() {
    if (FLinkedControls.empty() || !OnMainThread()) return;
    const std::vector<LinkedControl*> walk = FLinkedControls;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        LinkedControl* control = *it;
        if (control && std::find(FLinkedControls.begin(), FLinkedControls.end(), control) != FLinkedControls.end())
            control->FieldValuesChanged(*this);
    }
}

bool TqzCustomPDFDocument::GetChangedSinceRead() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FChangedSinceRead;
}

void TqzCustomPDFDocument::MarkChangedSinceRead() {
    const TqzDocumentLock lock(FDocumentLock);
    if (FIsLoaded) FChangedSinceRead = true;
}

void TqzCustomPDFDocument::NotifyLinkedControls(TqzLinkedNotice ANotice) {
    if (ANotice == TqzLinkedNotice::PageContentChanged) {
        // A picture made before the change shows the page as it was.
        DropPreparedPage();
        MarkChangedSinceRead();
        OutlinePagesChanged();
    }
    // From the last to the first, over the list as it was when the notice
    // began: a control unlinked during the walk (by itself or another) is
    // not told any more, and no control is told twice.
    const std::vector<LinkedControl*> walk = FLinkedControls;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        LinkedControl* control = *it;
        if (control && std::find(FLinkedControls.begin(), FLinkedControls.end(), control) != FLinkedControls.end())
            control->Perform(ANotice, *this);
    }
}

uint32_t TqzCustomPDFDocument::GetDocumentHash() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FIsLoaded || !FStream) return 0;
    if (FHash == 0) FHash = MurmurHashStream(*FStream, kHashSeed);
    return FHash;
}

int32_t TqzCustomPDFDocument::PageCount() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FPDDoc && FIsLoaded ? FPDDoc->PageCount() : 0;
}

int32_t TqzCustomPDFDocument::PageCountHint() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FPDDoc && FIsLoaded ? FPDDoc->PageCountHint() : 0;
}

TqzPDPage* TqzCustomPDFDocument::CheckedPage(int32_t PageNo, bool AllowZero) const {
    if (PageNo < (AllowZero ? 0 : 1)) throw EInvalidPageError(PageNo);
    if (PageNo == 0) return FPDDoc ? FPDDoc->GetPage(0) : nullptr;
    // The page is looked up rather than the count compared: the count reads
    // the whole page tree, page n only the tree as far as page n.
    TqzPDPage* page = FPDDoc && FIsLoaded ? FPDDoc->GetPage(PageNo) : nullptr;
    if (!page) throw EInvalidPageError(PageNo);
    return page;
}

TqzPageSize TqzCustomPDFDocument::GetPageSize(int32_t PageNo, TqzMeasurementUnit MMUnit) const {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPageSize result;
    if (!FPDDoc) return result;
    TqzPDPage* page = CheckedPage(PageNo, false);
    if (!page) return result;
    const TqzPageSize size = page->GetPageSize();
    // Any multiple of 90 turns the page (360 and -450 as well); other
    // angles give no size.
    switch (((page->GetRotate() % 360) + 360) % 360) {
    case 0:
    case 180:
        result.Width = PointsToMeasurementUnit(MMUnit, size.Width);
        result.Height = PointsToMeasurementUnit(MMUnit, size.Height);
        break;
    case 90:
    case 270:
        result.Width = PointsToMeasurementUnit(MMUnit, size.Height);
        result.Height = PointsToMeasurementUnit(MMUnit, size.Width);
        break;
    default: break;
    }
    return result;
}

namespace {
TqzRect BoxIn(const TqzPDRect* ABox, TqzMeasurementUnit AUnit) {
    TqzRect r;
    if (!ABox) return r;
    r.Left = PointsToMeasurementUnit(AUnit, ABox->GetLeft());
    r.Top = PointsToMeasurementUnit(AUnit, ABox->GetTop());
    r.Right = PointsToMeasurementUnit(AUnit, ABox->GetRight());
    r.Bottom = PointsToMeasurementUnit(AUnit, ABox->GetBottom());
    return r;
}
}  // namespace

TqzRect TqzCustomPDFDocument::GetPageCropBox(int32_t PageNo, TqzMeasurementUnit MMUnit) const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return {};
    TqzPDPage* page = CheckedPage(PageNo, true);
    // The box the page is shown with: a crop box reaching past the media
    // box is taken within it, as the page size is.
    const std::optional<std::array<double, 4>> shown = page ? page->GetShownBox() : std::nullopt;
    if (!shown) return {};
    const auto [l, t, r, b] = *shown;
    return TqzRect{PointsToMeasurementUnit(MMUnit, l), PointsToMeasurementUnit(MMUnit, t),
                   PointsToMeasurementUnit(MMUnit, r), PointsToMeasurementUnit(MMUnit, b)};
}

TqzPageFrame TqzCustomPDFDocument::GetPageFrame(int32_t PageNo) const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return {};
    TqzPDPage* page = CheckedPage(PageNo, false);
    return page ? PageFrameOf(*page) : TqzPageFrame{};
}

TqzRect TqzCustomPDFDocument::GetPageMediaBox(int32_t PageNo) const {
    return GetPageMediaBox(FMeasurementUnit, PageNo);
}

TqzRect TqzCustomPDFDocument::GetPageMediaBox(TqzMeasurementUnit AMeasurementUnit, int32_t PageNo) const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return {};
    TqzPDPage* page = CheckedPage(PageNo, true);
    return page ? BoxIn(page->GetMediabox(), AMeasurementUnit) : TqzRect{};
}

int32_t TqzCustomPDFDocument::GetPageRotate(int32_t PageNo) const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return -1;
    TqzPDPage* page = CheckedPage(PageNo, true);
    return page ? page->GetRotate() : 0;
}

void TqzCustomPDFDocument::MaskRect(int32_t PageNo, const QRect& Rect, QColor AColor) {
    std::unique_lock<std::recursive_mutex> lock(FDocumentLock);
    TqzPDPage* page = FPDDoc && FIsLoaded && PageNo >= 1 && PageNo <= PageCount() ? FPDDoc->GetPage(PageNo) : nullptr;
    if (page) {
        // In an overlay layer of its own: the page's content is closed in
        // q/Q first, so a matrix it leaves in force cannot move the mask.
        const double l = MeasurementUnitToPoints(FMeasurementUnit, Rect.left());
        const double t = MeasurementUnitToPoints(FMeasurementUnit, Rect.top());
        const double r = MeasurementUnitToPoints(FMeasurementUnit, Rect.left() + Rect.width());
        const double b = MeasurementUnitToPoints(FMeasurementUnit, Rect.top() + Rect.height());
        page->SetRenderMode(TRenderMode::rmOverLay);
        page->SetBrushColor(static_cast<uint8_t>(AColor.red()), static_cast<uint8_t>(AColor.green()),
                            static_cast<uint8_t>(AColor.blue()));
        page->Rectangle(l, t, r, b);
        page->FillPath();
    }
    if (PageNo >= 0) {
        if (FNeedsRedraw.size() <= static_cast<size_t>(PageNo)) FNeedsRedraw.resize(static_cast<size_t>(PageNo) + 1);
        FNeedsRedraw[static_cast<size_t>(PageNo)] = true;
    }
    lock.unlock();
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

TqzPDFVersion TqzCustomPDFDocument::GetPDFVersion() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FPDDoc ? static_cast<TqzPDFVersion>(FPDDoc->GetVersion()) : TqzPDFVersion::pvPDF10;
}

void TqzCustomPDFDocument::SetPDFVersion(TqzPDFVersion Value) {
    const TqzDocumentLock lock(FDocumentLock);
    if (FPDDoc) FPDDoc->SetVersion(static_cast<TqzPDVersion>(Value));
}

TqzPageMode TqzCustomPDFDocument::GetPageMode() const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !FPDDoc->GetCatalog()) return TqzPageMode::pmNone;
    switch (FPDDoc->GetPageMode()) {
    case TqzPDPageMode::pmUseThumbs: return TqzPageMode::pmUseThumbs;
    case TqzPDPageMode::pmUseBookmarks: return TqzPageMode::pmUseOutlines;
    case TqzPDPageMode::pmFullScreen: return TqzPageMode::pmFullScreen;
    case TqzPDPageMode::pmOCVisible: return TqzPageMode::pmUseOC;
    case TqzPDPageMode::pmAttachmentsVisible: return TqzPageMode::pmUseAttachments;
    default: return TqzPageMode::pmNone;
    }
}

void TqzCustomPDFDocument::SetPageMode(TqzPageMode Value) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !FPDDoc->GetCatalog()) return;
    TqzPDPageMode mode = TqzPDPageMode::pmNone;
    switch (Value) {
    case TqzPageMode::pmUseOutlines: mode = TqzPDPageMode::pmUseBookmarks; break;
    case TqzPageMode::pmUseThumbs: mode = TqzPDPageMode::pmUseThumbs; break;
    case TqzPageMode::pmFullScreen: mode = TqzPDPageMode::pmFullScreen; break;
    case TqzPageMode::pmUseAttachments: mode = TqzPDPageMode::pmAttachmentsVisible; break;
    case TqzPageMode::pmUseOC: mode = TqzPDPageMode::pmOCVisible; break;
    case TqzPageMode::pmNone: break;
    }
    FPDDoc->SetPageMode(mode);
}

TqzPageLayout TqzCustomPDFDocument::GetPageLayout() const {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !FPDDoc->GetCatalog()) return TqzPageLayout::plNone;
    return static_cast<TqzPageLayout>(FPDDoc->GetLayoutMode());
}

void TqzCustomPDFDocument::SetPageLayout(TqzPageLayout Value) {
    const TqzDocumentLock lock(FDocumentLock);
    if (FPDDoc && FPDDoc->GetCatalog()) FPDDoc->SetLayoutMode(static_cast<TqzPDLayoutMode>(Value));
}

std::u16string TqzCustomPDFDocument::GetCMapPath() const {
    const TqzDocumentLock lock(FDocumentLock);
    return FPDDoc ? FPDDoc->GetCMapPath() : std::u16string();
}

void TqzCustomPDFDocument::SetCMapPath(std::u16string Value) {
    const TqzDocumentLock lock(FDocumentLock);
    EnsureEngineDocument();
    FPDDoc->SetCMapPath(std::move(Value));
}

std::vector<int32_t> TqzCustomPDFDocument::ParsePageRange(std::u16string_view ARange) const {
    TqzPageNumbers pages;
    ParsePageRange(ARange, PageCount(), pages);
    return pages;
}
