/*
 * Builds field objects from PDF dictionaries and keeps their cached members in step with the
 * entries they stand for. MakeWidgetField climbs the /Parent chain to collect inherited values and
 * hands them to MakeFormField, which picks the subclass and seeds its flags. After that, getters
 * refresh a cached member from the dictionary and return it, while setters store the member and
 * write the entry. Entries that belong to the look of a widget go through Widgets, WidgetEntry and
 * PutWidgetEntry, so a field with several widgets is read from the first and written to them all.
 * Many setters end in TouchNeedAppearances, which asks viewers to redraw; SetValue instead
 * rebuilds /AP itself and drops the XFA form.
 */
#include "PDFormField.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBoolean.h"
#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDDAFont.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDName.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDReal.h"
#include "PDSignatureField.h"
#include "PDString.h"
#include "PDTextField.h"
#include "PDValues.h"

#include <algorithm>
#include <array>

namespace {

// Position is meaning here: PDSymbolChar indexes this table with the enum value and
// PDSymbolFromChar turns a position back into one, so the order must stay that of
// TqzSelectionSymbol.
constexpr std::array<std::string_view, 6> kSymbolChars = {"4", "l", "8", "u", "n", "H"};

// A colour array of /MK into AColor: one component is grey, three RGB,
// four CMYK; other counts keep the colour space.
void ReadMKColor(TqzPDArray* AArray, TqzPDColorValue& AColor) {
    if (!AArray) return;
    // The cap keeps the index inside AColor.Value. An array of five or more is therefore read as
    // its first four numbers and counts as CMYK, while an empty one changes nothing.
    const int32_t n = std::min(AArray->GetLength(), 4);
    for (int32_t i = 0; i < n; ++i) PDNumberValue(AArray->Get(i), AColor.Value[static_cast<size_t>(i)]);
    if (n == 1) AColor.ColorSpace = TqzPDColorSpaceType::csDeviceGray;
    else if (n == 3) AColor.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    else if (n == 4) AColor.ColorSpace = TqzPDColorSpaceType::csDeviceCMYK;
}

}  // namespace

// Takes the raw bytes, undoes a layer of hex text if there is one, and only then converts to
// UTF-8. The order matters, because the byte-order mark becomes visible to the conversion only
// once the hex digits are turned into bytes.
std::string PDFieldNameText(TqzPDBaseObject* AName) {
    TqzPDString* s = AsPDString(AName);
    if (!s) return {};
    std::string bytes = PDStringBytes(s);
    // Only whole UTF-16 units of hex digits behind the mark: a name that
    // merely begins with those letters stays as it is.
    const auto mark = [](std::string_view AText) {
        std::string head(AText.substr(0, 4));
        // Raises ASCII letters only, whatever the locale, so "feff" is recognised as well as
        // "FEFF".
        for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return head == "FEFF";
    };
    // Example: the literal "FEFF0041" has 8 characters, a multiple of 4, and becomes the bytes FE
    // FF 00 41, which read as "A". The mark alone ("FEFF", 4 characters) is too short and stays a
    // plain name, as does "FEFF004", whose last unit is incomplete.
    if (!s->IsHexString() && bytes.size() >= 8 && bytes.size() % 4 == 0 && mark(bytes) && IsHexText(bytes)) {
        std::string decoded;
        HexTextToBytes(bytes, decoded);
        bytes = std::move(decoded);
    }
    return PDFTextToUTF8(bytes);
}

// The index is not checked, so ASymbol must be one of the six styles the table covers.
std::string_view PDSymbolChar(TqzSelectionSymbol ASymbol) { return kSymbolChars[static_cast<size_t>(ASymbol)]; }

bool PDSymbolFromChar(std::string_view AText, TqzSelectionSymbol& ASymbol) {
    // The table has one character for each style, so the second spelling of the cross has to be
    // matched apart from it. A mark read as "6" is written back with the table's character for the
    // cross.
    if (AText == "6") {
        ASymbol = TqzSelectionSymbol::csCross;
        return true;
    }
    const auto it = std::find(kSymbolChars.begin(), kSymbolChars.end(), AText);
    if (it == kSymbolChars.end()) return false;
    ASymbol = static_cast<TqzSelectionSymbol>(it - kSymbolChars.begin());
    return true;
}

TqzPDFormField::TqzPDFormField() = default;

