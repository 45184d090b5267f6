#pragma once
// Go to a destination in another file (/S /GoToR, /F, /D, /NewWindow). The
// page number is stored for the builder, which writes it as the first
// element of the destination array.

#include "PDAction.h"
#include "PDDestination.h"

#include <string>

class TqzPDGoToRemoteAction : public TqzPDAction {
public:
    TqzPDGoToRemoteAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDGoToRemoteAction();
    explicit TqzPDGoToRemoteAction(std::unique_ptr<TqzPDDestination> ADestination);

    // /F as a string or file spec, read once; a missing /F is added.
    std::string GetFileName();
    void SetFileName(std::string_view Value);
    bool GetOpenInNewWindow();
    void SetOpenInNewWindow(bool Value);
    // A file's /D names the page by number: read from there when present.
    int32_t GetPageNum();
    // Loaded, element 0 of /D (a destination of the page alone when /D is
    // no array). A negative page raises ExBadNumber.
    void SetPageNum(int32_t Value);

private:
    bool FOpenInNewWindow = false;
    int32_t FPAgeNum = 0;
};
