#pragma once
// The document component: the non-visual object through which the rest of
// the program works with one PDF document. It owns one engine document,
// loads it from a file or a stream (asking its host for a password through
// OnPassword until the file opens or the host gives up), keeps the load
// state, reports page geometry in a choice of units, and tells its linked
// controls when a document was loaded, closed or changed.
//
// Everything runs on the thread that owns the component.

#include "LinkedControl.h"
#include "PDTypes.h"
#include "PagePicture.h"
#include "CryptComponentSettings.h"
#include "qzCstPDFDocTypes.h"
#include "qzEMailInfo.h"
#include "qzPDFClasses.h"
#include "qzCstPDFDocPages.h"
#include "qzShownSpace.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QTreeWidget;
class TqzPDDocument;
class TqzPDFormField;
enum class TqzPDFFormFieldType : uint8_t;
class TqzPDAction;
class TqzPDFAction;
class TqzPDFOutline;
class TqzPDFViewerPreferences;
class TqzPlatformStream;
class TqzWideStringList;
enum class TqzBookmarkTraversalDepth : uint8_t;
class TqzPDFInfo;
class TqzPlatformStream;
struct TqzPDSaveFlags;

// Whether a save asks viewers to build field appearances; accepted and not
// acted upon.
enum class TqzNeedAppearanceState { naEnable, naDisable, naNoChange };
enum class TqzCompressionFilter { cfFlate, cfRunLength };
enum class TqzCompressionLevel { clNone, clFastest, clDefault, clMax };

class TqzCustomPDFDocument : public TqzPDFBaseComponent {
public:
    using TqzPasswordEvent = std::function<void(TqzCustomPDFDocument& Sender, std::u16string& Password,
                                                bool& Continue, int32_t Tries)>;
    using TqzNotifyEvent = std::function<void(TqzCustomPDFDocument& Sender)>;
    using TqzOnSavingEvent = std::function<void(TqzCustomPDFDocument& Sender, std::u16string& FileName,
                                                bool& Continue, bool& Skip)>;
    using TqzIOProgressEvent = std::function<void(TqzCustomPDFDocument& Sender, int32_t Percentage)>;
    using TqzWarningEvent = std::function<void(TqzCustomPDFDocument& Sender, const std::u16string& Warning)>;
    using TqzRenameFieldEvent =
        std::function<void(TqzCustomPDFDocument& Sender, const std::u16string& OldFieldName,
                           std::u16string& NewFieldName, int32_t PageNumber, bool& Rename)>;

    static constexpr std::string_view kVersion = "5.0.0.297";

    explicit TqzCustomPDFDocument(QObject* AOwner = nullptr);
    ~TqzCustomPDFDocument() override;
    TqzCustomPDFDocument(const TqzCustomPDFDocument&) = delete;
    TqzCustomPDFDocument& operator=(const TqzCustomPDFDocument&) = delete;

    // Loading. True when the document is loaded. A missing file raises
    // EFileNotFound; an encrypted file that the password does not open
    // raises OnPassword (Tries counts the answers already given, 0 first)
    // and is reloaded with each new answer while the handler leaves
    // Continue set; an answer that already failed ends the loop (false).
    // Without a handler such a file raises ExPasswordRequired. Any other
    // failure of the engine passes through; IsLoaded is then false.
    bool LoadFromFile(const std::filesystem::path& FileName, std::u16string_view Password = {});
    // LoadFromFile for a worker thread, while nothing else uses the
    // document: no handler is called and no linked control told (a file
    // that needs a password raises ExPasswordRequired, as without a
    // handler). The caller tells them on its own thread afterwards.
    bool LoadFromFileUnattended(const std::filesystem::path& FileName, std::u16string_view Password = {});
    bool HasLinkedControls() const { return !FLinkedControls.empty(); }
    // The stream's bytes from its start are copied; the caller keeps it.
    bool LoadFromStream(TqzPlatformStream& Stream, std::u16string_view Password = {});
    // Drops the loaded document; encryption settings and FileSize stay.
    // The linked controls hand over their input first and are told the
    // pages changed afterwards (a viewer then shows none), except during
    // LoadFromFileUnattended. So is a load that fails after it dropped the
    // document that was loaded.
    void Reset();

