/*
 * Reads and writes a check box's state through the appearance names of its widgets. The list of
 * names is built once, and both the checked state and written values are resolved against it. A
 * write settles on one state name first, then puts it in /V and hands each widget its /AS. Without
 * a dictionary, the checked flag and the symbol come from the members alone.
 */
#include "PDCheckBoxField.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PDObjectAccess.h"

#include <algorithm>

namespace {

// Folds ASCII letters only. The four-iterator std::equal also compares lengths, so "Yes" and
// "Yes1" differ.
bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// The empty list counts as already read, so a new box never walks its widgets; the loading
// constructor leaves it null.
TqzPDFormCheckBox::TqzPDFormCheckBox() : FOption(std::make_unique<std::vector<std::string>>()) {
    FFieldType = TqzFormFieldType::ftCheckBox;
}

TqzPDFormCheckBox::TqzPDFormCheckBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                     TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

TqzPDFormCheckBox::~TqzPDFormCheckBox() = default;

std::string TqzPDFormCheckBox::GetOption(int32_t Index) {
    if (!FOption && GetDict()) {
        FOption = std::make_unique<std::vector<std::string>>();
        // Every widget's states, each name once: a box with one widget per
        // answer has a different on-state in each.
        for (TqzPDDictionary* widget : Widgets())
            for (const std::string& state : WidgetStates(*widget))
                if (std::find(FOption->begin(), FOption->end(), state) == FOption->end()) FOption->push_back(state);
    }
    if (!FOption || Index < 0 || Index >= static_cast<int32_t>(FOption->size())) return {};
    return (*FOption)[static_cast<size_t>(Index)];
}

int32_t TqzPDFormCheckBox::GetOptionCount() {
    // Called only to fill the list; the text is dropped.
    GetOption(0);
    return FOption ? static_cast<int32_t>(FOption->size()) : 0;
}

std::string TqzPDFormCheckBox::OnStateName() {
    for (int32_t i = 0; i < GetOptionCount(); ++i)
        if (GetOption(i) != "Off") return GetOption(i);
    return "Yes";
}

bool TqzPDFormCheckBox::GetIsChecked() {
    if (!GetDict()) return FIsChecked;
    const std::string& value = GetValue();
    std::string as;
    // /V decides before /AS; with neither, the last known flag stands.
    if (!value.empty()) FIsChecked = value != "Off";
    else if (ReadName("AS", as)) FIsChecked = as != "Off";
    return FIsChecked;
}

void TqzPDFormCheckBox::SetIsChecked(bool Value) {
    FIsChecked = Value;
    if (!GetDict()) return;
    if (!Value) {
        SetValue("Off");
        return;
    }
    for (int32_t i = 0; i < GetOptionCount(); ++i) {
        const std::string state = GetOption(i);
        if (state == "Off") continue;
        // Checking also makes the on-state the default value; unchecking leaves /DV alone.
        PutName("DV", state);
        SetValue(state);
        return;
    }
}

void TqzPDFormCheckBox::WriteValue(std::string_view Value) {
    // No value is no state: the box is off.
    std::string state(Value.empty() ? "Off" : Value);
    // "Off" skips the look-up, so a box can be cleared even when no widget names that state. With
    // no states at all, any name is accepted.
    if (state != "Off" && GetOptionCount() > 0) {
        const std::string asked = std::move(state);
        // A moved-from string has no certain content, and empty must mean not found below.
        state.clear();
        for (int32_t i = 0; i < GetOptionCount(); ++i)
            if (SameTextIgnoringCase(GetOption(i), asked)) {
                // Keep the widget's own spelling: asking for "yes" where the state is "Yes" stores
                // "Yes", since the search below is exact and PDF names are case-sensitive.
                state = GetOption(i);
                break;
            }
        // Nothing is written for a state no widget can show.
        if (state.empty())
            throw ExBadFieldValue("Bad field value: the check box \"" + GetFieldName() + "\" has no state \"" +
                                  std::string(Value) + "\"");
    }
    PutName("V", state);
    // Each widget shows the state when it has an appearance for it, else
    // Off (a box without appearances shows the value as it is).
    const bool anyStates = GetOptionCount() > 0;
    for (TqzPDDictionary* widget : Widgets()) {
        const std::vector<std::string> own = WidgetStates(*widget);
        // With widgets {Off, A} and {Off, B} and the value B, the first gets /AS Off and the
        // second B.
        const bool shows = !anyStates || std::find(own.begin(), own.end(), state) != own.end();
        widget->SetKeyValue("AS", std::make_unique<TqzPDName>(shows ? state : "Off"));
        widget->SetIsChanged(true);
    }
    FValue = state;
}

std::vector<std::string> TqzPDFormCheckBox::WidgetStates(TqzPDDictionary& AWidget) {
    std::vector<std::string> states;
    TqzPDDictionary* ap = AsPDDict(AWidget.LookUp("AP"));
    // A missing /AP, or an /N that is not a dictionary, gives an empty list.
    if (TqzPDDictionary* n = ap ? AsPDDict(ap->LookUp("N")) : nullptr)
        for (int32_t i = 0; i < n->GetLength(); ++i) states.push_back(n->GetKey(i));
    return states;
}

TqzSelectionSymbol TqzPDFormCheckBox::GetSymbol() {
    if (!GetDict()) return FSymbol;
    TqzPDDictionary* holder = GetDict();
    // With kids, the first one's /MK speaks for the box; an empty /Kids leaves the stored symbol.
    if (TqzPDArray* kids = Kids()) holder = kids->GetLength() > 0 ? AsPDDict(kids->Get(0)) : nullptr;
    TqzPDDictionary* mk = holder ? AsPDDict(holder->LookUp("MK")) : nullptr;
    if (mk) PDSymbolFromChar(PDStringBytes(mk->LookUp("CA")), FSymbol);
    return FSymbol;
}

void TqzPDFormCheckBox::SetSymbol(TqzSelectionSymbol Value) {
    FSymbol = Value;
    // The setter writes a cross as "6", the ZapfDingbats cross of the same
    // family as "8".
    WriteMKText("CA", Value == TqzSelectionSymbol::csCross ? "6" : PDSymbolChar(Value));
}
