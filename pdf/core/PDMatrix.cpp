/*
 * Holds an affine transform as six numbers, converts it to and from a PDF array in the order M11,
 * M12, M21, M22, Dx, Dy, and combines and inverts it. Points are row vectors: x becomes x * M11 +
 * y * M21 + Dx. Both public inverses rest on Invert, which reports a singular matrix.
 */
#include "PDMatrix.h"

#include "PDArray.h"
#include "PDValues.h"

TqzPDMatrix::TqzPDMatrix(TqzPDBaseObject* ArrayObject) {
    auto* array = PDAs<TqzPDArray>(ArrayObject);
    if (!array || array->GetLength() <= 5) return;
    SetValues(array->NumberAt(0, 0), array->NumberAt(1, 0), array->NumberAt(2, 0), array->NumberAt(3, 0),
              array->NumberAt(4, 0), array->NumberAt(5, 0));
}

std::unique_ptr<TqzPDArray> TqzPDMatrix::GetArray() const {
    auto array = std::make_unique<TqzPDArray>();
    for (double v : {FM11, FM12, FM21, FM22, FDx, FDy}) array->Add(std::make_unique<TqzPDReal>(v));
    return array;
}

TqzPDMatrix::TqzPDMatrix(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy)
    : FM11(aM11), FM12(aM12), FM21(aM21), FM22(aM22), FDx(aDx), FDy(aDy) {}

void TqzPDMatrix::SetValues(double aM11, double aM12, double aM21, double aM22, double aDx, double aDy) {
    FM11 = aM11;
    FM12 = aM12;
    FM21 = aM21;
    FM22 = aM22;
    FDx = aDx;
    FDy = aDy;
}

void TqzPDMatrix::Assign(const TqzPDMatrix& Value) {
    SetValues(Value.FM11, Value.FM12, Value.FM21, Value.FM22, Value.FDx, Value.FDy);
}

std::unique_ptr<TqzPDMatrix> TqzPDMatrix::Copy() const { return std::make_unique<TqzPDMatrix>(*this); }

// The result applies A first and this matrix second. With A moving by 10 in x and this one scaling
// by 2, FDx becomes 10 * 2 = 20.
std::unique_ptr<TqzPDMatrix> TqzPDMatrix::PreMultiply(const TqzPDMatrix& A) const {
    const TqzPDMatrix& S = *this;
    return std::make_unique<TqzPDMatrix>(A.FM11 * S.FM11 + A.FM12 * S.FM21, A.FM11 * S.FM12 + A.FM12 * S.FM22,
                                         A.FM21 * S.FM11 + A.FM22 * S.FM21, A.FM21 * S.FM12 + A.FM22 * S.FM22,
                                         A.FDx * S.FM11 + A.FDy * S.FM21 + S.FDx,
                                         A.FDx * S.FM12 + A.FDy * S.FM22 + S.FDy);
}

bool TqzPDMatrix::Invert(TqzPDMatrix& AOut) const {
    const long double ext = static_cast<long double>(FM11) * FM22 - static_cast<long double>(FM12) * FM21;
    const double det = static_cast<double>(ext);
    if (det == 0) return false;
    // Scaling by 2 and 4 with a move of (10, 20) has det 8 and gives scales 0.5 and 0.25 and a
    // move of (-5, -5).
    AOut.SetValues(FM22 / det, -FM12 / det, -FM21 / det, FM11 / det, (FM21 * FDy - FM22 * FDx) / det,
                   -(FM11 * FDy - FM12 * FDx) / det);
    return true;
}

// A singular matrix yields a default-constructed one, whereas Inverse leaves the matrix unchanged.
std::unique_ptr<TqzPDMatrix> TqzPDMatrix::GetInverse() const {
    auto out = std::make_unique<TqzPDMatrix>();
    Invert(*out);
    return out;
}

void TqzPDMatrix::Inverse() {
    TqzPDMatrix inv;
    if (Invert(inv)) *this = inv;
}

bool TqzPDMatrix::IsIdentity() const {
    return FM11 == 1 && FM12 == 0 && FM21 == 0 && FM22 == 1 && FDx == 0 && FDy == 0;
}
