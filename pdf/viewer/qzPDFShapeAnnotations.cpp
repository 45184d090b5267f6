/*
 * Gives line, circle and square annotations their properties by reading and writing the engine's
 * annotation objects. Calls go through the base class's access helpers, with a fallback value for
 * reads that find no fitting object. Line coordinates pass through Out and In, which convert
 * between points and the component's unit. Interior colours of all three kinds share InteriorOf
 * and SetInteriorOf, which must agree on how "no colour" is marked.
 */
#include "qzPDFShapeAnnotations.h"

#include "PDCircleAnnot.h"
#include "PDDictionary.h"
#include "PDLineAnnot.h"
#include "PDSquareAnnot.h"

#include <cmath>

namespace {

// An interior colour as the component reports it: none when marked
// transparent, or when a loaded annotation has no /IC (a new one is
// written with what it holds).
template <class T>
QColor InteriorOf(T& AAnnot) {
    // The transparent mark is tested first because SetInteriorOf leaves the old colour in place
    // when it sets the mark.
    if (AAnnot.GetTransparantInterior()) return {};
    const TqzPDColorValue c = AAnnot.GetInteriorColor();
    if (c.ColorSpace == TqzPDColorSpaceType::csNone && AAnnot.GetDict()) return {};
    return AnnotColorToQColor(c);
}

// No colour marks the interior transparent: a new annotation is then
// written without /IC, and a loaded one loses its /IC.
template <class T>
void SetInteriorOf(T& AAnnot, const QColor& AColor) {
    if (AColor.isValid()) {
        // Without clearing the mark, InteriorOf would go on reporting no colour after one was set.
        AAnnot.SetTransparantInterior(false);
        AAnnot.SetInteriorColor(QColorToAnnotColor(AColor));
        return;
    }
    AAnnot.SetTransparantInterior(true);
    // A new annotation has no dictionary, so the mark alone serves it; a loaded one is flagged as
    // changed only when an entry was really removed.
    if (TqzPDDictionary* d = AAnnot.GetDict(); d && d->LookUp("IC")) {
        d->Remove("IC");
        d->SetIsChanged(true);
    }
}

}  // namespace

// ---- line ------------------------------------------------------------------------

TqzPDFLineAnnotation::TqzPDFLineAnnotation() : TqzPDFAnnotation(std::make_unique<TqzPDLineAnnot>()) {}

void TqzPDFLineAnnotation::SetMeasurementUnit(TqzMeasurementUnit Value) {
    // Asked before the base class takes the new unit, so the answer belongs to the state before
    // the change. When it is true, the four numbers held are read as being in Value and replaced
    // by points.
    const bool convert = ConvertsOnApply();
    TqzPDFAnnotation::SetMeasurementUnit(Value);
    if (!convert) return;
    auto a = WriteAccess();
    auto* line = a.As<TqzPDLineAnnot>();
    if (!line) return;
    line->SetX1(MeasurementUnitToPoints(Value, line->GetX1()));
    line->SetX2(MeasurementUnitToPoints(Value, line->GetX2()));
    line->SetY1(MeasurementUnitToPoints(Value, line->GetY1()));
    line->SetY2(MeasurementUnitToPoints(Value, line->GetY2()));
}

double TqzPDFLineAnnotation::Coordinate(int AIndex) {
    auto a = Access();
    auto* line = a.As<TqzPDLineAnnot>();
    if (!line) return 0;
    // The order x1, y1, x2, y2 matches the cases in SetCoordinate; AIndex is not checked and must
    // be 0 to 3.
    const double points[4] = {line->GetX1(), line->GetY1(), line->GetX2(), line->GetY2()};
    return Out(points[AIndex]);
}

void TqzPDFLineAnnotation::SetCoordinate(int AIndex, double AValue) {
    auto a = WriteAccess();
    auto* line = a.As<TqzPDLineAnnot>();
    const double points = In(AValue);
    // Tested after the conversion, so a value that becomes infinite on the way to points is
    // dropped too, and the old coordinate stays.
    if (!line || !std::isfinite(points)) return;
    switch (AIndex) {
    case 0: line->SetX1(points); break;
    case 1: line->SetY1(points); break;
    case 2: line->SetX2(points); break;
    default: line->SetY2(points); break;
    }
}

