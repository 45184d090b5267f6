#pragma once
// Launch an application or open a file (/S /Launch, /F, /Win, /NewWindow).
// Kept as data only: the viewer decides whether anything may be launched.

#include "PDAction.h"

#include <string>

enum class TqzLaunchActionType : uint8_t { ltOpen, ltPrint };

class TqzPDLaunchAction : public TqzPDAction {
public:
    TqzPDLaunchAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDLaunchAction();

    // /F, read afresh at every read; written only where /F exists.
    std::string GetApplicationToLaunch();
    void SetApplicationToLaunch(std::string_view Value);
    // /Win /P and /Win /D.
    std::string GetApplicationParameter();
    void SetApplicationParameter(std::string_view Value);
    std::string GetDefaultDirectory();
    void SetDefaultDirectory(std::string_view Value);
    // /Win /O: "open" or "print"; any other text keeps the stored value.
    TqzLaunchActionType GetLaunchActionType();
    void SetLaunchActionType(TqzLaunchActionType Value);
    bool GetOpenInNewWindow();
    void SetOpenInNewWindow(bool Value);

private:
    std::string WinText(std::string_view AKey, std::string& AKept);
    void SetWinText(std::string_view AKey, std::string_view Value, std::string& AKept);

    bool FOpenInNewWindow = false;
    TqzLaunchActionType FLaunchActionType = TqzLaunchActionType::ltOpen;
    std::string FApplicationParameter;
    std::string FDefaultDirectory;
};
