#pragma once
// An affine transformation [a b c d e f] = [M11 M12 M21 M22 Dx Dy]: a point
// (x, y) maps to (x·M11 + y·M21 + Dx, x·M12 + y·M22 + Dy).

#include "qzObject.h"

#include <memory>

class TqzPDArray;
class TqzPDBaseObject;

class TqzPDMatrix : public TqzObject {
public:
    // The identity.
    TqzPDMatrix() = default;
    TqzPDMatrix(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy);
    // The first six elements of an array of at least six (references
    // resolved; a real as a real, anything else as an integer); the identity
    // for anything else.
    explicit TqzPDMatrix(TqzPDBaseObject* ArrayObject);
    TqzPDMatrix(const TqzPDMatrix&) = default;
    TqzPDMatrix& operator=(const TqzPDMatrix&) = default;

    void SetValues(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy);
    void Assign(const TqzPDMatrix& Value);
    std::unique_ptr<TqzPDMatrix> Copy() const;

    // AMatrix × this: AMatrix applied first.
    std::unique_ptr<TqzPDMatrix> PreMultiply(const TqzPDMatrix& AMatrix) const;
    // The inverse; the identity when the matrix cannot be inverted.
    std::unique_ptr<TqzPDMatrix> GetInverse() const;
    // Inverts in place; a matrix that cannot be inverted stays as it is.
    void Inverse();
    bool IsIdentity() const;
    // A new direct array of six reals: M11, M12, M21, M22, Dx, Dy.
    std::unique_ptr<TqzPDArray> GetArray() const;

    double GetM11() const { return FM11; }
    double GetM12() const { return FM12; }
    double GetM21() const { return FM21; }
    double GetM22() const { return FM22; }
    double GetDx() const { return FDx; }
    double GetDy() const { return FDy; }
    void SetM11(double V) { FM11 = V; }
    void SetM12(double V) { FM12 = V; }
    void SetM21(double V) { FM21 = V; }
    void SetM22(double V) { FM22 = V; }
    void SetDx(double V) { FDx = V; }
    void SetDy(double V) { FDy = V; }

    friend bool operator==(const TqzPDMatrix& A, const TqzPDMatrix& B) {
        return A.FM11 == B.FM11 && A.FM12 == B.FM12 && A.FM21 == B.FM21 && A.FM22 == B.FM22 && A.FDx == B.FDx &&
               A.FDy == B.FDy;
    }

private:
    // False when the determinant is 0; AOut untouched then.
    bool Invert(TqzPDMatrix& AOut) const;

    double FM11 = 1, FM12 = 0, FM21 = 0, FM22 = 1, FDx = 0, FDy = 0;
};
