// Typed form-field wrappers: properties forwarded to the engine field the
// wrapper reaches, in component terms (UTF-16 texts, 0x00BBGGRR colours,
// the wrapper's measurement unit for the rectangle and border width).

#include "qzPDFFormField.h"

#include "qzChoiceEntries.h"

#include "PDAction.h"
#include "PDCheckBoxField.h"
#include "PDDictionary.h"
#include "PDChoiceField.h"
#include "PDDestination.h"
#include "PDDocument.h"
#include "PDGoToAction.h"
#include "PDInteger.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDJavaScriptAction.h"
#include "PDResetFormAction.h"
#include "PDComboBoxField.h"
#include "PDListBoxField.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDRect.h"
#include "PDSignatureField.h"
#include "PDTextField.h"
#include "qzCommon.h"
#include "qzFieldStrings.h"
#include "qzNumberCheck.h"
#include "qzCstPDFDoc.h"
#include "qzPDFAction.h"

#include <algorithm>
#include <cmath>

namespace {

using qzFieldStrings::N;
using qzFieldStrings::W;

// Turns a component of 0 to 1 into a byte, rounding halves up: 0.5 gives 127.5 and so 128. Values
// outside the range are clamped, so 1.2 gives 255 instead of wrapping.
uint8_t Byte(double V) { return static_cast<uint8_t>(std::clamp(std::lround(V * 255), 0L, 255L)); }

// The mark styles keep their order on both sides.
TqzPDFFormCheckboxSymbol ToSymbol(TqzSelectionSymbol S) { return static_cast<TqzPDFFormCheckboxSymbol>(S); }
// Refuses a number past the last mark style, so a stray cast value does not reach the engine. AOut
// is left unset on false, and callers must test the result before they read it.
bool FromSymbol(TqzPDFFormCheckboxSymbol S, TqzSelectionSymbol& AOut) {
    if (static_cast<uint8_t>(S) > static_cast<uint8_t>(TqzPDFFormCheckboxSymbol::pfcsStar)) return false;
    AOut = static_cast<TqzSelectionSymbol>(S);
    return true;
}

// Null both when the wrapper reaches no field and when the field is of another kind, so one test
// in a property covers both cases.
template <class T>
T* As(TqzFieldRef& ARef) {
    return dynamic_cast<T*>(ARef.Field());
}

}  // namespace

// The result holds red in the low byte. A grey level is copied into three bytes: 0.5 becomes 0x80
// and then 0x808080. For CMYK each ink is scaled by what black leaves over: pure cyan (1, 0, 0, 0)
// gives red 0, green 255, blue 255, which is 0xFFFF00.
uint32_t FieldColorToRGB(const TqzPDColorValue& AColor) {
    const auto& v = AColor.Value;
    switch (AColor.ColorSpace) {
    case TqzPDColorSpaceType::csDeviceGray: return Byte(v[0]) * 0x010101u;
    case TqzPDColorSpaceType::csDeviceCMYK:
        return Byte((1 - v[0]) * (1 - v[3])) | Byte((1 - v[1]) * (1 - v[3])) << 8 |
               static_cast<uint32_t>(Byte((1 - v[2]) * (1 - v[3]))) << 16;
    default: return Byte(v[0]) | Byte(v[1]) << 8 | static_cast<uint32_t>(Byte(v[2])) << 16;
    }
}

// Splits the colour from the low byte up: 0x0000FF becomes red 1, green 0, blue 0. The top byte is
// ignored. Dividing by 255 lets FieldColorToRGB round back to the same bytes.
TqzPDColorValue RGBToFieldColor(uint32_t AColor) {
    TqzPDColorValue c;
    c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    c.Value = {(AColor & 0xFF) / 255.0, ((AColor >> 8) & 0xFF) / 255.0, ((AColor >> 16) & 0xFF) / 255.0, 0};
    return c;
}

namespace {
// One engine annotation flag and the preference that stands for it.
struct TFlagPair {
    TqzPDAnnotFlag Engine;
    TqzAdditionalPreference Component;
};
// Both conversions below walk this table, so a plain one-to-one flag is added here once. What does
// not map one to one, the locked contents and the missing print flag, is handled in the functions
// themselves.
constexpr TFlagPair kFlagPairs[] = {
    {afInvisible, afpInvisible}, {afHidden, afpHidden},     {afPrint, afpPrint},
    {afNoZoom, afpNoZoom},       {afNoRotate, afpNoRotate}, {afNoView, afpNoView},
    {afReadOnly, afpReadOnlyAnnots}, {afLocked, afpLocked}, {afToggleNoView, afpToggleNoView},
};
}  // namespace

// Besides the paired flags, a missing print flag is reported as a preference of its own: flags of
// 0 read as afpNoPrint alone, not as an empty set.
TqzAdditionalPreferences FlagsToAdditionalPreferences(TqzPDAnnotFlags AFlags, bool ALockedContents) {
    TqzAdditionalPreferences out = 0;
    for (const TFlagPair& p : kFlagPairs)
        if (AFlags & PDAnnotFlagBit(p.Engine)) out |= AdditionalPreferenceBit(p.Component);
    // With ALockedContents set, locked contents count as afpLocked even where the annotation
    // itself is not locked.
    if (ALockedContents && (AFlags & PDAnnotFlagBit(afLockedContents))) out |= AdditionalPreferenceBit(afpLocked);
    if (!(AFlags & PDAnnotFlagBit(afPrint))) out |= AdditionalPreferenceBit(afpNoPrint);
    return out;
}

// Builds the flags from nothing, so an engine flag without a preference is not carried over.
// afpNoPrint sets no bit, since the absence of afpPrint already says it.
TqzPDAnnotFlags AdditionalPreferencesToFlags(TqzAdditionalPreferences APrefs) {
    TqzPDAnnotFlags out = 0;
    for (const TFlagPair& p : kFlagPairs)
        if (APrefs & AdditionalPreferenceBit(p.Component)) out |= PDAnnotFlagBit(p.Engine);
    // afpLocked locks the contents along with the annotation. A field that had one of the two
    // flags therefore gets both when its preferences are read and written back.
    if (APrefs & AdditionalPreferenceBit(afpLocked)) out |= PDAnnotFlagBit(afLockedContents);
    return out;
}

// An engine type without a case of its own is reported as a text field.
TqzPDFFormFieldType ComponentFieldType(TqzFormFieldType AEngineType) {
    switch (AEngineType) {
    case TqzFormFieldType::ftCheckBox: return TqzPDFFormFieldType::ftCheckBox;
    case TqzFormFieldType::ftRadio: return TqzPDFFormFieldType::ftRadio;
    case TqzFormFieldType::ftButton: return TqzPDFFormFieldType::ftButton;
    case TqzFormFieldType::ftSignature: return TqzPDFFormFieldType::ftSignature;
    case TqzFormFieldType::ftListBox: return TqzPDFFormFieldType::ftListBox;
    case TqzFormFieldType::ftComboBox: return TqzPDFFormFieldType::ftComboBox;
    default: return TqzPDFFormFieldType::ftText;
    }
}

