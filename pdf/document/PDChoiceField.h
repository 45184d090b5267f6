#pragma once
// What combo and list boxes share: the option list (/Opt) with its export
// values, and the sort, multi-select and spell-check flags.

#include "PDFormField.h"

#include <memory>
#include <string>
#include <vector>

class TqzPDFormChoiceBox : public TqzPDFormField {
public:
    TqzPDFormChoiceBox();
    TqzPDFormChoiceBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDFormChoiceBox() override;

    // Option texts (what the field shows and compares its value with),
    // read from /Opt once; "" outside the list.
    std::string GetOptions(int32_t Index);
    int32_t GetOptionCount();
    // Export values of the pairs of /Opt (and of items added).
    const std::vector<std::string>& GetExportValues();
    // The selected values: /V as one text, or each text of a /V array (a
    // multiple selection).
    std::vector<std::string> GetSelectedValues();
    // Appends [Item Item] to /Opt; returns the option's 1-based position.
    int32_t AddItem(std::string_view Item);
    // Appends [Value DisplayValue] to /Opt.
    int32_t AddItem(std::string_view DisplayValue, std::string_view Value);
    // Option AIndex becomes AValue; AIndex equal to the count appends it.
    void SetOptions(int32_t AIndex, std::string_view AValue);
    // The option texts as they are (new fields write them as /Opt).
    std::vector<std::string>& OptionTexts();

    // Loaded: the bit of /Ff as read; setters change the stored flags,
    // /Ff is written when a page writes a new field.
    bool GetIsSortedList() { return FlagProperty(PDFieldFlag::Sort, FIsSortedList); }
    void SetIsSortedList(bool Value) { SetFlagProperty(PDFieldFlag::Sort, FIsSortedList, Value, false); }
    bool GetIsMultiSelect() { return FlagProperty(PDFieldFlag::MultiSelect, FIsMultiSelect); }
    void SetIsMultiSelect(bool Value) { SetFlagProperty(PDFieldFlag::MultiSelect, FIsMultiSelect, Value, false); }
    bool GetIsDoNotSpellCheck() { return FlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck); }
    void SetIsDoNotSpellCheck(bool Value) {
        SetFlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck, Value, false);
    }

protected:
    // /V the option text equal to Value and /I its index; a value that is
    // no option changes nothing.
    void WriteValue(std::string_view Value) override;
    std::string AppearanceContent(int AState, double W, double H, std::string_view AFont) override;

private:
    void LoadOptions();

    bool FIsSortedList = false;
    bool FIsMultiSelect = false;
    bool FIsDoNotSpellCheck = false;
    std::unique_ptr<std::vector<std::string>> FOptions;    // export values
    std::unique_ptr<std::vector<std::string>> FValueList;  // option texts
};
