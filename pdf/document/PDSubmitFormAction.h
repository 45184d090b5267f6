#pragma once
// Submit the form's fields (/S /SubmitForm, /F). The format is /Flags:
// ExportFormat (4) HTML, XFDF (32) XML, neither FDF.

#include "PDAction.h"

#include <string>

enum class TqzFormSubmitFormat : uint8_t { fsfHTML, fsfFDF, fsfXML };

class TqzPDSubmitFormAction : public TqzPDAction {
public:
    TqzPDSubmitFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDSubmitFormAction();

    std::string GetURL();
    void SetURL(std::string_view Value);
    // Loaded, read from /Flags and written there (its other bits kept).
    TqzFormSubmitFormat GetFormat();
    void SetFormat(TqzFormSubmitFormat Value);

private:
    TqzFormSubmitFormat FFormat = TqzFormSubmitFormat::fsfHTML;
};
