#pragma once
// Typed wrappers of form fields for the users of the document component:
// TqzPDFFormField and one subclass per kind. A wrapper handed out by
// TqzExPDFDocument::GetPDFFormField stands for a field of the loaded
// document; one made by a subclass constructor holds a new field of its
// kind until TqzExPDFDocument::AddFormField writes it onto a page, and
// then stands for the field written.
//
// A wrapper of a document's field keeps only the field's page and object
// number, and the component's load it was made under, and looks the field
// up in the component on every use: once the field is removed, its page
// deleted, or the document reloaded, closed or replaced by another (whose
// field of the same number is another field), the wrapper reads defaults
// and writes nothing. A wrapper follows its page when pages are inserted,
// moved or deleted before it (its page number changes with it). A wrapper
// must not outlive its component.
//
// Colours are 0x00BBGGRR values; texts are UTF-16.

#include "PDAnnot.h"
#include "PDFormField.h"
#include "PDSignature.h"
#include "PDSubmitFormAction.h"
#include "qzCstPDFDocTypes.h"
#include "qzPDFAction.h"
#include "qzWatermark.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TqzCustomPDFDocument;
class TqzPDPage;

enum class TqzPDFFormFieldType : uint8_t {
    ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftChoice, ftListBox, ftComboBox
};
// Sets of these are bit masks (1 << value).
enum TqzAdditionalPreference : uint8_t {
    afpInvisible, afpHidden, afpPrint, afpNoPrint, afpNoZoom, afpNoRotate, afpNoView, afpReadOnlyAnnots, afpLocked,
    afpToggleNoView
};
using TqzAdditionalPreferences = uint16_t;
constexpr TqzAdditionalPreferences AdditionalPreferenceBit(TqzAdditionalPreference A) {
    return static_cast<TqzAdditionalPreferences>(1u << A);
}
enum class TqzPDFFieldJustification : uint8_t { fjLeftJustified, fjCentered, fjRightJustified };
enum class TqzPushButtonAction : uint8_t { pbaNone, pbaSubmit, pbaReset, pbaJavaScript };
enum class TqzPDFFormCheckboxSymbol : uint8_t { pfcsCheck, pfcsCircle, pfcsCross, pfcsDiamond, pfcsSquare, pfcsStar };

class TqzFieldRef;

// A border in points: free-standing (its own width and style) or bound to
// a wrapper, whose field's border it then reads and writes.
class TqzBorderAttribute {
public:
    TqzBorderAttribute() = default;
    explicit TqzBorderAttribute(TqzFieldRef* AField) : FField(AField) {}
    double GetBorderWidth();
    void SetBorderWidth(double Value);
    TqzAnnotBorderStyle GetBorderStyle();
    void SetBorderStyle(TqzAnnotBorderStyle Value);

private:
    TqzFieldRef* FField = nullptr;  // not owned; the wrapper owns this
    double FBorderWidth = 1.0;
    TqzAnnotBorderStyle FBorderStyle = TqzAnnotBorderStyle::absSolid;
};

// The signature value of a signature field, copied when first asked for.
class TqzPDSignatureInfo {
public:
    std::string Author, ContactInfo, Location, Reason, Handler;
    TqzSigSubfilter SubFilter = TqzSigSubfilter::sfPkcs7Detached;
    double DateTime = 0;  // days since 30 December 1899
};

// What both wrapper families share: where the field is and how to reach it.
class TqzFieldRef {
public:
    virtual ~TqzFieldRef();
    TqzFieldRef(const TqzFieldRef&) = delete;
    TqzFieldRef& operator=(const TqzFieldRef&) = delete;

    // The page the field is on now (the last known one once it is gone).
    int32_t GetPageNum() {
        Field();
        return FPageNum;
    }
    // The engine field as the document holds it now (the new field of a
    // wrapper not placed yet); nullptr once it is gone.
    TqzPDFormField* Field();
    // Whether the wrapper still reaches a field.
    bool IsAttached() { return Field() != nullptr; }
    // Makes the wrapper stand for the field of APageNum whose dictionary is
    // object AObjNum (the new field it held is dropped).
    void Bind(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum);
    uint32_t GetObjNumber() const { return FObjNum; }

protected:
    TqzFieldRef() = default;
    explicit TqzFieldRef(std::unique_ptr<TqzPDFormField> ANewField);
    // Value getters first have the owner's viewers hand over the input
    // they hold (an open editor's text), so the value read is the one the
    // user sees; the host's value event may run meanwhile.
    void HandOverInput();
    // Value setters then have the owner's viewers show the value set.
    void ValuesChanged();
    TqzCustomPDFDocument* FOwner = nullptr;
    int32_t FPageNum = 0;
    // The engine page FPageNum was at Bind, to find it again after pages
    // moved; compared, never read.
    const TqzPDPage* FPage = nullptr;
    uint32_t FObjNum = 0;
    // The owner's load serial at Bind.
    uint64_t FLoadSerial = 0;
    std::unique_ptr<TqzPDFormField> FNewField;
};

