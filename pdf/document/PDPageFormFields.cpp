// The page's form fields: writing new fields of every kind (field and
// widget dictionaries, /MK, /DA, /AA, appearances, the form's /Fields and
// the page's /Annots), finding fields among the page's annotations, and
// removing them again.

#include "PDAction.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFieldAppearance.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDName.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDReal.h"
#include "PDSignatureField.h"
#include "PDString.h"
#include "PDTextField.h"
#include "PDXFADocument.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <unordered_set>

namespace {

constexpr std::array<std::string_view, 5> kBorderStyles = {"S", "D", "B", "I", "U"};

std::unique_ptr<TqzPDIndirectRef> Ref(uint32_t ANumber) { return std::make_unique<TqzPDIndirectRef>(ANumber, 0); }

std::unique_ptr<TqzPDArray> Reals(std::initializer_list<double> AValues) {
    auto array = std::make_unique<TqzPDArray>();
    for (double v : AValues) array->Add(std::make_unique<TqzPDReal>(v));
    return array;
}

// The array under AKey of ADict, made (direct) when missing or of another
// kind.
// Made with the dictionary's document, so the references they will hold
// resolve.
TqzPDArray& ArrayEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    if (TqzPDArray* a = AsPDArray(ADict.LookUp(AKey))) return *a;
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDArray>(ADict.GetParentDoc()));
    ADict.SetIsChanged(true);
    return *AsPDArray(ADict.LookUp(AKey));
}

TqzPDDictionary& DictEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    if (TqzPDDictionary* d = AsPDDict(ADict.LookUp(AKey))) return *d;
    ADict.SetKeyValue(AKey, std::make_unique<TqzPDDictionary>(ADict.GetParentDoc()));
    ADict.SetIsChanged(true);
    return *AsPDDict(ADict.LookUp(AKey));
}

// Field flags of a new field from its properties, and its annotation flags
// (Print when it has none).
void GetFieldFlags(TqzPDFormField& AField, int32_t& Ff, int32_t& F) {
    uint32_t ff = 0;
    const TqzAcroFieldPreferences prefs = AField.GetPreferences();
    if ((prefs & afpdReadOnly) || AField.IsReadOnly()) ff |= PDFieldFlag::ReadOnly;
    if (prefs & afpdRequired) ff |= PDFieldFlag::Required;
    if (prefs & afpdNoExport) ff |= PDFieldFlag::NoExport;
    const auto flag = [&ff](uint32_t AMask, bool AOn) { ff = AOn ? ff | AMask : ff & ~AMask; };
    if (dynamic_cast<TqzPDFormPushButton*>(&AField)) {
        ff |= PDFieldFlag::Pushbutton;
    } else if (auto* t = dynamic_cast<TqzPDFormTextField*>(&AField)) {
        flag(PDFieldFlag::Password, t->GetIsPasswordField());
        flag(PDFieldFlag::Multiline, t->GetIsMultiLine());
        flag(PDFieldFlag::FileSelect, t->GetIsFileSelect());
        flag(PDFieldFlag::DoNotSpellCheck, t->GetIsDoNotSpellCheck());
        flag(PDFieldFlag::DoNotScroll, t->GetIsDoNotScroll());
        if (t->GetIsComb() && t->GetMaxLength() > 0) {
            ff &= ~(PDFieldFlag::Multiline | PDFieldFlag::Password | PDFieldFlag::FileSelect);
            ff |= PDFieldFlag::Comb;
        }
    } else if (auto* c = dynamic_cast<TqzPDFormComboBox*>(&AField)) {
        ff |= PDFieldFlag::Combo;
        flag(PDFieldFlag::Sort, c->GetIsSortedList());
        flag(PDFieldFlag::Edit, c->GetIsEditable());
    } else if (auto* l = dynamic_cast<TqzPDFormListBox*>(&AField)) {
        flag(PDFieldFlag::Sort, l->GetIsSortedList());
        flag(PDFieldFlag::MultiSelect, l->GetIsMultiSelect());
    }
    Ff = static_cast<int32_t>(ff);
    const TqzPDAnnotFlags flags = AField.GetFlags() & ~PDAnnotFlagBit(afLockedContents);
    F = flags ? flags : PDAnnotFlagBit(afPrint);
}

struct TFieldWriter {
    TqzPDPage& Page;
    TqzPDDocument& Doc;
    TqzPDDictionary& PageDict;
    TqzPDDictionary& Form;
    TqzFieldFonts Fonts;
    bool& CORequired;

    TqzPDDictionary& NewDict(uint32_t& ANumber) {
        ANumber = Doc.NewObjectNumber();
        auto dict = std::make_unique<TqzPDDictionary>(ANumber, 0, Doc.GetBaseDoc());
        dict->SetIsChanged(true);
        return *static_cast<TqzPDDictionary*>(Doc.GetBaseDoc()->AddToCollection(std::move(dict)));
    }

    void AppendToAnnots(uint32_t ANumber) {
        Page.OwnAnnots()->Add(Ref(ANumber));
        PageDict.SetIsChanged(true);
    }

