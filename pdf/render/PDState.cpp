/*
 * Sets up a page's starting matrix from its box, rotation and resolution, and then follows the
 * path, text position, matrices and colours as content changes them. Path points are kept as they
 * are given; the Transform methods apply the CTM on request. Save and Copy both build on
 * ShallowCopy, whose colour spaces are merely borrowed: Save keeps the lender alive below the new
 * state, while Copy gives the new state spaces of its own. Save and Restore consume the state
 * passed in, so callers must go on with the one returned.
 */
#include "PDState.h"

#include "PDDeviceGrayColorSpace.h"
#include "PDNumber.h"

#include <algorithm>
#include <cmath>

TqzPDState::TqzPDState(double hDPI, double vDPI, int32_t aRotate, std::span<const double> PageBox)
    : FvDPI(vDPI), FhDPI(hDPI), FRotate(aRotate) {
    if (PageBox.size() >= 4) {
        FX1 = PageBox[0], FY1 = PageBox[1], FX2 = PageBox[2], FY2 = PageBox[3];
    } else {
        FX1 = 0, FY1 = 0, FX2 = 850, FY2 = 1191;
    }
    // With the corners in order, the page size cannot come out negative, and the offsets below
    // refer to the true edges.
    if (FX1 > FX2) std::swap(FX1, FX2);
    if (FY1 > FY2) std::swap(FY1, FY2);
    // User space has 72 units to the inch, so 144 DPI gives a factor of 2.
    const double sx = hDPI / 72, sy = vDPI / 72;
    // The page box's offset is taken out here, once; points are never
    // shifted again on their way in.
    switch (aRotate) {
    // A quarter turn clockwise, with y pointing up. For a box 0 0 600 800 at 72 DPI the lower-left
    // corner goes to (0, 600), the upper left of a page now 800 wide and 600 high.
    case 90:
        FCTM->SetValues(0, -sy, sx, 0, -sx * FY1, sy * FX2);
        FPageWidth = (FY2 - FY1) * sx, FPageHeight = (FX2 - FX1) * sy;
        break;
    case 180:
        FCTM->SetValues(-sx, 0, 0, -sy, sx * FX2, sy * FY2);
        FPageWidth = (FX2 - FX1) * sx, FPageHeight = (FY2 - FY1) * sy;
        break;
    // The lower-left corner of the box goes to (page width, 0), the lower right of the turned
    // page.
    case 270:
        FCTM->SetValues(0, sy, -sx, 0, sx * FY2, -sy * FX1);
        FPageWidth = (FY2 - FY1) * sx, FPageHeight = (FX2 - FX1) * sy;
        break;
    // Angles other than 90, 180 and 270 come here and are taken as upright, so a caller has to
    // bring them into that range first.
    default:
        FCTM->SetValues(sx, 0, 0, sy, -sx * FX1, -sy * FY1);
        FPageWidth = (FX2 - FX1) * sx, FPageHeight = (FY2 - FY1) * sy;
        break;
    }
    // Must follow the switch: this is the CTM before content changes it.
    FPatternBase = *FCTM;
    auto fill = std::make_unique<TqzPDDeviceGrayColorSpace>();
    auto stroke = std::make_unique<TqzPDDeviceGrayColorSpace>();
    SetFillColorSpace(std::move(fill));
    SetStrokeColorSpace(std::move(stroke));
}

TqzPDState::~TqzPDState() = default;