class TqzPDFFormField : public TqzFieldRef {
public:
    // A wrapper of field AObjNum of page APageNum of AOwner.
    TqzPDFFormField(TqzCustomPDFDocument* AOwner, int32_t APageNum, uint32_t AObjNum);

    virtual TqzPDFFormFieldType GetFieldType();
    // Takes the rectangle's numbers (as given to SetRect) and the border's
    // width to be in Value and makes them points, each converted once: a
    // rectangle given as 1, 1, 3, 1.5 in inches lands at 72, 72, 216, 108
    // points. Pixels therefore change nothing.
    virtual void SetMeasurementUnit(TqzMeasurementUnit Value);
    // What placing a field applies: points, with the rectangle and the
    // width left where they are.
    void KeepPlacedUnit();
    // The unit as it was before KeepPlacedUnit, for a placing that failed.
    void RestoreUnit(TqzMeasurementUnit AUnit, bool AIsSet) {
        FMeasurementUnit = AUnit;
        FIsSetMeasurementUnit = AIsSet;
    }
    TqzMeasurementUnit GetMeasurementUnit() const { return FMeasurementUnit; }
    bool GetIsSetMeasurementUnit() const { return FIsSetMeasurementUnit; }

    std::u16string GetValue();
    void SetValue(std::u16string_view Value);
    // The value as the field holds it, without the hand-over: for the
    // viewer's own widgets, which hold the input themselves.
    std::u16string GetStoredValue();
    std::u16string GetDefaultValue();
    void SetDefaultValue(std::u16string_view Value);
    TqzTemplateFont GetFont();
    void SetFont(const TqzTemplateFont& Value);
    std::u16string GetFieldName();
    void SetFieldName(std::u16string_view Value);
    // afpdReadOnly, afpdRequired, afpdNoExport bits (PDFormField.h).
    uint8_t GetPreferences();
    void SetPreferences(uint8_t Value);
    TqzAdditionalPreferences GetAdditionalPreferences();
    void SetAdditionalPreferences(TqzAdditionalPreferences Value);
    uint32_t GetBorderColor();
    void SetBorderColor(uint32_t Value);
    // A grey (DeviceGray) background reads as white.
    uint32_t GetBackgroundColor();
    void SetBackgroundColor(uint32_t Value);
    TqzPDFFieldJustification GetJustification();
    void SetJustification(TqzPDFFieldJustification Value);
    // The widget's rectangle in screen pixels, y from the top of the page:
    // read at the screen's DPI, written from pixels at 96 per inch. The
    // setter orders the edges and holds each to +-kMaxFieldCoordinate
    // points; a rectangle that is not a number writes nothing (false, as
    // without a field).
    TqzRect GetRect();
    bool SetRect(const TqzRect& Value);
    static constexpr double kMaxFieldCoordinate = 1.0e6;
    std::u16string GetAltFieldName();
    void SetAltFieldName(std::u16string_view Value);
    bool GetTransparent();
    void SetTransparent(bool Value);
    // Bound to the field; the wrapper keeps it.
    TqzBorderAttribute& GetBorderAttribute();
    // Writes the width and style of Value to the field.
    void SetBorderAttribute(const TqzBorderAttribute& Value);
    std::u16string GetQualifiedName();
    std::u16string GetFieldValue() { return GetValue(); }
    bool GetReadOnly();
    TqzPDFormFieldOrientation GetOrientation();
    void SetOrientation(TqzPDFormFieldOrientation Value);
    int32_t GetRotationAngle();
    void SetRotationAngle(int32_t Value);

