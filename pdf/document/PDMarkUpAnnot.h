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

    // The eight numbers of the first quadrilateral as comma text, y from the
    // top of the page: loaded, read from /QuadPoints; new, as last set.
    const std::string& GetQuadPoints();
    // One quadrilateral, y from the top of the page. Loaded, the first eight
    // numbers of /QuadPoints (made when missing) take it in PDF space.
    void SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3, double AFX4,
                       double AFY4);

private:
    std::string FQuadPoints;
};
