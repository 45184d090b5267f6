/*
 * Turns a PDF object into the image, form or PostScript object that its dictionary's subtype calls
 * for. Callers must check the result, since a null object, one without a dictionary and an unknown
 * subtype all yield nullptr.
 */
#include "PDXObject.h"

#include "PDForm.h"

#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDImage.h"
#include "PDName.h"
#include "PDValues.h"

TqzPDDictionary* TqzPDXObject::StreamDict() const {
    auto* s = PDAs<TqzPDStream>(FBaseObject);
    return s ? s->GetDict() : nullptr;
}

std::unique_ptr<TqzPDXObject> TqzPDXObject::MakeXObject(TqzPDResourceServices* AResources,
                                                        TqzPDBaseObject* AXObjectDict,
                                                        std::string_view ATagName,
                                                        TqzPDDocumentServices* ADoc) {
    if (!AXObjectDict) return nullptr;
    TqzPDDictionary* dict = nullptr;
    // A stream's entries sit in its own dictionary, while a bare dictionary is read directly.
    if (auto* s = PDAs<TqzPDStream>(AXObjectDict))
        dict = s->GetDict();
    else
        dict = PDAs<TqzPDDictionary>(AXObjectDict);
    if (!dict) return nullptr;
    // An appearance stream's own streams may leave /Subtype out: they are
    // forms, taken at once and without a tag name.
    if (!dict->LookUp("Subtype") && AResources && AResources->IsAppearanceStream() &&
        PDAs<TqzPDStream>(AXObjectDict)) {
        auto form = std::make_unique<TqzPDForm>(ADoc, AResources, AXObjectDict);
        // FSubType starts as xtImage, so a form left unset would report itself as an image.
        form->SetSubType(xtForm);
        return form;
    }
    auto* subtype = dict->NameEntry("Subtype");
    if (!subtype) return nullptr;
    std::unique_ptr<TqzPDXObject> x;
    if (subtype->GetValue() == "Image") {
        x = std::make_unique<TqzPDImage>(AResources, AXObjectDict);
        x->SetSubType(xtImage);
    } else if (subtype->GetValue() == "Form" && TqzPDForm::IsFormStream(AXObjectDict)) {
        // A /Form that fails IsFormStream matches no later branch either and ends in nullptr.
        x = std::make_unique<TqzPDForm>(ADoc, AResources, AXObjectDict);
        x->SetSubType(xtForm);
    } else if (subtype->GetValue() == "PS") {
        x = std::make_unique<TqzPDPostScript>(AResources, AXObjectDict);
        x->SetSubType(xtPostScript);
    } else {
        return nullptr;
    }
    // The appearance-stream form has returned before this step, so its tag stays empty and IsName
    // matches it only for an empty name.
    x->FTagName = ATagName;
    return x;
}