    // The field's actions. A field never shares an action with the one it
    // is given: it takes a copy (a go-to copy's destination readied for the
    // document: its page, the component's unit), so the given action stays
    // its caller's and unchanged. A document's field writes the change into
    // the file at once (/A for a push button's first action or a field's own
    // /A still triggered on mouse-up, else /AA under the trigger's key, a
    // later action of a trigger replacing an earlier); a new field when it
    // is placed. Action and trigger lists run in step.
    //
    // The field's first action, over the field's own (nullptr when it has
    // none): valid until the field's actions change.
    TqzPDFAction* GetAction();
    // A copy of Value in place of the first action; on a field without
    // actions, its first action.
    void SetAction(TqzPDFAction& Value);
    // The first action's trigger. Set on a field without actions, it is
    // the trigger of the action SetAction adds next.
    TqzFormFieldActionTriggers GetTrigger();
    void SetTrigger(TqzFormFieldActionTriggers Value);
    // A copy of AAction appended with ATrigger; a composite action appends
    // each of its actions with its own trigger.
    void AddAction(TqzPDFAction& AAction, TqzFormFieldActionTriggers ATrigger);
    // Readies the go-to actions a new field was given for ADoc, which is
    // about to place it (TqzExPDFDocument::AddFormField).
    void PlaceActions(TqzCustomPDFDocument& ADoc);

protected:
    explicit TqzPDFFormField(std::unique_ptr<TqzPDFormField> ANewField);
    // AField's copy of AAction (nullptr when AAction wraps no engine
    // action). A go-to copy's destination is readied for the document (its
    // page, the component's unit); a new field's waits for PlaceActions.
    std::unique_ptr<TqzPDAction> ActionCopy(TqzPDFormField& AField, TqzPDFAction& AAction);
    // A loaded field's actions written into its dictionary.
    void ActionsChanged(TqzPDFormField& AField);

private:
    TqzPDPage* EnginePage();
    // The widget's rectangle with each edge's points made pixels by
    // AToPixels (empty without one).
    TqzRect RectIn(double (*AToPixels)(double));
    // The rectangle written in points (ordered, held, refused when not a
    // number), as SetRect writes what it converted.
    bool WriteRectPoints(const TqzRect& APoints);
    std::unique_ptr<TqzPDFAction> FAction;
    // Go-to copies of a new field and the page each goes to.
    std::vector<std::pair<TqzPDAction*, int32_t>> FUnplacedGoTos;
    TqzMeasurementUnit FMeasurementUnit = muPoints;
    bool FIsSetMeasurementUnit = false;
    std::unique_ptr<TqzBorderAttribute> FBorderAttribute;
};

class TqzPDFFormTextField : public TqzPDFFormField {
public:
    TqzPDFFormTextField();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftText; }
    bool GetIsMultiline();
    void SetIsMultiline(bool Value);
    bool GetIsPassword();
    void SetIsPassword(bool Value);
    bool GetIsFileSelect();
    void SetIsFileSelect(bool Value);
    bool GetIsDoNotSpellCheck();
    void SetIsDoNotSpellCheck(bool Value);
    bool GetIsDoNotScroll();
    void SetIsDoNotScroll(bool Value);
    bool GetIsComb();
    void SetIsComb(bool Value);
    int32_t GetMaxLength();
    void SetMaxLength(int32_t Value);
};

class TqzPDFFormPushButton : public TqzPDFFormField {
public:
    // A new button on the button-face grey.
    TqzPDFFormPushButton();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftButton; }
    std::u16string GetNormalCaption();
    void SetNormalCaption(std::u16string_view Value);
    std::u16string GetRolloverCaption();
    void SetRolloverCaption(std::u16string_view Value);
    std::u16string GetDownCaption();
    void SetDownCaption(std::u16string_view Value);
    // The kind of the button's first action (pbaNone for another kind or
    // none). Setting a kind puts a new action of it first; pbaNone changes
    // nothing. A new button writes its first action as /A.
    TqzPushButtonAction GetAction();
    void SetAction(TqzPushButtonAction Value);
    // Any action as the first (TqzPDFFormField::GetAction reads it back).
    using TqzPDFFormField::SetAction;
    // The first action's script; writing makes a script action first when
    // the first is of another kind.
    std::u16string GetJavaScript();
    void SetJavaScript(std::u16string_view Value);
    // The first action's URL when it submits the form; written only then.
    std::u16string GetSubmitURL();
    void SetSubmitURL(std::u16string_view Value);
    // The submission format; writing makes a submit action first when the
    // first is of another kind.
    TqzFormSubmitFormat GetFormSubmitFormat();
    void SetFormSubmitFormat(TqzFormSubmitFormat Value);

private:
    // The first action of the button's field, nullptr for none.
    TqzPDAction* FirstAction();
};

