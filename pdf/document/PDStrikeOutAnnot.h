#pragma once
// A strike-out markup annotation read from a document.

#include "PDMarkUpAnnot.h"

class TqzPDStrikeOutAnnot : public TqzPDMarkUpAnnot {
public:
    TqzPDStrikeOutAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotStrikeOut;
    }
};
