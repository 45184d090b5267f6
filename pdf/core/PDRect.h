#pragma once
// A rectangle as a PDF array holds it: elements 0 to 3 are Left, Top, Right
// and Bottom in that order (so Top holds the lower-left y). It may be bound
// to the array it was read from; the setters then write through into it.
// Nothing reorders or normalises the values.

#include "qzObject.h"

#include <memory>

class TqzPDArray;

class TqzPDRect : public TqzObject {
public:
    // -1 everywhere, not valid, no array.
    TqzPDRect() = default;
    // Reads elements 0 to 3 (references resolved; numbers only, else 0) and
    // keeps the array; not valid until a setter runs.
    explicit TqzPDRect(TqzPDArray* ArrayObject);
    // Through the setters: valid, no array.
    TqzPDRect(double ALeft, double ATop, double ARight, double ABottom);

    double GetLeft() const { return FLeft; }
    double GetTop() const { return FTop; }
    double GetRight() const { return FRight; }
    double GetBottom() const { return FBottom; }
    // Each stores the value, marks the rectangle valid and writes the
    // matching array element: a real takes the value, anything else the
    // nearest integer (a half to the even neighbour).
    void SetLeft(double Value);
    void SetTop(double Value);
    void SetRight(double Value);
    void SetBottom(double Value);
    void SetValues(double ALeft, double ATop, double ARight, double ABottom);
    // Takes the four values of a rectangle through the setters; other
    // sources are ignored.
    void Assign(const TqzObject* Source);
    // Valid, unbound.
    std::unique_ptr<TqzPDRect> Clone() const;
    TqzPDArray* GetArray() const { return FBaseObject; }
    bool GetIsValid() const { return FIsValid; }

private:
    void WriteThrough(int AIndex, double AValue);

    TqzPDArray* FBaseObject = nullptr;  // not owned
    double FLeft = -1, FTop = -1, FRight = -1, FBottom = -1;
    bool FIsValid = false;
};
