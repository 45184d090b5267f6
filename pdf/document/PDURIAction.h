#pragma once
// Resolve a URI (/S /URI, /URI, /IsMap). The URI is kept as the bytes of
// the file (7-bit ASCII by the standard), never as text to convert.

#include "PDAction.h"

#include <string>

class TqzPDURIAction : public TqzPDAction {
public:
    TqzPDURIAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDURIAction();
    explicit TqzPDURIAction(std::string_view AURI);

    const std::string& GetURI();
    // Written as a literal string of the bytes.
    void SetURI(std::string_view Value);
    bool GetTrackMousePointer();
    void SetTrackMousePointer(bool Value);

private:
    std::string FURI;
    bool FTrackMousePointer = false;
};