// ---- where the field is -----------------------------------------------------

TqzFieldRef::~TqzFieldRef() = default;

// A wrapper made this way owns a field that is not in a document yet, and Field() returns it
// without asking an owner.
TqzFieldRef::TqzFieldRef(std::unique_ptr<TqzPDFormField> ANewField) : FNewField(std::move(ANewField)) {}

// Finds the engine field afresh on each call, so callers hold the pointer just for the length of
// one operation. A new field comes from the wrapper itself; a placed one is looked up in the owner
// by page and object number.
TqzPDFormField* TqzFieldRef::Field() {
    if (FNewField) return FNewField.get();
    // The serial was noted in Bind. Once the owner has loaded again, the remembered page and
    // object number belong to the earlier load, so the wrapper reaches nothing; its getters then
    // give defaults and its setters do nothing.
    if (!FOwner || FOwner->GetLoadSerial() != FLoadSerial) return nullptr;
    return FOwner->ResolveFormField(FPageNum, FPage, FObjNum);
}

// Called by value getters before they read, so that input held by the owner gets into the field
// first. A new field has no such input, and a wrapper from an earlier load must not disturb the
// present one.
void TqzFieldRef::HandOverInput() {
    if (!FNewField && FOwner && FOwner->GetLoadSerial() == FLoadSerial) FOwner->HandOverLinkedInput();
}

// Called by value setters after the write, so that the owner is told once the new value can be
// read. The conditions are those of HandOverInput.
void TqzFieldRef::ValuesChanged() {
    if (!FNewField && FOwner && FOwner->GetLoadSerial() == FLoadSerial) FOwner->NotifyFieldValuesChanged();
}

// Turns the wrapper into a reference to a field in a document, as that document is loaded now. A
// null owner leaves a wrapper that reaches no field.
void TqzFieldRef::Bind(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum) {
    FOwner = AOwner;
    FLoadSerial = AOwner ? AOwner->GetLoadSerial() : 0;
    FPageNum = APageNum;
    FPage = AOwner ? AOwner->EnginePageOf(APageNum) : nullptr;
    FObjNum = AObjNum;
    // Field() prefers FNewField, so it has to go for the lookup through the owner to take effect.
    // A new field still held here is destroyed; whoever wants to keep it must have taken it
    // before.
    FNewField.reset();
}

// ---- border -------------------------------------------------------------------

double TqzBorderAttribute::GetBorderWidth() {
    // Without a field the attribute is a plain holder of its own values; with one it reads and
    // writes through to the engine field. Zero is the answer when that field can no longer be
    // reached.
    if (!FField) return FBorderWidth;
    TqzPDFormField* f = FField->Field();
    return f ? f->GetBorderWidth() : 0;
}

void TqzBorderAttribute::SetBorderWidth(double Value) {
    // Checked before either place is written, so the same limits hold for a free-standing
    // attribute and for one tied to a field.
    Value = CheckedWidth("border width", Value);
    if (!FField) FBorderWidth = Value;
    else if (TqzPDFormField* f = FField->Field()) f->SetBorderWidth(Value);
}

TqzAnnotBorderStyle TqzBorderAttribute::GetBorderStyle() {
    if (!FField) return FBorderStyle;
    TqzPDFormField* f = FField->Field();
    return f ? f->GetBorderStyle() : TqzAnnotBorderStyle::absSolid;
}

void TqzBorderAttribute::SetBorderStyle(TqzAnnotBorderStyle Value) {
    if (!FField) FBorderStyle = Value;
    else if (TqzPDFormField* f = FField->Field()) f->SetBorderStyle(Value);
}

// ---- base -----------------------------------------------------------------------

TqzPDFFormField::TqzPDFFormField(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum) {
    Bind(AOwner, APageNum, AObjNum);
}

TqzPDFFormField::TqzPDFFormField(std::unique_ptr<TqzPDFormField> ANewField) : TqzFieldRef(std::move(ANewField)) {}

TqzPDFFormFieldType TqzPDFFormField::GetFieldType() { return TqzPDFFormFieldType::ftText; }

// Works by undoing the pixel conversion of SetRect and converting the same numbers again. A left
// edge given as 1 was stored as 0.75 points; it reads back here as 0.75 / 72 * 96 = 1 and, with
// inches, is written as 72 points. The stored numbers are the input, so a second call would scale
// numbers that are already converted.
void TqzPDFFormField::SetMeasurementUnit(TqzMeasurementUnit Value) {
    // The rectangle's numbers, as they were given to the Rect setter, and
    // the border's width are taken to be in Value and become points, once:
    // an inch given lands at 72 points, as its border width does.
    TqzPDFormField* f = Field();
    // A width that would become no readable number refuses the unit before
    // anything changes.
    TqzBorderAttribute& border = GetBorderAttribute();
    const double width = f ? CheckedWidth("border width", MeasurementUnitToPoints(Value, border.GetBorderWidth())) : 0;
    FMeasurementUnit = Value;
    if (f) {
        // A new field whose rectangle was not given yet has nothing to convert and is left alone.
        // A placed field is converted even when its rectangle does not count as valid, matching
        // the test in RectIn.
        if (f->GetRect() && (f->GetRect()->GetIsValid() || !FNewField)) {
            // Read back as given: the setter's own pixels of 96 to the
            // inch, whatever the screen's DPI.
            const TqzRect r = RectIn([](double APoints) { return APoints / 72 * 96; });
            WriteRectPoints({MeasurementUnitToPoints(Value, r.Left), MeasurementUnitToPoints(Value, r.Top),
                             MeasurementUnitToPoints(Value, r.Right), MeasurementUnitToPoints(Value, r.Bottom)});
        }
        // Uses the width worked out before the rectangle was written, when the check could still
        // stop the whole change.
        border.SetBorderWidth(width);
    }
    FIsSetMeasurementUnit = true;
}

// Marks the unit as chosen without touching the numbers, for a field whose rectangle is already in
// points; SetMeasurementUnit would rescale it.
void TqzPDFFormField::KeepPlacedUnit() {
    FMeasurementUnit = muPoints;
    FIsSetMeasurementUnit = true;
}

