#pragma once
// A check box: its on and off states are the names of its /AP /N
// appearances; the state shown is /AS and the field value /V.

#include "PDFormField.h"

#include <memory>
#include <string>
#include <vector>

class TqzPDFormCheckBox : public TqzPDFormField {
public:
    TqzPDFormCheckBox();
    TqzPDFormCheckBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDFormCheckBox() override;
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormCheckBox>(); }

    // The appearance state names (keys of /AP /N, "Off" included) of all
    // its widgets, each once, read once; "" outside the list.
    std::string GetOption(int32_t Index);
    int32_t GetOptionCount();
    // The first state that is not "Off" ("Yes" when the box has none).
    std::string OnStateName();
    // Checked when /V (else /AS) is anything but Off.
    bool GetIsChecked();
    void SetIsChecked(bool Value);
    TqzSelectionSymbol GetSymbol();
    void SetSymbol(TqzSelectionSymbol Value);

protected:
    // /V is the state named (compared without case); each widget shows it
    // when it has an appearance for it, else Off. A state no widget has
    // raises ExBadFieldValue and writes nothing.
    void WriteValue(std::string_view Value) override;
    bool RebuildsAppearance() const override { return false; }

private:
    // The keys of AWidget's /AP /N.
    static std::vector<std::string> WidgetStates(TqzPDDictionary& AWidget);

    TqzSelectionSymbol FSymbol = TqzSelectionSymbol::csCheck;
    bool FIsChecked = false;
    std::unique_ptr<std::vector<std::string>> FOption;
};