    // The widget rectangle of AField (a radio item turns with its group,
    // AOrientation), y from the top of the page.
    static TqzFieldRect WidgetRect(TqzPDFormField& AField, TqzFieldOrientation AOrientation) {
        const TqzPDRect& r = *AField.GetRect();
        return RotateFieldRect({r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom()}, AOrientation);
    }

    // /Rect (from the top of the page), /BS, /P and, unless a radio item,
    // /T and /TU.
    void AddWidgetEntries(TqzPDFormField& AField, TqzPDDictionary& ADict, bool ANamed,
                          TqzFieldOrientation AOrientation) {
        const TqzFieldRect r = WidgetRect(AField, AOrientation);
        ADict.Add("Type", std::make_unique<TqzPDName>("Annot"));
        ADict.Add("Subtype", std::make_unique<TqzPDName>("Widget"));
        ADict.Add("Rect", Reals({r.Left, Page.ConvertYToPDF(r.Bottom), r.Right, Page.ConvertYToPDF(r.Top)}));
        auto bs = std::make_unique<TqzPDDictionary>();
        bs->Add("Type", std::make_unique<TqzPDName>("Border"));
        bs->Add("S", std::make_unique<TqzPDName>(kBorderStyles[static_cast<size_t>(AField.GetBorderStyle())]));
        bs->Add("W", std::make_unique<TqzPDReal>(AField.GetBorderWidth()));
        ADict.Add("BS", std::move(bs));
        ADict.Add("P", MakePDRef(PageDict));
        if (ANamed) {
            ADict.Add("T", MakePDFTextString(AField.GetFieldName()));
            ADict.Add("TU", MakePDFTextString(AField.GetAltFieldName()));
        }
    }

