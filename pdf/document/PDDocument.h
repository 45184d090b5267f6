#pragma once
// The engine's document: the one object through which the upper layers
// open a PDF, reach its pages, render them and edit the page list. It owns
// the parsed file (base document) and the catalog, from which the page tree
// and the pages are reached, and it answers the renderer's questions about
// the document (base document, pages, object numbers, CMap folder).

#include "FontMap.h"
#include "PDDocumentServices.h"
#include "PDAnnot.h"
#include "PDFont.h"
#include "PDPage.h"
#include "PDResourceNames.h"
#include "PDSaveFlags.h"
#include "PDSignature.h"
#include "PDTypes.h"
#include "qzObject.h"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;
class TqzFontOutliner;
class TqzPDDocInfo;
class TqzPDFont;
class TqzPlatformMemoryStream;
class TqzEncryptionSettings;
class TqzPDBaseDoc;
class TqzPDAction;
class TqzPDBookmark;
class TqzPDDestination;
struct TqzPDOutlineFlag;
class TqzPDViewerPref;
class TqzPDCatalog;
class TqzPDFormField;
class TqzPDSignature;
class TqzPDSignatureField;
class TqzFont;
struct TqzPDColorValue;
class TqzPDWrittenFonts;
class TqzPDExportDevice;
class TqzPDPage;
class TqzPDRect;
class TqzPagePicture;
class TqzPlatformStream;

// Trapping of the document (/Trapped of the information).
enum class TqzPDTrapped : uint8_t { trapTrue, trapFalse, trapUnknown };

// The options of AddThumbnails (read and not acted upon).
struct TqzPDThumbnailOptions {
    int32_t FirstPage = 0;
    int32_t LastPage = 0;
};

// A name tree of the document; no operation makes or reads one.
class TqzPDNameTree : public TqzObject {
public:
    ~TqzPDNameTree() override = default;
};

class TqzPDDocument : public TqzObject, public TqzPDDocumentServices {
public:
    TqzPDDocument();
    // Wraps a loaded base document; no catalog is made, no CMap folder set.
    explicit TqzPDDocument(std::unique_ptr<TqzPDBaseDoc> ABaseDoc);
    ~TqzPDDocument() override;
    TqzPDDocument(const TqzPDDocument&) = delete;
    TqzPDDocument& operator=(const TqzPDDocument&) = delete;

    // Loading. A missing file raises ExFileNotFound, one that cannot be
    // opened ExFileOpenError, an encrypted file whose password does not open
    // it ExPasswordRequired; other reader failures pass through. DoRepair
    // has no effect.
    void LoadDocument(const std::filesystem::path& FileName, bool DoRepair = false);
    void LoadDocument(std::shared_ptr<TqzPlatformStream> Stream, bool DoRepair = false);
    void CloseDocument();
    // The password of the next load; with Enable set, also the encryption
    // of the next save. Returns an empty record.
    TqzPDPermissions Authorize(const TqzPDPermissions& PermsWanted, std::string_view APassword);
    // The permissions in force: the requested mask merged with the file's.
    TqzPDPermissions GetPermissions();
    TqzPDPermissions GetPermission() const { return FPermissions; }
    bool IsEncrypted() const { return FIsEncrypted; }
    void SetIsEncrypted(bool Value) { FIsEncrypted = Value; }
    bool IsOwner() const;
    const std::string& GetPassword() const { return FPassword; }
    const std::filesystem::path& GetFileName() const { return FFileName; }
    TqzPDVersion GetVersion() const { return FVersion; }
    void SetVersion(TqzPDVersion Value) { FVersion = Value; }
    TqzPDCatalog* GetCatalog() const { return FCatalog.get(); }
    bool GetUseDualEMFPlus() const { return FUseDualEMFPlus; }
    // A stored setting: the page picture is the same either way.
    void SetUseDualEMFPlus(bool Value) { FUseDualEMFPlus = Value; }
    void SetCMapPath(std::u16string Value) { FCMapPath = std::move(Value); }