TqzPDFormField::TqzPDFormField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotWidget;
}

TqzPDFormField::~TqzPDFormField() = default;

// Chooses the class from the type first and the flag bits second. The dictionary's own /FT and /Ff
// win over FieldRec, so a terminal node that leaves them to its parents still gets the right kind.
std::unique_ptr<TqzPDFormField> TqzPDFormField::MakeFormField(TqzPDDocument* AParentDoc,
                                                              TqzPDElement* AParentElement,
                                                              TqzPDBaseObject* ABaseObject,
                                                              const TqzFormFieldVals& FieldRec) {
    TqzPDDictionary* dict = AsPDDict(ABaseObject);
    if (!dict) return nullptr;
    std::string type = FieldRec.FieldType;
    if (TqzPDName* ft = AsPDName(dict->LookUp("FT"))) type = ft->GetValue();
    if (type.empty()) return nullptr;
    // Starts from the inherited flags; an /Ff of the dictionary itself replaces the whole number,
    // and the two are not merged bit by bit.
    int32_t ff = FieldRec.FfFlag;
    PDIntegerValue(dict->LookUp("Ff"), ff);
    const auto flags = static_cast<uint32_t>(ff);

    std::unique_ptr<TqzPDFormField> field;
    TqzFormFieldType kind = TqzFormFieldType::ftText;
    auto* d = AParentDoc;
    auto* e = AParentElement;
    if (type == "Btn") {
        // As a bit pattern -1 has all bits set and would pass both tests, so it is ruled out and
        // ends up as a check box. The push button is tested before the radio button and wins when
        // both bits are set. Example: 0x10000 gives a push button, 0x8000 a radio button, 0 a
        // check box.
        if (ff != -1 && (flags & PDFieldFlag::Pushbutton)) {
            field = std::make_unique<TqzPDFormPushButton>(d, e, dict);
            kind = TqzFormFieldType::ftButton;
        } else if (ff != -1 && (flags & PDFieldFlag::Radio)) {
            field = std::make_unique<TqzPDFormRadioButton>(d, e, dict);
            kind = TqzFormFieldType::ftRadio;
        } else {
            field = std::make_unique<TqzPDFormCheckBox>(d, e, dict);
            kind = TqzFormFieldType::ftCheckBox;
        }
    } else if (type == "Tx") {
        field = std::make_unique<TqzPDFormTextField>(d, e, dict);
        kind = TqzFormFieldType::ftText;
    } else if (type == "Ch") {
        if (flags & PDFieldFlag::Combo) {
            field = std::make_unique<TqzPDFormComboBox>(d, e, dict);
            kind = TqzFormFieldType::ftComboBox;
        } else {
            field = std::make_unique<TqzPDFormListBox>(d, e, dict);
            kind = TqzFormFieldType::ftListBox;
        }
    } else if (type == "Sig") {
        field = std::make_unique<TqzPDSignatureField>(d, e, dict);
        kind = TqzFormFieldType::ftSignature;
    } else {
        return nullptr;
    }
    // The constructors receive only the dictionary, so what was worked out here, inherited flags
    // included, is handed over now. FieldRec is copied, but its FontDict stays a pointer the field
    // does not own.
    field->FFieldType = kind;
    field->FFlag = ff;
    field->FIsReadOnly = ff != -1 && (flags & PDFieldFlag::ReadOnly);
    field->FFieldRec = FieldRec;
    return field;
}