class TqzPDFFormCheckBox : public TqzPDFFormField {
public:
    TqzPDFFormCheckBox();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftCheckBox; }
    bool GetChecked();
    void SetChecked(bool Value);
    // Without the hand-over (see GetStoredValue).
    bool GetStoredChecked();
    TqzPDFFormCheckboxSymbol GetSymbol();
    void SetSymbol(TqzPDFFormCheckboxSymbol Value);
};

// One widget of a radio group: its Value is the export value it stands for.
class TqzPDFFormRadioItem : public TqzPDFFormField {
public:
    TqzPDFFormRadioItem();
    using TqzPDFFormField::TqzPDFFormField;
    // Handed to its group by TqzPDFFormRadioButton::AddItem.
    std::unique_ptr<TqzPDFormField> TakeField();
};

class TqzPDFFormRadioButton : public TqzPDFFormField {
public:
    TqzPDFFormRadioButton();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftRadio; }
    // Moves the item's new widget into the group; its index, -1 when
    // either is no new field.
    int32_t AddItem(TqzPDFFormRadioItem& RadioItem);
    int32_t GetItemCount();
    int32_t GetOptionCount();
    std::u16string GetOptions(int32_t Index);
    int32_t GetSelectedItemIndex();
    void SetSelectedItemIndex(int32_t Value);
    bool GetAtleastOneSelectedItem();
    void SetAtleastOneSelectedItem(bool Value);
    TqzPDFFormCheckboxSymbol GetSymbol();
    void SetSymbol(TqzPDFFormCheckboxSymbol Value);
};

class TqzPDFFormComboBox : public TqzPDFFormField {
public:
    TqzPDFFormComboBox();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftComboBox; }
    int32_t AddItem(std::u16string_view Item);
    int32_t GetOptionCount();
    std::u16string GetOptions(int32_t Index);
    bool GetIsEditable();
    void SetIsEditable(bool Value);
    bool GetIsSortList();
    void SetIsSortList(bool Value);
    int32_t GetSelectedItemIndex();
    void SetSelectedItemIndex(int32_t Value);
};

class TqzPDFFormListBox : public TqzPDFFormField {
public:
    // A new list box on white.
    TqzPDFFormListBox();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftListBox; }
    int32_t AddItem(std::u16string_view Item);
    int32_t GetOptionCount();
    // Empty for a negative index.
    std::u16string GetOptions(int32_t Index);
    void SetOptions(int32_t, std::u16string_view) {}
    bool GetIsMultiSelect();
    void SetIsMultiSelect(bool Value);
    bool GetIsSortList();
    void SetIsSortList(bool Value);
    // Reads 0; writing makes the option at that index the value.
    int32_t GetSelectedItemIndex() { return 0; }
    void SetSelectedItemIndex(int32_t Value);
    // Chooses the options at these indices (a list taking several); an
    // empty list or an index outside the list changes nothing.
    void SetSelectedItemIndices(std::vector<int32_t> Value);
};

class TqzPDFFormSignature : public TqzPDFFormField {
public:
    TqzPDFFormSignature();
    using TqzPDFFormField::TqzPDFFormField;
    TqzPDFFormFieldType GetFieldType() override { return TqzPDFFormFieldType::ftSignature; }
    // Copied from the field's signature on first use and kept; nullptr
    // when the wrapper reaches no signature field.
    TqzPDSignatureInfo* GetSignature();

private:
    std::unique_ptr<TqzPDSignatureInfo> FSignature;
};

// A field's value as one text: a multiple selection (a choice field whose
// /V is an array) is its values as /V lists them, joined by tabs.
std::u16string FieldValueText(TqzPDFormField& AField);
// The value of AField set from such a text (UTF-8): a list box allowing
// several selections takes the text as one option when it is one, else
// each of its tab-separated parts (all options, or nothing changes).
void SetFieldValueText(TqzPDFormField& AField, std::string_view AValue);

// Colour helpers shared by the wrappers: an engine colour (its first three
// components) as 0x00BBGGRR and back as DeviceRGB.
uint32_t FieldColorToRGB(const TqzPDColorValue& AColor);
TqzPDColorValue RGBToFieldColor(uint32_t AColor);
// The wrapper's view of annotation flags and back (afpNoPrint when Print
// is missing; afpLocked sets both locks). ALockedContents: whether the
// contents lock reads as afpLocked.
TqzAdditionalPreferences FlagsToAdditionalPreferences(TqzPDAnnotFlags AFlags, bool ALockedContents);
TqzPDAnnotFlags AdditionalPreferencesToFlags(TqzAdditionalPreferences APrefs);
TqzPDFFormFieldType ComponentFieldType(TqzFormFieldType AEngineType);
