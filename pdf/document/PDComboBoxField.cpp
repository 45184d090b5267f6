/*
 * Adds editability and a single selected index to the shared choice field. Both are kept in
 * members, which the getters refresh from a loaded field.
 */
#include "PDComboBoxField.h"

TqzPDFormComboBox::TqzPDFormComboBox() { FFieldType = TqzFormFieldType::ftComboBox; }

TqzPDFormComboBox::TqzPDFormComboBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                     TqzPDBaseObject* ABaseObject)
    : TqzPDFormChoiceBox(AParentDoc, AParentElement, ABaseObject) {}

bool TqzPDFormComboBox::GetIsEditable() {
    // Without the Combo bit the Edit bit is not consulted and the stored flag stands.
    if (FieldFlagOf(PDFieldFlag::Combo)) FIsEditable = FieldFlagOf(PDFieldFlag::Edit);
    return FIsEditable;
}

void TqzPDFormComboBox::SetIsEditable(bool Value) {
    FIsEditable = Value;
    if (GetDict()) ChangeFieldFlag(PDFieldFlag::Edit, Value);
}

int32_t TqzPDFormComboBox::GetSelectedItemIndex() {
    if (!GetDict()) return FSelectedItemIndex;
    const std::string value = GetValue();
    for (int32_t i = 0, n = GetOptionCount(); i < n; ++i)
        if (GetOptions(i) == value) {
            // The first equal text wins: options A, B, B with value B give 1.
            FSelectedItemIndex = i;
            break;
        }
    return FSelectedItemIndex;
}

void TqzPDFormComboBox::SetSelectedItemIndex(int32_t Value) {
    FSelectedItemIndex = Value;
    // The option at Value itself: another may show the same text.
    if (!SelectOptions({Value})) SetValue(GetOptions(Value));
}
