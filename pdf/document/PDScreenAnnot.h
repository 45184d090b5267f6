#pragma once
// A screen annotation: a region where media plays; nothing of its own.

#include "PDAnnot.h"

class TqzPDScreenAnnot : public TqzPDAnnot {
public:
    TqzPDScreenAnnot() { FAnnotType = TqzPDAnnotType::annotScreen; }
    TqzPDScreenAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotScreen;
    }
};