// Leaves FSaved, FSaveDepth and the owned colour spaces at their defaults for Save and Copy to
// settle. The copy's colour space pointers hold only as long as their owner lives. Fields are
// listed by hand, so a new one has to be added here or it is lost at each q.
std::unique_ptr<TqzPDState> TqzPDState::ShallowCopy() const {
    std::unique_ptr<TqzPDState> c(new TqzPDState());
    // The copy gets a path object of its own, so building on it leaves the original's path alone.
    c->FPath = FPath->Copy();
    c->FIsCurrentPath = FIsCurrentPath;
    c->FIsCurrentPoint = FIsCurrentPoint;
    c->FLineJoin = FLineJoin;
    c->FLineDash = FLineDash;
    c->FLineLength = FLineLength;
    c->FLineStart = FLineStart;
    c->FLineWidth = FLineWidth;
    c->FLineCap = FLineCap;
    c->FMiterLimit = FMiterLimit;
    c->FFillOpacity = FFillOpacity;
    c->FFlatness = FFlatness;
    c->FvDPI = FvDPI;
    c->FhDPI = FhDPI;
    c->FPageWidth = FPageWidth;
    c->FPageHeight = FPageHeight;
    c->FX1 = FX1, c->FY1 = FY1, c->FX2 = FX2, c->FY2 = FY2;
    c->FLineX = FLineX, c->FLineY = FLineY;
    c->FCurX = FCurX, c->FCurY = FCurY;
    c->FCTM->Assign(*FCTM);
    c->FTextMatrix->Assign(*FTextMatrix);
    c->FPatternBase = FPatternBase;
    c->FFontSize = FFontSize;
    c->FFont = FFont;
    c->FWordSpace = FWordSpace;
    c->FCharSpace = FCharSpace;
    // The current character width starts afresh instead of being carried over.
    c->FCurCharW = 0;
    c->FStrokeAdjust = FStrokeAdjust;
    c->FHorizScaling = FHorizScaling;
    c->FFillOverprint = FFillOverprint;
    c->FStrokeOverPrint = FStrokeOverPrint;
    c->FRender = FRender;
    c->FLeading = FLeading;
    c->FStrokeOpacity = FStrokeOpacity;
    c->FBlendMode = FBlendMode;
    c->FFillPattern = FFillPattern;
    c->FStrokeColorSpace = FStrokeColorSpace;
    c->FFillColorSpace = FFillColorSpace;
    c->FFillColor = FFillColor;
    c->FStrokeColor = FStrokeColor;
    c->FStrokePattern = FStrokePattern;
    c->FRise = FRise;
    c->FRotate = FRotate;
    c->FPageNumber = FPageNumber;
    return c;
}

std::unique_ptr<TqzPDState> TqzPDState::Copy() const {
    auto c = ShallowCopy();
    // Replaces the borrowed spaces, so the copy may outlive this state.
    if (FFillColorSpace) c->SetFillColorSpace(FFillColorSpace->Copy());
    if (FStrokeColorSpace) c->SetStrokeColorSpace(FStrokeColorSpace->Copy());
    // The saves below stay with their own run: a nested run starts on the
    // floor of its own chain, so its Q cannot reach them, and the copy
    // costs the same at any depth. The depth goes on counting towards the
    // limit.
    c->FSaveDepth = FSaveDepth;
    return c;
}

std::unique_ptr<TqzPDState> TqzPDState::Save(std::unique_ptr<TqzPDState> AState) {
    // At the depth limit the same state comes back with nothing saved; null comes back as null.
    if (!AState || AState->FSaveDepth >= kMaxSaveDepth) return AState;
    auto c = AState->ShallowCopy();
    c->FSaveDepth = AState->FSaveDepth + 1;
    // Comes last, because the lines above still read AState. Owning it also keeps alive the colour
    // spaces the copy borrows.
    c->FSaved = std::move(AState);
    return c;
}

std::unique_ptr<TqzPDState> TqzPDState::Restore(std::unique_ptr<TqzPDState> AState) {
    // A Q without a matching q changes nothing.
    if (!AState || !AState->FSaved) return AState;
    // Detached first, since AState is freed when this call is over and would take its saved state
    // with it.
    std::unique_ptr<TqzPDState> saved = std::move(AState->FSaved);
    // In PDF the path is not part of what q saves, so it moves down to the older state instead of
    // being dropped.
    saved->FPath = std::move(AState->FPath);
    saved->FCurX = AState->FCurX, saved->FCurY = AState->FCurY;
    saved->FLineX = AState->FLineX, saved->FLineY = AState->FLineY;
    return saved;
}

void TqzPDState::MoveTo(double X, double Y) {
    FPath->MoveTo(X, Y);
    FCurX = X, FCurY = Y;
}

void TqzPDState::LineTo(double X, double Y) {
    FPath->LineTo(X, Y);
    FCurX = X, FCurY = Y;
}