    const std::filesystem::path& GetFileName() const { return FFilename; }
    // A non-empty name is loaded at once (no password); empty only clears it.
    void SetFileName(const std::filesystem::path& Value);
    const std::filesystem::path& GetWorkFileName() const { return FWorkFilename; }
    void SetWorkFileName(std::filesystem::path Value) { FWorkFilename = std::move(Value); }
    int64_t GetFileSize() const { return FFileSize; }
    bool GetIsLoaded() const { return FIsLoaded; }
    bool GetIsEncrypted() const { return FIsEncrypted; }
    bool GetIsOwner() const;
    int32_t GetTries() const { return FTries; }
    TqzPDFEncryptionSettings& GetEncryption() { return FEncryption; }
    const TqzPDPermissions& GetPermissions() const { return FPermissions; }
    TqzMeasurementUnit GetMeasurementUnit() const { return FMeasurementUnit; }
    void SetMeasurementUnit(TqzMeasurementUnit Value) { FMeasurementUnit = Value; }
    TqzPDDocument* GetPDDoc() const { return FPDDoc.get(); }
    // Raised by every load, reload and close: what was handed out for one
    // load (a field's or an annotation's wrapper) keeps the number it was
    // made under and lets go of its object once the number moved on. The
    // engine's objects of the next load may sit at the very addresses the
    // last one's had, so an address never tells that the document changed.
    uint64_t GetLoadSerial() const;
    // FDocumentLock guards the engine document (FPDDoc and all it owns:
    // parser, object cache, page tree, pages, fonts), the load state read
    // with it and the prepared page. The engine is not re-entrant; a viewer's rendering
    // thread works on the same document as the main thread, so every
    // entry point here that touches the engine holds it, and the thread
    // holds it for each page it renders. Recursive: entry points call one
    // another. Code that works on GetPDDoc() directly holds it as well.
    std::recursive_mutex& DocumentLock() const { return FDocumentLock; }

    // Linked controls (not owned), notified from the last to the first.
    void RegisterLinkedControl(LinkedControl* AControl);
    // A control that is not registered raises std::out_of_range.
    void UnRegisterLinkedControl(LinkedControl* AControl);
    // Tells the linked controls. PageContentChanged also counts the loaded
    // document as changed since it was read (GetChangedSinceRead): every
    // edit of pages or content ends in it.
    void NotifyLinkedControls(TqzLinkedNotice ANotice);
    // Asks the linked controls for the input they still hold (an editor's
    // typed text). Operations reach it through TqzReadGate; resets and
    // loads, and the wrappers' value getters, call it themselves. A
    // control's value event may reach the host, which may reset, reload or
    // change the document: callers re-check what they hold afterwards.
    // Nothing off the main thread, and nothing inside a hand-over already
    // running (a reader called from the host's value event).
    void HandOverLinkedInput();
    // The way in of every public operation whose result holds what the
    // fields hold: what it saves, copies, exports or prints, what it draws
    // with the fields' appearances, the values it lists. Opened first,
    // before any lock and before anything is read: the linked controls
    // hand over the input they still hold (an open editor's typed text),
    // once, for the outermost operation (a gate opened inside another, or
    // off the main thread, hands nothing over). Their value event reaches
    // the host, whose handler may reload, reset or close the document: the
    // gate then raises EDocumentChanged, and the operation does nothing.
    // Check() asks the same again after a host handler or an event loop
    // the operation runs itself. Reading page content only (text, search,
    // page elements) and drawing without the fields need no gate: an
    // editor's text is nowhere in what they give.
    class TqzReadGate {
    public:
        explicit TqzReadGate(TqzCustomPDFDocument& ADoc);
        ~TqzReadGate();
        TqzReadGate(const TqzReadGate&) = delete;
        TqzReadGate& operator=(const TqzReadGate&) = delete;
        // Raises EDocumentChanged when the document was reloaded, reset or
        // closed since the gate opened.
        void Check() const;

