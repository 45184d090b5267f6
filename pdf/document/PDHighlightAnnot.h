#pragma once
// A highlight markup annotation read from a document.

#include "PDMarkUpAnnot.h"

class TqzPDHighlightAnnot : public TqzPDMarkUpAnnot {
public:
    TqzPDHighlightAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject) {
        FAnnotType = TqzPDAnnotType::annotHighlight;
    }
};