void TqzPDState::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    FPath->CurveTo(X1, Y1, X2, Y2, X3, Y3);
    FCurX = X3, FCurY = Y3;
}

void TqzPDState::ClosePath() {
    FPath->Close();
    // Read after closing, when the path's last point is the start of the subpath.
    FCurX = FPath->LastX(), FCurY = FPath->LastY();
}

// FCurX and FCurY keep their values; only the path is replaced.
void TqzPDState::ClearPath() { FPath = std::make_unique<TqzPDPath>(); }

// Null gives an empty path, because the getters dereference FPath without a check.
void TqzPDState::SetPath(std::unique_ptr<TqzPDPath> APath) {
    FPath = APath ? std::move(APath) : std::make_unique<TqzPDPath>();
}

// M acts on a point first, then the old CTM. With a CTM that scales by 2, moving by (10, 5) adds
// (20, 10) in device space.
void TqzPDState::ConcatCTM(const TqzPDMatrix& M) {
    // C refers to the matrix being replaced, so all six results are worked out before SetValues
    // runs.
    const TqzPDMatrix& C = *FCTM;
    const double a = M.GetM11() * C.GetM11() + M.GetM12() * C.GetM21();
    const double b = M.GetM11() * C.GetM12() + M.GetM12() * C.GetM22();
    const double c = M.GetM21() * C.GetM11() + M.GetM22() * C.GetM21();
    const double d = M.GetM21() * C.GetM12() + M.GetM22() * C.GetM22();
    const double e = M.GetDx() * C.GetM11() + M.GetDy() * C.GetM21() + C.GetDx();
    const double f = M.GetDx() * C.GetM12() + M.GetDy() * C.GetM22() + C.GetDy();
    // Keeps repeated scaling from growing into infinity.
    auto lim = [](double v) { return ClampNumber(v, -1e10, 1e10); };
    FCTM->SetValues(lim(a), lim(b), lim(c), lim(d), lim(e), lim(f));
}

void TqzPDState::Transform(double X1, double Y1, double& X2, double& Y2) const {
    const TqzPDMatrix& C = *FCTM;
    X2 = C.GetM11() * X1 + C.GetM21() * Y1 + C.GetDx();
    Y2 = C.GetM12() * X1 + C.GetM22() * Y1 + C.GetDy();
}

// Leaves out the translation, as fits distances and directions: they do not depend on where the
// origin is.
void TqzPDState::TransformDelta(double X1, double Y1, double& X2, double& Y2) const {
    const TqzPDMatrix& C = *FCTM;
    X2 = C.GetM11() * X1 + C.GetM21() * Y1;
    Y2 = C.GetM12() * X1 + C.GetM22() * Y1;
}

void TqzPDState::TextTransformDelta(double X1, double Y1, double& X2, double& Y2) const {
    const TqzPDMatrix& T = *FTextMatrix;
    X2 = T.GetM11() * X1 + T.GetM21() * Y1;
    Y2 = T.GetM12() * X1 + T.GetM22() * Y1;
}

// The text matrix acts before the CTM. Horizontal scaling and rise are not included, and the
// translation is zero, so callers place the glyphs themselves.
std::unique_ptr<TqzPDMatrix> TqzPDState::GetFontTransMatrix() const {
    const TqzPDMatrix& T = *FTextMatrix;
    const TqzPDMatrix& C = *FCTM;
    const double s = FFontSize;
    return std::make_unique<TqzPDMatrix>((T.GetM11() * C.GetM11() + T.GetM12() * C.GetM21()) * s,
                                         (T.GetM11() * C.GetM12() + T.GetM12() * C.GetM22()) * s,
                                         (T.GetM21() * C.GetM11() + T.GetM22() * C.GetM21()) * s,
                                         (T.GetM21() * C.GetM12() + T.GetM22() * C.GetM22()) * s, 0, 0);
}

