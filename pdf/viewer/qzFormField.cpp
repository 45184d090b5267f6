// The untyped form-field wrapper and the colour texts of its font info.

#include "qzFormField.h"

#include "PDCheckBoxField.h"
#include "PDChoiceField.h"
#include "PDRadioButtonField.h"
#include "PDRect.h"
#include "PDSignatureField.h"
#include "PDSubmitFormAction.h"
#include "PDTextField.h"
#include "qzCommon.h"
#include "qzFieldStrings.h"
#include "qzNumberCheck.h"
#include "qzWidestrings.h"

#include <array>
#include <charconv>

namespace {

using qzFieldStrings::N;
using qzFieldStrings::W;

// Reads and writes one form field on behalf of the host, and turns colours into text and back. A
// getter or setter first asks Field() for the engine's field and then reads or writes it directly;
// nothing keeps that pointer between calls, so a null result yields a default or skips the write.
// Texts cross between UTF-16 and UTF-8 through W and N. Members meant for one kind of field select
// it with dynamic_cast. Setting the value or the checked state ends with ValuesChanged(), after
// the engine's field has been written.
struct TNamedColor {
    std::u16string_view Name;
    // Red sits in the lowest byte and blue in the third: 0x0000FF is clRed and 0xFF0000 is clBlue.
    uint32_t Color;
};
// Both conversions search this table from the top. No colour or name occurs twice, so a name
// turned into a colour comes back as the same name. Keep the array size equal to the number of
// entries: a spare slot would hold an empty name with colour 0, and StringToColor would then
// accept an empty text.
constexpr std::array<TNamedColor, 16> kColorNames = {{
    {u"clBlack", 0x000000}, {u"clMaroon", 0x000080}, {u"clGreen", 0x008000}, {u"clOlive", 0x008080},
    {u"clNavy", 0x800000},  {u"clPurple", 0x800080}, {u"clTeal", 0x808000},  {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0}, {u"clRed", 0x0000FF},   {u"clLime", 0x00FF00},  {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},  {u"clFuchsia", 0xFF00FF}, {u"clAqua", 0xFFFF00}, {u"clWhite", 0xFFFFFF},
}};

bool SameIgnoringCase(std::u16string_view A, std::u16string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        // Folds only A to Z by adding 32 ('A' 65 becomes 'a' 97), which is enough as the table's
        // names are plain ASCII; other characters must match exactly.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(A[i]) != lower(B[i])) return false;
    }
    return true;
}

}  // namespace

std::u16string ColorToString(uint32_t AColor) {
    // The whole 32-bit value has to match. 0x000000FF gives "clRed", but 0xFF0000FF has a top byte
    // set and goes on to the hex form.
    for (const TNamedColor& c : kColorNames)
        if (c.Color == AColor) return std::u16string(c.Name);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string out = u"$";
    // Takes four bits at a time from the top, so there are always eight digits with leading zeros:
    // 0x00123456 gives "$00123456".
    for (int shift = 28; shift >= 0; shift -= 4) out += static_cast<char16_t>(kHex[(AColor >> shift) & 0xF]);
    return out;
}

uint32_t StringToColor(std::u16string_view AText) {
    // Names are tried before numbers and in any case, so "CLRED" gives 0x0000FF.
    for (const TNamedColor& c : kColorNames)
        if (SameIgnoringCase(c.Name, AText)) return c.Color;
    const std::string ascii = N(AText);
    const bool hex = !ascii.empty() && ascii[0] == '$';
    // The "$" is stepped over because from_chars takes no prefix: "$FF" is parsed as "FF" in base
    // 16 and gives 255, the same as "255" in base 10.
    const char* first = ascii.data() + (hex ? 1 : 0);
    const char* last = ascii.data() + ascii.size();
    // Wider than the result, so that values outside 32 bits can be seen and refused below instead
    // of being cut off.
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    // The whole text must be used up: "12px" stops at "p" and is refused, as are an empty text and
    // a lone "$". The range runs from INT32_MIN to UINT32_MAX, so both signed and unsigned
    // spellings of a 32-bit colour pass.
    if (ec != std::errc() || end != last || first == last || value < INT32_MIN || value > UINT32_MAX)
        throw EConvertError("'" + ascii + "' is not a valid color value");
    // A negative number wraps modulo 2^32: -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(value);
}