// Pending input is handed over first, since the stored value alone could lag behind it.
// GetStoredValue is the same read without that step.
std::u16string TqzPDFFormField::GetValue() {
    HandOverInput();
    return GetStoredValue();
}
std::u16string TqzPDFFormField::GetStoredValue() {
    TqzPDFormField* f = Field();
    return f ? FieldValueText(*f) : std::u16string();
}
void TqzPDFFormField::SetValue(std::u16string_view Value) {
    TqzPDFormField* f = Field();
    if (!f) return;
    // Goes through the shared text form, so a list box with multiple selection accepts the
    // tab-separated text that GetStoredValue returns for it.
    SetFieldValueText(*f, N(Value));
    ValuesChanged();
}
std::u16string TqzPDFFormField::GetDefaultValue() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetDefaultValue()) : std::u16string();
}
// The current value is not affected, which is why this does not report a value change as SetValue
// does.
void TqzPDFFormField::SetDefaultValue(std::u16string_view Value) {
    if (TqzPDFormField* f = Field()) f->SetDefaultValue(N(Value));
}

// Returns a copy: changing it has no effect on the field until it is passed to SetFont. Without a
// reachable field it is a default template font.
TqzTemplateFont TqzPDFFormField::GetFont() {
    TqzTemplateFont out;
    if (TqzPDFormField* f = Field()) {
        const TqzFont& font = f->GetFont();
        out.Name = W(font.GetName());
        out.Size = font.GetSize();
        out.Style = font.GetStyle();
        out.Color = font.GetColor();
    }
    return out;
}
void TqzPDFFormField::SetFont(const TqzTemplateFont& Value) {
    if (TqzPDFormField* f = Field()) {
        TqzFont& font = f->GetFont();
        font.SetName(N(Value.Name));
        font.SetSize(Value.Size);
        font.SetStyle(Value.Style);
        font.SetColor(Value.Color);
    }
}

std::u16string TqzPDFFormField::GetFieldName() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetFieldName()) : std::u16string();
}
void TqzPDFFormField::SetFieldName(std::u16string_view Value) {
    if (TqzPDFormField* f = Field()) f->SetFieldName(N(Value));
}

uint8_t TqzPDFFormField::GetPreferences() {
    TqzPDFormField* f = Field();
    return f ? f->GetPreferences() : 0;
}
void TqzPDFFormField::SetPreferences(uint8_t Value) {
    // Bits outside read-only, required and no-export are dropped, so a caller cannot reach other
    // engine preferences this way.
    if (TqzPDFormField* f = Field()) f->SetPreferences(Value & (afpdReadOnly | afpdRequired | afpdNoExport));
}

TqzAdditionalPreferences TqzPDFFormField::GetAdditionalPreferences() {
    TqzPDFormField* f = Field();
    // Locked contents are asked for as well, so afpLocked here means that the field, its contents
    // or both are locked.
    return f ? FlagsToAdditionalPreferences(f->GetFlags(), true) : 0;
}
void TqzPDFFormField::SetAdditionalPreferences(TqzAdditionalPreferences Value) {
    // Replaces the whole flag set: a preference missing from Value is switched off. To change one,
    // read the set, alter it and write it back.
    if (TqzPDFormField* f = Field()) f->SetFlags(AdditionalPreferencesToFlags(Value));
}

uint32_t TqzPDFFormField::GetBorderColor() {
    TqzPDFormField* f = Field();
    return f ? FieldColorToRGB(f->GetBorderColor()) : 0;
}
void TqzPDFFormField::SetBorderColor(uint32_t Value) {
    if (TqzPDFormField* f = Field()) f->SetBorderColor(RGBToFieldColor(Value));
}
uint32_t TqzPDFFormField::GetBackgroundColor() {
    TqzPDFormField* f = Field();
    if (!f) return 0;
    const TqzPDColorValue back = f->GetBackGroundColor();
    // A grey background, whatever its level, reads as white.
    return back.ColorSpace == TqzPDColorSpaceType::csDeviceGray ? 0xFFFFFFu : FieldColorToRGB(back);
}
void TqzPDFFormField::SetBackgroundColor(uint32_t Value) {
    // The colour is stored as RGB even when its three bytes are equal, so a grey such as 0x808080
    // set here reads back as given and does not fall under the getter's rule for the grey colour
    // space.
    if (TqzPDFormField* f = Field()) f->SetBackGroundColor(RGBToFieldColor(Value));
}

// The value is cast straight across, here and in the setter, so the two justification enums must
// keep the same order.
TqzPDFFieldJustification TqzPDFFormField::GetJustification() {
    TqzPDFormField* f = Field();
    return f ? static_cast<TqzPDFFieldJustification>(f->GetJustification())
             : TqzPDFFieldJustification::fjLeftJustified;
}
void TqzPDFFormField::SetJustification(TqzPDFFieldJustification Value) {
    if (TqzPDFormField* f = Field()) f->SetJustification(static_cast<TqzFieldJustification>(Value));
}

// Uses the general point-to-pixel conversion. SetMeasurementUnit passes RectIn a fixed scale
// instead, which is why the scale is a parameter.
TqzRect TqzPDFFormField::GetRect() { return RectIn(PointsToPixels); }

TqzRect TqzPDFFormField::RectIn(double (*AToPixels)(double)) {
    TqzPDFormField* f = Field();
    const TqzPDRect* r = f ? f->GetRect() : nullptr;
    // A new field without a valid rectangle yields an empty one, while a placed field's numbers
    // are returned as they are.
    if (!r || (!r->GetIsValid() && FNewField)) return {};
    // The engine reads a loaded /Rect's lower edge into Top; the wrapper
    // always gives the upper edge as Top (the smaller distance from the top
    // of the page), as a new field is given.
    const double top = std::min(r->GetTop(), r->GetBottom()), bottom = std::max(r->GetTop(), r->GetBottom());
    return {AToPixels(r->GetLeft()), AToPixels(top), AToPixels(r->GetRight()), AToPixels(bottom)};
}

// Takes pixels and stores points. False means nothing was written, because no field was reached or
// an edge was not finite.
bool TqzPDFFormField::SetRect(const TqzRect& Value) {
    auto points = [](double APixels) { return MeasurementUnitToPoints(muPixels, APixels); };
    return WriteRectPoints({points(Value.Left), points(Value.Top), points(Value.Right), points(Value.Bottom)});
}

bool TqzPDFFormField::WriteRectPoints(const TqzRect& APoints) {
    TqzPDFormField* f = Field();
    if (!f) return false;
    // A rectangle that is not a number writes nothing; one given the wrong
    // way round is ordered, and each edge is held to what a page can
    // sensibly hold, so the file gets a plain rectangle whatever came.
    for (double v : {APoints.Left, APoints.Top, APoints.Right, APoints.Bottom})
        if (!std::isfinite(v)) return false;
    // The finite test has to come first, since clamping would turn an infinite edge into a
    // plausible number. After it, a Left of 200 with a Right of 100 is written as 100 to 200, and
    // an edge beyond the limit is moved onto it.
    auto held = [](double V) { return std::clamp(V, -kMaxFieldCoordinate, kMaxFieldCoordinate); };
    const double left = held(std::min(APoints.Left, APoints.Right)), right = held(std::max(APoints.Left, APoints.Right));
    const double top = held(std::min(APoints.Top, APoints.Bottom)), bottom = held(std::max(APoints.Top, APoints.Bottom));
    f->SetRect(TqzPDRect(left, top, right, bottom));
    return true;
}

