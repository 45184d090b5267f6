#pragma once
// An underline markup annotation read from a document.

#include "PDMarkUpAnnot.h"

class TqzPDUnderlineAnnot : public TqzPDMarkUpAnnot {
public:
    TqzPDUnderlineAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotUnderline;
    }
};
