/*
 * Keeps a polygon annotation's line endings, vertices and intent in step with its dictionary, on
 * top of what the shape base class does. Getters read the entry into a field and return the field;
 * setters update both.
 */
#include "PDPolygonAnnot.h"

TqzPDPolygonAnnot::TqzPDPolygonAnnot() : TqzPDShapeAnnot(TqzPDAnnotType::annotPolygon) {}

TqzPDPolygonAnnot::TqzPDPolygonAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                     TqzPDBaseObject* ABaseObject)
    : TqzPDShapeAnnot(TqzPDAnnotType::annotPolygon, AParentDoc, AParentElement, ABaseObject) {}

TqzLineStyle TqzPDPolygonAnnot::GetLineBeginningStyle() {
    ReadLineEnding(0, FLineBeginningStyle);
    return FLineBeginningStyle;
}

void TqzPDPolygonAnnot::SetLineBeginningStyle(TqzLineStyle Value) {
    WriteLineEnding(0, Value);
    FLineBeginningStyle = Value;
}

TqzLineStyle TqzPDPolygonAnnot::GetLineEndingStyle() {
    ReadLineEnding(1, FLineEndingStyle);
    return FLineEndingStyle;
}

void TqzPDPolygonAnnot::SetLineEndingStyle(TqzLineStyle Value) {
    WriteLineEnding(1, Value);
    FLineEndingStyle = Value;
}

std::string TqzPDPolygonAnnot::GetVertices() {
    // With a dictionary, its vertices replace the field on each call; without one, the text last
    // set is returned.
    if (GetDict()) FVertices = ReadVerticesText();
    return FVertices;
}

void TqzPDPolygonAnnot::SetVertices(std::string_view AVertices) {
    FVertices = AVertices;
    WriteVerticesText(AVertices);
    RefreshAppearance();
}

TqzPolygonIntent TqzPDPolygonAnnot::GetIntent() {
    std::string name;
    if (ReadName("IT", name)) {
        // A missing or unknown name leaves the field alone, so the previous intent is returned.
        if (name == "PolygonCloud") FIntent = TqzPolygonIntent::itPolygonCloud;
        else if (name == "PolygonDimension") FIntent = TqzPolygonIntent::itPolygonDimension;
    }
    return FIntent;
}

void TqzPDPolygonAnnot::SetIntent(TqzPolygonIntent Value) {
    FIntent = Value;
    // Any value other than itPolygonCloud is written as PolygonDimension; no value removes /IT.
    PutName("IT", Value == TqzPolygonIntent::itPolygonCloud ? "PolygonCloud" : "PolygonDimension");
}
