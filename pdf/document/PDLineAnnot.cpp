/*
 * Keeps a line annotation's properties in step with its dictionary. Getters try the dictionary
 * entry first and fall back on the member; setters update both and then refresh the appearance.
 * The four end point accessors share Coordinate and SetCoordinate, which take an index into /L: 0
 * and 2 are x, 1 and 3 are y.
 */
#include "PDLineAnnot.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDObjectAccess.h"
#include "PDInteger.h"
#include "PDNumberCheck.h"
#include "PDReal.h"
#include "PDValues.h"

TqzPDLineAnnot::TqzPDLineAnnot() {
    FAnnotType = TqzPDAnnotType::annotLine;
    FInteriorColor.Value = {1, 1, 1, 0};
}

TqzPDLineAnnot::TqzPDLineAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotLine;
}

TqzPDColorValue TqzPDLineAnnot::GetInteriorColor() {
    ReadColor("IC", FInteriorColor);
    return FInteriorColor;
}

void TqzPDLineAnnot::SetInteriorColor(const TqzPDColorValue& AValue) {
    // The value returned by the check, not the argument, is what gets written and kept.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "an interior colour");
    WriteColor("IC", Value);
    FInteriorColor = Value;
    RefreshAppearance();
}

TqzLineStyle TqzPDLineAnnot::GetLineBeginningStyle() {
    ReadLineEnding(0, FLineBeginningStyle);
    return FLineBeginningStyle;
}

void TqzPDLineAnnot::SetLineBeginningStyle(TqzLineStyle Value) {
    WriteLineEnding(0, Value);
    FLineBeginningStyle = Value;
    RefreshAppearance();
}

TqzLineStyle TqzPDLineAnnot::GetLineEndingStyle() {
    ReadLineEnding(1, FLineEndingStyle);
    return FLineEndingStyle;
}

void TqzPDLineAnnot::SetLineEndingStyle(TqzLineStyle Value) {
    WriteLineEnding(1, Value);
    FLineEndingStyle = Value;
    RefreshAppearance();
}

double TqzPDLineAnnot::GetLeaderLines() {
    if (!FLeaderLinesRead) {
        // Set before the read so that a missing /LL is not looked up again; FLeaderLines then
        // keeps its default of -1.
        FLeaderLinesRead = true;
        ReadNumber("LL", FLeaderLines);
    }
    return FLeaderLines;
}

void TqzPDLineAnnot::SetLeaderLines(double Value) {
    PDNumberCheck::Coordinate(Value, "a leader line's length");
    FLeaderLines = Value;
    // Without this, the first GetLeaderLines after a set would go to the dictionary again.
    FLeaderLinesRead = true;
    PutReal("LL", Value);
    RefreshAppearance();
}

double TqzPDLineAnnot::Coordinate(int AIndex, double AKept) {
    auto* l = PDAs<TqzPDArray>(Entry("L"));
    return l ? l->NumberAt(AIndex, AKept) : AKept;
}

// Odd indexes are flipped for /L: on a page 792 high, y 100 is stored as 692, and GetY2 then
// returns 692. AKept holds the unflipped 100, which is what a line without a dictionary reads
// back. An /L too short for AIndex is not extended.
void TqzPDLineAnnot::SetCoordinate(int AIndex, double AValue, double& AKept) {
    PDNumberCheck::Coordinate(AValue, "a line's end point");
    AKept = AValue;
    TqzPDDictionary* dict = GetDict();
    // An /L named by reference may be other annotations' too: this line
    // gets its own before it moves.
    auto* l = dict ? PDAs<TqzPDArray>(PDOwnEntry(*dict, "L")) : nullptr;
    if (!l || AIndex >= l->GetLength()) return;
    // y is given from the top of the page.
    l->SetValue(std::make_unique<TqzPDReal>(AIndex % 2 ? PageHeight() - AValue : AValue), AIndex);
    l->SetIsChanged(true);
    MarkChanged();
    RefreshAppearance();
}