    // A new field's dictionary with its widget entries and quadding.
    TqzPDDictionary& BeginField(TqzPDFormField& AField, uint32_t& ANumber) {
        TqzPDDictionary& d = NewDict(ANumber);
        AddWidgetEntries(AField, d, true, AField.GetOrientation());
        d.Add("Q", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AField.GetJustification())));
        return d;
    }

    void AddFlags(TqzPDFormField& AFlagsOf, TqzPDDictionary& ADict) {
        int32_t ff = 0, f = 0;
        GetFieldFlags(AFlagsOf, ff, f);
        ADict.Add("Ff", std::make_unique<TqzPDInteger>(ff));
        ADict.Add("F", std::make_unique<TqzPDInteger>(f));
    }

    // The field's actions from AFirst on, each under its trigger's key.
    std::unique_ptr<TqzPDDictionary> MakeFieldAdditionalActions(TqzPDFormField& AField, size_t AFirst = 0) {
        auto aa = std::make_unique<TqzPDDictionary>(Doc.GetBaseDoc());
        auto& actions = AField.GetActions();
        const auto& triggers = AField.GetTriggers();
        for (size_t i = AFirst; i < actions.size(); ++i) {
            const auto trigger = i < triggers.size() ? triggers[i] : TqzFormFieldActionTriggers::fftOnEnter;
            if (trigger == TqzFormFieldActionTriggers::fftCalculate) CORequired = true;
            aa->SetKeyValue(TqzPDFormField::TriggerKey(trigger), AField.FieldActionDict(*actions[i], &Page));
        }
        return aa;
    }

    // /MK of the field; AFallback (a radio item's group) lends its colours
    // where the field has none, and its orientation. A colour nobody gave is left out (an empty
    // background), so viewers that draw from /MK draw no black box.
    std::unique_ptr<TqzPDDictionary> Characteristics(TqzPDFormField& AField, TqzButtonKind AKind,
                                                     TqzSelectionSymbol ASymbol,
                                                     TqzPDFormField* AFallback = nullptr) {
        TqzButtonCharacteristics mk;
        mk.Kind = AKind;
        mk.Transparent = AField.GetTransparent();
        mk.BackGroundColor = AField.GetBackGroundColor();
        mk.BorderColor = AField.GetBorderColor();
        if (AFallback && mk.BackGroundColor.ColorSpace == TqzPDColorSpaceType::csNone)
            mk.BackGroundColor = AFallback->GetBackGroundColor();
        if (AFallback && mk.BorderColor.ColorSpace == TqzPDColorSpaceType::csNone)
            mk.BorderColor = AFallback->GetBorderColor();
        if (mk.BackGroundColor.ColorSpace == TqzPDColorSpaceType::csNone) mk.Transparent = true;
        // A radio item turns with its group, as its rectangle does.
        mk.Orientation = AFallback ? AFallback->GetOrientation() : AField.GetOrientation();
        mk.Symbol = ASymbol;
        if (auto* button = dynamic_cast<TqzPDFormPushButton*>(&AField)) {
            mk.NormalCaption = button->GetNormalCaption();
            mk.RollOverCaption = button->GetRollOverCaption();
            mk.DownCaption = button->GetDownCaption();
        }
        auto dict = std::make_unique<TqzPDDictionary>();
        TqzPDPage::AddButtonCharacteristics(mk, *dict);
        if (mk.BorderColor.ColorSpace == TqzPDColorSpaceType::csNone) dict->Remove("BC");
        return dict;
    }

    std::unique_ptr<TqzPDString> AddDefaultAppearance(TqzPDFormField& AField) {
        const TqzFont& font = AField.GetFont();
        const uint32_t c = font.GetColor();
        return std::make_unique<TqzPDString>(
            "/" + EncodePDFName(Fonts.Text) + " " + IntToAnsiStr(std::max(font.GetSize(), 0)) + " Tf " +
            RGBToPDFColorStr(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                             static_cast<uint8_t>(c >> 16 & 0xFF)) +
            " rg");
    }

    // The appearance box over the turned widget rectangle: the content is
    // drawn as wide as the field was given and /Matrix turns it onto the
    // widget.
    static TqzFieldBox Box(TqzPDFormField& AField, TqzFieldOrientation AOrientation) {
        const TqzFieldRect r = WidgetRect(AField, AOrientation);
        return PDFieldBox(r.Right - r.Left, r.Bottom - r.Top, AOrientation);
    }
    static TqzFieldBox Box(TqzPDFormField& AField) { return Box(AField, AField.GetOrientation()); }

    // A text string entry, or a name for the values of buttons.
    static std::unique_ptr<TqzPDBaseObject> Text(std::string_view AText) { return MakePDFTextString(AText); }

    uint32_t InsertCheckBoxField(TqzPDFormCheckBox& AField) {
        uint32_t number = 0;
        TqzPDDictionary& d = BeginField(AField, number);
        AddFlags(AField, d);
        d.Add("FT", std::make_unique<TqzPDName>("Btn"));
        d.Add("AA", MakeFieldAdditionalActions(AField));
        d.Add("H", std::make_unique<TqzPDName>("N"));
        const std::string state = AField.GetIsChecked() ? "Yes" : "Off";
        d.Add("V", std::make_unique<TqzPDName>(state));
        d.Add("AS", std::make_unique<TqzPDName>(state));
        d.Add("DV", std::make_unique<TqzPDName>(state));
        d.Add("AP", AField.MakeAppearanceDict(Doc, Box(AField), Fonts));
        d.Add("MK", Characteristics(AField, TqzButtonKind::bkCheckBox, AField.GetSymbol()));
        d.Add("DA", AddDefaultAppearance(AField));
        return number;
    }

    uint32_t InsertPushButtonField(TqzPDFormPushButton& AField) {
        uint32_t number = 0;
        TqzPDDictionary& d = BeginField(AField, number);
        d.Add("FT", std::make_unique<TqzPDName>("Btn"));
        AddFlags(AField, d);
        // The first action is the button's own; the others keep their
        // triggers.
        if (!AField.GetActions().empty()) {
            d.Add("A", AField.FieldActionDict(*AField.GetActions().front(), &Page));
            if (AField.GetActions().size() > 1) d.Add("AA", MakeFieldAdditionalActions(AField, 1));
        }
        d.Add("MK", Characteristics(AField, TqzButtonKind::bkPushButton, TqzSelectionSymbol::csCheck));
        d.Add("H", std::make_unique<TqzPDName>("P"));
        d.Add("AP", AField.MakeAppearanceDict(Doc, Box(AField), Fonts));
        d.Add("DA", AddDefaultAppearance(AField));
        return number;
    }

    uint32_t InsertTextField(TqzPDFormTextField& AField) {
        uint32_t number = 0;
        TqzPDDictionary& d = BeginField(AField, number);
        d.Add("AA", MakeFieldAdditionalActions(AField));
        d.Add("MK", Characteristics(AField, TqzButtonKind::bkOther, TqzSelectionSymbol::csCheck));
        // A value longer than the maximum length is cut to it first, on a
        // whole character.
        if (const std::string cut = TqzPDFormTextField::CutToLength(AField.GetValue(), AField.GetMaxLength());
            cut != AField.GetValue())
            AField.SetValue(cut);
        d.Add("AP", AField.MakeAppearanceDict(Doc, Box(AField), Fonts));
        d.Add("FT", std::make_unique<TqzPDName>("Tx"));
        d.Add("DA", AddDefaultAppearance(AField));
        d.Add("V", Text(AField.GetValue()));
        d.Add("DV", Text(AField.GetDefaultValue()));
        if (AField.GetMaxLength() > 0) d.Add("MaxLen", std::make_unique<TqzPDInteger>(AField.GetMaxLength()));
        AddFlags(AField, d);
        return number;
    }

    uint32_t InsertComboBoxField(TqzPDFormComboBox& AField) { return InsertChoiceField(AField, true); }
    uint32_t InsertListBoxField(TqzPDFormListBox& AField) { return InsertChoiceField(AField, false); }
    uint32_t InsertChoiceField(TqzPDFormChoiceBox& AField, bool ACombo) {
        uint32_t number = 0;
        TqzPDDictionary& d = BeginField(AField, number);
        d.Add("AA", MakeFieldAdditionalActions(AField));
        std::vector<std::string>& options = AField.OptionTexts();
        // Items added with an export value of their own go out as
        // [export shown] pairs; the two lists stay in step when sorted.
        std::vector<std::string>& exports = AField.ExportValues();
        if (exports.size() != options.size()) exports = options;
        if (AField.GetIsSortedList()) {
            std::vector<std::pair<std::string, std::string>> items;
            for (size_t i = 0; i < options.size(); ++i) items.emplace_back(options[i], exports[i]);
            std::stable_sort(items.begin(), items.end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
            for (size_t i = 0; i < items.size(); ++i) std::tie(options[i], exports[i]) = items[i];
        }
        auto opt = std::make_unique<TqzPDArray>();
        for (size_t i = 0; i < options.size(); ++i) {
            if (exports[i] == options[i]) {
                opt->Add(Text(options[i]));
                continue;
            }
            auto pair = std::make_unique<TqzPDArray>();
            pair->Add(Text(exports[i]));
            pair->Add(Text(options[i]));
            opt->Add(std::move(pair));
        }
        d.Add("Opt", std::move(opt));
        d.Add("FT", std::make_unique<TqzPDName>("Ch"));
        d.Add("MK", Characteristics(AField, TqzButtonKind::bkOther, TqzSelectionSymbol::csCheck));
        if (auto* combo = dynamic_cast<TqzPDFormComboBox*>(&AField); ACombo && combo) {
            const int32_t i = combo->GetSelectedItemIndex();
            if (i >= 0 && i < AField.GetOptionCount() && AField.GetValue().empty())
                AField.SetValue(AField.GetOptions(i));
        }
        d.Add("AP", AField.MakeAppearanceDict(Doc, Box(AField), Fonts));
        d.Add("DA", AddDefaultAppearance(AField));
        // An option chosen by its text is stored by its export value, as a
        // loaded field stores it.
        std::string value = AField.GetValue();
        if (auto shown = std::find(options.rbegin(), options.rend(), value); shown != options.rend())
            value = exports[static_cast<size_t>(options.rend() - shown - 1)];
        d.Add("V", Text(value));
        d.Add("DV", Text(AField.GetDefaultValue()));
        AddFlags(AField, d);
        return number;
    }

    // The on-state of item AIndex: its value; an item without one of its
    // own is numbered, so every widget has an on-state.
    static std::string ItemState(TqzPDFormRadioButton& AGroup, int32_t AIndex) {
        std::string on = AGroup.GetRadioItem(AIndex)->GetValue();
        if (on.empty() || on == "Off") on = "Choice" + IntToAnsiStr(AIndex + 1);
        return on;
    }

    uint32_t InsertRadioButtonField(TqzPDFormRadioButton& AGroup) {
        uint32_t number = 0;
        TqzPDDictionary& d = NewDict(number);
        const int32_t selected = AGroup.GetSelectedItemIndex();
        const bool one = AGroup.GetAtleastOneSelectedItem();
        // The value is the selected item's, so it agrees with the widget
        // shown on (NoToggleToOff only says whether it may go off again).
        std::string value = "Off";
        if (selected >= 0 && selected < AGroup.GetItemCount()) value = ItemState(AGroup, selected);
        d.Add("DV", std::make_unique<TqzPDName>(AGroup.GetDefaultValue().empty() ? value : AGroup.GetDefaultValue()));
        d.Add("V", std::make_unique<TqzPDName>(value));
        d.Add("FT", std::make_unique<TqzPDName>("Btn"));
        d.Add("T", MakePDFTextString(AGroup.GetFieldName()));
        d.Add("TU", MakePDFTextString(AGroup.GetAltFieldName()));
        d.Add("Kids", InsertRadioItems(AGroup, number));
        d.Add("F", std::make_unique<TqzPDInteger>(4));
        int32_t ff = 0, f = 0;
        GetFieldFlags(AGroup, ff, f);
        ff |= PDFieldFlag::Radio | (one ? PDFieldFlag::NoToggleToOff : 0);
        d.Add("Ff", std::make_unique<TqzPDInteger>(ff));
        return number;
    }

    std::unique_ptr<TqzPDArray> InsertRadioItems(TqzPDFormRadioButton& AGroup, uint32_t AGroupNumber) {
        auto kids = std::make_unique<TqzPDArray>(Doc.GetBaseDoc());
        const TqzFont& font = AGroup.GetFont();
        const uint32_t c = font.GetColor();
        const std::string rgb = RGBToPDFColorStr(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                                                 static_cast<uint8_t>(c >> 16 & 0xFF));
        const std::string mark(PDSymbolChar(AGroup.GetSymbol()));
        for (int32_t i = 0; i < AGroup.GetItemCount(); ++i) {
            TqzPDRadioItem& item = *AGroup.GetRadioItem(i);
            const std::string on = ItemState(AGroup, i);
            uint32_t number = 0;
            TqzPDDictionary& d = NewDict(number);
            AddWidgetEntries(item, d, false, AGroup.GetOrientation());
            // No /Ff of its own: a widget inherits the group's Radio flag,
            // which flags of its own would hide.
            int32_t ff = 0, f = 0;
            GetFieldFlags(AGroup, ff, f);
            d.Add("F", std::make_unique<TqzPDInteger>(f));
            d.Add("Parent", Ref(AGroupNumber));
            auto mk = Characteristics(item, TqzButtonKind::bkOther, AGroup.GetSymbol(), &AGroup);
            mk->Add("CA", std::make_unique<TqzPDString>(mark));
            d.Add("MK", std::move(mk));
            d.Add("AA", MakeFieldAdditionalActions(AGroup));
            const bool isOn = i == AGroup.GetSelectedItemIndex();
            d.Add("AS", std::make_unique<TqzPDName>(isOn ? on : "Off"));
            d.Add("H", std::make_unique<TqzPDName>("P"));
            const TqzFieldBox box = Box(item, AGroup.GetOrientation());
            // An item without colours of its own shows the group's.
            TqzPDColorValue bg = item.GetBackGroundColor(), bc = item.GetBorderColor();
            if (bg.ColorSpace == TqzPDColorSpaceType::csNone) bg = AGroup.GetBackGroundColor();
            if (bc.ColorSpace == TqzPDColorSpaceType::csNone) bc = AGroup.GetBorderColor();
            const auto state = [&](bool AOn, bool ADown) {
                const std::string content =
                    PDCheckContent(bg, bc, box.W, box.H, Fonts, font.GetSize(), rgb, mark, AOn, ADown);
                return Ref(PDNewAppearanceStream(Doc, box, Fonts, AOn, content));
            };
            auto ap = std::make_unique<TqzPDDictionary>(Doc.GetBaseDoc());
            for (const bool down : {false, true}) {
                auto states = std::make_unique<TqzPDDictionary>(Doc.GetBaseDoc());
                states->Add(on, state(true, down));
                states->Add("Off", state(false, down));
                ap->Add(down ? "D" : "N", std::move(states));
            }
            d.Add("AP", std::move(ap));
            d.Add("DA", AddDefaultAppearance(AGroup));
            kids->Add(Ref(number));
            AppendToAnnots(number);
        }
        return kids;
    }

    uint32_t MakeSignatureFieldDict(TqzPDSignatureField& AField) {
        uint32_t number = 0;
        TqzPDDictionary& d = NewDict(number);
        AddWidgetEntries(AField, d, true, AField.GetOrientation());
        d.Add("MK", Characteristics(AField, TqzButtonKind::bkOther, TqzSelectionSymbol::csCheck));
        d.Add("AP", AField.MakeAppearanceDict(Doc, Box(AField), Fonts));
        d.Add("FT", std::make_unique<TqzPDName>("Sig"));
        TqzPDSignature& sig = *AField.GetSignature();
        // Without a certificate the field is written empty, to be signed later.
        if (!sig.PFXFileName.empty()) {
            d.Add("V", Ref(TqzPDSignatureField::MakeSignatureValueDict(Doc, sig)));
            Doc.GetBaseDoc()->SetSignDoc(true);
        }
        AddFlags(AField, d);
        return number;
    }
};

}  // namespace

