#pragma once
// A radio group and its widgets. The group is the field; each kid widget
// is a TqzPDRadioItem whose on-state name (a key of its /AP /N besides
// "Off") is the export value it stands for. Selecting an item turns its
// /AS on, every other off, and sets the group's /V.

#include "PDFormField.h"

#include <memory>
#include <string>
#include <vector>

class TqzPDRadioItem : public TqzPDFormField {
public:
    TqzPDRadioItem();
    TqzPDRadioItem(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
};

class TqzPDFormRadioButton : public TqzPDFormField {
public:
    TqzPDFormRadioButton();
    TqzPDFormRadioButton(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDFormRadioButton() override;
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDFormRadioButton>(); }

    // Export values in kid order (a kid with several on-states gives
    // several); "" outside the list.
    std::string GetOptions(int32_t Index);
    int32_t GetOptionCount();
    int32_t GetItemCount();
    TqzPDRadioItem* GetRadioItem(int32_t AIndex);
    // Appends the item (its Value is its export value); returns its index.
    int32_t AddRadioItem(std::unique_ptr<TqzPDRadioItem> ARadioItem);
    // The first export value equal to the group's value; -1 for none.
    int32_t GetSelectedItemIndex();
    void SetSelectedItemIndex(int32_t Value);
    // Kid AIndex's /AS becomes AValue; the group's /V and /DV follow an
    // on-state.
    void SetOptions(int32_t AIndex, std::string_view AValue);
    bool GetAtleastOneSelectedItem();
    void SetAtleastOneSelectedItem(bool Value);
    TqzSelectionSymbol GetSymbol();
    void SetSymbol(TqzSelectionSymbol Value);

protected:
    // The item whose export value matches is selected; "Off" (or no value)
    // clears them; a value no item stands for raises ExBadFieldValue.
    void WriteValue(std::string_view Value) override;
    bool RebuildsAppearance() const override { return false; }

private:
    void LoadItems();

    std::vector<std::string> FOptions;
    int32_t FSelectedItemIndex = -1;
    bool FAtleastOneSelectedItem = false;
    TqzSelectionSymbol FSymbol = TqzSelectionSymbol::csCheck;
    std::unique_ptr<std::vector<std::unique_ptr<TqzPDRadioItem>>> FRadioItemList;
    // Which item each export value comes from.
    std::vector<int32_t> FOptionItem;
};
