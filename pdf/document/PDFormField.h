#pragma once
// Interactive form fields. A field is a widget annotation too, so
// TqzPDFormField derives from TqzPDAnnot and lives in the same two modes:
//   loaded - made by MakeFormField over a field dictionary; getters read the
//            dictionary each time, setters write through to it;
//   new    - made by a kind's parameterless constructor; values are only
//            stored until TqzPDPage::AddFormField writes the dictionaries.
// The kinds (check box, radio group, push button, text, combo and list box,
// signature) are subclasses; what they share lives here: names, flags,
// value and default value, quadding, the /MK colours and rotation, and the
// default-appearance font. Texts are UTF-8.

#include "PDAnnot.h"
#include "PDButtonCharacteristics.h"
#include "PDFieldAppearance.h"
#include "qzFont.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPD8bitFont;
class TqzPDBaseObject;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDElement;
class TqzPDAction;
class TqzPDPage;

enum class TqzFormFieldType : uint8_t { ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftListBox, ftComboBox };
enum class TqzFieldJustification : uint8_t { fjLeftJustified, fjCentered, fjRightJustified };
using TqzPDFormFieldOrientation = TqzFieldOrientation;
// A set of preferences: afpdReadOnly, afpdRequired and afpdNoExport are the
// field flag bits 1, 2 and 3 (masks 1, 2, 4).
enum TqzAcroFieldPreference : uint8_t { afpdReadOnly = 1, afpdRequired = 2, afpdNoExport = 4 };
using TqzAcroFieldPreferences = uint8_t;
enum class TqzFormHighlightMode : uint8_t { fmNone, fmInvert, fmOutline, fmPush, fmToggle };
enum class TqzFormFieldActionTriggers : uint8_t {
    fftOnEnter, fftOnExit, fftMouseDown, fftMouseUp, fftGotFocus, fftLostFocus, fftOnKeyPress, fftFormat,
    fftValidate, fftCalculate
};
using TqzSelectionSymbol = TqzCheckSymbol;

// A value the field cannot take (a check box state none of its widgets
// has); nothing was written.
ORIVANT_DECLARE_EXCEPTION(ExBadFieldValue, EVarnello, "Bad field value");

// Field flag masks (/Ff).
namespace PDFieldFlag {
constexpr uint32_t ReadOnly = 0x1, Required = 0x2, NoExport = 0x4, Multiline = 0x1000, Password = 0x2000,
                   NoToggleToOff = 0x4000, Radio = 0x8000, Pushbutton = 0x10000, Combo = 0x20000, Edit = 0x40000,
                   Sort = 0x80000, FileSelect = 0x100000, MultiSelect = 0x200000, DoNotSpellCheck = 0x400000,
                   DoNotScroll = 0x800000, Comb = 0x1000000;
}

// What a field inherits from the nodes above it in the field tree.
class TqzPDXFADocument;
struct _xmlNode;
using xmlNode = _xmlNode;

struct TqzFormFieldVals {
    std::string FieldName, DAValue, DefaultValue;
    TqzPDBaseObject* FontDict = nullptr;  // the form's /DR /Font; not owned
    int32_t FFlag = 0;
    int32_t FfFlag = 0;
    // The nearest /FT above (empty when none): a terminal node without one
    // of its own takes it.
    std::string FieldType;
};

class TqzPDFormField : public TqzPDAnnot {
public:
    TqzPDFormField();
    TqzPDFormField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDFormField() override;

    // A new empty field of the same kind (nothing copied); nullptr for
    // kinds that cannot be written anew.
    virtual std::unique_ptr<TqzPDFormField> Clone() const { return nullptr; }