std::u16string TqzPDFFormField::GetAltFieldName() {
    TqzPDFormField* f = Field();
    return f ? W(f->GetAltFieldName()) : std::u16string();
}
void TqzPDFFormField::SetAltFieldName(std::u16string_view Value) {
    if (TqzPDFormField* f = Field()) f->SetAltFieldName(N(Value));
}
bool TqzPDFFormField::GetTransparent() {
    TqzPDFormField* f = Field();
    return f && f->GetTransparent();
}
void TqzPDFFormField::SetTransparent(bool Value) {
    if (TqzPDFormField* f = Field()) f->SetTransparent(Value);
}

// Made on first use and tied to this wrapper, so changes through the returned reference go
// straight to the engine field. The reference lives as long as the wrapper does.
TqzBorderAttribute& TqzPDFFormField::GetBorderAttribute() {
    if (!FBorderAttribute) FBorderAttribute = std::make_unique<TqzBorderAttribute>(this);
    return *FBorderAttribute;
}
void TqzPDFFormField::SetBorderAttribute(const TqzBorderAttribute& Value) {
    // The attribute's getters are not const, so they are called on a copy.
    TqzBorderAttribute copy = Value;
    if (TqzPDFormField* f = Field()) {
        // The width is checked before the first write; a refused width leaves both width and style
        // unchanged.
        f->SetBorderWidth(CheckedWidth("border width", copy.GetBorderWidth()));
        f->SetBorderStyle(copy.GetBorderStyle());
    }
}

std::u16string TqzPDFFormField::GetQualifiedName() {
    TqzPDFormField* f = Field();
    if (!f) return {};
    // A field without a full qualified name is known by its own name.
    return W(f->GetFullQualifiedName().empty() ? f->GetFieldName() : f->GetFullQualifiedName());
}
bool TqzPDFFormField::GetReadOnly() {
    TqzPDFormField* f = Field();
    return f && f->IsReadOnly();
}
TqzPDFormFieldOrientation TqzPDFFormField::GetOrientation() {
    TqzPDFormField* f = Field();
    return f ? f->GetOrientation() : TqzPDFormFieldOrientation::ffo0;
}
void TqzPDFFormField::SetOrientation(TqzPDFormFieldOrientation Value) {
    if (TqzPDFormField* f = Field()) f->SetOrientation(Value);
}
int32_t TqzPDFFormField::GetRotationAngle() {
    TqzPDFormField* f = Field();
    return f ? f->GetRotationAngle() : 0;
}
void TqzPDFFormField::SetRotationAngle(int32_t Value) {
    if (TqzPDFormField* f = Field()) f->SetRotationAngle(Value);
}

// ---- actions ------------------------------------------------------------------

TqzPDPage* TqzPDFFormField::EnginePage() {
    // The engine page exists just for a placed field with a loaded document. Page numbers start at
    // 1, and one past the last page gives null instead of being passed on.
    TqzPDDocument* doc = FOwner && !FNewField ? FOwner->GetPDDoc() : nullptr;
    return doc && FPageNum >= 1 && FPageNum <= FOwner->PageCount() ? doc->GetPage(FPageNum) : nullptr;
}

// Builds the engine action the field will own, leaving the caller's action as it is. A go-to
// within the document, a go-to into another file and the remaining kinds are prepared differently,
// and each also has to work while the field has no page. Null when AAction holds no engine action.
std::unique_ptr<TqzPDAction> TqzPDFFormField::ActionCopy(TqzPDFormField& AField, TqzPDFAction& AAction) {
    TqzPDAction* engine = AAction.GetEngineAction();
    if (!engine) return nullptr;
    TqzPDPage* page = EnginePage();
    auto* goTo = dynamic_cast<TqzPDFGoToAction*>(&AAction);
    // The second cast keeps remote go-tos out of this branch, because they can pass the first one
    // too.
    if (goTo && !dynamic_cast<TqzPDFGoToRAction*>(&AAction)) {
        // Readied on a copy, so the caller's action is never converted.
        TqzPDDestination* d = engine->GetDestination();
        // An action without a destination still gives a usable copy, with a default rectangle and
        // the whole page fitted.
        TqzPDRect rect;
        if (d) rect = d->GetRect();
        auto copy = std::make_unique<TqzPDGoToAction>(std::make_unique<TqzPDDestination>(
            nullptr, nullptr, d ? d->GetDisplayOptions() : TqzPageDisplayOptions::FitAll, &rect));
        if (!page) {
            // The page number cannot be resolved before the field is in a document. The copy's
            // address and the number are noted for PlaceActions, while the copy itself goes to the
            // caller.
            FUnplacedGoTos.emplace_back(copy.get(), goTo->GetPageNo());
            return copy;
        }
        // The view refers to the copy without a separate conversion of the caller's object: it is
        // given the page number, the owner resolves that to a destination, and then the dictionary
        // is made. Resolving has to come before MakeActionDict, which writes the destination out.
        TqzPDFGoToAction view(copy.get());
        view.SetPageNo(goTo->GetPageNo());
        FOwner->ResolveActionDestination(&view);
        return AField.MakeFieldAction(page->MakeActionDict(*copy));
    }
    // A remote go-to is readied on a copy too.
    std::unique_ptr<TqzPDAction> remote;
    if (FOwner && dynamic_cast<TqzPDFGoToRAction*>(&AAction)) remote = FOwner->ResolvedGoToCopy(&AAction);
    // The resolved copy is held in remote until the dictionary has been made, since engine points
    // into it from here on.
    if (remote) engine = remote.get();
    if (page) return AField.MakeFieldAction(page->MakeActionDict(*engine));
    // A field without a page gets its dictionary without a document or page to refer to.
    return AField.MakeFieldAction(MakeActionDict(*engine, TqzActionDictCopy::Page, nullptr, nullptr));
}

