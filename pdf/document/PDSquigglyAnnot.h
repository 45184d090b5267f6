#pragma once
// A squiggly markup annotation read from a document.

#include "PDMarkUpAnnot.h"

class TqzPDSquigglyAnnot : public TqzPDMarkUpAnnot {
public:
    TqzPDSquigglyAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotSquiggly;
    }
};
