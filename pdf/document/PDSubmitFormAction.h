#pragma once
// Submit the form's fields (/S /SubmitForm, /F). The format is the
// builder's business (/Flags); the property neither reads nor writes it.

#include "PDAction.h"

#include <string>

enum class TqzFormSubmitFormat : uint8_t { fsfHTML, fsfFDF, fsfXML };

class TqzPDSubmitFormAction : public TqzPDAction {
public:
    TqzPDSubmitFormAction(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    TqzPDSubmitFormAction();

    std::string GetURL();
    void SetURL(std::string_view Value);
    TqzFormSubmitFormat GetFormat() const { return FFormat; }
    void SetFormat(TqzFormSubmitFormat Value) { FFormat = Value; }

private:
    TqzFormSubmitFormat FFormat = TqzFormSubmitFormat::fsfHTML;
};