// Second half of ActionCopy for new fields: once ADoc is there, the go-tos noted earlier get their
// page numbers resolved in it.
void TqzPDFFormField::PlaceActions(TqzCustomPDFDocument& ADoc) {
    TqzPDFormField* f = Field();
    // The noted addresses do not own anything, and an action may have been replaced since. Each is
    // first compared with the actions the field holds and is used just when it is among them, so a
    // freed one is not touched.
    for (const auto& [action, pageNo] : FUnplacedGoTos) {
        // Only copies the field still holds.
        if (!f || std::none_of(f->GetActions().begin(), f->GetActions().end(),
                               [action](const auto& a) { return a.get() == action; }))
            continue;
        TqzPDFGoToAction view(action);
        view.SetPageNo(pageNo);
        ADoc.ResolveActionDestination(&view);
    }
    // Emptied so that a later call does not resolve the same copies again.
    FUnplacedGoTos.clear();
}

void TqzPDFFormField::ActionsChanged(TqzPDFormField& AField) { AField.WriteFieldActions(); }

// Returns a wrapper of the first action, or null when there is none. The wrapper belongs to this
// object.
TqzPDFAction* TqzPDFFormField::GetAction() {
    TqzPDFormField* f = Field();
    TqzPDAction* first = nullptr;
    if (f) {
        // The actions are loaded on demand, so the list must not be judged empty before this call.
        f->LoadFieldActions();
        if (!f->GetActions().empty()) first = f->GetActions().front().get();
    }
    // The wrapper is kept while the first engine action stays the same and is remade when it
    // changes. A pointer from an earlier call is therefore good until the first action is replaced
    // or removed and GetAction is called again.
    if (!first) FAction.reset();
    else if (!FAction || FAction->GetEngineAction() != first) FAction = std::make_unique<THackqzPDFAction>(first);
    return FAction.get();
}

void TqzPDFFormField::SetAction(TqzPDFAction& Value) {
    TqzPDFormField* f = Field();
    if (!f) return;
    // Both tests are needed: the type gives access to the parts, and the action must also report
    // itself as composite. Otherwise it is set as a single action.
    if (auto* composite = dynamic_cast<TqzPDFCompositeAction*>(&Value); composite && Value.GetIsCompositeAction()) {
        // Its first action replaces the first, with its trigger; the others
        // follow.
        const auto& parts = composite->GetParts();
        // An empty composite changes nothing; the present first action stays.
        if (parts.empty()) return;
        f->SetFirstTrigger(parts.front().Trigger);
        f->ReplaceFirstFieldAction(ActionCopy(*f, *parts.front().Action));
        ActionsChanged(*f);
        // With parts A, B and C, A has replaced the first action by now, and B and C are added
        // behind the existing ones, each with its own trigger. AddAction writes the field's
        // actions after each success.
        for (size_t i = 1; i < parts.size(); ++i) AddAction(*parts[i].Action, parts[i].Trigger);
        return;
    }
    // The dictionary is rewritten just when the engine accepted the action.
    if (f->ReplaceFirstFieldAction(ActionCopy(*f, Value))) ActionsChanged(*f);
}

TqzFormFieldActionTriggers TqzPDFFormField::GetTrigger() {
    TqzPDFormField* f = Field();
    if (!f) return TqzFormFieldActionTriggers::fftOnEnter;
    f->LoadFieldActions();
    // A field without actions reports the default of its kind, as the engine gives it.
    return f->GetTriggers().empty() ? f->DefaultTrigger() : f->GetTriggers().front();
}

void TqzPDFFormField::SetTrigger(TqzFormFieldActionTriggers Value) {
    // A number past the last trigger is ignored before the field is looked up.
    if (static_cast<uint8_t>(Value) > static_cast<uint8_t>(TqzFormFieldActionTriggers::fftCalculate)) return;
    if (TqzPDFormField* f = Field()) {
        f->SetFirstTrigger(Value);
        ActionsChanged(*f);
    }
}

// Adds behind the present actions, where SetAction replaces the first.
void TqzPDFFormField::AddAction(TqzPDFAction& AAction, TqzFormFieldActionTriggers ATrigger) {
    if (auto* composite = dynamic_cast<TqzPDFCompositeAction*>(&AAction);
        composite && AAction.GetIsCompositeAction()) {
        // A composite is flattened in order, nested ones included: A followed by a composite of B
        // and C adds A, B, C. The triggers come from the parts and ATrigger is not used, which is
        // why its range is tested after this branch.
        for (const auto& part : composite->GetParts()) AddAction(*part.Action, part.Trigger);
        return;
    }
    if (static_cast<uint8_t>(ATrigger) > static_cast<uint8_t>(TqzFormFieldActionTriggers::fftCalculate)) return;
    TqzPDFormField* f = Field();
    if (!f) return;
    if (f->AddFieldAction(ActionCopy(*f, AAction), ATrigger)) ActionsChanged(*f);
}

// ---- values as text -------------------------------------------------------------

std::u16string FieldValueText(TqzPDFormField& AField) {
    // Several selected entries are joined with tabs, so "Red" and "Blue" read as "Red", a tab,
    // "Blue". With one entry or none selected the engine's value is returned directly.
    if (auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(&AField))
        if (const std::vector<std::string> values = choice->GetSelectedValues(); values.size() > 1) {
            std::u16string out;
            for (const std::string& v : values) {
                if (!out.empty()) out += u'\t';
                out += W(v);
            }
            return out;
        }
    return W(AField.GetValue());
}

// The reverse of FieldValueText. Splitting at tabs applies to a list box that allows several
// selections; for other fields a tab is part of the text.
void SetFieldValueText(TqzPDFormField& AField, std::string_view AValue) {
    auto* list = dynamic_cast<TqzPDFormListBox*>(&AField);
    if (!list || AValue.find('\t') == std::string_view::npos || !list->GetIsMultiSelect()) {
        AField.SetValue(AValue);
        return;
    }
    const std::vector<std::string>& options = list->OptionTexts();
    // An option may contain a tab itself. When the whole text is such an option, it means that one
    // entry and must not be split.
    if (std::find(options.begin(), options.end(), AValue) != options.end()) {
        AField.SetValue(AValue);
        return;
    }
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t tab = AValue.find('\t', start);
        // Empty pieces are kept: "a", two tabs and "b" give "a", an empty text and "b". The last
        // piece, which has no tab behind it, is added before the loop ends.
        parts.emplace_back(AValue.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    list->SetSelectedValues(parts);
}

// ---- text field ---------------------------------------------------------------

TqzPDFFormTextField::TqzPDFFormTextField() : TqzPDFFormField(std::make_unique<TqzPDFormTextField>()) {}

// Defines a getter and setter pair that forwards one flag to the engine's text field. The first
// name is the property here, the second the engine's, and the two can differ: IsPassword forwards
// to GetIsPasswordField. Without a text field the getter gives false and the setter does nothing.
#define ORIVANT_TEXT_FLAG(Prop, Engine)                                                  \
    bool TqzPDFFormTextField::Get##Prop() {                                              \
        auto* t = As<TqzPDFormTextField>(*this);                                         \
        return t && t->Get##Engine();                                                    \
    }                                                                                    \
    void TqzPDFFormTextField::Set##Prop(bool Value) {                                    \
        if (auto* t = As<TqzPDFormTextField>(*this)) t->Set##Engine(Value);              \
    }
