#pragma once
// The second level of the document component: what every component the
// program makes shares beyond loading and geometry. So far it keeps the
// installed screen fonts by blank-free name, which the text devices use to
// place text in fonts a file does not embed.

#include "FontMap.h"
#include "qzCstPDFDoc.h"
#include "qzExPDFDocValues.h"
#include "qzPDFFontObject.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqzFont;
class TqzWideStringList;
class TqzAnnotationList;
class TqzPDFAnnotation;
class TqzPDFFileAttachment;
struct TqzAnnotSource;
class TqzFormField;
class TqzPDFFormField;
struct TqzTemplateFont;

class TqzExPDFDocument : public TqzCustomPDFDocument {
public:
    using TqzCustomPDFDocument::TqzCustomPDFDocument;
    ~TqzExPDFDocument() override;

    // Built from fontconfig on first use and kept.
    const TqzFontMap& GetSystemFontList();
    // A new list with the page's text lines; with WysiwygSpacing the page's
    // rows and columns are kept, gaps written as spaces. nullptr without a
    // loaded document.
    std::unique_ptr<TqzWideStringList> ExtractTextFromPage(int32_t PageNo, bool WysiwygSpacing);

    // Pages and watermarks
    // One line of lightly tagged text (<b>, <i>, <u>, <s> and their closing
    // tags, <font size= color= face= charset=> ... </font>) written on
    // every page of PageRange from (XPos, YPos) in MeasurementUnit, as
    // text watermarks of one run of formatting each, left to right on one
    // base line. Other tags stay in the text. A SIZE that is not a number
    // raises std::invalid_argument.
    virtual void TextOut(std::u16string_view HTMLStr, std::u16string_view PageRange, double XPos, double YPos);
    virtual void TextOut(std::u16string_view HTMLStr, double XPos, double YPos);

    // FDF
    // The values of the document's form fields as an FDF file (the engine
    // document's ExportToFDF); false without a loaded document. A file that
    // cannot be made raises ExFileCreateError.
    bool ExportFDFDataTo(const std::filesystem::path& AFileName);

