#include "PDGoToRemoteAction.h"

#include "PDFileSpec.h"
#include "PDObjectAccess.h"

TqzPDGoToRemoteAction::TqzPDGoToRemoteAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                             TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionGoToR;
}

TqzPDGoToRemoteAction::TqzPDGoToRemoteAction()
    : TqzPDGoToRemoteAction(std::make_unique<TqzPDDestination>()) {}

TqzPDGoToRemoteAction::TqzPDGoToRemoteAction(std::unique_ptr<TqzPDDestination> ADestination)
    : TqzPDAction(TqzPDActionType::actionGoToR) {
    FViewDestination = std::move(ADestination);
    FFileSpec = std::make_unique<TqzPDFileSpec>();
}

int32_t TqzPDGoToRemoteAction::GetPageNum() {
    if (TqzPDDictionary* d = GetDict())
        if (TqzPDArray* dest = AsPDArray(d->LookUp("D"))) PDIntegerValue(dest->Get(0), FPAgeNum);
    return FPAgeNum;
}

std::string TqzPDGoToRemoteAction::GetFileName() {
    TqzPDFileSpec* spec = ReadFileSpec(false);
    return spec ? spec->GetFileName() : std::string();
}

void TqzPDGoToRemoteAction::SetFileName(std::string_view Value) { WriteFileName(Value, true); }

bool TqzPDGoToRemoteAction::GetOpenInNewWindow() { return ReadBool("NewWindow", FOpenInNewWindow); }

void TqzPDGoToRemoteAction::SetOpenInNewWindow(bool Value) { WriteBool("NewWindow", Value, FOpenInNewWindow); }