ORIVANT_TEXT_FLAG(IsMultiline, IsMultiLine)
ORIVANT_TEXT_FLAG(IsPassword, IsPasswordField)
ORIVANT_TEXT_FLAG(IsFileSelect, IsFileSelect)
ORIVANT_TEXT_FLAG(IsDoNotSpellCheck, IsDoNotSpellCheck)
ORIVANT_TEXT_FLAG(IsDoNotScroll, IsDoNotScroll)
ORIVANT_TEXT_FLAG(IsComb, IsComb)
#undef ORIVANT_TEXT_FLAG

int32_t TqzPDFFormTextField::GetMaxLength() {
    // Zero when no text field can be reached.
    auto* t = As<TqzPDFormTextField>(*this);
    return t ? t->GetMaxLength() : 0;
}
void TqzPDFFormTextField::SetMaxLength(int32_t Value) {
    if (auto* t = As<TqzPDFormTextField>(*this)) t->SetMaxLength(Value);
}

// ---- push button ----------------------------------------------------------------

TqzPDFFormPushButton::TqzPDFFormPushButton() : TqzPDFFormField(std::make_unique<TqzPDFormPushButton>()) {
    // Possible in the constructor because the base already holds the new engine field. Being
    // stored as RGB, this grey reads back as itself.
    SetBackgroundColor(0xF0F0F0);  // the button face
}

std::u16string TqzPDFFormPushButton::GetNormalCaption() {
    auto* b = As<TqzPDFormPushButton>(*this);
    return b ? W(b->GetNormalCaption()) : std::u16string();
}
void TqzPDFFormPushButton::SetNormalCaption(std::u16string_view Value) {
    if (auto* b = As<TqzPDFormPushButton>(*this)) b->SetNormalCaption(N(Value));
}
std::u16string TqzPDFFormPushButton::GetRolloverCaption() {
    auto* b = As<TqzPDFormPushButton>(*this);
    return b ? W(b->GetRollOverCaption()) : std::u16string();
}
void TqzPDFFormPushButton::SetRolloverCaption(std::u16string_view Value) {
    if (auto* b = As<TqzPDFormPushButton>(*this)) b->SetRollOverCaption(N(Value));
}
std::u16string TqzPDFFormPushButton::GetDownCaption() {
    auto* b = As<TqzPDFormPushButton>(*this);
    return b ? W(b->GetDownCaption()) : std::u16string();
}
void TqzPDFFormPushButton::SetDownCaption(std::u16string_view Value) {
    if (auto* b = As<TqzPDFormPushButton>(*this)) b->SetDownCaption(N(Value));
}

// The engine's first action, loaded on demand. It belongs to the field, so callers fetch it again
// after a change to the actions instead of keeping the pointer.
TqzPDAction* TqzPDFFormPushButton::FirstAction() {
    auto* b = As<TqzPDFormPushButton>(*this);
    if (!b) return nullptr;
    b->LoadFieldActions();
    return b->GetActions().empty() ? nullptr : b->GetActions().front().get();
}

// Classifies the first action by its engine type. A missing action fails the casts just as another
// kind does, such as a go-to, so both read as pbaNone.
TqzPushButtonAction TqzPDFFormPushButton::GetAction() {
    TqzPDAction* a = FirstAction();
    if (dynamic_cast<TqzPDSubmitFormAction*>(a)) return TqzPushButtonAction::pbaSubmit;
    if (dynamic_cast<TqzPDResetFormAction*>(a)) return TqzPushButtonAction::pbaReset;
    if (dynamic_cast<TqzPDJavaScriptAction*>(a)) return TqzPushButtonAction::pbaJavaScript;
    return TqzPushButtonAction::pbaNone;
}

void TqzPDFFormPushButton::SetAction(TqzPushButtonAction Value) {
    auto* b = As<TqzPDFormPushButton>(*this);
    if (!b) return;
    std::unique_ptr<TqzPDAction> action;
    switch (Value) {
    case TqzPushButtonAction::pbaSubmit: action = std::make_unique<TqzPDSubmitFormAction>(); break;
    case TqzPushButtonAction::pbaReset: action = std::make_unique<TqzPDResetFormAction>(); break;
    case TqzPushButtonAction::pbaJavaScript: action = std::make_unique<TqzPDJavaScriptAction>(); break;
    // pbaNone and unknown values leave the button's actions as they are; this does not remove one.
    default: return;
    }
    // The button's own action (written as /A) is first.
    TqzPDDocument* doc = FOwner && !FNewField ? FOwner->GetPDDoc() : nullptr;
    // The new action starts with default contents, to be filled in by setters such as
    // SetJavaScript. It answers mouse-up, and the last argument asks for the first place, where
    // FirstAction looks.
    b->AddFieldAction(b->MakeFieldAction(MakeActionDict(*action, TqzActionDictCopy::Page, doc, nullptr)),
                      TqzFormFieldActionTriggers::fftMouseUp, true);
    ActionsChanged(*b);
}

std::u16string TqzPDFFormPushButton::GetJavaScript() {
    auto* js = dynamic_cast<TqzPDJavaScriptAction*>(FirstAction());
    return js ? W(js->GetJavaScript()) : std::u16string();
}
void TqzPDFFormPushButton::SetJavaScript(std::u16string_view Value) {
    // When the first action is not a script, a new one is put in front. It is fetched again below
    // because SetAction has changed the list.
    if (!dynamic_cast<TqzPDJavaScriptAction*>(FirstAction())) SetAction(TqzPushButtonAction::pbaJavaScript);
    if (auto* js = dynamic_cast<TqzPDJavaScriptAction*>(FirstAction())) {
        js->SetJavaScript(N(Value));
        // The script was changed in the engine object; writing the actions out again carries it
        // into the field's own record.
        ActionsChanged(*Field());
    }
}
std::u16string TqzPDFFormPushButton::GetSubmitURL() {
    auto* submit = dynamic_cast<TqzPDSubmitFormAction*>(FirstAction());
    return submit ? W(submit->GetURL()) : std::u16string();
}
// Unlike SetJavaScript, this does not create the action: the URL is dropped unless the first
// action is already a submission. SetAction with pbaSubmit or SetFormSubmitFormat has to come
// before it.
void TqzPDFFormPushButton::SetSubmitURL(std::u16string_view Value) {
    if (auto* submit = dynamic_cast<TqzPDSubmitFormAction*>(FirstAction())) {
        submit->SetURL(N(Value));
        ActionsChanged(*Field());
    }
}

