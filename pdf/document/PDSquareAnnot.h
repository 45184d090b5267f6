/*
 * Fixes the annotation type to annotSquare in both constructors and leaves all other behaviour to
 * the shape base class.
 */
#pragma once
// A square (rectangle) annotation.

#include "PDShapeAnnot.h"

class TqzPDSquareAnnot : public TqzPDShapeAnnot {
public:
    TqzPDSquareAnnot() : TqzPDShapeAnnot(TqzPDAnnotType::annotSquare) {}
    TqzPDSquareAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDShapeAnnot(TqzPDAnnotType::annotSquare, AParentDoc, AParentElement, ABaseObject) {}
};