    private:
        bool Changed() const;
        TqzCustomPDFDocument& FDoc;
        uint64_t FSerial = 0;
        bool FWasLoaded = false;
        // The gate counts in FGateDepth (main thread only).
        bool FCounted = false;
    };
    // Tells the linked controls that field values were set by other means
    // than their own widgets (a wrapper's setter, SetFormFields): a control
    // shows the values as they are now.
    void NotifyFieldValuesChanged();
    // Whether the loaded document was changed since it was read (an edit
    // told the linked controls, or a viewer found a page edited without a
    // notice): its pages are then no longer what the file's bytes show, so
    // no page cache keyed by those bytes may give or take its pictures.
    // False again at every load and reset.
    bool GetChangedSinceRead() const;
    void MarkChangedSinceRead();

    // MurmurHash2 of the whole input, seed 0x9747B28C; 0 when nothing is loaded.
    uint32_t GetDocumentHash();
    int32_t PageCount() const;
    // The page count a file claims, read without going through every page
    // (PageCount when the claim is no count); for a first layout only.
    int32_t PageCountHint() const;
    // Page geometry (pages 1-based; see each for the page check). Values in
    // the unit given, else in MeasurementUnit.
    TqzPageSize GetPageSize(int32_t PageNo, TqzMeasurementUnit MMUnit) const;
    // The box the page is shown with: its crop box taken within its media
    // box (the media box without a crop box), as GetPageSize measures it.
    TqzRect GetPageCropBox(int32_t PageNo, TqzMeasurementUnit MMUnit) const;
    // Where page PageNo's spaces lie (qzShownSpace.h); raises
    // EInvalidPageError outside the document.
    TqzPageFrame GetPageFrame(int32_t PageNo) const;
    TqzRect GetPageMediaBox(int32_t PageNo) const;
    TqzRect GetPageMediaBox(TqzMeasurementUnit AMeasurementUnit, int32_t PageNo) const;
    // -1 without an engine document.
    int32_t GetPageRotate(int32_t PageNo) const;
    // Paints Rect (in MeasurementUnit, measured from the top of the page)
    // over the page's content in AColor, and tells the linked controls.
    void MaskRect(int32_t PageNo, const QRect& Rect, QColor AColor);
    // Pages changed by MaskRect and not yet repainted (entry 0 unused).
    std::vector<bool>& NeedsRedraw() { return FNeedsRedraw; }

    // A page picture made ahead of the page's first showing (by an opening
    // on a worker thread): the picture file's bytes and the picture read
    // from them, for the page drawn at DPI with the fields' own appearances
    // or without them (a viewer with field widgets). One at a time; it is
    // handed out once, to a request for the same page, resolution and
    // fields, and dropped when the document is reset or a page's content
    // changes.
    struct TqzPreparedPage {
        int32_t Page = 0;
        double DPI = 0;
        bool WithFields = false;
        std::string Bytes;
        TqzPagePicture Picture;
    };
    void KeepPreparedPage(TqzPreparedPage APage);
    std::optional<TqzPreparedPage> TakePreparedPage(int32_t APage, double ADPI, bool AWithFields);

    TqzPDFVersion GetPDFVersion() const;
    void SetPDFVersion(TqzPDFVersion Value);
    TqzPageMode GetPageMode() const;
    void SetPageMode(TqzPageMode Value);
    TqzPageLayout GetPageLayout() const;
    void SetPageLayout(TqzPageLayout Value);
    std::u16string GetCMapPath() const;
    void SetCMapPath(std::u16string Value);

    // Page numbers of a range text ("1-3,5", in the order given; empty
    // means every page) against this document's page count, with the
    // errors of the static ParsePageRange below: a number or range outside
    // the document, or text that is none, raises EInvalidPageError.
    std::vector<int32_t> ParsePageRange(std::u16string_view ARange) const;

