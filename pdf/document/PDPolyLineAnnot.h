#pragma once
// A polyline annotation: open vertices with line endings. Vertices are
// comma text; read back as /Vertices holds them (y from the bottom), set
// with y from the top of the page.

#include "PDAnnot.h"

enum class TqzPolyLineIntent : uint8_t { itPolyLineDimension, itNone };

class TqzPDPolyLineAnnot : public TqzPDAnnot {
public:
    TqzPDPolyLineAnnot();
    TqzPDPolyLineAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    TqzPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqzPDColorValue& Value);
    TqzLineStyle GetLineBeginningStyle();
    void SetLineBeginningStyle(TqzLineStyle Value);
    TqzLineStyle GetLineEndingStyle();
    void SetLineEndingStyle(TqzLineStyle Value);
    // /IT "PolyLineDimension"; loaded, anything else (or none) is itNone.
    // Setting itNone removes /IT.
    TqzPolyLineIntent GetIntent();
    void SetIntent(TqzPolyLineIntent Value);
    // Loaded: /IC missing or empty. Setting true removes /IC; false writes
    // the interior colour when /IC has none.
    bool GetTransparantInterior() { return ReadTransparentInterior(FTransparantInterior); }
    void SetTransparantInterior(bool Value) {
        WriteTransparentInterior(Value, FTransparantInterior, GetInteriorColor());
    }

    std::string GetVertices();
    // A text item that is not a number raises EConvertError (the text is
    // kept all the same).
    void SetVertices(std::string_view AVertices);

private:
    TqzPDColorValue FInteriorColor;
    std::string FVertices;
    TqzPolyLineIntent FIntent = TqzPolyLineIntent::itNone;
    TqzLineStyle FLineBeginningStyle = TqzLineStyle::laNone;
    TqzLineStyle FLineEndingStyle = TqzLineStyle::laNone;
    bool FTransparantInterior = false;
};