    // Pages (1-based); each forwards to the page tree. nullptr outside the
    // pages found.
    TqzPDPage* GetPage(int32_t Index) override;
    // Object numbers of ASource's objects (its current load) and of their
    // copies here, kept while this document stays loaded, so that pages
    // copied one after another share the resources they have in common.
    std::unordered_map<uint32_t, uint32_t>& ImportMap(const TqzPDDocument& ASource);
    // Different for every load of every document in the process.
    uint64_t GetLoadSerial() const { return FLoadSerial; }
    int32_t PageCount();
    // The page tree's CountHint: what the file claims, without reading every page.
    int32_t PageCountHint();
    TqzPDBaseObject* GetPageBaseObject(int32_t PageNumber);
    TqzPDPage* GetPageByIndRef(const TqzPDBaseObject* APageRef);
    TqzPDPage* CreatePage(int32_t AfterPage, const TqzPDRect& MediaBox);
    void DeletePage(int32_t PageNumber);
    void DeletePages(int32_t FirstPage, int32_t LastPage);
    void MovePage(int32_t MoveToAfterPage, int32_t PageToMove);
    void InsertPages(int32_t AfterPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                     TqzPageInsertFlages InsertFlags = TqzPageInsertFlages::InsertAll);
    void AppendPages(TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                     TqzPageInsertFlages InsertFlags = TqzPageInsertFlages::InsertAll);
    // Every page of the source after the last page.
    void MergeDocs(TqzPDDocument& SourceDoc, TqzPageInsertFlages InsertFlags = TqzPageInsertFlages::InsertAll);
    // Pages from StartPage become copies of the source's (both ranges
    // checked first: std::out_of_range, nothing changed).
    void ReplacePages(int32_t StartPage, TqzPDDocument& SourceDoc, int32_t SourceStartPage, int32_t NumOfPages,
                      bool MergeTextAnnots = false);
    void RequestPages(int32_t StartPage, int32_t NumOfPages, const std::function<void()>& RequestPagesEvent = {});
    void Stitch(int32_t AStitchToPage, int32_t AStitchFromPage);
    void StitchPagesSideBySide(int32_t AStitchToPage, int32_t AStitchFromPage);

    // Catalog delegates.
    TqzPDLayoutMode GetLayoutMode();
    void SetLayoutMode(TqzPDLayoutMode Mode);
    TqzPDPageMode GetPageMode();
    void SetPageMode(TqzPDPageMode Mode);
    void SetXMPMetadata(std::string_view Metadata);
    // Empty when there is none or it cannot be read.
    std::string GetXMPMetadata();

    // The outline root and the viewer preferences (the catalog's; nullptr
    // without a loaded document).
    TqzPDBookmark* GetBookmarkRoot();
    TqzPDViewerPref* GetViewerPref();
    // The catalog's CreateNewBookmark; nullptr without a loaded document.
    TqzPDBookmark* CreateBookmarkRoot(std::string_view Title, TqzPDDestination& ADestination,
                                      const TqzPDOutlineFlag& AOutlineFlag);
    TqzPDBookmark* CreateBookmarkRoot(std::string_view Title, TqzPDAction* Action,
                                      const TqzPDOutlineFlag& AOutlineFlag);

    // Renderer services.
    TqzPDBaseDoc* GetBaseDoc() override { return FBaseDoc.get(); }
    int32_t GetLastObjectNumber() override;
    void SetLastObjectNumber(int32_t Value) override;
    std::u16string GetCMapPath() override { return FCMapPath; }
    // Made on first use; dropped with the base document.
    TqzPDWrittenFonts* GetWrittenFonts() override;
    TqzFontProgramEncodings* GetFontProgramEncodings() override;
    // Raises the last object number by one and returns it: the number of a
    // new indirect object.
    uint32_t NewObjectNumber();

    // Rendering. DisplayPage draws page PageNum onto any device; pages that
    // were created or inserted are rebuilt from their dictionaries each time.
    void DisplayPage(TqzPDExportDevice& ExportDev, int32_t PageNum, double hDPI, double vDPI, int32_t Rotate,
                     bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots, bool SignatureWidgets = false);
    void DisplayPages(TqzPDExportDevice& ExportDev, int32_t FirstPage, int32_t LastPage, double hDPI, double vDPI,
                      int32_t Rotate, bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots);
    // The page's picture (media box, clipped to the crop box, the page's own
    // rotation applied); widgets drawn exactly when APrinting. nullptr when
    // the page has nothing to display.
    std::unique_ptr<TqzPagePicture> RenderPagePicture(int32_t APageNum, double AxDPI, double AyDPI,
                                                      bool AntiAliasing, bool APrinting);
    // The outliner the document's pictures draw their glyphs with (nullptr
    // before the first picture): what it keeps is bounded.
    const TqzFontOutliner* GetOutliner() const { return FOutliner.get(); }
    // The same as the bytes of a picture file into AStream (replaced; empty
    // when nothing was drawn).
    void RenderToMetafile(std::string& AStream, int32_t APageNum, double AxDPI, double AyDPI, bool AntiAliasing,
                          bool APrinting);
    // Renders and plays the page onto the painter, over white, stretched
    // into (0, 0, AWidth, AHeight) and turned by ARotationAngle (0, ±90,
    // ±180, ±270; any other angle paints only the white). Nothing at all
    // when the page has nothing to display.
    void RenderToCanvas(QPainter& APainter, int32_t APageNum, uint32_t AWidth, uint32_t AHeight, double AxDPI,
                        double AyDPI, int32_t ARotationAngle, bool AntiAliasing, bool APrinting);
    // Plays a picture file's bytes the same way.
    static void RenderImageToDC(std::string_view AStream, QPainter& APainter, uint32_t AWidth, uint32_t AHeight,
                                int32_t ARotationAngle);
    static void PlayPicture(const TqzPagePicture& APicture, QPainter& APainter, uint32_t AWidth, uint32_t AHeight,
                            int32_t ARotationAngle);