TqzFormField::TqzFormField(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum) {
    Bind(AOwner, APageNum, AObjNum);
}

TqzFormField::~TqzFormField() = default;

std::u16string TqzFormField::GetFieldName() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetFieldName()) : std::u16string();
}
std::u16string TqzFormField::GetQualifiedName() {
    TqzPDFormField* f = Field();
    if (!f) return {};
    // A field whose full name is empty answers with its own name instead.
    return W(f->GetFullQualifiedName().empty() ? f->GetFieldName() : f->GetFullQualifiedName());
}
std::u16string TqzFormField::GetDefaultValue() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetDefaultValue()) : std::u16string();
}
std::u16string TqzFormField::GetFieldDescription() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetAltFieldName()) : std::u16string();
}
void TqzFormField::SetFieldDescription(std::u16string_view Value) {
    if (TqzPDFormField* f = Field()) f->SetAltFieldName(N(Value));
}
std::u16string TqzFormField::GetFieldValue() {
    // Must come before the field is looked up and read, so that the value returned includes
    // whatever this call hands over.
    HandOverInput();
    TqzPDFormField* f = Field();
    return f ? FieldValueText(*f) : std::u16string();
}
void TqzFormField::SetFieldValue(std::u16string_view Value) {
    TqzPDFormField* f = Field();
    if (!f) return;
    SetFieldValueText(*f, N(Value));
    ValuesChanged();
}
TqzPDFFormFieldType TqzFormField::GetFieldType() {
    TqzPDFormField* f = Field();
    // A field that is gone also reads as ftText, so the type alone does not tell that the field
    // still exists.
    return f ? ComponentFieldType(f->GetFormFieldType()) : TqzPDFFormFieldType::ftText;
}

int32_t TqzFormField::GetMaxLen() {
    // The cast of a null pointer is null, so this one test covers both a field that is gone and a
    // field of another kind. The other members for one kind rely on the same rule.
    auto* t = dynamic_cast<TqzPDFormTextField*>(Field());
    return t ? t->GetMaxLength() : 0;
}
void TqzFormField::SetMaxLen(int32_t Value) {
    if (auto* t = dynamic_cast<TqzPDFormTextField*>(Field())) t->SetMaxLength(Value);
}
bool TqzFormField::GetIsComb() {
    auto* t = dynamic_cast<TqzPDFormTextField*>(Field());
    return t && t->GetIsComb();
}
void TqzFormField::SetIsComb(bool Value) {
    if (auto* t = dynamic_cast<TqzPDFormTextField*>(Field())) t->SetIsComb(Value);
}
bool TqzFormField::GetMultiLine() {
    auto* t = dynamic_cast<TqzPDFormTextField*>(Field());
    return t && t->GetIsMultiLine();
}
void TqzFormField::SetMultiLine(bool Value) {
    if (auto* t = dynamic_cast<TqzPDFormTextField*>(Field())) t->SetIsMultiLine(Value);
}

TqzWideStringList* TqzFormField::GetAllowedValues() {
    // Frees the list handed out before, even when this call ends up returning nullptr. A caller
    // must not keep the earlier pointer across calls.
    FAllowedValues.reset();
    TqzPDFormField* f = Field();
    if (auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(f)) {
        FAllowedValues = std::make_unique<TqzWideStringList>();
        for (int32_t i = 0; i < choice->GetOptionCount(); ++i) FAllowedValues->Add(W(choice->GetOptions(i)));
    } else if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(f)) {
        FAllowedValues = std::make_unique<TqzWideStringList>();
        for (int32_t i = 0; i < radio->GetOptionCount(); ++i) FAllowedValues->Add(W(radio->GetOptions(i)));
    }
    return FAllowedValues.get();
}

void TqzFormField::SetAllowedValues(const TqzWideStringList& Value) {
    if (FAllowedValues) FAllowedValues->Clear();
    TqzPDFormField* f = Field();
    for (int32_t i = 0; i < Value.GetCount(); ++i) {
        // The position in the list is the option's index: the third string goes to option 2. For
        // any other kind, or a field that is gone, both casts fail and nothing is written.
        if (auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(f)) choice->SetOptions(i, N(Value.Get(i)));
        else if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(f)) radio->SetOptions(i, N(Value.Get(i)));
    }
}