    // Outline, actions and viewer preferences (made on first use, dropped
    // with the document). nullptr without a loaded document.
    TqzPDFOutline* GetBookmarkRoot();
    // The first item from the root, depth first, titled ATitle (any case).
    TqzPDFOutline* GetBookmark(std::u16string_view ATitle, TqzBookmarkTraversalDepth ADepth);
    // Every title, depth first; one entry " " without bookmarks.
    std::unique_ptr<TqzWideStringList> GetBookMarkAsString();
    // One node per item, nested like the outline, the page number as the
    // node's user data; one node " " without bookmarks.
    void GetBookMarks(QTreeWidget& TreeView1);
    void RemoveBookmark() {}
    // Readies a go-to action for the document: the edges of its destination
    // from MeasurementUnit into points (the zoom left alone) and, for a
    // local one, the page of its number.
    void ResolveActionDestination(TqzPDFAction* Action);
    // A readied copy of a go-to or remote go-to action, so the caller's
    // action keeps its own lengths however often it is used; nullptr for
    // other kinds.
    std::unique_ptr<TqzPDAction> ResolvedGoToCopy(TqzPDFAction* Action);
    TqzPDFViewerPreferences* GetViewerPreferences();
    // Saving. Every save goes through DoSave. A save to a named file writes
    // a temporary file beside the target and renames it over the target
    // only when the document is complete, so saving over the loaded file
    // works and a failed or cancelled save leaves the target as it was
    // (and creates nothing). A file that cannot be made raises
    // EFileOpenError "Could not create file"; failures of the engine's save
    // pass through. After a save IsLoaded is false; the linked controls are
    // told the document closed, or, with AutoReload, loaded again.
    void SaveToFile(const std::filesystem::path& FileName, bool aIncremental, bool AutoReload);
    void SaveToFile(const std::filesystem::path& FileName, TqzNeedAppearanceState NeedAppearance);
    void SaveToStream(TqzPlatformStream& Stream, bool aIncremental);
    void SaveToStream(TqzPlatformStream& Stream, TqzNeedAppearanceState NeedAppearance);
    // A full save over the loaded file (or, for a document loaded from a
    // stream and with AutoReload, into the component's own input), never
    // with the settings dialog.
    void SaveChanges(bool AutoReload);
    void CompressDocument(TqzCompressionFilter, TqzCompressionLevel) {}
    void DecompressDocument() {}
    // The save core: the settings dialog when asked for (a cancel writes
    // nothing and returns false), the encryption settings, the engine's
    // save into Stream. True when the document was written.
    bool DoSave(TqzPlatformStream& Stream, const TqzPDSaveFlags& SaveFlags);
    // Shows the settings dialog and returns its modal result (2: cancel,
    // 1: OK): the installed SetupDialog, else "Document Settings and
    // Preferences" (TqzPDFSettingsDlg); 1 without a widget application.
    int ExecuteSetupDialog();
    // A host's own dialog for this component, returning its modal result.
    std::function<int(TqzCustomPDFDocument& Sender)> SetupDialog;

    bool GetShowSetupDialog() const { return FShowSetupDialog; }
    void SetShowSetupDialog(bool Value) { FShowSetupDialog = Value; }
    bool GetOpenAfterSave() const { return FOpenAfterSave; }
    void SetOpenAfterSave(bool Value) { FOpenAfterSave = Value; }
    bool GetEMailAfterSave() const { return FEmailAfterSave; }
    void SetEMailAfterSave(bool Value) { FEmailAfterSave = Value; }
    TqzEMailInfo& GetEMailInfo() { return FEmailInfo; }
    // The name given to the save to a file under way or last made.
    const std::filesystem::path& GetOutputFileName() const { return FOutputFilename; }
    // With the 128-bit level of Encryption, a save encrypts with AES
    // instead of RC4.
    bool GetEncryptWithAES() const { return FEncryptWithAES; }
    void SetEncryptWithAES(bool Value) { FEncryptWithAES = Value; }
    // nullptr without an engine document; made on first use.
    TqzPDFInfo* GetDocInfo();
    std::string GetXMLMetaData();