    // Where new resource names take their numbers from; the process-wide
    // generator unless replaced.
    const TqzRandomSource& GetRandomSource() const { return FRandom ? FRandom : DefaultRandomSource(); }
    void SetRandomSource(TqzRandomSource Value) { FRandom = std::move(Value); }

    // The document information, made on first use (and by every load).
    TqzPDDocInfo* GetDocInfo();

    // Saving. The stream form writes the document with the flags (nothing
    // without a loaded document); the file form writes beside the target
    // and renames over it only when the document is complete, so a failed
    // save leaves the target as it was. An empty name raises
    // ExInvalidFileName, a file that cannot be made or written
    // ExFileCreateError.
    void SaveDocument(TqzPlatformStream& Stream, const TqzPDSaveFlags& SaveFlags);
    void SaveDocument(const std::filesystem::path& FileName, const TqzPDSaveFlags& SaveFlags);
    // With SaveChanges a full save to the file; without, the bytes the
    // document was loaded from, copied unchanged.
    void CopyToFile(const std::filesystem::path& FileName, bool SaveChanges,
                    const std::function<void()>& CancelEvent = {});
    // "%PDF-1.x" and CR LF for the document's version.
    std::string VersionToHeader() const;

    // A new one-page document with that media box, replacing what was loaded.
    void NewDocument(const TqzPDRect& Rect);
    // The text of the one-page document NewDocument starts from.
    static std::string BlankDocumentText();

    // The fonts of the pages' resources, pages in order, each font
    // dictionary once. The fonts belong to the pages' resources.
    std::vector<TqzPDFont*> GetFontList();
    // The fonts of one page's resources; empty when it has none.
    std::vector<TqzPDFont*> GetFontList(int32_t APageNum);
    using TqzEnumFontEvent =
        std::function<void(TqzPDDocument& Sender, TqzPDFont& Font, std::string& FontName, bool& Continue)>;
    TqzEnumFontEvent OnEnumFontEvent;
    // Raises OnEnumFontEvent for each font of each page from FirstPage to
    // LastPage until a handler clears Continue.
    void EnumFonts(int32_t FirstPage, int32_t LastPage);
    // The subset form: embeds nothing.
    void EmbedUsedTrueTypeFonts();
    // With etFull, each TrueType font of the pages that has no font file
    // gets the installed font fontconfig matches for its name and style
    // as /FontFile2 of its descriptor; etSubset and etNone embed nothing.
    // Only fonts whose name (blanks, "-", ",", "Bold" and "Italic" taken
    // out) is AFontName and whose style (TqzFontStyle bits: italic, or bold
    // instead) is AFontStyles are taken, or every one when both are empty.
    // A font without a descriptor, without a match, or whose match holds
    // no TrueType outlines is left as it is. Returns the fonts embedded.
    int EmbedUsedTrueTypeFonts(std::string_view AFontName, int AFontStyles, TqzPDFFontEmbeddingType AEmbedType);
    // The name EmbedUsedTrueTypeFonts compares with its AFontName.
    static std::string CleanFontName(std::string_view AName);

    // Embedded files of the /EmbeddedFiles name tree and attachments of
    // file-attachment annotations, written into ADirectory. A file takes
    // only the last part of its name; a name that is empty, "." or "..",
    // or holds a control character, is replaced by a running number. A
    // file whose data cannot be read is not written. Returns how many
    // files were written.
    int SaveEmbeddedFiles(const std::filesystem::path& ADirectory);
    int SaveAttachments(const std::filesystem::path& ADirectory);
    // The bytes of the attachment with that zero-based index on page
    // PageIndex (1-based, as every page number) into
    // the stream; false when there is no such attachment or its data
    // cannot be read.
    bool SaveAttachments(TqzPlatformStream& AStream, int32_t PageIndex, int32_t AttachmentIndex);

