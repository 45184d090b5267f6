/*
 * Keeps four coordinates in step with an optional PDF array. The setters store the double first,
 * then pass it to WriteThrough, which marks the array changed and updates the matching element.
 * Later changes made directly in the array do not reach the stored doubles. The array must outlive
 * any setter call on a rectangle bound to it.
 */
#include "PDRect.h"

#include "PDArray.h"
#include "PDInteger.h"
#include "PDReal.h"
#include "PDValues.h"

#include <algorithm>
#include <cmath>

TqzPDRect::TqzPDRect(TqzPDArray* ArrayObject) : FBaseObject(ArrayObject) {
    if (!ArrayObject) return;
    FLeft = ArrayObject->NumberAt(0, 0);
    FTop = ArrayObject->NumberAt(1, 0);
    FRight = ArrayObject->NumberAt(2, 0);
    FBottom = ArrayObject->NumberAt(3, 0);
}

TqzPDRect::TqzPDRect(double ALeft, double ATop, double ARight, double ABottom) {
    SetValues(ALeft, ATop, ARight, ABottom);
}

void TqzPDRect::WriteThrough(int AIndex, double AValue) {
    // A short array is not extended: with three elements, SetBottom changes the rectangle alone.
    if (!FBaseObject || AIndex >= FBaseObject->GetLength()) return;
    // A number changed in place leaves the array looking untouched: mark it,
    // so an incremental save writes the new rectangle.
    FBaseObject->SetIsChanged(true);
    TqzPDBaseObject* element = FBaseObject->Get(AIndex);
    if (auto* r = PDAs<TqzPDReal>(element)) {
        r->SetValue(AValue);
        return;
    }
    const double rounded = std::nearbyint(AValue);  // ties to even in the default mode
    // Clamping comes before the cast because converting an out-of-range double to int32_t is
    // undefined; 3e9 is stored as 2147483647.
    const auto value = static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
    // The array loses the fraction that the field keeps: after SetLeft(10.6) an integer element
    // holds 11 while FLeft stays 10.6.
    if (auto* i = PDAs<TqzPDInteger>(element)) i->SetValue(value);
    else FBaseObject->SetValue(std::make_unique<TqzPDInteger>(value), AIndex);
}

void TqzPDRect::SetLeft(double Value) {
    FLeft = Value;
    FIsValid = true;
    WriteThrough(0, Value);
}

void TqzPDRect::SetTop(double Value) {
    FTop = Value;
    FIsValid = true;
    WriteThrough(1, Value);
}

void TqzPDRect::SetRight(double Value) {
    FRight = Value;
    FIsValid = true;
    WriteThrough(2, Value);
}

void TqzPDRect::SetBottom(double Value) {
    FBottom = Value;
    FIsValid = true;
    WriteThrough(3, Value);
}

void TqzPDRect::SetValues(double ALeft, double ATop, double ARight, double ABottom) {
    SetLeft(ALeft);
    SetTop(ATop);
    SetRight(ARight);
    SetBottom(ABottom);
}

void TqzPDRect::Assign(const TqzObject* Source) {
    // Writes into this rectangle's own array, if it has one; the source's binding is not taken
    // over.
    if (auto* r = dynamic_cast<const TqzPDRect*>(Source)) SetValues(r->FLeft, r->FTop, r->FRight, r->FBottom);
}

std::unique_ptr<TqzPDRect> TqzPDRect::Clone() const {
    return std::make_unique<TqzPDRect>(FLeft, FTop, FRight, FBottom);
}