TqzFontInfo& TqzFormField::GetDefaultFont() {
    // With the field gone the description keeps what the last call read, or its initial empty
    // values. The reference returned is to the wrapper's own member, so the next call overwrites
    // what an earlier caller still holds.
    if (TqzPDFormField* f = Field()) {
        const TqzFont& font = f->GetFont();
        FDefaultFont.Name = W(font.GetName());
        FDefaultFont.ActualSize = font.GetSize();
        FDefaultFont.Color = ColorToString(font.GetColor());
    }
    return FDefaultFont;
}

TqzPDFFieldJustification TqzFormField::GetJustification() {
    TqzPDFormField* f = Field();
    // The cast goes by number, here and in the setter, so the two enumerations must keep their
    // values in step.
    return f ? static_cast<TqzPDFFieldJustification>(f->GetJustification())
             : TqzPDFFieldJustification::fjLeftJustified;
}
void TqzFormField::SetJustification(TqzPDFFieldJustification Value) {
    if (TqzPDFormField* f = Field()) f->SetJustification(static_cast<TqzFieldJustification>(Value));
}
bool TqzFormField::GetReadOnly() {
    TqzPDFormField* f = Field();
    return f && f->IsReadOnly();
}
void TqzFormField::SetReadOnly(bool Value) {
    if (TqzPDFormField* f = Field()) f->SetReadOnly(Value);
}

TqzAdditionalPreferences TqzFormField::GetAdditionalPreferences() {
    TqzPDFormField* f = Field();
    return f ? FlagsToAdditionalPreferences(f->GetFlags(), false) : 0;
}
void TqzFormField::SetAdditionalPreferences(TqzAdditionalPreferences Value) {
    // Replaces the field's flags as a whole. To change one preference, read the current set first
    // and write it back with that bit altered, as SetVisible and SetPrintable do.
    if (TqzPDFormField* f = Field()) f->SetFlags(AdditionalPreferencesToFlags(Value));
}
bool TqzFormField::GetVisible() {
    return !(GetAdditionalPreferences() & AdditionalPreferenceBit(afpInvisible));
}
void TqzFormField::SetVisible(bool Value) {
    const TqzAdditionalPreferences both = AdditionalPreferenceBit(afpInvisible) | AdditionalPreferenceBit(afpHidden);
    const TqzAdditionalPreferences p = GetAdditionalPreferences();
    // Showing clears both bits and hiding sets both, while the other preferences, such as
    // afpPrint, are carried over.
    SetAdditionalPreferences(Value ? p & ~both : p | both);
}
bool TqzFormField::GetPrintable() { return GetAdditionalPreferences() & AdditionalPreferenceBit(afpPrint); }
void TqzFormField::SetPrintable(bool Value) {
    const TqzAdditionalPreferences p = GetAdditionalPreferences();
    SetAdditionalPreferences(Value ? p | AdditionalPreferenceBit(afpPrint) : p & ~AdditionalPreferenceBit(afpPrint));
}

TqzRect TqzFormField::GetFieldRect() {
    TqzPDFormField* f = Field();
    // A field with several widgets has no /Rect of its own: its first
    // widget's stands for it.
    const TqzPDRect* r = f ? f->GetPDFRect() : nullptr;
    if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(f); !r && radio && radio->GetRadioItem(0))
        r = radio->GetRadioItem(0)->GetPDFRect();
    // Neither the field nor a first radio item gave a rectangle, or the field is gone: the result
    // is an empty one.
    if (!r) return {};
    return {r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom()};
}

bool TqzFormField::GetTransparent() {
    TqzPDFormField* f = Field();
    return f && f->GetTransparent();
}
void TqzFormField::SetTransparent(bool Value) {
    if (TqzPDFormField* f = Field()) f->SetTransparent(Value);
}
uint32_t TqzFormField::GetBackgroundColor() {
    TqzPDFormField* f = Field();
    // The 0 for a field that is gone is the same number the table above calls clBlack.
    return f ? FieldColorToRGB(f->GetBackGroundColor()) : 0;
}
void TqzFormField::SetBackgroundColor(uint32_t Value) {
    if (TqzPDFormField* f = Field()) f->SetBackGroundColor(RGBToFieldColor(Value));
}