// Walks from the widget up to the root of the field tree, filling a record with the nearest value
// of each inheritable entry, then falls back on the form's defaults and lets MakeFormField create
// the object. A widget with /T but no /FT anywhere on its chain gives nullptr.
std::unique_ptr<TqzPDFormField> TqzPDFormField::MakeWidgetField(TqzPDDocument* AParentDoc,
                                                                TqzPDElement* AParentElement,
                                                                TqzPDDictionary& AWidget) {
    // Only a widget that is a field itself (named or typed): the widgets
    // of a field with several stay plain annotations.
    TqzPDDictionary* field = &AWidget;
    if (!AWidget.LookUp("T") && !AWidget.LookUp("FT")) return nullptr;
    // What the nodes above hand down, nearest first; a /Parent cycle or a
    // chain deeper than the catalog walks ends the climb.
    TqzFormFieldVals rec;
    std::vector<std::string> names;
    // Zero is a valid /Ff, so FfFlag cannot tell whether a value was found. Without this flag, a
    // node's own 0 would be overwritten by its parent's number.
    bool haveFf = false;
    std::vector<TqzPDDictionary*> seen;
    // The size is tested before the node is added, so at most kMaxFieldDepth + 1 nodes are
    // visited, the widget included.
    for (TqzPDDictionary* node = field; node && seen.size() <= TqzPDCatalog::kMaxFieldDepth;
         node = AsPDDict(node->LookUp("Parent"))) {
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) break;
        seen.push_back(node);
        // The test for empty is what makes the nearest node win, since the climb starts at the
        // widget.
        if (rec.FieldType.empty())
            if (TqzPDName* ft = AsPDName(node->LookUp("FT"))) rec.FieldType = ft->GetValue();
        if (!haveFf) haveFf = PDIntegerValue(node->LookUp("Ff"), rec.FfFlag);
        if (rec.DAValue.empty() && AsPDString(node->LookUp("DA"))) rec.DAValue = PDStringBytes(node->LookUp("DA"));
        // Nodes without a /T string, such as bare widgets, add no part to the full name.
        if (AsPDString(node->LookUp("T"))) names.push_back(PDFieldNameText(node->LookUp("T")));
    }
    if (rec.FieldType.empty()) return nullptr;
    TqzPDDictionary* root = AParentDoc && AParentDoc->GetBaseDoc() ? AParentDoc->GetBaseDoc()->GetDocRoot() : nullptr;
    TqzPDDictionary* form = root ? AsPDDict(root->LookUp("AcroForm")) : nullptr;
    // The form's /DA is the last resort, so it is read only after the climb found none.
    if (rec.DAValue.empty() && form) rec.DAValue = PDStringBytes(form->LookUp("DA"));
    if (TqzPDDictionary* dr = form ? AsPDDict(form->LookUp("DR")) : nullptr) rec.FontDict = AsPDDict(dr->LookUp("Font"));
    // The names were gathered from the widget upwards and are joined in reverse. Example: "zip"
    // and then "address" become "address.zip"; the dot is left out while the result is still
    // empty.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        rec.FieldName += (rec.FieldName.empty() ? "" : ".") + *it;
    auto made = MakeFormField(AParentDoc, AParentElement, field, rec);
    if (!made) return nullptr;
    // MakeFormField keeps the name only inside its record, so the full name is set separately.
    made->SetFullQualifiedName(rec.FieldName);
    // SetLoadedFont, not SetFont: it also remembers the font as the one that came from /DA, which
    // is how a font set later can be told from it.
    made->SetLoadedFont(ParseDAFont(rec.DAValue, AsPDDict(rec.FontDict)));
    return made;
}

// ---- texts --------------------------------------------------------------------

const std::string& TqzPDFormField::GetFieldName() {
    // Without a /T string the stored name is returned, which is also what a new field relies on.
    if (TqzPDString* t = AsPDString(Entry("T"))) FFieldName = PDFieldNameText(t);
    return FFieldName;
}

void TqzPDFormField::SetFieldName(std::string_view Value) {
    // The full name ends with the partial name: it follows the rename, so
    // an export or a look-up by full name finds the field as it is now.
    const std::string old = GetFieldName();
    // An empty full name was never set and is left empty, so a rename does not invent a path.
    if (!FFullQualifiedName.empty()) {
        // Renaming to "c": a full name "b" with partial name "b" becomes "c", and "a.b" becomes
        // "a.c". With no partial name before, "a" becomes "a.c". The dot is part of the suffix
        // test, so "a.xb" is not taken to end in the part "b"; a full name that fits none of the
        // cases stays as it is.
        if (FFullQualifiedName == old) FFullQualifiedName = Value;
        else if (old.empty()) FFullQualifiedName += "." + std::string(Value);
        else if (FFullQualifiedName.size() > old.size() && FFullQualifiedName.ends_with("." + old))
            FFullQualifiedName.replace(FFullQualifiedName.size() - old.size(), old.size(), Value);
    }
    FFieldName = Value;
    PutText("T", Value);
    TouchNeedAppearances();
}

const std::string& TqzPDFormField::GetAltFieldName() {
    ReadText("TU", FAltFieldName);
    return FAltFieldName;
}