    // The encryption the next save applies (set by Authorize); nullptr for none.
    TqzEncryptionSettings* GetUserEncryptionSettings() const { return FUserEncryptionSettings.get(); }

    // Form fields
    // Writes a new field onto page APageNumber (nothing for a page that
    // does not exist).
    void AddFormField(TqzPDFormField& AFormField, int32_t APageNumber);
    // The signature fields of all pages (pages in order, each page's fields
    // in order) and their signature values; made on first use.
    const std::vector<TqzPDSignatureField*>& GetSignatureFields();
    const std::vector<TqzPDSignature*>& GetSignatures();
    int32_t SignatureCount() { return static_cast<int32_t>(GetSignatureFields().size()); }
    int32_t SignatureFieldCount() { return static_cast<int32_t>(GetSignatures().size()); }
    // Whether the document has a signature field (signed or still empty).
    bool IsSigned();
    // A new signature field on the page, filled with the signer's data, so
    // the next save signs the document with the certificate of the PFX
    // file. AFont nullptr: Arial. Returns 0.
    int32_t AddSignature(std::string_view APFXFileName, std::string_view APFXPassword, int32_t APageNumber,
                         const TqzPDRect& APosition, std::string_view AFieldName, std::string_view AReason,
                         std::string_view ALocation, std::string_view AContactInfo, double ADateTime,
                         uint8_t ATextDisplayOptions, const TqzPDColorValue& ABackGroundColor,
                         const TqzFont* AFont, TqzSigSubfilter ASubfilter = TqzSigSubfilter::sfPkcs7Detached);

    // The page's field by 1-based index among its fields, or by partial
    // name; nullptr without such a page or field.
    TqzPDFormField* GetFormField(int32_t APageNo, int32_t Index);
    TqzPDFormField* GetFormField(int32_t APageNo, std::string_view AFieldName);
    // The form's field for a field or widget dictionary (its own or its
    // /Parent's); nullptr when the form has none.
    TqzPDFormField* GetFormFieldByRef(TqzPDBaseObject* AFormFieldRef);
    void RemoveFormField(int32_t APageNo, int32_t Index);
    void RemoveFormField(int32_t APageNo, std::string_view AFieldName);
    // Page APageNo's widgets of a field shown on other pages too
    // (TqzPDPage::RemoveFormFieldWidgets).
    bool RemoveFormFieldWidgets(int32_t APageNo, TqzPDFormField* AField);

    // The document's actions (/AA of the catalog); nothing without one.
    void AddAction(TqzPDAction& AAction, TqzDocActionTrigger ATriggerType);
    void RemoveAction(TqzDocActionTrigger ATriggerType);

    // Stored and handed back only.
    using TqzPDDocumentEvent = std::function<void(TqzPDDocument& Document)>;
    const TqzPDDocumentEvent& GetAuthorizeEvent() const { return FAuthorizeEvent; }
    void SetAuthorizeEvent(TqzPDDocumentEvent Value) { FAuthorizeEvent = std::move(Value); }
    const TqzPDDocumentEvent& GetOnPageRequest() const { return FPageRequestEvent; }
    void SetOnPageRequest(TqzPDDocumentEvent Value) { FPageRequestEvent = std::move(Value); }
    // Declared settings without behaviour here.
    TqzObject* GetCMapDict() const { return FCMapDict; }
    void SetCMapDict(TqzObject* Value) { FCMapDict = Value; }
    bool GetEmbedFonts() const { return FEmbedFonts; }
    void SetEmbedFonts(bool Value) { FEmbedFonts = Value; }