void TqzPDPage::AddFormField(TqzPDFormField& AFormField) {
    // The field's numbers are the caller's to change behind its setters:
    // checked once more before anything of the field is written.
    const auto checkBox = [](TqzPDFormField& AField) {
        if (const TqzPDRect* rect = AField.GetRect(); rect && rect->GetIsValid())
            PDNumberCheck::Rect(*rect, "a field's rectangle");
        PDNumberCheck::Width(AField.GetBorderWidth(), "a border width");
    };
    checkBox(AFormField);
    // A field to be signed by the next save: refused before anything is
    // written when the document holds one already.
    if (auto* sig = dynamic_cast<TqzPDSignatureField*>(&AFormField); sig && !sig->GetSignature()->PFXFileName.empty())
        if (TqzPDDocument* doc = GetDocument()) TqzPDSignatureField::CheckNoPendingSignature(*doc);
    if (auto* group = dynamic_cast<TqzPDFormRadioButton*>(&AFormField))
        for (int32_t i = 0; i < group->GetItemCount(); ++i)
            if (TqzPDRadioItem* item = group->GetRadioItem(i)) checkBox(*item);
    TqzPDDocument* doc = GetDocument();
    TqzPDDictionary* page = GetDict();
    TqzPDBaseDoc* base = doc ? doc->GetBaseDoc() : nullptr;
    TqzPDDictionary* root = base ? base->GetDocRoot() : nullptr;
    if (!page || !root) return;
    TqzPDDictionary* form = AsPDDict(root->LookUp("AcroForm"));
    if (!form) {
        const uint32_t number = doc->NewObjectNumber();
        auto fresh = std::make_unique<TqzPDDictionary>(number, 0, base);
        fresh->SetIsChanged(true);
        form = static_cast<TqzPDDictionary*>(base->AddToCollection(std::move(fresh)));
        root->SetKeyValue("AcroForm", Ref(number));
        root->SetIsChanged(true);
    }
    const bool signature = dynamic_cast<TqzPDSignatureField*>(&AFormField) != nullptr;
    if (signature && !form->LookUp("SigFlags")) form->Add("SigFlags", std::make_unique<TqzPDInteger>(3));
    TqzPDArray& fields = ArrayEntry(*form, "Fields");
    form->SetIsChanged(true);

    // One text font and one ZapfDingbats font in the form's /DR serve every
    // field written.
    TqzPDDictionary& drFont = DictEntry(DictEntry(*form, "DR"), "Font");
    TqzFieldFonts fonts;
    // A form whose /Helv cannot show WinAnsi text gets one that can.
    fonts.Text = PDWinAnsiFontName(drFont, fonts.Text);
    fonts.TextNumber = PDFieldFontNumber(*doc, drFont, fonts.Text, "Helvetica");
    const bool marks = dynamic_cast<TqzPDFormCheckBox*>(&AFormField) || dynamic_cast<TqzPDFormRadioButton*>(&AFormField);
    if (marks) fonts.MarkNumber = PDFieldFontNumber(*doc, drFont, fonts.Mark, "ZapfDingbats");
    if (!form->LookUp("DA")) form->Add("DA", std::make_unique<TqzPDString>("/Helv 0 Tf 0 g"));
    // A field with a font of its own draws and names that font.
    if (!PDIsFormTextFont(AFormField.GetFont())) {
        TqzPDDictionary* resources = GetResourceDict();
        PDAddFieldFont(*doc, AFormField.GetFont(), drFont, fonts,
                       resources ? AsPDDict(resources->LookUp("Font")) : nullptr);
    }

    TFieldWriter w{*this, *doc, *page, *form, fonts, FCOEntryRequired};
    uint32_t number = 0;
    bool radio = false;
    if (auto* b = dynamic_cast<TqzPDFormPushButton*>(&AFormField)) number = w.InsertPushButtonField(*b);
    else if (auto* c = dynamic_cast<TqzPDFormCheckBox*>(&AFormField)) number = w.InsertCheckBoxField(*c);
    else if (auto* r = dynamic_cast<TqzPDFormRadioButton*>(&AFormField)) {
        number = w.InsertRadioButtonField(*r);
        radio = true;
    } else if (auto* t = dynamic_cast<TqzPDFormTextField*>(&AFormField)) number = w.InsertTextField(*t);
    else if (auto* cb = dynamic_cast<TqzPDFormComboBox*>(&AFormField)) number = w.InsertComboBoxField(*cb);
    else if (auto* lb = dynamic_cast<TqzPDFormListBox*>(&AFormField)) number = w.InsertListBoxField(*lb);
    else if (auto* s = dynamic_cast<TqzPDSignatureField*>(&AFormField)) {
        SetPDBoolEntry(*form, "NeedAppearances", false);
        number = w.MakeSignatureFieldDict(*s);
    } else return;
    // A field with a calculate action joins the calculation order, whatever
    // its kind; the flag never outlives the field that set it.
    if (FCOEntryRequired) {
        FCOEntryRequired = false;
        if (!form->LookUp("CO")) form->SetKeyValue("CO", std::make_unique<TqzPDArray>(doc->GetBaseDoc()));
        if (TqzPDArray* co = AsPDArray(form->LookUp("CO"))) co->Add(Ref(number));
    }

    fields.Add(Ref(number));
    if (!radio) w.AppendToAnnots(number);
    // The field's font is the page's resource too (a font of the page's own
    // under that name stays).
    AddResource("Font", fonts.Text, Ref(fonts.TextNumber));
    page->SetIsChanged(true);

    // A loaded field over what was written joins the catalog's list when
    // that was made (a list made later finds it in /Fields), and the page's
    // list shows its widgets.
    auto* written = AsPDDict(base->GetObject(number));
    TqzPDCatalog* catalog = doc->GetCatalog();
    if (written && catalog && catalog->HasFormFieldList())
        if (auto field = TqzPDFormField::MakeWidgetField(doc, this, *written)) catalog->AddFormObject(std::move(field));
    if (!radio) {
        ListNewAnnot(number);
    } else if (TqzPDArray* kids = written ? AsPDArray(written->LookUp("Kids")) : nullptr) {
        for (int32_t i = 0; i < kids->GetLength(); ++i)
            if (TqzPDBaseObject* kid = kids->GetRefObj(i); kid && kid->IsIndirectRef()) ListNewAnnot(kid->GetObjNumber());
    }
}