void TqzPDFormField::SetAltFieldName(std::string_view Value) {
    FAltFieldName = Value;
    PutText("TU", Value);
    TouchNeedAppearances();
}

const std::string& TqzPDFormField::GetDefaultValue() {
    // /DV can be a text string or, as for button states, a name; the name is tried only when no
    // text was read.
    if (!ReadText("DV", FDefaultValue)) ReadName("DV", FDefaultValue);
    return FDefaultValue;
}

void TqzPDFormField::SetDefaultValue(std::string_view Value) {
    FDefaultValue = Value;
    PutText("DV", Value);
    TouchNeedAppearances();
}

const std::string& TqzPDFormField::GetValue() {
    if (!ReadName("V", FValue)) ReadText("V", FValue);
    return FValue;
}

// The dictionary entry is written first, since the appearance is drawn from the field as it then
// is. A refused value leaves before the appearances and the XFA form are touched. Without a
// dictionary the value is only stored.
void TqzPDFormField::SetValue(std::string_view Value) {
    std::string before = std::move(FValue);
    FValue = Value;
    if (!GetDict()) return;
    try {
        WriteValue(Value);
    } catch (const ExBadFieldValue&) {
        FValue = std::move(before);
        throw;
    }
    // Each widget gets an appearance of its own because it is drawn to that widget's rectangle.
    if (RebuildsAppearance())
        for (TqzPDDictionary* widget : Widgets()) {
            widget->SetKeyValue("AP", MakeAppearanceDict(widget));
            widget->SetIsChanged(true);
        }
    // A value changed here must not be contradicted by an XFA form.
    if (TqzPDDocument* doc = GetDocument())
        if (TqzPDCatalog* catalog = doc->GetCatalog()) catalog->RemoveXFA();
}

void TqzPDFormField::WriteValue(std::string_view Value) { PutText("V", Value); }

std::string TqzPDFormField::AppearanceContent(int, double, double, std::string_view) { return {}; }

// ---- flags and quadding ---------------------------------------------------------

TqzFieldJustification TqzPDFormField::GetJustification() {
    int32_t q = -1;
    // A number outside 0 to 2 has no enumerator, so it is ignored and the stored alignment stays.
    if (PDIntegerValue(Entry("Q"), q) && q >= 0 && q <= 2) FJustification = static_cast<TqzFieldJustification>(q);
    return FJustification;
}

void TqzPDFormField::SetJustification(TqzFieldJustification Value) {
    FJustification = Value;
    PutEntry("Q", std::make_unique<TqzPDInteger>(static_cast<int32_t>(Value)));
    TouchNeedAppearances();
}

// Takes the current /Ff as the base, so bits changed elsewhere in the dictionary survive; without
// one the base is FFlag, which may hold the inherited number. Example: 0x1003 with mask 0x1
// switched off becomes 0x1002. With AWrite false the change lives in FFlag only, and the next call
// replaces it if /Ff is present.
void TqzPDFormField::ChangeFieldFlag(uint32_t AMask, bool AOn, bool AWrite) {
    int32_t ff = FFlag;
    if (GetDict() && PDIntegerValue(Entry("Ff"), ff)) FFlag = ff;
    const auto flags = static_cast<uint32_t>(FFlag);
    FFlag = static_cast<int32_t>(AOn ? flags | AMask : flags & ~AMask);
    if (AWrite) PutEntry("Ff", std::make_unique<TqzPDInteger>(FFlag));
}

void TqzPDFormField::SetReadOnly(bool Value) {
    FIsReadOnly = Value;
    // A new field has no dictionary to write to, so there only the bit in FFlag changes.
    ChangeFieldFlag(PDFieldFlag::ReadOnly, Value, GetDict() != nullptr);
    if (GetDict()) TouchNeedAppearances();
}

TqzAcroFieldPreferences TqzPDFormField::GetPreferences() {
    // A loaded field's are its flags as they are now, cleared bits too.
    if (GetDict()) {
        int32_t ff = FFlag;
        if (PDIntegerValue(Entry("Ff"), ff)) FFlag = ff;
        FPreferences = 0;
    }
    if (FieldFlagOf(PDFieldFlag::ReadOnly)) FPreferences |= afpdReadOnly;
    if (FieldFlagOf(PDFieldFlag::Required)) FPreferences |= afpdRequired;
    if (FieldFlagOf(PDFieldFlag::NoExport)) FPreferences |= afpdNoExport;
    return FPreferences;
}

