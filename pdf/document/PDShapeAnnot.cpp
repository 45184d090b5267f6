/*
 * Keeps the interior colour and border effect in fields backed by the annotation's dictionary.
 * Getters refresh the fields first; setters write the entry, then the field.
 */
#include "PDNumberCheck.h"
#include "PDShapeAnnot.h"

TqzPDShapeAnnot::TqzPDShapeAnnot(TqzPDAnnotType AType) {
    FAnnotType = AType;
    FInteriorColor.Value = {1, 1, 1, 0};
}

TqzPDShapeAnnot::TqzPDShapeAnnot(TqzPDAnnotType AType, TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                 TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = AType;
}

TqzPDColorValue TqzPDShapeAnnot::GetInteriorColor() {
    ReadColor("IC", FInteriorColor);
    return FInteriorColor;
}

void TqzPDShapeAnnot::SetInteriorColor(const TqzPDColorValue& AValue) {
    // The checked value, not the argument, is what gets written and stored.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "an interior colour");
    WriteColor("IC", Value);
    FInteriorColor = Value;
    // Comes last, so that the appearance is rebuilt from the new colour.
    RefreshAppearance();
}

double TqzPDShapeAnnot::GetIntensity() {
    // Intensity and cloudiness are read together, so either getter refreshes both fields.
    ReadBorderEffect(FIntensity, FIsCloudy);
    return FIntensity;
}

void TqzPDShapeAnnot::SetIntensity(double Value) {
    PDNumberCheck::Width(Value, "a border effect's intensity");
    WriteIntensity(Value);
    FIntensity = Value;
}

bool TqzPDShapeAnnot::GetIsCloudy() {
    ReadBorderEffect(FIntensity, FIsCloudy);
    return FIsCloudy;
}

void TqzPDShapeAnnot::SetIsCloudy(bool Value) {
    WriteCloudy(Value);
    FIsCloudy = Value;
}