namespace {

// The page's fields in index order: the fields among its annotations (each
// once, however often listed), then the fields whose widgets it lists
// (a radio group, a box with one widget per answer), each once.
std::vector<TqzPDFormField*> PageFields(const std::vector<TqzPDAnnot*>& AAnnots, TqzPDCatalog* ACatalog) {
    std::vector<TqzPDFormField*> fields;
    std::unordered_set<const TqzPDBaseObject*> seen;
    for (TqzPDAnnot* a : AAnnots)
        if (auto* field = dynamic_cast<TqzPDFormField*>(a); field && seen.insert(a->GetBaseObject()).second)
            fields.push_back(field);
    for (TqzPDAnnot* a : AAnnots) {
        if (dynamic_cast<TqzPDFormField*>(a) || !ACatalog || a->GetAnnotType() != TqzPDAnnotType::annotWidget) continue;
        if (TqzPDFormField* field = ACatalog->GetAcroFormField(a->GetDict());
            field && seen.insert(field->GetBaseObject()).second)
            fields.push_back(field);
    }
    return fields;
}

}  // namespace

int32_t TqzPDPage::GetFormFieldCount() {
    const std::vector<TqzPDAnnot*>* annots = GetAnnots();
    if (!annots) return 0;
    TqzPDCatalog* catalog = GetDocument() ? GetDocument()->GetCatalog() : nullptr;
    return static_cast<int32_t>(PageFields(*annots, catalog).size());
}

