#pragma once
// Go to a destination in an embedded file (/S /GoToE, /F, /NewWindow, /T).

#include "PDAction.h"

#include <string>

enum class TqzTargetType : uint8_t { ttParent, ttChild };

class TqzPDGoToEmbeddedAction : public TqzPDAction {
public:
    TqzPDGoToEmbeddedAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);

    // /F read afresh at every read; written only where /F exists.
    std::string GetFileName();
    void SetFileName(std::string_view Value);
    bool GetOpenInNewWindow();
    void SetOpenInNewWindow(bool Value);
    // /T /R: "C" child, "P" parent.
    TqzTargetType GetTargetType();
    void SetTargetType(TqzTargetType Value);

private:
    bool FOpenInNewWindow = false;
    TqzTargetType FTargetType = TqzTargetType::ttParent;
};