    // The object of the kind /FT and /Ff name (the dictionary's own, else
    // what FieldRec hands down); nullptr without a type or for an unknown
    // one.
    static std::unique_ptr<TqzPDFormField> MakeFormField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                                         TqzPDBaseObject* ABaseObject,
                                                         const TqzFormFieldVals& FieldRec);

    // A new field without a dictionary of the kind the "ui" children of an
    // XFA field node describe (button; checkButton with shape square or
    // round; choiceList with open onEntry or always; textEdit or
    // passwordEdit), the last that matches deciding; nullptr for a null
    // node or when nothing matches. Reads only element nodes.
    static std::unique_ptr<TqzPDFormField> MakeFormField(const xmlNode* AFieldNode, const TqzFormFieldVals& FieldRec);

    // The field a widget annotation of a page is, when its dictionary is a
    // field itself (has /T or /FT); named and typed with what the nodes
    // above hand down. nullptr otherwise: the widgets of a field with
    // several widgets are plain annotations.
    static std::unique_ptr<TqzPDFormField> MakeWidgetField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                                           TqzPDDictionary& AWidget);

    const std::string& GetFieldName();
    void SetFieldName(std::string_view Value);
    const std::string& GetAltFieldName();
    void SetAltFieldName(std::string_view Value);
    const std::string& GetDefaultValue();
    void SetDefaultValue(std::string_view Value);
    // /V as text (a name's text, a string decoded).
    const std::string& GetValue();
    // Stores the value, writes it as the kind writes values and rebuilds
    // the appearance where the kind has one built from the value. A value
    // the kind refuses (ExBadFieldValue) leaves the field as it was.
    void SetValue(std::string_view Value);
    TqzFieldJustification GetJustification();
    void SetJustification(TqzFieldJustification Value);
    bool IsReadOnly() const { return FIsReadOnly; }
    void SetReadOnly(bool Value);
    TqzAcroFieldPreferences GetPreferences();
    // Loaded: the three bits of /Ff, written there (and the read-only
    // state follows); new: stored for the page to write.
    void SetPreferences(TqzAcroFieldPreferences Value);
    // /MK /BG and /MK /BC of the widgets (the first one read; written into
    // every one).
    TqzPDColorValue GetBackGroundColor();
    void SetBackGroundColor(const TqzPDColorValue& Value);
    TqzPDColorValue GetBorderColor();
    void SetBorderColor(const TqzPDColorValue& Value);
    bool GetTransparent();
    void SetTransparent(bool Value);
    // /MK /R of the widgets (the first one read). Setting writes it into
    // every widget's /MK, and the orientation follows the angle: a multiple
    // of 90 (taken modulo 360); any other angle raises ExBadNumber.
    int32_t GetRotationAngle();
    void SetRotationAngle(int32_t Value);
    // The same /MK /R as a quarter turn.
    TqzPDFormFieldOrientation GetOrientation();
    void SetOrientation(TqzPDFormFieldOrientation Value);
    TqzFormFieldType GetFormFieldType() const { return FFieldType; }
    void SetFormFieldType(TqzFormFieldType Value) { FFieldType = Value; }
    const std::string& GetFullQualifiedName() const { return FFullQualifiedName; }
    void SetFullQualifiedName(std::string Value) { FFullQualifiedName = std::move(Value); }
    // /H of the widgets (the first one read): N, I, O, P or T; a missing /H
    // keeps the stored mode. Setting writes it into every widget.
    TqzFormHighlightMode GetHighlightMode();
    void SetHighlightMode(TqzFormHighlightMode Value);
    int32_t GetFlag() const { return FFlag; }
    TqzFont& GetFont() { return FFont; }
    void SetFont(TqzFont Value) { FFont = std::move(Value); }
    std::vector<TqzFormFieldActionTriggers>& GetTriggers() { return FTriggers; }

    // ---- actions the component's wrappers change (PDFormFieldActions.cpp) --
    // Readies the action and trigger lists for changes, once: a loaded field
    // reads its /A (a mouse-up action) and every /AA entry, each action over
    // a copy of its dictionary that the field keeps, so writing the lists
    // back never frees a dictionary an action still reads. Afterwards every
    // action has a trigger; one trigger more is one set before any action,
    // kept for the action the first replacement adds.
    void LoadFieldActions();
    // An action over ADict, which the field keeps from now on; nullptr when
    // no action class reads ADict.
    std::unique_ptr<TqzPDAction> MakeFieldAction(std::unique_ptr<TqzPDDictionary> ADict);
    // AAction added with ATrigger, at the end or, with AFirst, before the
    // others; nothing for nullptr.
    TqzPDAction* AddFieldAction(std::unique_ptr<TqzPDAction> AAction, TqzFormFieldActionTriggers ATrigger,
                                bool AFirst = false);
    // The first action replaced by AAction, which keeps its trigger; on a
    // field without actions it is added, with the trigger set before, else
    // the kind's default.
    TqzPDAction* ReplaceFirstFieldAction(std::unique_ptr<TqzPDAction> AAction);
    // The first trigger replaced; without actions it waits for the first.
    void SetFirstTrigger(TqzFormFieldActionTriggers ATrigger);
    // Whether the first action is the field's activation, written as /A: a
    // push button's first action, or one read from /A that still triggers
    // on mouse-up.
    bool FirstActionIsActivation();
    // A loaded field's lists written into its dictionary as /A and /AA (the
    // object marked changed; /AA entries of kinds no class reads are kept);
    // a calculate action enters the field in /AcroForm /CO. New fields are
    // written by their page.
    void WriteFieldActions();
    // The dictionary AAction is written as: a copy of the one it reads,
    // else one built for it on ABuildingPage.
    std::unique_ptr<TqzPDDictionary> FieldActionDict(TqzPDAction& AAction, TqzPDPage* ABuildingPage);
    // The trigger an action without one has: mouse-up for a push button,
    // else entering the field.
    TqzFormFieldActionTriggers DefaultTrigger() const;
    // The /AA key of a trigger ("E", "X", ... "C").
    static std::string_view TriggerKey(TqzFormFieldActionTriggers ATrigger);
    const TqzFormFieldVals& GetFieldRec() const { return FFieldRec; }

    // The document's XFA form, taken from the catalog on first use by a
    // field with a dictionary and kept (not owned); nullptr without one.
    // ExXMLError when a packet is not well-formed XML.
    TqzPDXFADocument* GetXFA();
    bool GetNeedAppearances();
    void SetNeedAppearances(bool AValue);
    // AName up to its first "[" (AChar) when it holds one.
    static std::string StripIndexSuffix(std::string_view AName, char AChar);
    // Empties /MK /BG and /MK /BC of ADict.
    static void ClearWidgetColors(TqzPDDictionary& ADict);

    // ---- appearances (PDFieldAppearance.cpp) ------------------------------
    // A new /AP dictionary for the loaded field as it is now, drawn in the
    // rectangle of AWidget (one of its widgets; nullptr: the first).
    std::unique_ptr<TqzPDDictionary> MakeAppearanceDict(TqzPDDictionary* AWidget = nullptr);
    // The same for a box and fonts the caller gives (new fields).
    std::unique_ptr<TqzPDDictionary> MakeAppearanceDict(TqzPDDocument& ADoc, const TqzFieldBox& ABox,
                                                        const TqzFieldFonts& AFonts);
    // The fonts the field's appearances draw with: the /DA font's entry of
    // the form's /DR /Font (a standard font entered there when missing, so
    // rebuilding never adds another font object) and, with AMark, ZaDb.
    TqzFieldFonts FieldFonts(bool AMark);
    // The font dictionary the field's /DA names, from the field's own
    // resources or the form's; nullptr when there is none. Reads only.
    TqzPDDictionary* DAFontDict();
    // The font the field's /DA names could not show our text (a composite
    // font, a symbol font, a Type 3 font): the last appearance built drew
    // it in a simple Helvetica of the form's instead, named here.
    const std::string& GetFallbackFont() const { return FFallbackFont; }