TqzPDFormField* TqzPDPage::GetFormField(int32_t Index) {
    const std::vector<TqzPDAnnot*>* annots = GetAnnots();
    if (!annots || Index < 1) return nullptr;
    TqzPDCatalog* catalog = GetDocument() ? GetDocument()->GetCatalog() : nullptr;
    const std::vector<TqzPDFormField*> fields = PageFields(*annots, catalog);
    return static_cast<size_t>(Index) <= fields.size() ? fields[static_cast<size_t>(Index) - 1] : nullptr;
}

TqzPDFormField* TqzPDPage::GetFormField(std::string_view AFieldName) {
    const std::vector<TqzPDAnnot*>* annots = GetAnnots();
    if (!annots) return nullptr;
    TqzPDCatalog* catalog = GetDocument() ? GetDocument()->GetCatalog() : nullptr;
    for (TqzPDFormField* field : PageFields(*annots, catalog))
        if (field->GetFieldName() == AFieldName) return field;
    return nullptr;
}

void TqzPDPage::RemoveFormField(int32_t Index) { RemoveFormField(GetFormField(Index)); }

void TqzPDPage::RemoveFormField(std::string_view AFieldName) {
    TqzPDFormField* field = GetFormField(AFieldName);
    if (!field) return;
    RemoveFormField(field);
    // An XFA form names the field's node by the name before its first "[":
    // it goes from the template and the data too. An XML form that cannot
    // be read has nothing to take out (the field is gone all the same).
    TqzPDCatalog* catalog = GetDocument() ? GetDocument()->GetCatalog() : nullptr;
    TqzPDXFADocument* xfa = nullptr;
    try {
        xfa = catalog ? catalog->GetPDXFADoc() : nullptr;
    } catch (const ExXMLError&) {
    }
    if (!xfa) return;
    const std::string node = TqzPDFormField::StripIndexSuffix(AFieldName, '[');
    xfa->DeleteNodeInTemplate(xfa->GetTempRootNode(), node);
    xfa->DeleteNodeInDataSets(xfa->GetDataRootNode(), node);
}