    TqzPasswordEvent OnPassword;
    TqzNotifyEvent OnBeginRead;
    TqzNotifyEvent OnEndRead;
    TqzOnSavingEvent OnSaving;
    // A linked viewer's status text, as it is set.
    std::function<void(TqzCustomPDFDocument& Sender, const std::u16string& Message)> OnStatusMessage;
    // Kept for hosts that assign them: no operation raises these three.
    // Reading and saving report no progress in percent (OnBeginRead,
    // OnEndRead and OnStatusMessage mark their steps), a damaged file is
    // mended or refused with an exception rather than warned about, and no
    // operation renames a field.
    TqzIOProgressEvent OnIOProgress;
    TqzWarningEvent OnWarning;
    TqzRenameFieldEvent OnRenameField;

    // Pages and watermarks
    // Page numbers in the order a range text gives them (duplicates kept).
    using TqzPageNumbers = std::vector<int32_t>;
    // "1-3,5 8" and the like against PageCount: commas and blanks separate
    // items, double quotes group; an empty text is every page. Junk, a
    // start below 1, an end before its start or past the count raise
    // EInvalidPageError "Invalid page range (%s)"; a number outside the
    // document "Invalid page number (%d)". Pages is cleared first.
    static void ParsePageRange(std::u16string_view Text, int32_t APageCount, TqzPageNumbers& Pages);
    // The pages of another document in range order, appended one by one
    // (a component without a document starts from an empty one), or
    // inserted after InsertAfterPage. The file forms keep the document they
    // open until the next save or Reset, since the copies read its streams;
    // a component source must outlive this one's next save.
    void AppendPagesFrom(TqzCustomPDFDocument& Document, std::u16string_view PageRange);
    void AppendPagesFrom(const std::filesystem::path& FileName, std::u16string_view PageRange);
    void InsertPagesFrom(TqzCustomPDFDocument& Document, std::u16string_view Pages, int32_t InsertAfterPage);
    void InsertPagesFrom(const std::filesystem::path& FileName, std::u16string_view Pages, int32_t InsertAfterPage);
    // Document becomes a new document of copies of these pages; the file
    // form saves them there (the loaded file itself may be the target).
    void ExtractPagesTo(TqzCustomPDFDocument& Document, std::u16string_view PageRange);
    void ExtractPagesTo(const std::filesystem::path& FileName, std::u16string_view PageRange);
    void DeletePages(std::u16string_view PageRange);
    // Page PageToMove becomes page MoveToPageNumber; numbers outside the
    // document raise EInvalidPageError.
    void MovePage(int32_t PageToMove, int32_t MoveToPageNumber);
    void RotatePages(std::u16string_view PageRange, TqzRotationAngle Angle);
    // Clockwise degrees, any multiple of 90 (stored as 0, 90, 180 or 270);
    // other angles raise EInvalidRotation before a page changes.
    void RotatePages(std::u16string_view PageRange, int32_t Degrees);
    // Rectangles in MeasurementUnit. The media box changes only on pages
    // with one of their own.
    void SetPageCropBox(std::u16string_view PageRange, const TqzRect& CropRect);
    void SetPageMediaBox(std::u16string_view PageRange, const TqzRect& PageRect);
    void SetPageTransitionEffect(std::u16string_view PageRange, float Duration, TqzTransitionEffect TransitionEffect);
    // The picture as the page's /Thumb; a null image stores an empty one.
    void AddThumbnail(int32_t Page, const QImage& Image);
    // Page i (from 1) gets the i-th picture.
    void AddThumbnail(std::span<const QImage> Images);
    // Whole documents merged in list order in front of the loaded pages
    // (without a loaded document the last one is loaded as the base), with
    // their outlines under moIncludeOutlines. Every source is opened before
    // anything changes: one that cannot be opened (damaged, or encrypted
    // and its password not given) raises and leaves this document as it
    // was. A component cannot take pages from itself (EPDFException).
    void MergeDocs(std::span<const std::filesystem::path> DocList);
    void MergeDocs(std::span<TqzCustomPDFDocument* const> DocList);
    TqzMergeOptions MergeOptions{TqzMergeOption::moIncludeOutlines};
    TqzOperationProgressEvent OnOperationProgress;
    TqzBookmarkMergeEvent OnBookmarkMerge;