namespace {
// The format bits of a submission's /Flags: HTML (ExportFormat), XFDF
// (XML) and PDF; none is FDF.
constexpr int32_t kFormatFlags = 4 | 32 | 256;
// FDF is marked by the absence of a format bit, so it gives 0.
int32_t FormatFlag(TqzFormSubmitFormat AFormat) {
    return AFormat == TqzFormSubmitFormat::fsfHTML ? 4 : AFormat == TqzFormSubmitFormat::fsfXML ? 32 : 0;
}
}  // namespace

TqzFormSubmitFormat TqzPDFFormPushButton::GetFormSubmitFormat() {
    auto* submit = dynamic_cast<TqzPDSubmitFormAction*>(FirstAction());
    if (!submit) return TqzFormSubmitFormat::fsfHTML;
    // What the file says, where the action has a dictionary.
    int32_t flags = 0;
    // An action without a dictionary, or without a readable number under /Flags, answers with the
    // format it holds itself.
    if (!submit->GetDict() || !PDIntegerValue(submit->GetDict()->LookUp("Flags"), flags)) return submit->GetFormat();
    // The HTML bit is tested first, so flags of 36, with both bits set, read as HTML.
    return flags & 4 ? TqzFormSubmitFormat::fsfHTML : flags & 32 ? TqzFormSubmitFormat::fsfXML : TqzFormSubmitFormat::fsfFDF;
}
void TqzPDFFormPushButton::SetFormSubmitFormat(TqzFormSubmitFormat Value) {
    // Makes the submission when the first action is not one, so the format can be set on a button
    // that has no action yet.
    if (!dynamic_cast<TqzPDSubmitFormAction*>(FirstAction())) SetAction(TqzPushButtonAction::pbaSubmit);
    auto* submit = dynamic_cast<TqzPDSubmitFormAction*>(FirstAction());
    if (!submit) return;
    submit->SetFormat(Value);
    if (TqzPDDictionary* d = submit->GetDict()) {
        int32_t flags = 0;
        PDIntegerValue(d->LookUp("Flags"), flags);
        // The old format bits are cleared before the new one is set, while the other bits stay:
        // flags of 34 changed to HTML lose 32, keep 2, gain 4 and end as 6. Without the clearing,
        // two formats could be marked at once.
        d->SetKeyValue("Flags", std::make_unique<TqzPDInteger>((flags & ~kFormatFlags) | FormatFlag(Value)));
    }
    ActionsChanged(*Field());
}

// ---- check box ----------------------------------------------------------------

TqzPDFFormCheckBox::TqzPDFFormCheckBox() : TqzPDFFormField(std::make_unique<TqzPDFormCheckBox>()) {}

// Takes in pending input before reading, as GetValue does; GetStoredChecked leaves that step out.
bool TqzPDFFormCheckBox::GetChecked() {
    HandOverInput();
    return GetStoredChecked();
}
bool TqzPDFFormCheckBox::GetStoredChecked() {
    auto* c = As<TqzPDFormCheckBox>(*this);
    return c && c->GetIsChecked();
}
void TqzPDFFormCheckBox::SetChecked(bool Value) {
    auto* c = As<TqzPDFormCheckBox>(*this);
    if (!c) return;
    c->SetIsChecked(Value);
    // Reported after the write, so whoever reacts reads the new state.
    ValuesChanged();
}
TqzPDFFormCheckboxSymbol TqzPDFFormCheckBox::GetSymbol() {
    auto* c = As<TqzPDFormCheckBox>(*this);
    return c ? ToSymbol(c->GetSymbol()) : TqzPDFFormCheckboxSymbol::pfcsCheck;
}
void TqzPDFFormCheckBox::SetSymbol(TqzPDFFormCheckboxSymbol Value) {
    TqzSelectionSymbol s;
    // The order of the conditions matters: s has a value just after FromSymbol succeeded. An
    // unknown symbol leaves the mark unchanged.
    if (auto* c = As<TqzPDFormCheckBox>(*this); c && FromSymbol(Value, s)) c->SetSymbol(s);
}

// ---- radio group ------------------------------------------------------------------

TqzPDFFormRadioItem::TqzPDFFormRadioItem() : TqzPDFFormField(std::make_unique<TqzPDRadioItem>()) {}

// Gives the new engine field away. The item wrapper then reaches no field, so its later setters
// have no effect.
std::unique_ptr<TqzPDFormField> TqzPDFFormRadioItem::TakeField() { return std::move(FNewField); }

TqzPDFFormRadioButton::TqzPDFFormRadioButton() : TqzPDFFormField(std::make_unique<TqzPDFormRadioButton>()) {}

int32_t TqzPDFFormRadioButton::AddItem(TqzPDFFormRadioItem& RadioItem) {
    // Looks at FNewField and not at Field(), so items can be added while the group is new, but not
    // once it is placed in a document.
    auto* group = dynamic_cast<TqzPDFormRadioButton*>(FNewField.get());
    if (!group) return -1;
    // Taken after the group has been tested, so a refused call leaves the item with its field. An
    // item that was added before has none left and gives -1.
    std::unique_ptr<TqzPDFormField> taken = RadioItem.TakeField();
    auto* item = dynamic_cast<TqzPDRadioItem*>(taken.get());
    if (!item) return -1;
    // The cast pointer takes over ownership, so the old holder lets go first. Releasing after the
    // type test means that a field of another kind is still freed by taken.
    taken.release();
    return group->AddRadioItem(std::unique_ptr<TqzPDRadioItem>(item));
}
int32_t TqzPDFFormRadioButton::GetItemCount() {
    auto* r = As<TqzPDFormRadioButton>(*this);
    return r ? r->GetItemCount() : 0;
}
int32_t TqzPDFFormRadioButton::GetOptionCount() {
    auto* r = As<TqzPDFormRadioButton>(*this);
    return r ? r->GetOptionCount() : 0;
}
std::u16string TqzPDFFormRadioButton::GetOptions(int32_t Index) {
    auto* r = As<TqzPDFormRadioButton>(*this);
    return r ? W(r->GetOptions(Index)) : std::u16string();
}
int32_t TqzPDFFormRadioButton::GetSelectedItemIndex() {
    HandOverInput();
    auto* r = As<TqzPDFormRadioButton>(*this);
    // The answer is -1 when there is no radio group to ask.
    return r ? r->GetSelectedItemIndex() : -1;
}
void TqzPDFFormRadioButton::SetSelectedItemIndex(int32_t Value) {
    auto* r = As<TqzPDFormRadioButton>(*this);
    if (!r) return;
    r->SetSelectedItemIndex(Value);
    ValuesChanged();
}
bool TqzPDFFormRadioButton::GetAtleastOneSelectedItem() {
    auto* r = As<TqzPDFormRadioButton>(*this);
    return r && r->GetAtleastOneSelectedItem();
}
void TqzPDFFormRadioButton::SetAtleastOneSelectedItem(bool Value) {
    if (auto* r = As<TqzPDFormRadioButton>(*this)) r->SetAtleastOneSelectedItem(Value);
}
TqzPDFFormCheckboxSymbol TqzPDFFormRadioButton::GetSymbol() {
    auto* r = As<TqzPDFormRadioButton>(*this);
    // A radio group falls back to the circle, where a check box falls back to the check mark.
    return r ? ToSymbol(r->GetSymbol()) : TqzPDFFormCheckboxSymbol::pfcsCircle;
}
void TqzPDFFormRadioButton::SetSymbol(TqzPDFFormCheckboxSymbol Value) {
    TqzSelectionSymbol s;
    if (auto* r = As<TqzPDFormRadioButton>(*this); r && FromSymbol(Value, s)) r->SetSymbol(s);
}