// Touches three bits and leaves the other flags alone. Example: /Ff 0x1002 with only afpdReadOnly
// asked for goes to 0x1003, then 0x1001 as Required is cleared, and stays there as NoExport was
// not set.
void TqzPDFormField::SetPreferences(TqzAcroFieldPreferences Value) {
    FPreferences = Value;
    if (!GetDict()) return;
    // Each change reads /Ff afresh, so each is written.
    ChangeFieldFlag(PDFieldFlag::ReadOnly, (Value & afpdReadOnly) != 0);
    ChangeFieldFlag(PDFieldFlag::Required, (Value & afpdRequired) != 0);
    ChangeFieldFlag(PDFieldFlag::NoExport, (Value & afpdNoExport) != 0);
    FIsReadOnly = (Value & afpdReadOnly) != 0;
}

// ---- /MK --------------------------------------------------------------------------

TqzPDArray* TqzPDFormField::Kids() { return AsPDArray(Entry("Kids")); }

// Gives at least one entry for a loaded field and none for a new one. The pointers belong to the
// document.
std::vector<TqzPDDictionary*> TqzPDFormField::Widgets() {
    std::vector<TqzPDDictionary*> widgets;
    TqzPDDictionary* dict = GetDict();
    if (!dict) return widgets;
    // A field with a /Rect is merged with its single widget, so its kids are not looked at. A kid
    // with /T is a field of its own, and a kid equal to the field would be a reference to itself;
    // neither counts as a widget.
    if (TqzPDArray* kids = Kids(); kids && !dict->LookUp("Rect"))
        for (int32_t i = 0; i < kids->GetLength(); ++i)
            if (TqzPDDictionary* kid = AsPDDict(kids->Get(i)); kid && kid != dict && !kid->LookUp("T")) {
                // A kid without /Subtype is accepted, and one that names another kind of
                // annotation is passed over.
                TqzPDBaseObject* subtype = kid->LookUp("Subtype");
                if (!subtype || subtype->IsName("Widget")) widgets.push_back(kid);
            }
    if (widgets.empty()) widgets.push_back(dict);
    return widgets;
}

TqzPDColorValue TqzPDFormField::GetBackGroundColor() {
    // Reads into the cached colour, so a missing array gives back the colour stored before. The
    // border colour works the same way.
    ReadMKColor(AsPDArray(WidgetEntry("BG", true)), FBackGround);
    return FBackGround;
}

TqzPDColorValue TqzPDFormField::GetBorderColor() {
    ReadMKColor(AsPDArray(WidgetEntry("BC", true)), FBorderColor);
    return FBorderColor;
}

// An /MK colour is the colour set, as a new array: an array there before
// may have another length (an empty one is transparent, one component
// grey) or be another field's too.
void TqzPDFormField::SetBackGroundColor(const TqzPDColorValue& AValue) {
    // Checked before anything is stored, so the member and the widgets both hold the value the
    // check returned.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "a field's background colour");
    FBackGround = Value;
    if (TqzPDDictionary* dict = GetDict())
        PutWidgetEntry("BG", true, [&] { return MakePDColorArray(Value, dict->GetParentDoc()); });
}

void TqzPDFormField::SetBorderColor(const TqzPDColorValue& AValue) {
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "a field's border colour");
    FBorderColor = Value;
    if (TqzPDDictionary* dict = GetDict())
        PutWidgetEntry("BC", true, [&] { return MakePDColorArray(Value, dict->GetParentDoc()); });
}

// A loaded field is judged by its colour arrays, not by the stored flag: it is transparent when
// neither /BG nor /BC has a component.
bool TqzPDFormField::GetTransparent() {
    if (!GetDict()) return FTransparent;
    // The colours are the widgets' own: the first widget's are read.
    const std::vector<TqzPDDictionary*> widgets = Widgets();
    TqzPDDictionary* mk = widgets.empty() ? nullptr : AsPDDict(widgets.front()->LookUp("MK"));
    // No /MK at all does not count as transparent, which is why SetTransparent creates an empty
    // one.
    if (!mk) return false;
    const auto empty = [&](std::string_view k) {
        TqzPDArray* a = AsPDArray(mk->LookUp(k));
        return !a || a->GetLength() == 0;
    };
    return empty("BG") && empty("BC");
}

