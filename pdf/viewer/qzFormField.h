#pragma once
// The untyped wrapper of a document's form field (TqzExPDFDocument::
// GetFormField), which flattening works on, and the font description it
// hands out. Like the typed wrappers it finds its field on every use and
// reads defaults once the field is gone.

#include "qzPDFFormField.h"

#include <memory>
#include <optional>
#include <string>

class TqzWideStringList;

// A field's font: its name, size and colour as a colour text ("clBlack",
// "$00BBGGRR").
class TqzFontInfo {
public:
    std::u16string Name;
    std::u16string Color;
    double ActualSize = 0;
    // Empty until one is set.
    const std::optional<TqzTemplateFont>& GetFont() const { return FFont; }
    void SetFont(const TqzTemplateFont& Value) { FFont = Value; }

private:
    std::optional<TqzTemplateFont> FFont;
};

// A colour as its name where it has one, else "$00BBGGRR"; and back
// (names, "$" hex or decimal; anything else raises EConvertError).
std::u16string ColorToString(uint32_t AColor);
uint32_t StringToColor(std::u16string_view AText);

class TqzFormField : public TqzFieldRef {
public:
    TqzFormField(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum);
    ~TqzFormField() override;

    std::u16string GetFieldName();
    std::u16string GetQualifiedName();
    std::u16string GetDefaultValue();
    std::u16string GetFieldDescription();
    void SetFieldDescription(std::u16string_view Value);
    std::u16string GetFieldValue();
    void SetFieldValue(std::u16string_view Value);
    TqzPDFFormFieldType GetFieldType();
    // A text field's; 0 or false for other kinds, which ignore writes.
    int32_t GetMaxLen();
    void SetMaxLen(int32_t Value);
    bool GetIsComb();
    void SetIsComb(bool Value);
    bool GetMultiLine();
    void SetMultiLine(bool Value);
    // Option texts of a choice field or export values of a radio group
    // (nullptr for other kinds); the wrapper keeps the list until the next
    // call.
    TqzWideStringList* GetAllowedValues();
    // Each string written as the option at its index.
    void SetAllowedValues(const TqzWideStringList& Value);
    // Filled from the field's font; the wrapper keeps it.
    TqzFontInfo& GetDefaultFont();
    TqzPDFFieldJustification GetJustification();
    void SetJustification(TqzPDFFieldJustification Value);
    bool GetReadOnly();
    void SetReadOnly(bool Value);
    bool GetVisible();
    void SetVisible(bool Value);
    bool GetPrintable();
    void SetPrintable(bool Value);
    // The widget's /Rect as the file holds it (points, y from the bottom).
    TqzRect GetFieldRect();
    TqzAdditionalPreferences GetAdditionalPreferences();
    void SetAdditionalPreferences(TqzAdditionalPreferences Value);
    bool GetTransparent();
    void SetTransparent(bool Value);
    uint32_t GetBackgroundColor();
    void SetBackgroundColor(uint32_t Value);
    // A copy of the field's border; writing sets the field's.
    TqzBorderAttribute& GetBorderAttribute();
    void SetBorderAttribute(TqzBorderAttribute& Value);
    bool GetRequired();
    void SetRequired(bool Value);
    TqzPDFormFieldOrientation GetOrientation();
    int32_t GetOptionCount();
    bool GetIsChecked();
    void SetIsChecked(bool Value);
    // A radio group's export value; empty for other kinds.
    std::u16string GetOptions(int32_t Index);
    void SetOptions(int32_t, std::u16string_view) {}
    // The URL of the field's first action when it submits the form; written
    // only to such an action.
    std::u16string GetSubmitURL();
    void SetSubmitURL(std::u16string_view Value);
    // Signs a signature field with the certificate file on the next save
    // (ADateTime in days since 30 December 1899, 0 for none); other kinds
    // are left alone.
    void Fill(std::string_view APFXFileName, std::string_view APFXPassword, double ADateTime, std::string_view AReason,
              std::string_view ALocation, std::string_view AContactInfo);
    void Fill(std::string_view APFXFileName, std::string_view APFXPassword, std::string_view AReason,
              std::string_view ALocation, std::string_view AContactInfo) {
        Fill(APFXFileName, APFXPassword, 0, AReason, ALocation, AContactInfo);
    }

private:
    TqzBorderAttribute FBorderAttribute;
    TqzFontInfo FDefaultFont;
    std::unique_ptr<TqzWideStringList> FAllowedValues;
};