// ---- choice fields ----------------------------------------------------------------

TqzPDFFormComboBox::TqzPDFFormComboBox() : TqzPDFFormField(std::make_unique<TqzPDFormComboBox>()) {}

int32_t TqzPDFFormComboBox::AddItem(std::u16string_view Item) {
    auto* c = As<TqzPDFormComboBox>(*this);
    return c ? c->AddItem(N(Item)) : 0;
}
int32_t TqzPDFFormComboBox::GetOptionCount() {
    auto* c = As<TqzPDFormComboBox>(*this);
    return c ? c->GetOptionCount() : 0;
}
std::u16string TqzPDFFormComboBox::GetOptions(int32_t Index) {
    auto* c = As<TqzPDFormComboBox>(*this);
    // A negative index gives an empty text without reaching the engine.
    return c && Index >= 0 ? W(c->GetOptions(Index)) : std::u16string();
}
bool TqzPDFFormComboBox::GetIsEditable() {
    auto* c = As<TqzPDFormComboBox>(*this);
    return c && c->GetIsEditable();
}
void TqzPDFFormComboBox::SetIsEditable(bool Value) {
    if (auto* c = As<TqzPDFormComboBox>(*this)) c->SetIsEditable(Value);
}
bool TqzPDFFormComboBox::GetIsSortList() {
    auto* c = As<TqzPDFormComboBox>(*this);
    return c && c->GetIsSortedList();
}
void TqzPDFFormComboBox::SetIsSortList(bool Value) {
    if (auto* c = As<TqzPDFormComboBox>(*this)) c->SetIsSortedList(Value);
}
int32_t TqzPDFFormComboBox::GetSelectedItemIndex() {
    // A choice still held by the owner is handed over first, so the index reflects it.
    HandOverInput();
    auto* c = As<TqzPDFormComboBox>(*this);
    return c ? c->GetSelectedItemIndex() : 0;
}
void TqzPDFFormComboBox::SetSelectedItemIndex(int32_t Value) {
    auto* c = As<TqzPDFormComboBox>(*this);
    if (!c) return;
    // The entry at Value itself: its text may be another entry's too.
    c->SetSelectedItemIndex(Value);
    ValuesChanged();
}

TqzPDFFormListBox::TqzPDFFormListBox() : TqzPDFFormField(std::make_unique<TqzPDFormListBox>()) {
    // A list box starts out white, stored as RGB like other colours set through the wrapper.
    SetBackgroundColor(0xFFFFFF);
}

int32_t TqzPDFFormListBox::AddItem(std::u16string_view Item) {
    auto* l = As<TqzPDFormListBox>(*this);
    return l ? l->AddItem(N(Item)) : 0;
}
int32_t TqzPDFFormListBox::GetOptionCount() {
    auto* l = As<TqzPDFormListBox>(*this);
    return l ? l->GetOptionCount() : 0;
}
std::u16string TqzPDFFormListBox::GetOptions(int32_t Index) {
    auto* l = As<TqzPDFormListBox>(*this);
    return l && Index >= 0 ? W(l->GetOptions(Index)) : std::u16string();
}
bool TqzPDFFormListBox::GetIsMultiSelect() {
    auto* l = As<TqzPDFormListBox>(*this);
    return l && l->GetIsMultiSelect();
}
void TqzPDFFormListBox::SetIsMultiSelect(bool Value) {
    if (auto* l = As<TqzPDFormListBox>(*this)) l->SetIsMultiSelect(Value);
}
bool TqzPDFFormListBox::GetIsSortList() {
    auto* l = As<TqzPDFormListBox>(*this);
    return l && l->GetIsSortedList();
}
void TqzPDFFormListBox::SetIsSortList(bool Value) {
    if (auto* l = As<TqzPDFormListBox>(*this)) l->SetIsSortedList(Value);
}
// An index the engine does not accept clears the value instead of keeping the old selection, and
// the owner is notified in both cases.
void TqzPDFFormListBox::SetSelectedItemIndex(int32_t Value) {
    auto* l = As<TqzPDFormListBox>(*this);
    if (!l) return;
    // The entry at Value itself: its text may be another entry's too.
    if (!l->SelectOptions({Value})) l->SetValue(std::string());
    ValuesChanged();
}
void TqzPDFFormListBox::SetSelectedItemIndices(std::vector<int32_t> Value) {
    auto* l = As<TqzPDFormListBox>(*this);
    // Here a refused list of indices ends the call without clearing the value and without a
    // notification, unlike the single-index setter.
    if (!l || !l->SelectOptions(std::move(Value))) return;
    ValuesChanged();
}

// ---- signature ------------------------------------------------------------------

TqzPDFFormSignature::TqzPDFFormSignature() : TqzPDFFormField(std::make_unique<TqzPDSignatureField>()) {}

TqzPDSignatureInfo* TqzPDFFormSignature::GetSignature() {
    // The details are copied once and then served from the copy, so the returned pointer stays the
    // same between calls and later changes to the engine's signature do not show in it.
    if (FSignature) return FSignature.get();
    auto* s = As<TqzPDSignatureField>(*this);
    TqzPDSignature* sig = s ? s->GetSignature() : nullptr;
    // An unsigned field is not remembered as such: the next call asks the engine again and finds a
    // signature added in the meantime.
    if (!sig) return nullptr;
    FSignature = std::make_unique<TqzPDSignatureInfo>();
    FSignature->Author = sig->Author;
    FSignature->ContactInfo = sig->ContactInfo;
    FSignature->Location = sig->Location;
    FSignature->Reason = sig->Reason;
    FSignature->Handler = sig->Filter;
    FSignature->SubFilter = sig->SubFilter;
    FSignature->DateTime = sig->DateTime;
    return FSignature.get();
}
