/*
 * Keeps the caret's symbol both in FSymbol and in the annotation's /Sy entry: the getter refreshes
 * the field from the dictionary before returning it, the setter writes both, and either
 * constructor tags the object as a caret.
 */
#include "PDCaretAnnot.h"

TqzPDCaretAnnot::TqzPDCaretAnnot() { FAnnotType = TqzPDAnnotType::annotCaret; }

TqzPDCaretAnnot::TqzPDCaretAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                 TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotCaret;
}

TqzCaretSymbol TqzPDCaretAnnot::GetCaretSymbol() {
    std::string name;
    if (ReadName("Sy", name)) {
        if (name == "P") FSymbol = TqzCaretSymbol::csParagraph;
        else if (name == "None") FSymbol = TqzCaretSymbol::csNone;
    }
    return FSymbol;
}

void TqzPDCaretAnnot::SetCaretSymbol(TqzCaretSymbol Value) {
    PutName("Sy", Value == TqzCaretSymbol::csParagraph ? "P" : "None");
    FSymbol = Value;
}