void TqzPDPage::RemoveFormField(TqzPDFormField* AField) {
    TqzPDDictionary* target = AField ? AField->GetDict() : nullptr;
    TqzPDDocument* doc = GetDocument();
    TqzPDDictionary* root = doc && doc->GetBaseDoc() ? doc->GetBaseDoc()->GetDocRoot() : nullptr;
    TqzPDDictionary* page = GetDict();
    if (!target || !root || !page || target->IsDirect()) return;
    const uint32_t number = target->GetObjNumber();
    TqzPDSignatureField::ForgetPendingSignature(*doc, *target);
    TqzPDDictionary* form = AsPDDict(root->LookUp("AcroForm"));
    TqzPDArray* annots = AsPDArray(page->LookUp("Annots"));

    // Out of /Fields, wherever in the tree it hangs.
    std::unordered_set<const TqzPDBaseObject*> visited;
    std::function<bool(TqzPDArray&, int)> walk = [&](TqzPDArray& AArray, int ADepth) {
        if (ADepth > TqzPDCatalog::kMaxFieldDepth || !visited.insert(&AArray).second) return false;
        for (int32_t i = AArray.GetLength() - 1; i >= 0; --i) {
            TqzPDBaseObject* stored = AArray.GetRefObj(i);
            if (stored && stored->IsIndirectRef() && stored->GetObjNumber() == number) {
                AArray.Remove(i);
                AArray.SetIsChanged(true);
                return true;
            }
            if (TqzPDDictionary* d = AsPDDict(AArray.Get(i)))
                if (TqzPDArray* kids = AsPDArray(d->LookUp("Kids")); kids && walk(*kids, ADepth + 1)) {
                    d->SetIsChanged(true);
                    return true;
                }
        }
        return false;
    };
    if (TqzPDArray* fields = form ? AsPDArray(form->LookUp("Fields")) : nullptr) {
        walk(*fields, 0);
        form->SetIsChanged(true);
    }
    // Its widgets and itself out of /Annots and the page's list; a widget
    // shown on another page goes from that page too, so no page keeps a
    // widget of a field the form no longer has. The page a widget names
    // (/P) is looked at first; a widget without one, or not listed there,
    // is looked for on every page.
    const auto listed = [](TqzPDArray* AAnnots, uint32_t ANumber) {
        for (int32_t i = 0; AAnnots && i < AAnnots->GetLength(); ++i)
            if (TqzPDBaseObject* e = AAnnots->GetRefObj(i); e && e->IsIndirectRef() && e->GetObjNumber() == ANumber)
                return true;
        return false;
    };
    // Takes widget ANumber off AOther's /Annots; whether it was there.
    const auto takeFrom = [this](TqzPDPage* AOther, uint32_t ANumber) {
        TqzPDDictionary* otherDict = AOther && AOther != this ? AOther->GetDict() : nullptr;
        TqzPDArray* otherAnnots = otherDict ? AsPDArray(otherDict->LookUp("Annots")) : nullptr;
        bool taken = false;
        for (int32_t i = otherAnnots ? otherAnnots->GetLength() - 1 : -1; i >= 0; --i)
            if (TqzPDBaseObject* e = otherAnnots->GetRefObj(i);
                e && e->IsIndirectRef() && e->GetObjNumber() == ANumber) {
                otherAnnots->Remove(i);
                otherAnnots->SetIsChanged(true);
                otherDict->SetIsChanged(true);
                AOther->ForgetAnnots(ANumber);
                taken = true;
            }
        return taken;
    };
    std::vector<uint32_t> gone{number};
    if (TqzPDArray* kids = AsPDArray(target->LookUp("Kids")))
        for (int32_t k = 0; k < kids->GetLength(); ++k)
            if (TqzPDBaseObject* kid = kids->GetRefObj(k); kid && kid->IsIndirectRef()) {
                const uint32_t n = kid->GetObjNumber();
                gone.push_back(n);
                TqzPDDictionary* widget = AsPDDict(kids->Get(k));
                if (widget && takeFrom(doc->GetPageByIndRef(widget->LookupRefObj("P")), n)) continue;
                if (listed(annots, n)) continue;
                for (int32_t p = 1; p <= doc->PageCount(); ++p) takeFrom(doc->GetPage(p), n);
            }
    for (int32_t i = annots ? annots->GetLength() - 1 : -1; i >= 0; --i)
        if (TqzPDBaseObject* e = annots->GetRefObj(i);
            e && e->IsIndirectRef() && std::find(gone.begin(), gone.end(), e->GetObjNumber()) != gone.end())
            annots->Remove(i);
    if (annots) annots->SetIsChanged(true);
    page->SetIsChanged(true);
    for (uint32_t n : gone) ForgetAnnots(n);
    // Nor does the form know it any longer: no look-up by reference and no
    // export finds it.
    if (TqzPDCatalog* catalog = doc->GetCatalog()) catalog->RemoveFormObject(number);
}