    // Watermarks: the template drawn on each page of the range (all pages
    // without one), in range order.
    void InsertWatermark(TqzWatermarkTemplate& Template);
    void InsertWatermark(TqzWatermarkTemplate& Template, std::u16string_view PageRange);
    // The page variables of a watermark text replaced for page PageNo.
    std::u16string ReplaceVariables(std::u16string_view Text, int32_t PageNo);
    TqzCalcVariablesEvent OnCalcVariables;
    // Fixed placement of text watermarks at (X + 20, Y + 18).
    bool FFlag = false;

protected:
    // Tells the linked controls that the document closes and forgets them;
    // nothing once they are gone. Each document class with state of its own
    // calls it first in its destructor, so that a control (a viewer ending
    // its rendering thread) lets go while the whole document still stands.
    void LetLinkedControlsGo();
    // The width in points a text watermark's line takes on the page in
    // AFont: what the content writer draws it with, so placements and
    // runs meet the text exactly.
    double WatermarkTextWidth(const TqzTemplateFont& AFont, std::u16string_view AText);

private:
    // Tells the linked controls that pages changed once the document lock
    // is let go (a viewer's rendering thread may be waiting for it):
    // declared before the lock, armed when the change is done.
    struct TqzChangeNotice {
        TqzCustomPDFDocument& Doc;
        bool Armed = false;
        ~TqzChangeNotice() {
            if (Armed) Doc.NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
            // A change cut short by an error may have moved pages all the same.
            else Doc.OutlinePagesChanged();
        }
    };
    // The blank start of an extraction or of an append into nothing.
    void LoadEmptyDocument();
    // Copies of pages of ASource after AfterPage, in range order.
    void CopyPages(TqzCustomPDFDocument* AReport, TqzPDDocument& ASource, const TqzPageNumbers& APages,
                   int32_t AfterPage, TqzOperation AOperation);
    std::unique_ptr<TqzPDDocument> OpenSource(const std::filesystem::path& FileName);
    // The outline of ASource under this one's root (before AAnchor when
    // given), its pages AOffset further on.
    void MergeBookmarks(TqzCustomPDFDocument& ASource, const std::u16string& AFileName, int32_t AOffset,
                        TqzPDFOutline* AAnchor);
    void DrawTextWatermark(TqzTextWatermarkTemplate& T, class TqzPDPage& APage, int32_t APageNo);
    void DrawImageWatermark(TqzImageWatermarkTemplate& T, class TqzPDPage& APage);
    void DrawShapeWatermark(TqzShapeWatermark& T, class TqzPDPage& APage);
    void DropPageSources();
    // Documents whose streams copied pages still read, kept until the next
    // Reset (every save to a file ends in one).
    std::vector<std::unique_ptr<TqzPDDocument>> FAppendPagesObjList;
    std::vector<std::unique_ptr<TqzPDDocument>> FInsertDocObjList;
    std::vector<std::unique_ptr<TqzCustomPDFDocument>> FMergeObjectList;

public:
    // Form fields
    // Fields are numbered from 1 over the pages in order and, on a page, in
    // the order of its annotations; a field with several widgets (a radio
    // group) counts once, where its first widget stands. Names are the
    // fully qualified ones and compare exactly.
    // The number of fields (0 without a document); kept for SetFormFields.
    int32_t GetFormFieldCount();
    // A viewer listed a page's fields, which counts as counting the form:
    // SetFormFields then counts it itself when called, rather than every
    // page shown walking every page of the document.
    void NoteFormFieldsListed();
    // The number of the first field of that name; 0 for none.
    int32_t GetFieldIndexOf(std::u16string_view FieldName);
    // One line "name=value" per field, in field order; nullptr without a
    // document.
    std::unique_ptr<TqzWideStringList> GetFormFieldValues();
    // Fills every field named on a "name=value" line (split at the first
    // "=") with the first value given for its name; a check box only takes
    // one of its two states. Lines without "=", with an empty or unknown
    // name change nothing. Only once GetFormFieldCount has found fields.
    void SetFormFields(const TqzWideStringList& Data);
    // Removes the field (from the form, its page's annotations and the
    // page's list); nothing for a number or name without a field.
    void RemoveFormField(int32_t FieldNo);
    void RemoveFormField(std::u16string_view FieldName);
    // Declared queries and changes without an effect of their own: the
    // wrappers of GetFormField and GetPDFFormField do this work.
    std::u16string GetFormFieldName(int32_t) { return {}; }
    std::u16string GetFormFieldValue(int32_t) { return {}; }
    std::u16string GetFormFieldValue(std::u16string_view) { return {}; }
    std::u16string GetFormFieldDescription(int32_t) { return {}; }
    std::u16string GetFormFieldDescription(std::u16string_view) { return {}; }
    TqzPDFFormFieldType GetFormFieldType(int32_t);
    TqzPDFFormFieldType GetFormFieldType(std::u16string_view);
    bool IsFormFieldReadOnly(int32_t) { return false; }
    bool IsFormFieldReadOnly(std::u16string_view) { return false; }
    std::unique_ptr<TqzWideStringList> GetFormFieldAllowedValues(int32_t);
    std::unique_ptr<TqzWideStringList> GetFormFieldAllowedValues(std::u16string_view);
    void SetFormFieldValue(int32_t, std::u16string_view) {}
    void SetFormFieldValue(std::u16string_view, std::u16string_view) {}
    void SetFormFieldReadOnly(int32_t, bool) {}
    void SetFormFieldReadOnly(std::u16string_view, bool) {}
    void RenameFormField(int32_t, std::u16string_view) {}
    void RenameFormField(std::u16string_view, std::u16string_view) {}
    // The fields of page APageNo in field order (empty for no such page).
    std::vector<TqzPDFormField*> PageFormFields(int32_t APageNo);
    // Field FieldNo and its page; nullptr for a number without a field.
    TqzPDFormField* FindFormField(int32_t FieldNo, int32_t& APageNo);
    // The field of page APageNo whose dictionary is object AObjNum, as the
    // document holds it now: nullptr once it was removed, its page deleted
    // or the document replaced. Wrappers find their field through it on
    // every use, so they never reach a field that is gone.
    TqzPDFormField* ResolveFormField(int32_t APageNo, uint32_t AObjNum);
    // The same for a field whose page may have moved since (pages inserted,
    // moved or deleted before it): looked for on APageNo, else on the page
    // APage now is, whose number APageNo then takes. APage is only compared,
    // never read; the object number decides whether the field is there.
    TqzPDFormField* ResolveFormField(int32_t& APageNo, const TqzPDPage* APage, uint32_t AObjNum);
    // The engine page APageNo for such a comparison; nullptr for none.
    const TqzPDPage* EnginePageOf(int32_t APageNo);
    // Takes AField off page APageNo; false when it is no field there.
    bool RemovePageFormField(int32_t APageNo, TqzPDFormField* AField);
    // The form's field whose dictionary is ADict; nullptr for none.
    TqzPDFormField* FormFieldOfDict(const class TqzPDBaseObject* ADict);
    // SetFormFields' work under the lock; true when it wrote values.
    bool SetFormFieldsLocked(const TqzWideStringList& Data);

protected:
    using TqzDocumentLock = std::lock_guard<std::recursive_mutex>;
    mutable std::recursive_mutex FDocumentLock;

