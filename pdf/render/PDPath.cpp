/*
 * Builds a list of owned subpaths, with every segment going through OpenPending so that the list
 * has a last entry to extend. The pending flag decides whether that entry is new, and whether the
 * current point comes from the stored start or from the last subpath.
 */
#include "PDPath.h"

void TqzPDPath::MoveTo(double X, double Y) {
    // A second MoveTo before any segment just overwrites the first, so no one-point subpath is
    // left behind.
    FJustMoved = true;
    FFirstX = X;
    FFirstY = Y;
}

void TqzPDPath::OpenPending() {
    if (FJustMoved || FSubPathList.empty()) {
        FSubPathList.push_back(std::make_unique<TqzPDSubPath>(FFirstX, FFirstY));
        FJustMoved = false;
    }
}

void TqzPDPath::LineTo(double X, double Y) {
    OpenPending();
    FSubPathList.back()->LineTo(X, Y);
}

void TqzPDPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    OpenPending();
    FSubPathList.back()->CurveTo(X1, Y1, X2, Y2, X3, Y3);
}

void TqzPDPath::Close() {
    // The flag is tested here because OpenPending alone would also open a subpath on an empty
    // path.
    if (FJustMoved) OpenPending();
    if (FSubPathList.empty()) return;
    FSubPathList.back()->ClosePath();
}

double TqzPDPath::LastX() const {
    if (FJustMoved || FSubPathList.empty()) return FFirstX;
    return FSubPathList.back()->LastX();
}

double TqzPDPath::LastY() const {
    if (FJustMoved || FSubPathList.empty()) return FFirstY;
    return FSubPathList.back()->LastY();
}

TqzPDSubPath* TqzPDPath::GetSubPath(int32_t Index) const {
    if (Index < 0 || Index >= GetSubPathCount()) return nullptr;
    return FSubPathList[static_cast<size_t>(Index)].get();
}

std::unique_ptr<TqzPDPath> TqzPDPath::Copy() const {
    auto out = std::make_unique<TqzPDPath>();
    out->FJustMoved = FJustMoved;
    out->FFirstX = FFirstX;
    out->FFirstY = FFirstY;
    out->FSubPathList.reserve(FSubPathList.size());
    for (const auto& sp : FSubPathList) out->FSubPathList.push_back(sp->Copy());
    return out;
}

void TqzPDPath::Append(TqzPDPath& Path) {
    for (auto& sp : Path.FSubPathList) FSubPathList.push_back(std::move(sp));
    Path.FSubPathList.clear();
    // With subpaths in the list, the current point is now the last one's end.
    FJustMoved = false;
}

void TqzPDPath::AddOffset(double Dx, double Dy) {
    for (auto& sp : FSubPathList) sp->AddOffset(Dx, Dy);
}
