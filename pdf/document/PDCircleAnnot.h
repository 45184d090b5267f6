/*
 * Adds only the annotation type to TqzPDShapeAnnot: both constructors, for a new circle and an
 * existing object, pass annotCircle.
 */
#pragma once
// A circle (ellipse) annotation.

#include "PDShapeAnnot.h"

class TqzPDCircleAnnot : public TqzPDShapeAnnot {
public:
    TqzPDCircleAnnot() : TqzPDShapeAnnot(TqzPDAnnotType::annotCircle) {}
    TqzPDCircleAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
        : TqzPDShapeAnnot(TqzPDAnnotType::annotCircle, AParentDoc, AParentElement, ABaseObject) {}
};
