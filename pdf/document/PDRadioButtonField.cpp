/*
 * Maps a radio group's choices to its widgets and keeps the two in step. The kids are read once,
 * on first use, into a list of items and two parallel arrays: the export values and the item each
 * comes from. Choice indexes and item indexes are therefore different numberings, and code that
 * goes from one to the other must pass through FOptionItem. Selecting by index and writing by
 * value both end in the widgets' /AS entries and the group's /V.
 */
#include "PDRadioButtonField.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDObjectAccess.h"

#include <algorithm>

TqzPDRadioItem::TqzPDRadioItem() = default;

TqzPDRadioItem::TqzPDRadioItem(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

// A new group starts with an empty list, not a null one, so LoadItems returns at once and items
// come only from AddRadioItem.
TqzPDFormRadioButton::TqzPDFormRadioButton()
    : FRadioItemList(std::make_unique<std::vector<std::unique_ptr<TqzPDRadioItem>>>()) {
    FFieldType = TqzFormFieldType::ftRadio;
}

// The list stays null here: that is the mark by which LoadItems knows the kids are still to be
// read.
TqzPDFormRadioButton::TqzPDFormRadioButton(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                           TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

TqzPDFormRadioButton::~TqzPDFormRadioButton() = default;

void TqzPDFormRadioButton::LoadItems() {
    // Runs once per group: a list that exists, even an empty one, counts as loaded. A group
    // without a dictionary keeps its null list, which is why callers test for it.
    if (FRadioItemList || !GetDict()) return;
    FRadioItemList = std::make_unique<std::vector<std::unique_ptr<TqzPDRadioItem>>>();
    TqzPDArray* kids = Kids();
    if (!kids) return;
    for (int32_t i = 0; i < kids->GetLength(); ++i) {
        TqzPDDictionary* kid = AsPDDict(kids->Get(i));
        // A group listing itself as its kid is no widget of its own.
        if (!kid || kid == GetDict()) continue;
        // The item's place in the list, not in /Kids: skipped kids take no number, so the two can
        // differ.
        const auto index = static_cast<int32_t>(FRadioItemList->size());
        FRadioItemList->push_back(std::make_unique<TqzPDRadioItem>(GetDocument(), this, kid));
        TqzPDDictionary* ap = AsPDDict(kid->LookUp("AP"));
        // With three kids where the first has no /AP, the second has "A" and "Off" and the third
        // has "B", FOptions is {A, B} and FOptionItem is {1, 2}.
        if (TqzPDDictionary* n = ap ? AsPDDict(ap->LookUp("N")) : nullptr)
            for (int32_t k = 0; k < n->GetLength(); ++k)
                if (std::string key = n->GetKey(k); key != "Off") {
                    FOptions.push_back(std::move(key));
                    FOptionItem.push_back(index);
                }
    }
}

std::string TqzPDFormRadioButton::GetOptions(int32_t Index) {
    LoadItems();
    if (Index < 0 || Index >= static_cast<int32_t>(FOptions.size())) return {};
    return FOptions[static_cast<size_t>(Index)];
}

int32_t TqzPDFormRadioButton::GetOptionCount() {
    LoadItems();
    return static_cast<int32_t>(FOptions.size());
}

int32_t TqzPDFormRadioButton::GetItemCount() {
    LoadItems();
    return FRadioItemList ? static_cast<int32_t>(FRadioItemList->size()) : 0;
}

TqzPDRadioItem* TqzPDFormRadioButton::GetRadioItem(int32_t AIndex) {
    // GetItemCount loads the kids first, so the list is there whenever the index passes this test.
    if (AIndex < 0 || AIndex >= GetItemCount()) return nullptr;
    return (*FRadioItemList)[static_cast<size_t>(AIndex)].get();
}

// The group takes ownership, and the item must not be null. Its value is read now, so changing the
// item's value later does not change FOptions.
int32_t TqzPDFormRadioButton::AddRadioItem(std::unique_ptr<TqzPDRadioItem> ARadioItem) {
    LoadItems();
    if (!FRadioItemList) FRadioItemList = std::make_unique<std::vector<std::unique_ptr<TqzPDRadioItem>>>();
    ARadioItem->SetParentElement(this);
    FOptions.push_back(ARadioItem->GetValue());
    // Taken before the item is appended, so the size is the index the item is about to get.
    FOptionItem.push_back(static_cast<int32_t>(FRadioItemList->size()));
    FRadioItemList->push_back(std::move(ARadioItem));
    // This is the item's index. It differs from the index of its choice when earlier widgets
    // offered none or several.
    return static_cast<int32_t>(FRadioItemList->size()) - 1;
}

int32_t TqzPDFormRadioButton::GetSelectedItemIndex() {
    // Without a dictionary the stored index is the only record; with one it is worked out afresh
    // from the group's value on each call.
    if (!GetDict()) return FSelectedItemIndex;
    FSelectedItemIndex = -1;
    const std::string value = GetValue();
    for (int32_t i = 0; i < GetOptionCount(); ++i)
        if (FOptions[static_cast<size_t>(i)] == value) {
            // A choice index. When two widgets share an export value, the first is reported.
            FSelectedItemIndex = i;
            break;
        }
    return FSelectedItemIndex;
}

void TqzPDFormRadioButton::SetSelectedItemIndex(int32_t Value) {
    LoadItems();
    if (GetDict() && FRadioItemList) {
        // Value counts the group's choices (its widgets' on-states), not its
        // widgets: a widget without an on-state offers none. The widget
        // offering the choice turns on, every other one off; no choice
        // turns them all off.
        const bool known = Value >= 0 && Value < GetOptionCount();
        // For FOptionItem {1, 2}, choice 0 turns on widget 1. With no valid choice, -1 matches no
        // widget.
        const int32_t chosen = known ? FOptionItem[static_cast<size_t>(Value)] : -1;
        for (int32_t i = 0; i < GetItemCount(); ++i) SetOptions(i, i == chosen ? GetOptions(Value) : "Off");
    }
    FSelectedItemIndex = Value;
}

void TqzPDFormRadioButton::SetOptions(int32_t AIndex, std::string_view AValue) {
    // An empty name is no state any widget can show.
    if (AValue.empty()) return;
    const TqzPDRadioItem* item = GetRadioItem(AIndex);
    TqzPDDictionary* kid = item ? item->GetDict() : nullptr;
    TqzPDName* as = kid ? AsPDName(kid->LookUp("AS")) : nullptr;
    // Only a widget that already has an /AS name is changed, and one already in the wanted state
    // is left alone, so it is not marked as changed.
    if (!as || as->GetValue() == AValue) return;
    kid->SetKeyValue("AS", std::make_unique<TqzPDName>(AValue));
    kid->SetIsChanged(true);
    if (AValue != "Off") {
        // Turning a widget off leaves the group's value alone; otherwise the widgets switched off
        // after the chosen one would wipe out its value.
        PutName("V", AValue);
        PutName("DV", AValue);
    }
}

void TqzPDFormRadioButton::WriteValue(std::string_view Value) {
    LoadItems();
    // No value is no choice; a value none of the widgets stands for is
    // refused before anything is written.
    const std::string value(Value.empty() ? "Off" : Value);
    // A group with no known choices accepts whatever name it is given, as there is nothing to
    // check against.
    if (value != "Off" && !FOptions.empty() && std::find(FOptions.begin(), FOptions.end(), value) == FOptions.end())
        throw ExBadFieldValue("Bad field value: the radio group \"" + GetFieldName() + "\" has no choice \"" + value +
                              "\"");
    PutName("V", value);
    FValue = value;
    // Each widget shows its own on-state when it stands for the value, else
    // Off; a widget without /AS gets one, so the value shows.
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        TqzPDDictionary* kid = AsPDDict((*FRadioItemList)[static_cast<size_t>(i)]->GetDict());
        if (!kid) continue;
        std::string state = "Off";
        // Matching by name lets several widgets with the same export value turn on together,
        // unlike SetSelectedItemIndex, which picks a single widget. For "B" with one widget
        // offering A and the next B, the states become Off and B.
        for (size_t k = 0; k < FOptions.size(); ++k)
            if (FOptionItem[k] == i && FOptions[k] == value) state = FOptions[k];
        kid->SetKeyValue("AS", std::make_unique<TqzPDName>(state));
        kid->SetIsChanged(true);
    }
}

bool TqzPDFormRadioButton::GetAtleastOneSelectedItem() {
    if (GetDict()) FAtleastOneSelectedItem = FieldFlagOf(PDFieldFlag::NoToggleToOff);
    return FAtleastOneSelectedItem;
}

void TqzPDFormRadioButton::SetAtleastOneSelectedItem(bool Value) {
    FAtleastOneSelectedItem = Value;
    if (GetDict()) ChangeFieldFlag(PDFieldFlag::NoToggleToOff, Value);
}

TqzSelectionSymbol TqzPDFormRadioButton::GetSymbol() {
    if (!GetDict()) return FSymbol;
    // The fallback for a loaded group is a circle, while a new group reports FSymbol, which starts
    // as a check. Only the first kid is looked at, since SetSymbol writes the same mark to all
    // widgets.
    TqzSelectionSymbol symbol = TqzSelectionSymbol::csCircle;
    TqzPDArray* kids = Kids();
    TqzPDDictionary* kid = kids && kids->GetLength() > 0 ? AsPDDict(kids->Get(0)) : nullptr;
    if (TqzPDDictionary* mk = kid ? AsPDDict(kid->LookUp("MK")) : nullptr)
        PDSymbolFromChar(PDStringBytes(mk->LookUp("CA")), symbol);
    return symbol;
}

void TqzPDFormRadioButton::SetSymbol(TqzSelectionSymbol Value) {
    FSymbol = Value;
    if (!GetDict()) return;
    // The mark is each button's own: written into every widget, where the
    // getter reads it.
    const std::string mark(Value == TqzSelectionSymbol::csCross ? "6" : PDSymbolChar(Value));
    PutWidgetEntry("CA", true, [&mark] { return MakePDFTextString(mark); });
}
