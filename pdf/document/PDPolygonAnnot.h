#pragma once
// A polygon annotation: closed vertices with line endings, and the
// interior colour and border effect of the shapes.

#include "PDShapeAnnot.h"

enum class TqzPolygonIntent : uint8_t { itPolygonCloud, itPolygonDimension };

class TqzPDPolygonAnnot : public TqzPDShapeAnnot {
public:
    TqzPDPolygonAnnot();
    TqzPDPolygonAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    TqzLineStyle GetLineBeginningStyle();
    void SetLineBeginningStyle(TqzLineStyle Value);
    TqzLineStyle GetLineEndingStyle();
    void SetLineEndingStyle(TqzLineStyle Value);
    // /IT: "PolygonCloud" or "PolygonDimension"; other names and a missing
    // /IT keep the stored intent.
    TqzPolygonIntent GetIntent();
    void SetIntent(TqzPolygonIntent Value);

    std::string GetVertices();
    void SetVertices(std::string_view AVertices);

private:
    std::string FVertices;
    TqzPolygonIntent FIntent = TqzPolygonIntent::itPolygonCloud;
    TqzLineStyle FLineBeginningStyle = TqzLineStyle::laNone;
    TqzLineStyle FLineEndingStyle = TqzLineStyle::laNone;
};