    void EnsureEngineDocument();
    // The page's dictionary model; raises EInvalidPageError outside 1..count
    // when ACheck, else nullptr for a page that is not there.
    class TqzPDPage* CheckedPage(int32_t PageNo, bool AllowZero) const;

    std::unique_ptr<TqzPDDocument> FPDDoc;
    std::vector<bool> FNeedsRedraw;
    std::optional<TqzPreparedPage> FPreparedPage;
    void DropPreparedPage();
    // Set while LoadFromFileUnattended runs: the load calls no handler.
    bool FUnattended = false;

private:
    // Loads FStream, running the password loop.
    bool LoadCurrentStream(std::u16string_view Password);
    void DoPassword(bool Ask);
    // The wrappers over the engine's document information, outline and
    // preferences go with it: they point into the engine document, which
    // a load replaces.
    void DropNavigation();
    // Pages may have been added, removed or moved: what the outline worked
    // out from them (the page numbers of its destinations) is worked out
    // anew.
    void OutlinePagesChanged();
    // A load, reload or close begins: the serial moves on and everything
    // kept about the last document's objects goes (the lock is held).
    void NewLoad();
    // Reset's work on the component's own state (the lock is held).
    void ResetLoaded();
    // Reset without its notice: for a load or a save's reload, whose own
    // notice follows.
    void ResetQuietly();
    // A load that had dropped a loaded document failed.
    void LoadFailedAfterReset();
    // Whether Encryption differs from what the last load found: only then
    // does a save get encryption settings of its own (an unchanged document
    // keeps the file's passwords and key).
    bool EncryptionChanged() const;
    // The password that opens what a save just wrote.
    std::u16string ReloadPassword() const;

