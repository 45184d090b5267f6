/*
 * Reads and writes a polyline annotation's interior colour, line endings, vertices and intent,
 * keeping a field beside each dictionary entry. Getters refresh the field from the dictionary
 * before returning it, so the field is what remains when there is nothing to read. Setters for
 * colour, line endings and vertices write the entry and then rebuild the appearance, which
 * therefore comes last.
 */
#include "PDNumberCheck.h"
#include "PDPolyLineAnnot.h"

TqzPDPolyLineAnnot::TqzPDPolyLineAnnot() {
    FAnnotType = TqzPDAnnotType::annotPolyLine;
    FInteriorColor.Value = {1, 1, 1, 0};
}

TqzPDPolyLineAnnot::TqzPDPolyLineAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                       TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotPolyLine;
}

TqzPDColorValue TqzPDPolyLineAnnot::GetInteriorColor() {
    ReadColor("IC", FInteriorColor);
    return FInteriorColor;
}

void TqzPDPolyLineAnnot::SetInteriorColor(const TqzPDColorValue& AValue) {
    // The checked colour, not the argument, goes to both /IC and the field, so the two agree.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "an interior colour");
    WriteColor("IC", Value);
    FInteriorColor = Value;
    RefreshAppearance();
}

TqzLineStyle TqzPDPolyLineAnnot::GetLineBeginningStyle() {
    ReadLineEnding(0, FLineBeginningStyle);
    return FLineBeginningStyle;
}

void TqzPDPolyLineAnnot::SetLineBeginningStyle(TqzLineStyle Value) {
    WriteLineEnding(0, Value);
    FLineBeginningStyle = Value;
    RefreshAppearance();
}

TqzLineStyle TqzPDPolyLineAnnot::GetLineEndingStyle() {
    ReadLineEnding(1, FLineEndingStyle);
    return FLineEndingStyle;
}

void TqzPDPolyLineAnnot::SetLineEndingStyle(TqzLineStyle Value) {
    WriteLineEnding(1, Value);
    FLineEndingStyle = Value;
    RefreshAppearance();
}

std::string TqzPDPolyLineAnnot::GetVertices() {
    if (GetDict()) FVertices = ReadVerticesText();
    return FVertices;
}

void TqzPDPolyLineAnnot::SetVertices(std::string_view AVertices) {
    // Stored before the write: if a bad item raises there, the field already holds the text and
    // the appearance is not rebuilt.
    FVertices = AVertices;
    WriteVerticesText(AVertices);
    RefreshAppearance();
}

TqzPolyLineIntent TqzPDPolyLineAnnot::GetIntent() {
    if (GetDict()) {
        std::string name;
        // Decided afresh on each call, so an intent set earlier does not outlive a removed /IT.
        FIntent = ReadName("IT", name) && name == "PolyLineDimension" ? TqzPolyLineIntent::itPolyLineDimension
                                                                      : TqzPolyLineIntent::itNone;
    }
    return FIntent;
}

void TqzPDPolyLineAnnot::SetIntent(TqzPolyLineIntent Value) {
    FIntent = Value;
    if (Value == TqzPolyLineIntent::itPolyLineDimension) PutName("IT", "PolyLineDimension");
    else RemoveEntry("IT");
}
