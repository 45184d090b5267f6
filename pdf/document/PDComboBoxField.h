#pragma once
// A combo box: a choice field shown as one line, editable or not.

#include "PDChoiceField.h"

#include <memory>

class TqzPDFormComboBox : public TqzPDFormChoiceBox {
public:
    TqzPDFormComboBox();
    TqzPDFormComboBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormComboBox>(); }

    // The Edit bit when the Combo bit is set; the setter sets or clears it
    // and writes /Ff.
    bool GetIsEditable();
    void SetIsEditable(bool Value);
    // Loaded: the option the value names (its index in /Opt), else the
    // index kept.
    int32_t GetSelectedItemIndex();
    // Selects the option (its text becomes the value).
    void SetSelectedItemIndex(int32_t Value);

protected:
    bool AcceptsTypedText() override { return GetIsEditable(); }

private:
    int32_t FSelectedItemIndex = 0;
    bool FIsEditable = false;
};