    std::vector<LinkedControl*> FLinkedControls;
    // Set while HandOverLinkedInput runs (main thread).
    bool FHandingOver = false;
    // Gates open on the main thread (TqzReadGate); only the outermost
    // hands over.
    int32_t FGateDepth = 0;
    uint64_t FLoadSerial = 1;
    // See GetChangedSinceRead (guarded by FDocumentLock).
    bool FChangedSinceRead = false;
    uint32_t FHash = 0;
    TqzMeasurementUnit FMeasurementUnit = muPixels;
    std::filesystem::path FFilename;
    std::filesystem::path FWorkFilename;
    bool FIsEncrypted = false;
    bool FIsLoaded = false;
    int64_t FFileSize = 0;
    TqzPDFEncryptionSettings FEncryption;
    TqzPDPermissions FPermissions;
    std::u16string FPassword;
    int32_t FTries = 0;
    bool FContinue = true;
    std::shared_ptr<TqzPlatformStream> FStream;
    bool FLoadedFromFile = false;
    std::unique_ptr<TqzPDFOutline> FOutlines;
    std::unique_ptr<TqzPDFViewerPreferences> FViewerPref;
    std::unique_ptr<TqzPDFInfo> FPDFInfo;
    TqzEMailInfo FEmailInfo;
    bool FEmailAfterSave = false;
    bool FShowSetupDialog = false;
    bool FOpenAfterSave = false;
    bool FEncryptWithAES = false;
    std::filesystem::path FOutputFilename;
    TqzPDFEncryptionSettings FEncryptionAtLoad;
    // The last count of GetFormFieldCount, and the load it counted (a
    // count of another load counts as 0).
    int32_t FFormFieldCount = 0;
    uint64_t FFormFieldCountLoad = 0;
    // The load whose fields a viewer listed (NoteFormFieldsListed); 0 for
    // none.
    uint64_t FFormFieldsListedLoad = 0;
    // The form's fields by dictionary, for widgets that stand for their
    // parent field: made once per engine document and field list (the list
    // only grows), so finding a page's fields never walks the whole form.
    struct TqzFormFieldIndex;
    std::shared_ptr<TqzFormFieldIndex> FFormFieldIndex;
    // Where each page's fields sit, for ResolveFormField (guarded by
    // FDocumentLock like the document it describes).
    struct TqzPageFieldMemo;
    std::shared_ptr<TqzPageFieldMemo> FPageFieldMemo;
};