protected:
    // The resource name of the font the field's /DA (own, inherited or the
    // form's) names, its #xx escapes decoded; empty when it names none.
    std::string DAFontName();
    // Sets or clears a field flag in FFlag and, when AWrite, in /Ff.
    void ChangeFieldFlag(uint32_t AMask, bool AOn, bool AWrite = true);
    bool FieldFlagOf(uint32_t AMask) const { return (static_cast<uint32_t>(FFlag) & AMask) != 0; }
    // A Boolean property kept in a field flag: loaded, the bit as read;
    // new, the stored value. The setter stores and, loaded, sets or clears
    // the bit (writing /Ff when AWrite).
    bool FlagProperty(uint32_t AMask, bool& AStored) {
        if (GetDict()) AStored = FieldFlagOf(AMask);
        return AStored;
    }
    void SetFlagProperty(uint32_t AMask, bool& AStored, bool AValue, bool AWrite = true) {
        AStored = AValue;
        if (GetDict()) ChangeFieldFlag(AMask, AValue, AWrite);
    }
    // The form's /AcroForm dictionary (nullptr without one).
    TqzPDDictionary* AcroForm();
    // Marks the form for appearance regeneration unless it already is.
    void TouchNeedAppearances();
    // The kind's own way of writing a value; the base writes a text string.
    virtual void WriteValue(std::string_view Value);
    // Whether SetValue rebuilds /AP (not for check boxes and radio groups,
    // whose states have appearances of their own).
    virtual bool RebuildsAppearance() const { return true; }
    // The content of the appearance stream for state AState (kind-specific
    // numbering), W x H points, font resource AFont; empty for none.
    virtual std::string AppearanceContent(int AState, double W, double H, std::string_view AFont);
    // /Kids of the field, or nullptr.
    class TqzPDArray* Kids();
    // The widget dictionaries of the field: its kids that are widgets, else
    // the field itself.
    std::vector<TqzPDDictionary*> Widgets();
    // What each widget shows is the widget's own: a setter of such an entry
    // writes it into every widget (a field with one widget is its own), and
    // the getter reads the first widget. AKey in /MK, or in the widget
    // itself when AInMK is false; nullptr when there is no dictionary.
    // Widget entries are all of /MK and /H (a field's /DA and /Q are the
    // field's, handed down to its kids).
    TqzPDBaseObject* WidgetEntry(std::string_view AKey, bool AInMK);
    void PutWidgetEntry(std::string_view AKey, bool AInMK, const std::function<std::unique_ptr<TqzPDBaseObject>()>& AMake);
    // A string of the widgets' /MK (ACaption) read into AText when present;
    // written into every widget.
    void ReadMKText(std::string_view AKey, std::string& AText);
    void WriteMKText(std::string_view AKey, std::string_view AText);

    int32_t FRotationAngle = 0;
    TqzPDColorValue FBorderColor;
    TqzPDColorValue FBackGround;
    TqzFormHighlightMode FHighlightMode = TqzFormHighlightMode::fmNone;
    TqzFormFieldType FFieldType = TqzFormFieldType::ftText;
    std::string FValue;
    std::string FDefaultValue;
    std::string FFieldName;
    TqzFieldJustification FJustification = TqzFieldJustification::fjLeftJustified;
    std::string FAltFieldName;
    bool FIsReadOnly = false;
    TqzAcroFieldPreferences FPreferences = 0;
    bool FTransparent = false;
    std::string FFullQualifiedName;
    std::vector<TqzFormFieldActionTriggers> FTriggers;
    TqzPDFormFieldOrientation FOrientation = TqzPDFormFieldOrientation::ffo0;
    bool FNeedAppearences = false;
    int32_t FFlag = 0;
    TqzFormFieldVals FFieldRec;
    TqzFont FFont;
    std::string FFallbackFont;
    TqzPDXFADocument* FXFA = nullptr;
    // Shaped text the appearance being built draws (AppearanceContent
    // fills it, the stream writer empties it).
    TqzFieldShapedText FShapedText;
    // The field's own font the appearance being built draws its text in
    // (nullptr: the form's Helvetica); it belongs to the document.
    TqzPD8bitFont* FTextFont = nullptr;
    // The byte advances of the file's font the text is drawn in when there
    // is no FTextFont (nullptr: Helvetica's).
    std::shared_ptr<const std::array<double, 256>> FTextAdvances;
    // The font read from the field's /DA when it was loaded: a font set
    // since (name or style) is the field's own and is written as such.
    TqzFont FLoadedFont;
    bool FFontLoaded = false;