    // Annotations
    // A new list with one wrapper per annotation of the page, in the
    // page's order, of the class for its kind (others plain); empty for a
    // page without any. nullptr without a document; a page outside the
    // document raises EInvalidPageError. The wrappers refer to the page's
    // annotations and act as ones without an annotation once those are
    // gone (removed, their page or the document closed).
    std::unique_ptr<TqzAnnotationList> GetAnnotations(int32_t PageNum);
    // Writes the annotation into page PageNumber: the component's unit
    // applied first (a new annotation's lengths so far are taken in it),
    // a link's go-to action readied for this document once. A plain
    // TqzPDFAnnotation, or one whose annotation is gone, is not written
    // (false). A file attachment whose file cannot be read raises
    // ExFileOpenError.
    bool InsertAnnotation(TqzPDFAnnotation& Annot, int32_t PageNumber);
    bool InsertFileAttachment(TqzPDFFileAttachment& AFile, int32_t PageNumber);
    // Takes an annotation off the page, by its zero-based index in the
    // page's list or by the wrapper over it. False, and nothing changes,
    // without a loaded document or when the page does not list it; a page
    // outside the document raises EInvalidPageError.
    bool RemoveAnnotation(int32_t PageIndex, int32_t AnnotIndex);
    bool RemoveAnnotation(int32_t PageIndex, TqzPDFAnnotation& AnnotObject);

private:
    // What the wrappers handed out find this component through; it goes
    // with the component, and they with it.
    std::shared_ptr<TqzAnnotSource> FAnnotSource;

public:
    // Form fields
    // New wrappers (the caller owns them) of field FieldNo, nullptr for a
    // number without a field; or of the first field whose qualified or
    // partial name is FieldName in any case, raising EFieldNotFound
    // "Field (%s) does not exist" for none. GetPDFFormField's wrapper is of
    // the field's kind.
    std::unique_ptr<TqzFormField> GetFormField(int32_t FieldNo);
    std::unique_ptr<TqzFormField> GetFormField(std::u16string_view FieldName);
    std::unique_ptr<TqzPDFFormField> GetPDFFormField(int32_t FieldNo);
    std::unique_ptr<TqzPDFFormField> GetPDFFormField(std::u16string_view FieldName);
    // The wrappers GetPDFFormField hands out for the fields of page APage,
    // in field order, found without walking the pages before it (empty for
    // no such page).
    std::vector<std::unique_ptr<TqzPDFFormField>> GetPDFFormFieldsOfPage(int32_t APage);
    // Writes the wrapper's new field onto page APageNumber (its rectangle
    // in points unless a unit was applied to it) and makes the wrapper
    // stand for the field written. False, writing nothing, without such a
    // page or when the wrapper holds no new field.
    bool AddFormField(TqzPDFFormField& AFormField, int32_t APageNumber);
    // Flattening: each field's visible value stamped on its page as text
    // where its widget was (nothing for hidden and invisible fields and
    // signatures), then the field removed. By number: false, touching
    // nothing, for a number without a field. By name: EFieldNotFound for
    // none. On pages: every field of each page of the range (ParsePageRange
    // and its errors), the last first.
    bool FlattenFormFields(int32_t FieldNo);
    void FlattenFormFields(std::u16string_view FieldName);
    void FlattenFormFieldsOnPage(std::u16string_view APageRange);
    // The width in points of AText in AFont as a stamp draws it.
    double GetFieldTextWidth(std::u16string_view AText, const TqzTemplateFont& AFont);
    // AText broken (CR LF) before the word that would reach past AWidth
    // points; a word wider than AWidth alone stands on its own line.
    std::u16string WrapFieldText(std::u16string_view AText, const TqzTemplateFont& AFont, double AWidth);

private:
    // Stamps one field's value on the wrapper's page, in each of the
    // field's widgets there (FFlag cleared before and after).
    void FlattenFormField(TqzFormField& AField);
    // Stamps the field on every page that shows it, then removes it.
    void FlattenWholeField(TqzFormField& AField);
    void StampFieldText(TqzFormField& AField, std::u16string_view AText, const TqzTemplateFont& AFont,
                        double ALeft, double ATop, double ARight, double ABottom, bool AMultiLine);

public:
    // Metadata
    // Adds one custom XMP property to the document's metadata (starting
    // from a bare packet when it has none): beside the properties of its
    // schema, else in a new rdf:Description. The value is XML-escaped; a
    // name that is not an XML name raises std::invalid_argument, metadata
    // that is not well-formed XML EPDFException (nothing changes). Needs a
    // loaded document (EPDFException).
    void AddCustomPDFInfo(const TqzCustomPDFInfo& CustomDocInfo);
    // Stores the text (UTF-8) as the document's XMP packet. Text that is
    // not well-formed XML raises EPDFException and nothing is stored.
    void SetXMLMetadata(std::u16string_view AXMLMetaData);

    // Actions
    // The open action and the additional action of the trigger, go-to
    // destinations read in MeasurementUnit. Additional actions of the
    // document must be scripts (the engine raises ExBadAction otherwise).
    void AddDocumentLevelAction(const TqzPDFDocumentLevelAction& AAction);
    void AddPageLevelAction(const TqzPDFPageLevelAction& AAction, int32_t APageNo);
    void RemoveExistingDocActions(TqzDocActionTriggers ATriggerType);
    void RemoveExistingPageActions(int32_t APageNo, TqzPageActionTriggers ATriggerType);