void TqzPDFormField::ClearWidgetColors(TqzPDDictionary& ADict) {
    // New empty arrays: an /MK or a colour named by reference may be other
    // widgets' too, and they keep theirs.
    TqzPDDictionary* mk = AsPDDict(PDOwnEntry(ADict, "MK"));
    if (!mk) return;
    // A key that is absent is not added, because GetTransparent reads a missing array like an
    // empty one.
    for (std::string_view key : {"BG", "BC"})
        if (mk->LookUp(key)) mk->SetKeyValue(key, std::make_unique<TqzPDArray>(mk->GetParentDoc()));
    mk->SetIsChanged(true);
    ADict.SetIsChanged(true);
}

void TqzPDFormField::SetTransparent(bool Value) {
    FTransparent = Value;
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    if (Value) {
        // Every widget shows no colours, a widget without /MK included (it
        // gets an empty one, so the getter reads the state back).
        for (TqzPDDictionary* widget : Widgets()) {
            if (!AsPDDict(PDOwnEntry(*widget, "MK")))
                widget->SetKeyValue("MK", std::make_unique<TqzPDDictionary>(widget->GetParentDoc()));
            ClearWidgetColors(*widget);
        }
        MarkChanged();
    }
    TouchNeedAppearances();
}

TqzPDBaseObject* TqzPDFormField::WidgetEntry(std::string_view AKey, bool AInMK) {
    const std::vector<TqzPDDictionary*> widgets = Widgets();
    if (widgets.empty()) return nullptr;
    // The first widget speaks for the field, which holds as long as entries are written through
    // PutWidgetEntry.
    TqzPDDictionary* holder = widgets.front();
    if (AInMK) holder = AsPDDict(holder->LookUp("MK"));
    return holder ? holder->LookUp(AKey) : nullptr;
}

// Takes a function, not an object, because each dictionary owns its entry: one object could not be
// handed to several widgets. The function runs once for each widget and before this method
// returns, so callers may capture local variables by reference.
void TqzPDFormField::PutWidgetEntry(std::string_view AKey, bool AInMK, const std::function<std::unique_ptr<TqzPDBaseObject>()>& AMake) {
    for (TqzPDDictionary* widget : Widgets()) {
        TqzPDDictionary* holder = widget;
        if (AInMK) {
            // An /MK named by reference may be other widgets' too.
            holder = AsPDDict(PDOwnEntry(*widget, "MK"));
            if (!holder) {
                auto fresh = std::make_unique<TqzPDDictionary>(widget->GetParentDoc());
                // The plain pointer is taken before the move, after which the widget owns the
                // dictionary and fresh is empty.
                holder = fresh.get();
                widget->SetKeyValue("MK", std::move(fresh));
            }
        }
        holder->SetKeyValue(AKey, AMake());
        holder->SetIsChanged(true);
        widget->SetIsChanged(true);
    }
    MarkChanged();
}

int32_t TqzPDFormField::GetRotationAngle() {
    // The angle is returned as the file has it, without the check for quarter turns the setter
    // makes.
    PDIntegerValue(WidgetEntry("R", true), FRotationAngle);
    return FRotationAngle;
}

// Refuses a bad angle before any member changes, then keeps the angle, the orientation and the
// widgets' /R in agreement.
void TqzPDFormField::SetRotationAngle(int32_t Value) {
    if (Value % 90 != 0)
        throw ExBadNumber("Bad number: a field's rotation " + std::to_string(Value) + " is not a multiple of 90");
    // The remainder of a negative number is negative in C++, so a full turn is added and the
    // remainder taken again. Example: -90 becomes 270, 450 becomes 90, and 360 becomes 0.
    const int32_t angle = ((Value % 360) + 360) % 360;
    if (angle != FRotationAngle) SetIsChanged(true);
    FRotationAngle = angle;
    FOrientation = static_cast<TqzPDFormFieldOrientation>(angle / 90);
    if (GetDict()) {
        PutWidgetEntry("R", true, [angle] { return std::make_unique<TqzPDInteger>(angle); });
        TouchNeedAppearances();
    }
}