bool TqzPDPage::RemoveFormFieldWidgets(TqzPDFormField* AField) {
    TqzPDDictionary* target = AField ? AField->GetDict() : nullptr;
    TqzPDDictionary* page = GetDict();
    if (!target || !page || target->IsDirect()) return false;
    TqzPDArray* kids = AsPDArray(target->LookUp("Kids"));
    TqzPDArray* annots = AsPDArray(page->LookUp("Annots"));
    if (!annots) return false;
    // The field's widgets: its kids, or the field itself when it is its own
    // widget.
    std::unordered_set<uint32_t> widgets;
    if (kids) {
        for (int32_t k = 0; k < kids->GetLength(); ++k)
            if (TqzPDBaseObject* kid = kids->GetRefObj(k); kid && kid->IsIndirectRef())
                widgets.insert(kid->GetObjNumber());
    } else {
        widgets.insert(target->GetObjNumber());
    }
    std::unordered_set<uint32_t> ours;
    for (int32_t i = 0; i < annots->GetLength(); ++i)
        if (TqzPDBaseObject* e = annots->GetRefObj(i); e && e->IsIndirectRef() && widgets.contains(e->GetObjNumber()))
            ours.insert(e->GetObjNumber());
    // The widgets another page lists, in its own array or in one it shares
    // with this page: only those keep the field, since one no page lists
    // would leave a field no reader shows.
    std::unordered_set<uint32_t> elsewhere;
    TqzPDDocument* doc = GetDocument();
    for (int32_t p = 1; doc && p <= doc->PageCount(); ++p) {
        TqzPDPage* other = doc->GetPage(p);
        TqzPDDictionary* otherDict = other && other != this ? other->GetDict() : nullptr;
        TqzPDArray* otherAnnots = otherDict ? AsPDArray(otherDict->LookUp("Annots")) : nullptr;
        for (int32_t i = 0; otherAnnots && i < otherAnnots->GetLength(); ++i)
            if (TqzPDBaseObject* e = otherAnnots->GetRefObj(i);
                e && e->IsIndirectRef() && widgets.contains(e->GetObjNumber()))
                elsewhere.insert(e->GetObjNumber());
    }
    if (elsewhere.empty()) return false;
    if (ours.empty()) return true;
    // This page's array may be another page's too: the page gets its own
    // before a widget leaves it, so the other page keeps showing it.
    TqzPDArray* own = OwnAnnots();
    if (!own) return false;
    for (int32_t i = own->GetLength() - 1; i >= 0; --i)
        if (TqzPDBaseObject* e = own->GetRefObj(i); e && e->IsIndirectRef() && ours.contains(e->GetObjNumber()))
            own->Remove(i);
    own->SetIsChanged(true);
    page->SetIsChanged(true);
    // A widget leaves the field only when no other page lists it either.
    bool kidsChanged = false;
    for (int32_t k = kids ? kids->GetLength() - 1 : -1; k >= 0; --k)
        if (TqzPDBaseObject* kid = kids->GetRefObj(k); kid && kid->IsIndirectRef() &&
                                                         ours.contains(kid->GetObjNumber()) &&
                                                         !elsewhere.contains(kid->GetObjNumber())) {
            kids->Remove(k);
            kidsChanged = true;
        }
    if (kidsChanged) {
        kids->SetIsChanged(true);
        target->SetIsChanged(true);
    }
    for (uint32_t n : ours) ForgetAnnots(n);
    return true;
}