    // Operations without behaviour: each returns its empty value and
    // changes nothing.
    void AddThread() {}
    void AddThumbnails(const TqzPDThumbnailOptions&) {}
    void AddWatermarkFromPage() {}
    void AddWatermarkFromText() {}
    int32_t CountXMPMetadataArrayItems() { return 0; }
    TqzPDNameTree* CreateNameTree() { return nullptr; }
    TqzObject* CreateTextSelect() { return nullptr; }
    void DeleteThumbs() {}
    void DisplaySlice() {}
    void EnumColorSpaceResources() {}
    void EnumLoadedFonts() {}
    void EnumOCConfigs() {}
    void EnumOCGs() {}
    void EnumProcSetResources() {}
    void EnumXObjectResources() {}
    TqzObject* ExportNotes() { return nullptr; }
    TqzObject* ExportSomeNotes() { return nullptr; }
    int32_t FindPageNumForLabel(std::string_view) { return 0; }
    bool FlattenOC() { return false; }
    void GetDocID() {}
    TqzPDFormField* GetFormFieldByTabOrder(int32_t) { return nullptr; }
    void GetInfo() {}
    void GetLabelForPage() {}
    std::string GetMergedXMPKeywords() { return {}; }
    TqzPDNameTree* GetNameTree(std::string_view) { return nullptr; }
    int32_t GetNumOCGs() { return 0; }
    int32_t GetNumThreads() { return 0; }
    TqzObject* GetOCConfig() { return nullptr; }
    TqzObject* GetOCContext() { return nullptr; }
    std::vector<TqzObject*> GetOCGs() { return {}; }
    TqzPDAction* GetOpenAction() { return nullptr; }
    TqzObject* GetPageLabel(int32_t) { return nullptr; }
    TqzObject* GetThread(int32_t) { return nullptr; }
    TqzPDTrapped GetTrapped() { return TqzPDTrapped::trapUnknown; }
    std::string GetXMPMetadataArrayItem() { return {}; }
    std::string GetXMPMetadataProperty() { return {}; }
    bool HasOC() { return false; }
    int32_t ImportNotes(TqzPDDocument&) { return 0; }
    int32_t ImportNotes(TqzPDDocument&, const TqzPDAnnotImportFilterEvent&) { return 0; }
    void MergeXMPKeywords() {}
    void RemoveNameTree(std::string_view) {}
    void RemoveOpenAction() {}
    void RemovePageLabel(int32_t) {}
    void RemoveThread(int32_t) {}
    void ReplaceOCG() {}
    void SetDocInfo() {}
    void SetOpenAction(TqzPDAction*) {}
    void SetPageLabel(int32_t) {}
    void SetTrapped(TqzPDTrapped) {}
    void SetXMPMetadataArrayItem() {}
    void SetXMPMetadataProperty() {}

    // FDF and XFA
    // The values of the form's fields as an FDF file at the path, written
    // beside it and renamed over it when complete (TqzPDFDFDocument); true.
    // ExFileCreateError when the file cannot be made, ExFileWriteError when
    // it cannot be written. The file names the PDF by APDFFileName, else by
    // the name it was loaded from (nothing for a document read from memory).
    bool ExportToFDF(const std::filesystem::path& FDFDocumentPath, const std::filesystem::path& APDFFileName = {});

private:
    // Both lists point into the pages' fields: dropped wherever pages come,
    // go or move (close, load, creation, insertion, removal, replacement)
    // and when a field is added or removed, so they are made again from the
    // pages in force.
    void ResetSignatureLists();
    std::unique_ptr<std::vector<TqzPDSignatureField*>> FSignatureFields;
    std::unique_ptr<std::vector<TqzPDSignature*>> FSignatures;

private:
    void ReadHeaderVersion(TqzPlatformStream& AStream);
    // Both loads: the file name is set (or cleared) by the caller.
    void LoadStream(std::shared_ptr<TqzPlatformStream> Stream);
    class TqzPDPageTree* PageTree() const;

    std::unique_ptr<TqzPDBaseDoc> FBaseDoc;
    std::unique_ptr<TqzPDCatalog> FCatalog;
    std::unique_ptr<TqzPDWrittenFonts> FWrittenFonts;
    std::shared_ptr<TqzPlatformStream> FStream;  // the stream the last load reads
    std::unique_ptr<TqzEncryptionSettings> FUserEncryptionSettings;
    std::unique_ptr<TqzPDDocInfo> FDocInfo;
    TqzPDVersion FVersion = TqzPDVersion::v10;
    std::filesystem::path FFileName;
    std::string FPassword;
    TqzPDPermissions FPermissions;
    bool FIsEncrypted = false;
    bool FUseDualEMFPlus = true;
    std::u16string FCMapPath;
    // Makes FOutliner, looking families up in FFontList, when there is none.
    void MakeOutliner();
    // Glyph faces for every render of the document, made on the first.
    std::unique_ptr<TqzFontOutliner> FOutliner;
    // The screen-font map lent to every image device; null for the
    // installed fonts, which the outliner lists once for the process when a
    // font first needs them.
    const TqzFontMap* FFontList = nullptr;
    // What the embedded font programs' encodings are, made on first use.
    std::unique_ptr<TqzFontProgramEncodings> FProgramEncodings;
    TqzRandomSource FRandom;
    TqzPDDocumentEvent FAuthorizeEvent;
    TqzPDDocumentEvent FPageRequestEvent;
    TqzObject* FCMapDict = nullptr;
    bool FEmbedFonts = false;
    uint64_t FLoadSerial;
    std::unordered_map<uint64_t, std::unordered_map<uint32_t, uint32_t>> FImportMaps;
    void NewLoadSerial();
};
