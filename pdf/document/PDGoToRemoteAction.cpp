/*
 * Keeps the file, page number and new-window flag of a go-to action into another document. An
 * action made fresh owns an empty file specification and a destination; the page number is held
 * both in a member and as the first element of /D.
 */
#include "PDGoToRemoteAction.h"

#include "PDArray.h"
#include "PDFileSpec.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNumberCheck.h"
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
    // If /D is missing or is not an array, the number last held is returned.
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

void TqzPDGoToRemoteAction::SetPageNum(int32_t Value) {
    // Checked before anything is stored, so a rejected number leaves member and dictionary as they
    // were.
    if (Value < 0) throw ExBadNumber("Bad number: a remote page number " + std::to_string(Value) + " is negative");
    FPAgeNum = Value;
    TqzPDDictionary* d = OwnDict();
    if (!d) return;
    // Only the page is exchanged and the view after it stays: with Value 5, [2 /XYZ 0 700 1]
    // becomes [5 /XYZ 0 700 1].
    if (TqzPDArray* dest = AsPDArray(PDOwnEntry(*d, "D")); dest && dest->GetLength() > 0) {
        dest->SetValue(std::make_unique<TqzPDInteger>(Value), 0);
        dest->SetIsChanged(true);
        d->SetIsChanged(true);
    } else {
        // An absent or empty /D, or one that is no array, such as a named destination, is replaced
        // whole by [Value /Fit].
        auto fresh = std::make_unique<TqzPDArray>(d->GetParentDoc());
        fresh->Add(std::make_unique<TqzPDInteger>(Value));
        fresh->Add(std::make_unique<TqzPDName>("Fit"));
        PutEntry("D", std::move(fresh));
    }
}
