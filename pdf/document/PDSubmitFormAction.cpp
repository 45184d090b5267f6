#include "PDSubmitFormAction.h"

#include "PDFileSpec.h"
#include "PDObjectAccess.h"

TqzPDSubmitFormAction::TqzPDSubmitFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                             TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionSubmitForm;
}

TqzPDSubmitFormAction::TqzPDSubmitFormAction() : TqzPDAction(TqzPDActionType::actionSubmitForm) {}

std::string TqzPDSubmitFormAction::GetURL() {
    TqzPDFileSpec* spec = ReadFileSpec(false);
    return spec ? spec->GetFileName() : std::string();
}

void TqzPDSubmitFormAction::SetURL(std::string_view Value) { WriteFileName(Value, true); }