TqzBorderAttribute& TqzFormField::GetBorderAttribute() {
    // Refreshes the wrapper's copy from the field. Changing the copy leaves the field alone until
    // it is passed to SetBorderAttribute.
    if (TqzPDFormField* f = Field()) {
        FBorderAttribute.SetBorderWidth(f->GetBorderWidth());
        FBorderAttribute.SetBorderStyle(f->GetBorderStyle());
    }
    return FBorderAttribute;
}
void TqzFormField::SetBorderAttribute(TqzBorderAttribute& Value) {
    if (TqzPDFormField* f = Field()) {
        // The width passes through CheckedWidth before anything is written to the field.
        f->SetBorderWidth(CheckedWidth("border width", Value.GetBorderWidth()));
        f->SetBorderStyle(Value.GetBorderStyle());
    }
}

bool TqzFormField::GetRequired() {
    TqzPDFormField* f = Field();
    return f && (f->GetPreferences() & afpdRequired);
}
void TqzFormField::SetRequired(bool Value) {
    if (TqzPDFormField* f = Field()) {
        const TqzAcroFieldPreferences p = f->GetPreferences();
        // Only the required bit changes; the field's other preferences are written back as they
        // were read.
        f->SetPreferences(Value ? p | afpdRequired : p & ~afpdRequired);
    }
}
TqzPDFormFieldOrientation TqzFormField::GetOrientation() {
    TqzPDFormField* f = Field();
    return f ? f->GetOrientation() : TqzPDFormFieldOrientation::ffo0;
}
int32_t TqzFormField::GetOptionCount() {
    auto* r = dynamic_cast<TqzPDFormRadioButton*>(Field());
    return r ? r->GetItemCount() : 0;
}
bool TqzFormField::GetIsChecked() {
    auto* c = dynamic_cast<TqzPDFormCheckBox*>(Field());
    return c && c->GetIsChecked();
}
void TqzFormField::SetIsChecked(bool Value) {
    auto* c = dynamic_cast<TqzPDFormCheckBox*>(Field());
    if (!c) return;
    c->SetIsChecked(Value);
    // The check box on screen shows it, as after the typed wrapper's setter.
    ValuesChanged();
}
std::u16string TqzFormField::GetOptions(int32_t Index) {
    auto* r = dynamic_cast<TqzPDFormRadioButton*>(Field());
    return r ? W(r->GetOptions(Index)) : std::u16string();
}

namespace {
// Gives the field's first action if that one submits the form, else nullptr; a submit action
// further down the list is not found. The actions are loaded before the list is looked at. The
// pointer is borrowed from the field's list and must not be deleted or kept.
TqzPDSubmitFormAction* SubmitAction(TqzPDFormField* AField) {
    if (!AField) return nullptr;
    AField->LoadFieldActions();
    if (AField->GetActions().empty()) return nullptr;
    return dynamic_cast<TqzPDSubmitFormAction*>(AField->GetActions().front().get());
}
}  // namespace

std::u16string TqzFormField::GetSubmitURL() {
    TqzPDSubmitFormAction* a = SubmitAction(Field());
    return a ? W(a->GetURL()) : std::u16string();
}
void TqzFormField::SetSubmitURL(std::u16string_view Value) {
    TqzPDFormField* f = Field();
    // An action is found only when f is not null, so f can be used inside without a test of its
    // own.
    if (TqzPDSubmitFormAction* a = SubmitAction(f)) {
        a->SetURL(N(Value));
        // The field's actions read copies: the file gets the change.
        f->WriteFieldActions();
    }
}

void TqzFormField::Fill(std::string_view APFXFileName, std::string_view APFXPassword, double ADateTime,
                        std::string_view AReason, std::string_view ALocation, std::string_view AContactInfo) {
    // For another kind of field, or one that is gone, nothing is passed on and the caller gets no
    // sign of it.
    if (auto* sig = dynamic_cast<TqzPDSignatureField*>(Field()))
        sig->Fill(APFXFileName, APFXPassword, ADateTime, AReason, ALocation, AContactInfo);
}
