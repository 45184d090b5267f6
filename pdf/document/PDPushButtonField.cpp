/*
 * Loads and stores the captions of a push button and decides on loading whether its action is
 * kept. Each caption getter reads the /MK entry into the matching field before returning it, and
 * each setter updates both the field and the entry.
 */
#include "PDPushButtonField.h"

#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDObjectAccess.h"
#include "PDAction.h"
#include "PDSubmitFormAction.h"

TqzPDFormPushButton::TqzPDFormPushButton() { FFieldType = TqzFormFieldType::ftButton; }

TqzPDFormPushButton::TqzPDFormPushButton(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                         TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject), FRollOverCaption("Button") {
    // A button whose action submits the form (flags 4, also when the action
    // names none) carries that action.
    if (TqzPDDictionary* a = AsPDDict(Entry("A"))) {
        int32_t flags = 4;
        PDIntegerValue(a->LookUp("Flags"), flags);
        TqzPDBaseObject* s = a->LookUp("S");
        // Both tests must hold: /Flags 5, or an /S other than SubmitForm, leaves an empty action
        // list instead. Without an /A dictionary neither branch runs and FActions stays as the
        // base class made it.
        if (flags == 4 && s && s->IsName("SubmitForm")) GetActions();
        else FActions = std::make_unique<std::vector<std::unique_ptr<TqzPDAction>>>();
    }
}

// The reference is to the field itself, so a later read or set of this caption changes what the
// caller holds.
const std::string& TqzPDFormPushButton::GetNormalCaption() {
    ReadMKText("CA", FNormalCaption);
    return FNormalCaption;
}

void TqzPDFormPushButton::SetNormalCaption(std::string_view Value) {
    FNormalCaption = Value;
    WriteMKText("CA", Value);
}

const std::string& TqzPDFormPushButton::GetRollOverCaption() {
    ReadMKText("RC", FRollOverCaption);
    return FRollOverCaption;
}

void TqzPDFormPushButton::SetRollOverCaption(std::string_view Value) {
    FRollOverCaption = Value;
    WriteMKText("RC", Value);
}

const std::string& TqzPDFormPushButton::GetDownCaption() {
    ReadMKText("AC", FDownCaption);
    return FDownCaption;
}

void TqzPDFormPushButton::SetDownCaption(std::string_view Value) {
    FDownCaption = Value;
    WriteMKText("AC", Value);
}
