#pragma once
// Text markup: one quadrilateral over a run of page text, drawn as a
// highlight, an underline, a squiggly underline or a strike-out. A new
// markup annotation is always this class, its type choosing the subtype;
// the four subclasses fix the type of one read from a document.

#include "PDAnnot.h"

enum class TqzMarkUpType : uint8_t { maHighlight, maUnderline, maSquiggly, maStrikeOut };

class TqzPDMarkUpAnnot : public TqzPDAnnot {
public:
    explicit TqzPDMarkUpAnnot(TqzMarkUpType AMarkupType);
    TqzPDMarkUpAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    // The eight numbers last set, as comma text (the dictionary is not read).
    const std::string& GetQuadPoints() const { return FQuadPoints; }
    // One quadrilateral, y from the top of the page. An existing
    // /QuadPoints takes the first eight numbers in PDF space.
    void SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3, double AFX4,
                       double AFY4);

private:
    std::string FQuadPoints;
};