// Sends an upright vector as long as the font size through both matrices and measures it. Size 12
// with a plain text matrix and a CTM scaling by 2 gives 24. The text matrix's first row is not
// read, so stretching text sideways there does not change the result.
double TqzPDState::GetTransformedFontSize() const {
    const double x = FTextMatrix->GetM21() * FFontSize, y = FTextMatrix->GetM22() * FFontSize;
    double u = 0, v = 0;
    TransformDelta(x, y, u, v);
    return std::sqrt(u * u + v * v);
}

// Starts a line: the line start and the current point both go to the given position, while
// TextShift later moves the current point alone.
void TqzPDState::TextMoveTo(double Tx, double Ty) {
    FLineX = Tx, FLineY = Ty;
    FCurX = Tx, FCurY = Ty;
}

void TqzPDState::TextSetPos(double Tx, double Ty) { FLineX = Tx, FLineY = Ty; }

void TqzPDState::TextShift(double Tx, double Ty) { FCurX += Tx, FCurY += Ty; }

void TqzPDState::Shift(double Dx, double Dy) { FCurX += Dx, FCurY += Dy; }

void TqzPDState::GetFillGray(int32_t& Gray) const {
    if (FFillColorSpace)
        FFillColorSpace->GetGray(FFillColor, Gray);
    else
        Gray = 0;
}

void TqzPDState::GetStrokeGray(int32_t& Gray) const {
    if (FStrokeColorSpace)
        FStrokeColorSpace->GetGray(FStrokeColor, Gray);
    else
        Gray = 0;
}

void TqzPDState::GetFillRGB(TqzRGB& RGB) const {
    if (!FFillColorSpace || FFillColorSpace->GetMode() == csPattern)
        RGB = {FFillColor.Comps[0], FFillColor.Comps[1], FFillColor.Comps[2]};
    else
        FFillColorSpace->GetRGB(FFillColor, RGB);
}

void TqzPDState::GetStrokeRGB(TqzRGB& RGB) const {
    if (FStrokeColorSpace)
        FStrokeColorSpace->GetRGB(FStrokeColor, RGB);
    else
        RGB = {0, 0, 0};
}

void TqzPDState::GetFillCMYK(TqzCMYK& CMYK) const {
    if (FFillColorSpace)
        FFillColorSpace->GetCMYK(FFillColor, CMYK);
    else
        CMYK = {0, 0, 0, 0};
}

void TqzPDState::GetStrokeCMYK(TqzCMYK& CMYK) const {
    if (FStrokeColorSpace)
        FStrokeColorSpace->GetCMYK(FStrokeColor, CMYK);
    else
        CMYK = {0, 0, 0, 0};
}

// The pointer is taken before the move, which empties Value. The space owned until now is freed,
// so pointers to it obtained earlier no longer hold.
void TqzPDState::SetFillColorSpace(std::unique_ptr<TqzPDColorSpace> Value) {
    FFillColorSpace = Value.get();
    FFillCSOwned = std::move(Value);
}

// The caller keeps ownership, and the space must outlive its use here. It must not be the one this
// state owns, as that is freed first.
void TqzPDState::SetFillColorSpace(TqzPDColorSpace* Value) {
    FFillCSOwned.reset();
    FFillColorSpace = Value;
}

void TqzPDState::SetStrokeColorSpace(std::unique_ptr<TqzPDColorSpace> Value) {
    FStrokeColorSpace = Value.get();
    FStrokeCSOwned = std::move(Value);
}

void TqzPDState::SetStrokeColorSpace(TqzPDColorSpace* Value) {
    FStrokeCSOwned.reset();
    FStrokeColorSpace = Value;
}

// Keeps FLineLength equal to the number of stored entries: a Length of 5 with three entries gives
// 3, a negative one gives 0 and so an empty dash.
void TqzPDState::SetLineDash(const TqzDashArray& Dash, int32_t Length, double Start) {
    const int32_t n = std::clamp<int32_t>(Length, 0, static_cast<int32_t>(Dash.size()));
    FLineDash.assign(Dash.begin(), Dash.begin() + n);
    FLineLength = n;
    FLineStart = Start;
}

void TqzPDState::GetLineDash(TqzDashArray& Dash, int32_t& Length, double& Start) const {
    Dash = FLineDash;
    Length = FLineLength;
    Start = FLineStart;
}
