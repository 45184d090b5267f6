#pragma once
// What combo and list boxes share: the option list (/Opt) with its export
// values, and the sort, multi-select and spell-check flags.

#include "PDFormField.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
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
    // Selects every option AValues names by its text or export value (in
    // the options' order): /V what the option stores (a pair's export
    // value, else its text) for one, an array of them for several; /I
    // their positions in /Opt. False, and nothing changed, when AValues is
    // empty or holds a value that is no option.
    bool SetSelectedValues(const std::vector<std::string>& AValues);
    // Selects the options at AListed (indices among the option texts)
    // themselves, not the ones their texts or stored values would name
    // first (texts may repeat): /V what they store, /I their positions in
    // /Opt. False, and nothing changed, when AListed is empty or holds an
    // index outside the list.
    bool SelectOptions(std::vector<int32_t> AListed);
    // What each stored value (of /V, as GetSelectedValues gives them) shows
    // as: the text of the option that stores it (a pair's export value,
    // else its text), else the value itself. One walk of /Opt for all.
    std::vector<std::string> ShownTextsOf(std::span<const std::string> AValues);
    // Appends [Item Item] to /Opt; returns the option's 1-based position.
    int32_t AddItem(std::string_view Item);
    // Appends [Value DisplayValue] to /Opt.
    int32_t AddItem(std::string_view DisplayValue, std::string_view Value);
    // Option AIndex becomes AValue; AIndex equal to the count appends it.
    void SetOptions(int32_t AIndex, std::string_view AValue);
    // The option texts as they are (new fields write them as /Opt).
    std::vector<std::string>& OptionTexts();
    // The export values as they are (a new field's, one per option text).
    std::vector<std::string>& ExportValues() {
        GetExportValues();
        return *FOptions;
    }

    // Loaded: the bit of /Ff, written there by the setters (a save keeps
    // it); new: stored until a page writes the field.
    bool GetIsSortedList() { return FlagProperty(PDFieldFlag::Sort, FIsSortedList); }
    void SetIsSortedList(bool Value) { SetFlagProperty(PDFieldFlag::Sort, FIsSortedList, Value); }
    bool GetIsMultiSelect() { return FlagProperty(PDFieldFlag::MultiSelect, FIsMultiSelect); }
    void SetIsMultiSelect(bool Value) { SetFlagProperty(PDFieldFlag::MultiSelect, FIsMultiSelect, Value); }
    bool GetIsDoNotSpellCheck() { return FlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck); }
    void SetIsDoNotSpellCheck(bool Value) { SetFlagProperty(PDFieldFlag::DoNotSpellCheck, FIsDoNotSpellCheck, Value); }

protected:
    // Chooses the option whose text (else export value) Value is: /V what
    // that option stores (the export value of an [export display] pair,
    // else its text) and /I its position; "" clears the selection. A value
    // that is no option raises ExBadFieldValue unless the field takes
    // typed text, which /V then holds as it is.
    void WriteValue(std::string_view Value) override;
    // An editable combo box takes text that is no option.
    virtual bool AcceptsTypedText() { return false; }
    // The position in /Opt (every entry counted, as /I counts them) of the
    // option whose text, else export value, is Value; -1.
    int32_t OptionIndexOf(std::string_view Value);
    // The same option's index among the option texts (GetOptions); -1.
    int32_t OptionListIndexOf(std::string_view Value);
    // The position in /Opt of each option of the option texts, in order
    // (one walk of /Opt).
    std::vector<int32_t> OptPositions();
    // The position in /Opt of option AListed of the option texts; -1.
    int32_t OptPosition(int32_t AListed);
    // What /V holds for the /Opt entry at AOptPosition: a pair's export
    // value, a text entry's text.
    std::string StoredValue(int32_t AOptPosition);
    // What the appearance shows for the value: the text of the option
    // that stores it, else the value itself.
    std::string ShownText();
    std::string AppearanceContent(int AState, double W, double H, std::string_view AFont) override;

private:
    void LoadOptions();

    bool FIsSortedList = false;
    bool FIsMultiSelect = false;
    bool FIsDoNotSpellCheck = false;
    std::unique_ptr<std::vector<std::string>> FOptions;    // export values
    std::unique_ptr<std::vector<std::string>> FValueList;  // option texts
    // Set while SelectOptions writes the value: the /Opt position of the
    // option chosen by its index, which WriteValue takes instead of looking
    // the value up.
    int32_t FChosenPosition = -1;
};