// Four separate writes, not one: if XX2 is NaN, the other three coordinates change and the old X2
// stays.
void TqzPDFLineAnnotation::qzLine(double XX1, double YY1, double XX2, double YY2) {
    SetX1(XX1);
    SetY1(YY1);
    SetX2(XX2);
    SetY2(YY2);
}

namespace {

TqzLineStyle ComponentEnding(TqzLineStyle AEngine) {
    // Relies on laNone being the last ending the component knows. The setters do not map back, so
    // writing a value just read can replace a further engine ending with laSquare.
    return AEngine <= TqzLineStyle::laNone ? AEngine : TqzLineStyle::laSquare;
}

}  // namespace

TqzLineStyle TqzPDFLineAnnotation::GetLineBeginingStyle() {
    return ReadAs<TqzPDLineAnnot>(TqzLineStyle::laSquare,
                                  [](TqzPDLineAnnot& L) { return ComponentEnding(L.GetLineBeginningStyle()); });
}

void TqzPDFLineAnnotation::SetLineBeginingStyle(TqzLineStyle Value) {
    WriteAs<TqzPDLineAnnot>([&](TqzPDLineAnnot& L) { L.SetLineBeginningStyle(Value); });
}

TqzLineStyle TqzPDFLineAnnotation::GetLineEndingStyle() {
    return ReadAs<TqzPDLineAnnot>(TqzLineStyle::laSquare,
                                  [](TqzPDLineAnnot& L) { return ComponentEnding(L.GetLineEndingStyle()); });
}

void TqzPDFLineAnnotation::SetLineEndingStyle(TqzLineStyle Value) {
    WriteAs<TqzPDLineAnnot>([&](TqzPDLineAnnot& L) { L.SetLineEndingStyle(Value); });
}

QColor TqzPDFLineAnnotation::GetLineInteriorColor() {
    return ReadAs<TqzPDLineAnnot>(QColor(), [](TqzPDLineAnnot& L) { return InteriorOf(L); });
}

void TqzPDFLineAnnotation::SetLineInteriorColor(const QColor& Value) {
    WriteAs<TqzPDLineAnnot>([&](TqzPDLineAnnot& L) { SetInteriorOf(L, Value); });
}

// ---- circle and square -------------------------------------------------------------

TqzPDFCircleAnnotation::TqzPDFCircleAnnotation() : TqzPDFShapeAnnotation(std::make_unique<TqzPDCircleAnnot>()) {}

TqzPDFSquareAnnotation::TqzPDFSquareAnnotation() : TqzPDFShapeAnnotation(std::make_unique<TqzPDSquareAnnot>()) {}

QColor TqzPDFShapeAnnotation::ShapeInteriorColor(const QColor& ANone) {
    // ANone is only the fallback for a missing shape; a shape without an interior gives an invalid
    // colour, even for a square, whose fallback is yellow.
    return ReadAs<TqzPDShapeAnnot>(ANone, [](TqzPDShapeAnnot& S) { return InteriorOf(S); });
}

void TqzPDFShapeAnnotation::SetShapeInteriorColor(const QColor& Value) {
    WriteAs<TqzPDShapeAnnot>([&](TqzPDShapeAnnot& S) { SetInteriorOf(S, Value); });
}

bool TqzPDFShapeAnnotation::GetIsCloudy() {
    // False is also the answer when there is no shape to ask.
    return ReadAs<TqzPDShapeAnnot>(false, [](TqzPDShapeAnnot& S) { return S.GetIsCloudy(); });
}

void TqzPDFShapeAnnotation::SetIsCloudy(bool Value) {
    WriteAs<TqzPDShapeAnnot>([&](TqzPDShapeAnnot& S) { S.SetIsCloudy(Value); });
}

double TqzPDFShapeAnnotation::GetIntensity() {
    return ReadAs<TqzPDShapeAnnot>(0.0, [](TqzPDShapeAnnot& S) { return S.GetIntensity(); });
}

void TqzPDFShapeAnnotation::SetIntensity(double Value) {
    // Value is handed on as given, without the finiteness test that line coordinates get.
    WriteAs<TqzPDShapeAnnot>([&](TqzPDShapeAnnot& S) { S.SetIntensity(Value); });
}
