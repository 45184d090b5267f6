#pragma once
// A script (/S /JavaScript, /JS), kept as data: the engine never runs it.

#include "PDAction.h"

#include <string>

class TqzPDJavaScriptAction : public TqzPDAction {
public:
    TqzPDJavaScriptAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDJavaScriptAction();

    // A /JS string's bytes, or a /JS stream's data up to a bounded size.
    const std::string& GetJavaScript();
    void SetJavaScript(std::string_view Value);

private:
    std::string FJavaScript;
};
