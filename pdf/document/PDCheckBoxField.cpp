#include "PDCheckBoxField.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PDObjectAccess.h"

#include <algorithm>

namespace {

bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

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
        // A box whose widget is a kid keeps its states there.
        TqzPDDictionary* holder = GetDict();
        if (!Entry("AP"))
            if (TqzPDArray* kids = Kids(); kids && kids->GetLength() > 0)
                if (TqzPDDictionary* kid = AsPDDict(kids->Get(0))) holder = kid;
        TqzPDDictionary* ap = AsPDDict(holder->LookUp("AP"));
        if (TqzPDDictionary* n = ap ? AsPDDict(ap->LookUp("N")) : nullptr)
            for (int32_t i = 0; i < n->GetLength(); ++i) FOption->push_back(n->GetKey(i));
    }
    if (!FOption || Index < 0 || Index >= static_cast<int32_t>(FOption->size())) return {};
    return (*FOption)[static_cast<size_t>(Index)];
}

int32_t TqzPDFormCheckBox::GetOptionCount() {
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
    if (!value.empty()) FIsChecked = value != "Off";
    else if (ReadName("AS", as)) FIsChecked = as != "Off";
    return FIsChecked;
}

void TqzPDFormCheckBox::SetIsChecked(bool Value) {
    FIsChecked = Value;
    if (!GetDict()) return;
    if (!Value) {
        PutName("AS", "Off");
        SetValue("Off");
        return;
    }
    for (int32_t i = 0; i < GetOptionCount(); ++i) {
        const std::string state = GetOption(i);
        if (state == "Off") continue;
        PutName("AS", state);
        PutName("V", state);
        PutName("DV", state);
        SetValue(state);
        return;
    }
}

void TqzPDFormCheckBox::WriteValue(std::string_view Value) {
    std::string state(Value);
    if (Value == "Off") {
        PutName("AS", "Off");
    } else if (GetOptionCount() > 0) {
        state.clear();
        for (int32_t i = 0; i < GetOptionCount(); ++i)
            if (SameTextIgnoringCase(GetOption(i), Value)) {
                state = GetOption(i);
                break;
            }
        if (!state.empty()) PutName("AS", state);
    }
    PutName("V", state);
    // A widget kid shows the state by its own /AS.
    if (TqzPDArray* kids = Kids())
        for (int32_t i = 0; i < kids->GetLength(); ++i)
            if (TqzPDDictionary* kid = AsPDDict(kids->Get(i)); kid && !state.empty()) {
                kid->SetKeyValue("AS", std::make_unique<TqzPDName>(state));
                kid->SetIsChanged(true);
            }
    FValue = state;
}

TqzSelectionSymbol TqzPDFormCheckBox::GetSymbol() {
    if (!GetDict()) return FSymbol;
    TqzPDDictionary* holder = GetDict();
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
