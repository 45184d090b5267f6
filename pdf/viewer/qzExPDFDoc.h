#pragma once
// The second level of the document component: what every component the
// program makes shares beyond loading and geometry. So far it keeps the
// installed screen fonts by blank-free name, which the text devices use to
// place text in fonts a file does not embed.

#include "FontMap.h"
#include "qzCstPDFDoc.h"

#include <memory>
#include <optional>
#include <string_view>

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
    // Stamps one field's value (FFlag cleared before and after).
    void FlattenFormField(TqzFormField& AField);
    void StampFieldText(TqzFormField& AField, std::u16string_view AText, const TqzTemplateFont& AFont,
                        double ALeft, double ATop, double ARight, double ABottom, bool AMultiLine);

private:
    std::optional<TqzFontMap> FSystemFonts;
};