    // Signatures
    // A signature field on page PageNumber, signed with the PFX file's
    // certificate by the next save. FieldBounds in MeasurementUnit,
    // measured from the page's top-left corner; all 0 gives an invisible
    // field at that corner. A page outside the document raises
    // EInvalidPageError. An empty name gives "Signature"; no font
    // gives Arial. TimeStamp: days since 30 December 1899 (0: none).
    void AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, double TimeStamp,
                      std::string_view Reason, std::string_view Location, std::string_view ContactInfo,
                      int32_t PageNumber, std::string_view FieldName, const TqzRect& FieldBounds,
                      TqzDisplayTextOptions DisplayTextOptions, const QColor& BackgroundColor, const TqzFont* Font);
    void AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, double TimeStamp,
                      std::string_view Reason, std::string_view Location, std::string_view ContactInfo,
                      int32_t PageNumber, std::string_view FieldName);
    void AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, std::string_view Reason,
                      std::string_view Location, std::string_view ContactInfo, int32_t PageNumber,
                      std::string_view FieldName);
    void AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, std::string_view Reason,
                      std::string_view Location, std::string_view ContactInfo, int32_t PageNumber,
                      std::string_view FieldName, const TqzRect& FieldBounds, TqzDisplayTextOptions DisplayTextOptions,
                      const QColor& BackgroundColor, const TqzFont* Font);

    // Text
    // The lines of the pages of the range, in its order, each page followed
    // by a line holding a form feed when PageBreak (form feeds inside a
    // page's own lines are then dropped, so only those lines mark page
    // ends). The range form needs a
    // loaded document (EPDFException) and raises EInvalidPageError for a
    // bad range; the numbers form gives nullptr without a document.
    std::unique_ptr<TqzWideStringList> ExtractText(std::u16string_view FromPages, bool WysiwygSpacing,
                                                   bool PageBreak);
    std::unique_ptr<TqzWideStringList> ExtractText(int32_t FromPage, int32_t ToPage, bool WysiwygSpacing,
                                                   bool PageBreak);
    std::unique_ptr<TqzWideStringList> ExtractText(std::u16string_view APageRange, bool PageBreak);
    // The text of the range (rows and columns kept) as a UTF-16 file with
    // its byte-order mark, lines ended by CR LF, each page headed by a line
    // "Page N" when PageBreak. Written beside the target and renamed over
    // it, so a failure leaves the target as it was; a file that cannot be
    // made raises EFileOpenError.
    void SaveAsText(const std::filesystem::path& FileName, std::u16string_view APageRange, bool PageBreak);

    // Fonts
    // The fonts of the whole document, or of one page, made by the first
    // call of either and kept: later calls return the same list, unchanged
    // by page edits (its objects hold copies of the fonts' values). Owned
    // by the component, filled again after a new load; nullptr without a
    // document.
    TqzPDFFontList* GetFontList();
    TqzPDFFontList* GetFontList(int32_t APageNo);
    // The engine's embedding of used TrueType fonts: without arguments for
    // every such font, with a name (blanks, "-", ",", "Bold" and "Italic"
    // taken out) and TqzFontStyle bits for the fonts of that name and
    // style; both in the subset form, which embeds nothing.
    void EmbedUsedTrueTypeFonts();
    void EmbedUsedTrueTypeFonts(std::u16string_view AFontName, int AFontStyles);

    // Pages
    // A blank page after page APageNumber (0: first), PageWidth by
    // PageHeight in MeasurementUnit. Without a document the component
    // starts one of no pages.
    void InsertBlankPageAt(int32_t APageNumber, double PageWidth, double PageHeight);
    // The content of page AStitchFromPageNo drawn onto page
    // AStitchToPageNo (over its own, or beside it on a page made wider).
    // Pages outside the document raise EInvalidPageError.
    void Stitch(int32_t AStitchToPageNo, int32_t AStitchFromPageNo);
    void StitchSideBySide(int32_t AStitchToPageNo, int32_t AStitchFromPageNo);

    // Attachments
    // The document's embedded files and every page's file attachments
    // written into the folder APathName, each under the last part of its
    // name (or the handler's new name, taken the same way); a name that
    // cannot stand as a file name there gets a safe one. Nothing is written
    // outside the folder, and a file whose data cannot be read is left
    // out. Returns how many files were written.
    int SaveFileAttachmentTo(const std::filesystem::path& APathName);
    using TqzChangeAttachmentNameEvent = std::function<void(TqzCustomPDFDocument& Sender,
                                                            const std::u16string& AFileName,
                                                            std::u16string& ANewFileName)>;
    TqzChangeAttachmentNameEvent OnAttachmentNameChange;

private:
    std::optional<TqzFontMap> FSystemFonts;
    // The lines of one page into ALines (formatting mode or not).
    void AppendPageText(TqzWideStringList& ALines, int32_t APageNo, bool AWysiwygSpacing);
    void StitchPages(int32_t ATo, int32_t AFrom, bool ASideBySide);
    // GetFontList's list and the load it was made from; the fonts of the
    // whole document without a page number.
    TqzPDFFontList* FontList(std::optional<int32_t> APageNo);
    std::unique_ptr<TqzPDFFontList> FFontList;
    uint64_t FFontListLoad = 0;
};