public:
    // The font as the field's /DA gives it (the loaders' SetFont).
    void SetLoadedFont(TqzFont Value) {
        FLoadedFont = Value;
        FFontLoaded = true;
        FFont = std::move(Value);
    }

private:
    // Dictionaries the actions of the lists read (LoadFieldActions).
    std::vector<std::unique_ptr<TqzPDDictionary>> FActionDicts;
    bool FFieldActionsLoaded = false;
    // The first action is the one read from /A.
    bool FActivationFirst = false;
    // /A is an entry the lists stand for (read from or written by them).
    bool FActivationEntry = false;
    // The /AA keys read into the lists, one bit per trigger.
    uint16_t FReadTriggerKeys = 0;
    // Adds MakeFieldAction's action to the list (false for none).
    bool ListAction(std::unique_ptr<TqzPDDictionary> ADict);
    void DropActionDict(const TqzPDAction* AAction);
};

// The text of a field name (/T) as UTF-8: a text string decoded, and a
// literal string holding the hex text of UTF-16 with its byte-order mark
// ("FEFF0041", as some writers store names) decoded as that hex text.
// Empty for anything but a string.
std::string PDFieldNameText(TqzPDBaseObject* AName);

// The ZapfDingbats character of a mark style ("4", "l", "8", "u", "n", "H").
std::string_view PDSymbolChar(TqzSelectionSymbol ASymbol);
// The style /MK /CA names ("6" and "8" both a cross); false for other text.
bool PDSymbolFromChar(std::string_view AText, TqzSelectionSymbol& ASymbol);
