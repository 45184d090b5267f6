/*
 * Gives access to the file name, new-window flag and target of a go-to action for embedded files.
 * The getters go back to the dictionary at each call, and the target type also lives in a member
 * that answers when the dictionary does not.
 */
#include "PDGoToEmbeddedAction.h"

#include "PDFileSpec.h"
#include "PDObjectAccess.h"

TqzPDGoToEmbeddedAction::TqzPDGoToEmbeddedAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                                 TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionGoToE;
}

std::string TqzPDGoToEmbeddedAction::GetFileName() {
    TqzPDFileSpec* spec = ReadFileSpec(true);
    return spec ? spec->GetFileName() : std::string();
}

void TqzPDGoToEmbeddedAction::SetFileName(std::string_view Value) { WriteFileName(Value, false); }

bool TqzPDGoToEmbeddedAction::GetOpenInNewWindow() { return ReadBool("NewWindow", FOpenInNewWindow); }

void TqzPDGoToEmbeddedAction::SetOpenInNewWindow(bool Value) { WriteBool("NewWindow", Value, FOpenInNewWindow); }

TqzTargetType TqzPDGoToEmbeddedAction::GetTargetType() {
    if (TqzPDDictionary* t = SubDict("T", false))
        if (TqzPDName* r = AsPDName(t->LookUp("R"))) {
            // Any other name, like a missing /T or /R, leaves the last known type, which starts as
            // ttParent.
            if (r->GetValue() == "C") FTargetType = TqzTargetType::ttChild;
            else if (r->GetValue() == "P") FTargetType = TqzTargetType::ttParent;
        }
    return FTargetType;
}

void TqzPDGoToEmbeddedAction::SetTargetType(TqzTargetType Value) {
    if (TqzPDDictionary* t = SubDict("T", true)) {
        t->SetKeyValue("R", std::make_unique<TqzPDName>(Value == TqzTargetType::ttChild ? "C" : "P"));
        GetDict()->SetIsChanged(true);
    }
    // Set even when no /T could be had, so GetTargetType still returns the new value.
    FTargetType = Value;
}
