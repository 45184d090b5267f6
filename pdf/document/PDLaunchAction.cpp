/*
 * Maps a launch action's properties onto its dictionary, with a member behind each /Win value and
 * the window flag. Getters refresh the member from the dictionary when a usable entry is there and
 * otherwise return what it holds; setters write both. The /Win texts all pass through WinText and
 * SetWinText, while the file name goes through the file spec helpers of the base class.
 */
#include "PDLaunchAction.h"

#include "PDDocInfo.h"
#include "PDFileSpec.h"
#include "PDObjectAccess.h"

TqzPDLaunchAction::TqzPDLaunchAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject,
                                     TqzPDElement* AParentElement)
    : TqzPDAction(AParentDoc, ABaseObject, AParentElement) {
    FActionType = TqzPDActionType::actionLaunch;
}

TqzPDLaunchAction::TqzPDLaunchAction() : TqzPDAction(TqzPDActionType::actionLaunch) {
    FFileSpec = std::make_unique<TqzPDFileSpec>();
}

std::string TqzPDLaunchAction::GetApplicationToLaunch() {
    TqzPDFileSpec* spec = ReadFileSpec(true);
    return spec ? spec->GetFileName() : std::string();
}

void TqzPDLaunchAction::SetApplicationToLaunch(std::string_view Value) { WriteFileName(Value, false); }

// AKept is both the fallback and the cache: a string found under AKey overwrites it, while a
// missing /Win or an entry of another type leaves it alone.
std::string TqzPDLaunchAction::WinText(std::string_view AKey, std::string& AKept) {
    if (TqzPDDictionary* win = SubDict("Win", false))
        if (AsPDString(win->LookUp(AKey))) AKept = PDFStringToUTF8(win->LookUp(AKey));
    return AKept;
}

void TqzPDLaunchAction::SetWinText(std::string_view AKey, std::string_view Value, std::string& AKept) {
    if (TqzPDDictionary* win = SubDict("Win", true)) {
        SetPDTextEntry(*win, AKey, Value);
        // The action's own dictionary is marked as well, because the edit was made in the /Win
        // dictionary below it.
        GetDict()->SetIsChanged(true);
    }
    AKept = Value;
}

std::string TqzPDLaunchAction::GetApplicationParameter() { return WinText("P", FApplicationParameter); }

void TqzPDLaunchAction::SetApplicationParameter(std::string_view Value) {
    SetWinText("P", Value, FApplicationParameter);
}

std::string TqzPDLaunchAction::GetDefaultDirectory() { return WinText("D", FDefaultDirectory); }

void TqzPDLaunchAction::SetDefaultDirectory(std::string_view Value) { SetWinText("D", Value, FDefaultDirectory); }

TqzLaunchActionType TqzPDLaunchAction::GetLaunchActionType() {
    std::string operation;
    // The local starts empty, so a missing /O matches neither name and the stored type stands. The
    // comparison is case-sensitive: "Print" changes nothing.
    WinText("O", operation);
    if (operation == "open") FLaunchActionType = TqzLaunchActionType::ltOpen;
    else if (operation == "print") FLaunchActionType = TqzLaunchActionType::ltPrint;
    return FLaunchActionType;
}

void TqzPDLaunchAction::SetLaunchActionType(TqzLaunchActionType Value) {
    if (TqzPDDictionary* win = SubDict("Win", true)) {
        // Written as a string because WinText accepts only strings on the way back.
        win->SetKeyValue("O", std::make_unique<TqzPDString>(Value == TqzLaunchActionType::ltPrint ? "print" : "open"));
        GetDict()->SetIsChanged(true);
    }
    FLaunchActionType = Value;
}

bool TqzPDLaunchAction::GetOpenInNewWindow() { return ReadBool("NewWindow", FOpenInNewWindow); }

void TqzPDLaunchAction::SetOpenInNewWindow(bool Value) { WriteBool("NewWindow", Value, FOpenInNewWindow); }
