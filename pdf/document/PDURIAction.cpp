/*
 * Reads the URI from the action's dictionary where it holds one, and otherwise from a member that
 * the setter keeps in step.
 */
#include "PDURIAction.h"

#include "PDObjectAccess.h"

TqzPDURIAction::TqzPDURIAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                               TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionURI;
}

TqzPDURIAction::TqzPDURIAction() : TqzPDAction(TqzPDActionType::actionURI) {}

TqzPDURIAction::TqzPDURIAction(std::string_view AURI) : TqzPDAction(TqzPDActionType::actionURI), FURI(AURI) {}

const std::string& TqzPDURIAction::GetURI() {
    // A string under /URI refreshes FURI on each call; with no dictionary, a missing entry or
    // another type, the value kept so far is returned. The reference is to FURI itself, so a later
    // call may change it.
    if (TqzPDDictionary* d = GetDict())
        if (AsPDString(d->LookUp("URI"))) FURI = PDStringBytes(d->LookUp("URI"));
    return FURI;
}

void TqzPDURIAction::SetURI(std::string_view Value) {
    if (TqzPDDictionary* d = OwnDict()) d->SetKeyValue("URI", std::make_unique<TqzPDString>(std::string(Value)));
    FURI = Value;
}

bool TqzPDURIAction::GetTrackMousePointer() { return ReadBool("IsMap", FTrackMousePointer); }

void TqzPDURIAction::SetTrackMousePointer(bool Value) { WriteBool("IsMap", Value, FTrackMousePointer); }
