#pragma once
// A line annotation: a segment from (X1, Y1) to (X2, Y2) with its two line
// endings and an interior colour for closed endings. The coordinates read
// back as /L holds them (y from the bottom); the setters take y from the
// top of the page.

#include "PDAnnot.h"

class TqzPDLineAnnot : public TqzPDAnnot {
public:
    // Both endings None, interior white (not transparent).
    TqzPDLineAnnot();
    TqzPDLineAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    TqzPDColorValue GetInteriorColor();
    void SetInteriorColor(const TqzPDColorValue& Value);
    TqzLineStyle GetLineBeginningStyle();
    void SetLineBeginningStyle(TqzLineStyle Value);
    TqzLineStyle GetLineEndingStyle();
    void SetLineEndingStyle(TqzLineStyle Value);
    double GetX1() { return Coordinate(0, FX1); }
    double GetY1() { return Coordinate(1, FY1); }
    double GetX2() { return Coordinate(2, FX2); }
    double GetY2() { return Coordinate(3, FY2); }
    void SetX1(double Value) { SetCoordinate(0, Value, FX1); }
    void SetY1(double Value) { SetCoordinate(1, Value, FY1); }
    void SetX2(double Value) { SetCoordinate(2, Value, FX2); }
    void SetY2(double Value) { SetCoordinate(3, Value, FY2); }
    // /LL when it is a number (read once), else the stored value.
    double GetLeaderLines();
    // Loaded, written as /LL.
    void SetLeaderLines(double Value);
    // No measure dictionary is read.
    TqzPDDictionary* GetMeasure() const { return nullptr; }
    // Loaded: /IC missing or empty. Setting true removes /IC; false writes
    // the interior colour when /IC has none.
    bool GetTransparantInterior() { return ReadTransparentInterior(FTransparantInterior); }
    void SetTransparantInterior(bool Value) {
        WriteTransparentInterior(Value, FTransparantInterior, GetInteriorColor());
    }

private:
    double Coordinate(int AIndex, double AKept);
    void SetCoordinate(int AIndex, double AValue, double& AKept);

    TqzPDColorValue FInteriorColor;
    double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    TqzLineStyle FLineBeginningStyle = TqzLineStyle::laNone;
    TqzLineStyle FLineEndingStyle = TqzLineStyle::laNone;
    double FLeaderLines = -1;
    bool FLeaderLinesRead = false;
    bool FTransparantInterior = false;
};