TqzPDFormFieldOrientation TqzPDFormField::GetOrientation() {
    if (!GetDict()) return FOrientation;
    // Starting from 0 makes a missing /R read as unrotated and not as the orientation stored
    // before.
    int32_t r = 0;
    PDIntegerValue(WidgetEntry("R", true), r);
    // Only exact quarter turns map to an enumerator (270 / 90 = 3); an angle such as 45 keeps the
    // last orientation.
    if (r == 0 || r == 90 || r == 180 || r == 270) FOrientation = static_cast<TqzPDFormFieldOrientation>(r / 90);
    return FOrientation;
}

void TqzPDFormField::SetOrientation(TqzPDFormFieldOrientation Value) {
    SetRotationAngle(static_cast<int32_t>(Value) * 90);
}

namespace {

// In the order of TqzFormHighlightMode, which both accessors rely on: the position in the table is
// the enum value, so "P" at index 3 is fmPush.
constexpr std::array<std::string_view, 5> kHighlightNames = {"N", "I", "O", "P", "T"};

}  // namespace

TqzFormHighlightMode TqzPDFormField::GetHighlightMode() {
    if (TqzPDName* h = AsPDName(WidgetEntry("H", false))) {
        const auto it = std::find(kHighlightNames.begin(), kHighlightNames.end(), h->GetValue());
        // An unknown name is ignored like a missing one, and the stored mode stays.
        if (it != kHighlightNames.end()) FHighlightMode = static_cast<TqzFormHighlightMode>(it - kHighlightNames.begin());
    }
    return FHighlightMode;
}

void TqzPDFormField::SetHighlightMode(TqzFormHighlightMode Value) {
    FHighlightMode = Value;
    if (GetDict())
        PutWidgetEntry("H", false, [Value] {
            return std::make_unique<TqzPDName>(kHighlightNames[static_cast<size_t>(Value)]);
        });
}

void TqzPDFormField::ReadMKText(std::string_view AKey, std::string& AText) {
    // AText is left alone when the key is missing or not a string, so the caller's stored text
    // serves as the default.
    if (TqzPDString* s = AsPDString(WidgetEntry(AKey, true))) AText = PDFTextToUTF8(PDStringBytes(s));
}

void TqzPDFormField::WriteMKText(std::string_view AKey, std::string_view AText) {
    if (GetDict()) PutWidgetEntry(AKey, true, [AText] { return MakePDFTextString(AText); });
}

// ---- the form ----------------------------------------------------------------------

TqzPDDictionary* TqzPDFormField::AcroForm() {
    // Looked up each time: a page may have added the form since.
    TqzPDDocument* doc = GetDocument();
    TqzPDDictionary* root = doc && doc->GetBaseDoc() ? doc->GetBaseDoc()->GetDocRoot() : nullptr;
    return root ? AsPDDict(root->LookUp("AcroForm")) : nullptr;
}

bool TqzPDFormField::GetNeedAppearances() {
    if (!GetDict()) return FNeedAppearences;
    // A true entry in the form is copied into the field; a false or missing one leaves the stored
    // state as it is.
    if (TqzPDDictionary* form = AcroForm())
        if (TqzPDBoolean* b = AsPDBoolean(form->LookUp("NeedAppearances")); b && b->GetValue())
            FNeedAppearences = true;
    return FNeedAppearences;
}

// The entry belongs to the whole form, so setting it through one field affects all of them.
// Without an /AcroForm the value is kept in the field alone.
void TqzPDFormField::SetNeedAppearances(bool AValue) {
    FNeedAppearences = AValue;
    if (!GetDict()) return;
    if (TqzPDDictionary* form = AcroForm()) {
        SetPDBoolEntry(*form, "NeedAppearances", AValue);
        form->SetIsChanged(true);
    }
}

void TqzPDFormField::TouchNeedAppearances() {
    // Asking first avoids marking the form as changed when it already wants regeneration.
    if (!GetNeedAppearances()) SetNeedAppearances(true);
}

// Cuts at the first AChar and drops the rest, later parts included. With '[' the name
// "page[0].total" gives "page", "[0]" gives an empty string, and "total" comes back whole.
std::string TqzPDFormField::StripIndexSuffix(std::string_view AName, char AChar) {
    const size_t at = AName.find(AChar);
    return std::string(at == std::string_view::npos ? AName : AName.substr(0, at));
}
