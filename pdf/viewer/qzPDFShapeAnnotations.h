#pragma once
// Line, circle and square annotations of the component. Interior colours
// read as an invalid QColor when the annotation has none (a loaded one
// without /IC, or one marked transparent); writing an invalid colour marks
// the interior transparent, so none is written.

#include "qzPDFAnnotation.h"

class TqzPDLineAnnot;
class TqzPDShapeAnnot;

class TqzPDFLineAnnotation : public TqzPDFAnnotation {
public:
    TqzPDFLineAnnotation();
    explicit TqzPDFLineAnnotation(TqzPDAnnot* AObject) : TqzPDFAnnotation(AObject) {}

    void SetMeasurementUnit(TqzMeasurementUnit Value) override;

    // The end points (a loaded line's y as /L holds it, from the bottom;
    // a new line's from the top of the page).
    double GetX1() { return Coordinate(0); }
    double GetY1() { return Coordinate(1); }
    double GetX2() { return Coordinate(2); }
    double GetY2() { return Coordinate(3); }
    void SetX1(double Value) { SetCoordinate(0, Value); }
    void SetY1(double Value) { SetCoordinate(1, Value); }
    void SetX2(double Value) { SetCoordinate(2, Value); }
    void SetY2(double Value) { SetCoordinate(3, Value); }
    void qzLine(double XX1, double YY1, double XX2, double YY2);
    // laSquare .. laNone; the engine's further endings read as laSquare.
    TqzLineStyle GetLineBeginingStyle();
    void SetLineBeginingStyle(TqzLineStyle Value);
    TqzLineStyle GetLineEndingStyle();
    void SetLineEndingStyle(TqzLineStyle Value);
    QColor GetLineInteriorColor();
    void SetLineInteriorColor(const QColor& Value);

private:
    double Coordinate(int AIndex);
    void SetCoordinate(int AIndex, double AValue);
};

// What circles and squares share.
class TqzPDFShapeAnnotation : public TqzPDFAnnotation {
public:
    bool GetIsCloudy();
    void SetIsCloudy(bool Value);
    double GetIntensity();
    void SetIntensity(double Value);

protected:
    using TqzPDFAnnotation::TqzPDFAnnotation;
    QColor ShapeInteriorColor(const QColor& ANone);
    void SetShapeInteriorColor(const QColor& Value);
};

class TqzPDFCircleAnnotation : public TqzPDFShapeAnnotation {
public:
    TqzPDFCircleAnnotation();
    explicit TqzPDFCircleAnnotation(TqzPDAnnot* AObject) : TqzPDFShapeAnnotation(AObject) {}

    QColor GetCircleInteriorColor() { return ShapeInteriorColor(QColor()); }
    void SetCircleInteriorColor(const QColor& Value) { SetShapeInteriorColor(Value); }
};

class TqzPDFSquareAnnotation : public TqzPDFShapeAnnotation {
public:
    TqzPDFSquareAnnotation();
    explicit TqzPDFSquareAnnotation(TqzPDAnnot* AObject) : TqzPDFShapeAnnotation(AObject) {}

    // Yellow without an annotation.
    QColor GetInteriorColor() { return ShapeInteriorColor(QColor(255, 255, 0)); }
    void SetInteriorColor(const QColor& Value) { SetShapeInteriorColor(Value); }
};
