// The page drawing API: lines, rectangles, ellipses, arcs, polygons and
// Bézier chains in top-down page coordinates, written through the writer
// of the page's current content layer.
//
// Every shape sets its state (width, dash, colours, opacity) before its
// path and ends the path with a painting operator, or with n when nothing
// is to be painted, so no state operator ever stands inside a path and no
// path is left open for later content. A shape that fails half way (a
// coordinate out of range) still ends its path before the error leaves.

#include "PDPage.h"

#include "PDContentStream.h"
#include "PDDictionary.h"
#include "qzFont.h"

#include <cmath>
#include <exception>
#include <numbers>

namespace {

// Colours hold red in the lowest byte, so 0x00336699 splits into R 0x99, G 0x66 and B 0x33; the
// top byte is dropped.
uint8_t R(uint32_t c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t G(uint32_t c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t B(uint32_t c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Raises before anything is written when a value cannot be written.
void Check(std::initializer_list<double> AValues) {
    // The formatted text is thrown away; only the exception matters. The values are tested as the
    // caller gave them, so a point derived later, such as a curve's control point, can still raise
    // inside the path, which is what TPathGuard is for.
    for (double v : AValues) TqzPDContentStream::FormatNum(v);
}
void Check(std::span<const TPDPoint> APoints) {
    for (const TPDPoint& p : APoints) Check({p.X, p.Y});
}

// Ends a path left open by an error, so the stream stays well formed.
class TPathGuard {
public:
    // The count of exceptions in flight is kept, not just whether there is one. A shape drawn
    // while another exception is already unwinding starts with a count of 1 and still ends with 1,
    // so its normal exit is not taken for a failure.
    explicit TPathGuard(TqzPDContentStream& AWriter) : FWriter(AWriter), FExceptions(std::uncaught_exceptions()) {}
    ~TPathGuard() {
        // On a normal exit the painting operator has already ended the path and nothing is done
        // here. The InPath test covers an error raised before the first move, when there is no
        // path to end.
        if (std::uncaught_exceptions() > FExceptions && FWriter.InPath()) FWriter.EndPath();
    }
    TPathGuard(const TPathGuard&) = delete;
    TPathGuard& operator=(const TPathGuard&) = delete;

private:
    TqzPDContentStream& FWriter;
    int FExceptions;
};

// Runs APathAndPaint under a path guard, then brings /Length up to date.
template <class F>
void ShapeOn(TqzPDPage& APage, TqzPDContentStream& AWriter, F APathAndPaint) {
    {
        TPathGuard guard(AWriter);
        APathAndPaint();
    }
    // MoveTo, LineTo and the like already update the length, but the painting operator goes
    // straight to the writer after the last of them, so one more update is needed.
    APage.UpdateContentLength();
}

// A null brush leaves the current fill colour in force. The colour is set even for a clear brush;
// whether anything is filled is decided later by the painting rules. The brush style is not passed
// on here.
void BrushColour(TqzPDContentStream& w, const TqzBrush* ABrush) {
    if (ABrush) w.SetBrushColor(static_cast<uint8_t>(ABrush->Color & 0xFF), static_cast<uint8_t>((ABrush->Color >> 8) & 0xFF),
                                static_cast<uint8_t>((ABrush->Color >> 16) & 0xFF));
}

// Direction of (px, py) seen from (cx, cy), degrees in [0, 360).
double PointAngle(double cx, double cy, double px, double py) {
    // A point straight above or below the centre would divide by zero below, so it is answered
    // first. A point equal to the centre gets 270.
    if (px == cx) return py > cy ? 90 : 270;
    // atan only gives angles between -90 and 90, so the half plane the point lies in has to be put
    // back by the two cases that follow.
    const double a = std::atan((py - cy) / (px - cx)) * 180 / std::numbers::pi;
    if (px > cx) {
        // Right half: -45 becomes 315, while 45 becomes 405 and wraps to 45. Adding before testing
        // also catches a tiny negative angle that rounds to exactly 360, which keeps the result
        // below 360.
        const double d = a + 360;
        return d >= 360 ? d - 360 : d;
    }
    // Left half: the offset (-1, 1) gives atan -45 and so 135; (-1, -1) gives 45 and so 225.
    return a + 180;
}

}  // namespace

// For operations that continue something already begun: they raise instead of opening a layer by
// themselves.
TqzPDContentStream& TqzPDPage::Writer() {
    if (!FCurrentCS) throw EPDContentOrder("the page has no content layer open for drawing");
    return *FCurrentCS;
}

// Entry point of the shapes and of most text calls: a page with no layer open gets an overlay
// layer first. Code that runs after this call, such as PenSettings or MoveTo, can then rely on
// Writer().
TqzPDContentStream& TqzPDPage::ShapeWriter() {
    if (!FCurrentCS) SetRenderMode(TRenderMode::rmOverLay);
    return Writer();
}

// ---- path and state operations --------------------------------------------------------

void TqzPDPage::MoveTo(double AX, double AY, bool isNative) {
    // With isNative the Y value is already in PDF space and must not be flipped again; ArcPath
    // relies on this. X is the same in both systems.
    Writer().MoveTo(AX, isNative ? AY : ConvertYToPDF(AY));
    UpdateContentLength();
}

void TqzPDPage::LineTo(double AX, double AY, bool isNative) {
    Writer().LineTo(AX, isNative ? AY : ConvertYToPDF(AY));
    UpdateContentLength();
}

void TqzPDPage::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3, bool isNative) {
    // The parameters are copies, so converting them in place does not touch the caller's values.
    // All three points must be in the same space, since one flag covers them.
    if (!isNative) Y1 = ConvertYToPDF(Y1), Y2 = ConvertYToPDF(Y2), Y3 = ConvertYToPDF(Y3);
    Writer().CurveTo(X1, Y1, X2, Y2, X3, Y3);
    UpdateContentLength();
}

void TqzPDPage::Rectangle(double X1, double Y1, double X2, double Y2) {
    // The corners are passed on as given, not sorted. Flipping turns the upper edge on the page
    // into the larger Y.
    Writer().Rectangle(X1, ConvertYToPDF(Y1), X2, ConvertYToPDF(Y2));
    UpdateContentLength();
}

// Each generated method writes one path operator to the open layer and updates the length. The
// names must match the writer's methods exactly, because the same token is used for both.
#define QZ_FORWARD(Name)                                  \
    void TqzPDPage::Name() {                              \
        Writer().Name();                                  \
        UpdateContentLength();                            \
    }
QZ_FORWARD(ClosePath)
QZ_FORWARD(StrokePath)
QZ_FORWARD(CloseAndStrokePath)
QZ_FORWARD(FillPath)
QZ_FORWARD(FillAndStrokePath)
QZ_FORWARD(CloseFillAndStrokePath)
QZ_FORWARD(EndPath)
#undef QZ_FORWARD

void TqzPDPage::SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB) {
    Writer().SetPenColor(AR, AG, AB);
    UpdateContentLength();
}

void TqzPDPage::SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB) {
    Writer().SetBrushColor(AR, AG, AB);
    UpdateContentLength();
}

void TqzPDPage::SetPenWidth(double AValue) {
    Writer().SetPenWidth(AValue);
    UpdateContentLength();
}

void TqzPDPage::SetOpacity(int32_t AStrokeValue, int32_t AFillValue) {
    Writer().SetOpacity(AStrokeValue, AFillValue);
    UpdateContentLength();
}

void TqzPDPage::SetTextRenderMode(TTextRenderMode AValue) {
    Writer().SetTextRenderMode(AValue);
    UpdateContentLength();
}

void TqzPDPage::SetEvenOddFillMode(bool AValue) { Writer().SetEvenOddFillMode(AValue); }

void TqzPDPage::SetDashPattern(TqzPenStyle aPenStyle, TqzPenJoinStyle aPenJoinStyle, TqzPenCapStyle aPenCapStyle) {
    TqzPDContentStream& w = ShapeWriter();
    // SetDashPattern takes no arguments and works from the writer's own state, so style, join and
    // cap have to be handed over before it is called.
    w.SetPenStyle(aPenStyle);
    w.SetPenJoinStyle(aPenJoinStyle);
    w.SetPenCapStyle(aPenCapStyle);
    w.SetDashPattern();
    UpdateContentLength();
}

// Only the style is taken; the brush's colour is ignored here and has to be set with
// SetBrushColor.
void TqzPDPage::SetBrushStyle(const TqzBrush& aBrush) { ShapeWriter().SetBrushStyle(aBrush.Style); }

void TqzPDPage::TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                        TqzWritingMode AWritingMode, int32_t AAngle) {
    TqzPDContentStream& w = ShapeWriter();
    // PDF normally paints glyphs with the fill colour, so the font's colour goes in as the brush
    // colour, and it must be there before the text is written.
    w.SetBrushColor(R(AFont.GetColor()), G(AFont.GetColor()), B(AFont.GetColor()));
    w.TextOut(Text, AFont, AX, ConvertYToPDF(AY), AWritingMode, AAngle);
    UpdateContentLength();
}

void TqzPDPage::TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                        const TqzPDRect& aClipRect, TqzWritingMode AWritingMode, int32_t AAngle) {
    // The clip rectangle is given in page coordinates like the position, so both are converted
    // before they reach the writer.
    ShapeWriter().TextOut(Text, AFont, AX, ConvertYToPDF(AY), ConvertRectToPDF(aClipRect), AWritingMode, AAngle);
    UpdateContentLength();
}

void TqzPDPage::UniCodeTextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                               TqzWritingMode AWritingMode, int32_t AAngle) {
    TqzPDContentStream& w = ShapeWriter();
    w.SetBrushColor(R(AFont.GetColor()), G(AFont.GetColor()), B(AFont.GetColor()));
    w.UniCodeTextOut(Text, AFont, AX, ConvertYToPDF(AY), AWritingMode, AAngle);
    UpdateContentLength();
}

void TqzPDPage::TextOutU(std::u16string_view, const TqzFont& AFont, double, double, TqzWritingMode, int32_t) {
    ShapeWriter().SetBrushColor(R(AFont.GetColor()), G(AFont.GetColor()), B(AFont.GetColor()));
    UpdateContentLength();
}

void TqzPDPage::TextOut(std::u16string_view, const TqzPDRect&, double, double, const TqzFont&, bool, bool, double,
                        double, TqzWritingMode, TqzHAlignment, TqzVAlignment, int32_t) {
    ShapeWriter();
    UpdateContentLength();
}

void TqzPDPage::InsertImage(double AX, double AY, std::span<const uint8_t> AStream, TqzOutFormat AImageFormat,
                            bool AInLine, double AWidth, double AHeight, int32_t AAngle,
                            TqzImageOutFormat AOutFormat) {
    // This goes through Writer() and not ShapeWriter(), so it raises on a page without an open
    // layer instead of opening one.
    Writer().InsertImage(AX, ConvertYToPDF(AY), AStream, AImageFormat, AInLine, AWidth, AHeight, AAngle, AOutFormat);
    UpdateContentLength();
}

void TqzPDPage::PenBrushState(const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke,
                              int32_t aOpacityFill) {
    // Callers must have called ShapeWriter() first, or this raises on a page with no layer. A null
    // pen or brush leaves the matching part of the state as earlier drawing set it.
    TqzPDContentStream& w = Writer();
    PenSettings(APen);
    BrushColour(w, aBrush);
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    // In PDF the fill rule is part of the painting operator and not of the graphics state, so the
    // mode has to be chosen before the shape is painted.
    w.SetEvenOddFillMode(true);
}

void TqzPDPage::PolyPath(std::span<const TPDPoint> APoints, bool AClose) {
    // No points means no path at all, so a caller that paints afterwards must rule out the empty
    // case itself or test InPath().
    if (APoints.empty()) return;
    // Three points with AClose give one move and three lines, the last one back to the first
    // point. Each call starts a new subpath, so repeated calls before painting build one path of
    // several figures.
    MoveTo(APoints[0].X, APoints[0].Y);
    for (size_t i = 1; i < APoints.size(); ++i) LineTo(APoints[i].X, APoints[i].Y);
    // Closed by a line back to the start.
    if (AClose) LineTo(APoints[0].X, APoints[0].Y);
}

void TqzPDPage::PenSettings(const TqzPen* APen) {
    // Without a pen, width, colour and dash stay as they were. A clear pen is still written as
    // state; leaving out its stroke is the job of the painting rules.
    if (!APen) return;
    TqzPDContentStream& w = Writer();
    w.SetPenWidth(APen->Width);
    w.SetPenColor(R(APen->Color), G(APen->Color), B(APen->Color));
    w.SetPenStyle(APen->Style);
    w.SetPenJoinStyle(TqzPenJoinStyle::pjsNone);
    w.SetPenCapStyle(TqzPenCapStyle::pcsNone);
    // Comes last because the dash is built from the style, join and cap just set.
    w.SetDashPattern();
}

// ---- painting rules ----------------------------------------------------------------------

namespace {

// Colour arguments: both colours fill and stroke, only a fill colour fills,
// anything else strokes.
void PaintA(TqzPDContentStream& w, uint32_t APenColor, uint32_t AFillColor) {
    // With both colours clNone the path is still stroked, and since ColourState then sets no
    // colour, the stroke uses whatever pen colour is current.
    if (APenColor != clNone && AFillColor != clNone) w.FillAndStrokePath();
    else if (APenColor == clNone && AFillColor != clNone) w.FillPath();
    else w.StrokePath();
}

// Pen and brush objects: what is visible paints; with neither the path is
// ended unpainted.
void PaintB(TqzPDContentStream& w, const TqzPen* APen, const TqzBrush* ABrush) {
    const bool pen = PenVisible(APen), brush = BrushVisible(ABrush);
    if (pen && brush) w.FillAndStrokePath();
    else if (pen) w.StrokePath();
    else if (brush) w.FillPath();
    else w.EndPath();
}

// As B, but a missing or clear brush strokes whatever the pen.
void PaintC(TqzPDContentStream& w, const TqzPen* APen, const TqzBrush* ABrush) {
    const bool pen = PenVisible(APen), brush = BrushVisible(ABrush);
    // The last branch is reached only with a visible brush and no visible pen. With neither
    // visible the path is stroked: a clear pen has had its colour and width set by PenSettings,
    // while a null pen leaves the earlier ones.
    if (pen && brush) w.FillAndStrokePath();
    else if (pen || !brush) w.StrokePath();
    else w.FillPath();
}

// Stroke and fill colours of the colour-argument shapes, clNone left out.
void ColourState(TqzPDContentStream& w, double APenWidth, uint32_t APenColor, uint32_t AFillColor) {
    w.SetPenWidth(APenWidth);
    // clNone has to be skipped and not split: its lower 24 bits are all ones, so R, G and B would
    // each give 255 and paint white.
    if (APenColor != clNone) w.SetPenColor(R(APenColor), G(APenColor), B(APenColor));
    if (AFillColor != clNone) w.SetBrushColor(R(AFillColor), G(AFillColor), B(AFillColor));
}

}  // namespace

// ---- shapes --------------------------------------------------------------------------------

void TqzPDPage::DrawLine(double aX1, double aY1, double aX2, double aY2, const TqzPen* APen, int32_t aOpacityStroke,
                         int32_t aOpacityFill) {
    // Runs before ShapeWriter(), so a rejected value neither opens a layer nor leaves state
    // operators behind.
    Check({aX1, aY1, aX2, aY2});
    TqzPDContentStream& w = ShapeWriter();
    PenSettings(APen);
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    ShapeOn(*this, w, [&] {
        MoveTo(aX1, aY1);
        LineTo(aX2, aY2);
        // With a null or clear pen the line is still written as a path, but ended unpainted.
        if (PenVisible(APen)) w.StrokePath();
        else w.EndPath();
    });
}

void TqzPDPage::DrawLine(double aX1, double aY1, double aX2, double aY2, double aPenWidth, uint32_t aPenColor,
                         int32_t aOpacityStroke, int32_t aOpacityFill) {
    // The width is checked along with the coordinates because it is a double here; a TqzPen holds
    // an integer width.
    Check({aX1, aY1, aX2, aY2, aPenWidth});
    TqzPDContentStream& w = ShapeWriter();
    w.SetPenColor(R(aPenColor), G(aPenColor), B(aPenColor));
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    w.SetPenWidth(aPenWidth);
    ShapeOn(*this, w, [&] {
        MoveTo(aX1, aY1);
        LineTo(aX2, aY2);
        w.StrokePath();
    });
}

void TqzPDPage::DrawRectangle(double aX1, double aY1, double aX2, double aY2, const TqzPen* APen,
                              const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill) {
    Check({aX1, aY1, aX2, aY2});
    TqzPDContentStream& w = ShapeWriter();
    PenSettings(APen);
    // Colour and style both go in ahead of the path, even for a clear brush; PaintB then decides
    // whether they are used.
    if (aBrush) {
        w.SetBrushColor(R(aBrush->Color), G(aBrush->Color), B(aBrush->Color));
        w.SetBrushStyle(aBrush->Style);
    }
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    ShapeOn(*this, w, [&] {
        Rectangle(aX1, aY1, aX2, aY2);
        PaintB(w, APen, aBrush);
    });
}

void TqzPDPage::DrawRectangle(double aX1, double aY1, double aX2, double aY2, double aPenWidth, uint32_t aPenColor,
                              uint32_t aBrushColor, int32_t aOpacityStroke, int32_t aOpacityFill) {
    Check({aX1, aY1, aX2, aY2, aPenWidth});
    TqzPDContentStream& w = ShapeWriter();
    // Neither colour is compared with clNone in this overload: the rectangle is always both filled
    // and stroked, and clNone would come out as white.
    w.SetPenColor(R(aPenColor), G(aPenColor), B(aPenColor));
    w.SetBrushColor(R(aBrushColor), G(aBrushColor), B(aBrushColor));
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    w.SetPenWidth(aPenWidth);
    ShapeOn(*this, w, [&] {
        Rectangle(aX1, aY1, aX2, aY2);
        w.FillAndStrokePath();
    });
}

void TqzPDPage::DrawRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3, const TqzPen* APen,
                              const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill) {
    Check({X1, Y1, X2, Y2, X3, Y3});
    TqzPDContentStream& w = ShapeWriter();
    PenBrushState(APen, aBrush, aOpacityStroke, aOpacityFill);
    // The corners may come in any order. The path below adds and subtracts the radii on the
    // assumption that left <= right and top <= bottom.
    const double left = std::min(X1, X2), right = std::max(X1, X2);
    const double top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
    // The corner ellipse never exceeds the rectangle.
    const double rx = std::min(std::fabs(X3), right - left) / 2, ry = std::min(std::fabs(Y3), bottom - top) / 2;
    // X3 and Y3 are the full width and height of the corner ellipse, hence the halving above: X3 =
    // 40 on a rectangle 30 wide is cut to 30 and gives rx = 15, leaving no straight part on top.
    // The factor k, about 0.5523, is the share of the radius at which a Bézier control point must
    // lie for a quarter circle.
    const double k = 4.0 / 3.0 * (std::numbers::sqrt2 - 1);
    const double kx = rx * k, ky = ry * k;
    ShapeOn(*this, w, [&] {
        // Clockwise as seen on the page, from the top edge.
        MoveTo(left + rx, top);
        LineTo(right - rx, top);
        // The first control point extends the top edge and the second extends the right edge,
        // which makes the corner smooth. With right = 100 and rx = 10 the first lies at x = 95.52,
        // between 90 and 100.
        CurveTo(right - rx + kx, top, right, top + ry - ky, right, top + ry);
        LineTo(right, bottom - ry);
        CurveTo(right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom);
        LineTo(left + rx, bottom);
        CurveTo(left + rx - kx, bottom, left, bottom - ry + ky, left, bottom - ry);
        LineTo(left, top + ry);
        // This ends at exactly the expression the path started with, so the outline meets itself
        // without a closing operator.
        CurveTo(left, top + ry - ky, left + rx - kx, top, left + rx, top);
        PaintC(w, APen, aBrush);
    });
}

namespace {

// The four quarter curves of an ellipse, in top-down coordinates.
template <class TPage>
void EllipsePath(TPage& APage, double cx, double cy, double a, double b) {
    // The same quarter-circle factor as in DrawRoundRect, rounded to ten places. The radii a and b
    // are half axes and are not halved again.
    const double k = 0.5522847498;
    APage.MoveTo(cx, cy + b);
    // Goes from the lowest point on the page to the rightmost, then over the top and the left side
    // back to the start. For centre (50, 50), a = 20 and b = 10 this curve runs from (50, 60) to
    // (70, 50) with controls near (61.05, 60) and (70, 55.52).
    APage.CurveTo(cx + a * k, cy + b, cx + a, cy + b * k, cx + a, cy);
    APage.CurveTo(cx + a, cy - b * k, cx + a * k, cy - b, cx, cy - b);
    APage.CurveTo(cx - a * k, cy - b, cx - a, cy - b * k, cx - a, cy);
    APage.CurveTo(cx - a, cy + b * k, cx - a * k, cy + b, cx, cy + b);
}

}  // namespace

void TqzPDPage::DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius,
                            double aPenWidth, uint32_t aPenColor, uint32_t aBrushColor, int32_t aOpacityStroke,
                            int32_t aOpacityFill) {
    Check({aCenterX, aCenterY, aMajorRadius, aMinorRadius, aPenWidth});
    TqzPDContentStream& w = ShapeWriter();
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    ColourState(w, aPenWidth, aPenColor, aBrushColor);
    // The state is complete before ShapeOn starts the path, because PDF allows no state operators
    // between path construction and painting.
    w.SetEvenOddFillMode(true);
    ShapeOn(*this, w, [&] {
        EllipsePath(*this, aCenterX, aCenterY, aMajorRadius, aMinorRadius);
        PaintA(w, aPenColor, aBrushColor);
    });
}

void TqzPDPage::DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius,
                            const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke,
                            int32_t aOpacityFill) {
    Check({aCenterX, aCenterY, aMajorRadius, aMinorRadius});
    TqzPDContentStream& w = ShapeWriter();
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    PenSettings(APen);
    BrushColour(w, aBrush);
    w.SetEvenOddFillMode(true);
    ShapeOn(*this, w, [&] {
        EllipsePath(*this, aCenterX, aCenterY, aMajorRadius, aMinorRadius);
        PaintB(w, APen, aBrush);
    });
}

// The arc of the ellipse bounded by (X1, Y1)-(X2, Y2), counter-clockwise
// from the direction of (X3, Y3) to that of (X4, Y4), in PDF space. With
// APie the path first runs from the arc's start to the centre.
void TqzPDPage::ArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        bool APie) {
    // Everything is flipped once, up front, so that growing angles run counter-clockwise on the
    // page. All path calls below therefore pass true for isNative; without it Y would be flipped
    // twice.
    Y1 = ConvertYToPDF(Y1), Y2 = ConvertYToPDF(Y2), Y3 = ConvertYToPDF(Y3), Y4 = ConvertYToPDF(Y4);
    const double cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    // The box corners may come in any order, which is why the radii use absolute differences.
    const double rx = std::fabs(X1 - X2) / 2, ry = std::fabs(Y1 - Y2) / 2;
    // Only the direction of the two points from the centre counts; how far away they lie has no
    // effect.
    const double s = PointAngle(cx, cy, X3, Y3);
    // The loop below lifts e above s, so the sweep is more than 0 and at most 360. From 300 to 30,
    // e becomes 390 and the sweep 90; equal directions give the whole ellipse.
    double e = PointAngle(cx, cy, X4, Y4);
    while (e <= s) e += 360;
    const double toRad = std::numbers::pi / 180;
    const double sx = cx + rx * std::cos(s * toRad), sy = cy + ry * std::sin(s * toRad);
    // For a pie this draws the first radius as a subpath of its own. It encloses no area, so it
    // adds to the stroke but not to the fill.
    if (APie) {
        MoveTo(sx, sy, true);
        LineTo(cx, cy, true);
    }
    // Starts the subpath that holds the arc. In a pie the fill is that of this subpath: arc, line
    // to the centre, and the edge back to the start that filling implies.
    MoveTo(sx, sy, true);
    double t = s;
    // The tolerance stops a rounding remainder from producing one more curve of almost no length,
    // for which the division by sin(h) would lose its meaning.
    while (e - t > 1e-9) {
        // One Bézier curve follows an ellipse closely only over a short stretch, so the sweep is
        // cut into pieces of at most 90 degrees: 200 becomes 90, 90 and 20.
        const double u = std::min(t + 90, e);
        const double a = t * toRad, b = u * toRad, h = (b - a) / 2;
        // h is half the piece in radians and is above zero inside this loop. For a full 90 degree
        // piece k comes to about 0.5523, the constant used for whole ellipses.
        const double k = 4.0 / 3.0 * (1 - std::cos(h)) / std::sin(h);
        // The control points lie on the tangents at both ends, k forward from angle a and k back
        // from angle b, scaled by the radii. Neighbouring pieces share the tangent and so join
        // smoothly.
        CurveTo(cx + rx * (std::cos(a) - k * std::sin(a)), cy + ry * (std::sin(a) + k * std::cos(a)),
                cx + rx * (std::cos(b) + k * std::sin(b)), cy + ry * (std::sin(b) - k * std::cos(b)),
                cx + rx * std::cos(b), cy + ry * std::sin(b), true);
        t = u;
    }
    // The second radius, from the arc's end to the centre.
    if (APie) LineTo(cx, cy, true);
}

void TqzPDPage::DrawArc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        const TqzPen* APen) {
    Check({X1, Y1, X2, Y2, X3, Y3, X4, Y4});
    TqzPDContentStream& w = ShapeWriter();
    PenSettings(APen);
    ShapeOn(*this, w, [&] {
        ArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4, false);
        // The arc is stroked whatever the pen is; a null pen means the state already in force. No
        // opacity is taken either, so the current one applies.
        w.StrokePath();
    });
}

void TqzPDPage::DrawChord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                          const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill) {
    ArcShape(X1, Y1, X2, Y2, X3, Y3, X4, Y4, APen, aBrush, aOpacityStroke, aOpacityFill, false);
}

void TqzPDPage::DrawPie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                        const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill) {
    ArcShape(X1, Y1, X2, Y2, X3, Y3, X4, Y4, APen, aBrush, aOpacityStroke, aOpacityFill, true);
}

// A chord (the arc closed by a straight line) or a pie (the arc joined to
// the centre).
void TqzPDPage::ArcShape(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                         const TqzPen* APen, const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill,
                         bool APie) {
    Check({X1, Y1, X2, Y2, X3, Y3, X4, Y4});
    TqzPDContentStream& w = ShapeWriter();
    PenBrushState(APen, aBrush, aOpacityStroke, aOpacityFill);
    ShapeOn(*this, w, [&] {
        ArcPath(X1, Y1, X2, Y2, X3, Y3, X4, Y4, APie);
        // Joins the arc's end to its start for a chord. A pie has both radii drawn by ArcPath and
        // needs no closing line.
        if (!APie) w.ClosePath();
        PaintC(w, APen, aBrush);
    });
}

void TqzPDPage::DrawPolygon(double aCenterX, double aCenterY, double aSideLength, int32_t aNumOfSides,
                            double aPenWidth, uint32_t aPenColor, uint32_t aFillColor, int32_t aOpacityStroke,
                            int32_t aOpacityFill) {
    Check({aCenterX, aCenterY, aSideLength, aPenWidth});
    // Also protects the lines below: zero would divide by zero, and a negative count would turn
    // into a huge vector size.
    if (aNumOfSides < 3) throw EPDContentValue("a regular polygon needs at least three sides");
    std::vector<TPDPoint> points(static_cast<size_t>(aNumOfSides));
    // Radius of the circle through the corners: a hexagon with side 10 gives 5 / sin(30°) = 10, a
    // square with side 10 about 7.07.
    const double radius = (aSideLength / 2) / std::sin(std::numbers::pi / aNumOfSides);
    for (int32_t i = 0; i < aNumOfSides; ++i) {
        // The quarter turn puts the first corner straight above the centre; sine is subtracted
        // because Y grows downwards. A square therefore stands on one corner.
        const double a = 2 * std::numbers::pi * i / aNumOfSides + std::numbers::pi / 2;
        points[static_cast<size_t>(i)] = {aCenterX + radius * std::cos(a), aCenterY - radius * std::sin(a)};
    }
    // The computed corners are checked in the overload called here, before anything is written.
    DrawPolygon(points, aNumOfSides, aPenWidth, aPenColor, aFillColor, aOpacityStroke, aOpacityFill);
}

namespace {

// The first ACount points, each point once (a count beyond the array is
// cut to it).
std::span<const TPDPoint> FirstPoints(std::span<const TPDPoint> APoints, int32_t ACount) {
    // A negative count is raised to 0 before the cast, since it would otherwise become a huge
    // unsigned number: -1 gives no points, and 5 on an array of 3 gives 3. The result is a view
    // into the caller's array, not a copy.
    return APoints.first(std::min(APoints.size(), static_cast<size_t>(std::max(ACount, 0))));
}

}  // namespace

void TqzPDPage::DrawPolygon(std::span<const TPDPoint> aCoordinates, int32_t aNumOfSides, double aPenWidth,
                            uint32_t aPenColor, uint32_t aFillColor, int32_t aOpacityStroke, int32_t aOpacityFill) {
    const auto points = FirstPoints(aCoordinates, aNumOfSides);
    // Only the points that will be drawn are checked; bad values beyond the count do no harm.
    Check(points);
    Check({aPenWidth});
    // Fewer than two points draw nothing and raise nothing. Two points are accepted and give a
    // line there and back.
    if (points.size() < 2) return;
    TqzPDContentStream& w = ShapeWriter();
    w.SetOpacity(aOpacityStroke, aOpacityFill);
    ColourState(w, aPenWidth, aPenColor, aFillColor);
    w.SetEvenOddFillMode(true);
    ShapeOn(*this, w, [&] {
        PolyPath(points, true);
        PaintA(w, aPenColor, aFillColor);
    });
}

void TqzPDPage::DrawPolygon(std::span<const TPDPoint> aCoordinates, int32_t aNumOfSides, const TqzPen* APen,
                            const TqzBrush* aBrush, int32_t aOpacityStroke, int32_t aOpacityFill) {
    const auto points = FirstPoints(aCoordinates, aNumOfSides);
    Check(points);
    if (points.size() < 2) return;
    TqzPDContentStream& w = ShapeWriter();
    PenBrushState(APen, aBrush, aOpacityStroke, aOpacityFill);
    ShapeOn(*this, w, [&] {
        PolyPath(points, true);
        PaintB(w, APen, aBrush);
    });
}

void TqzPDPage::DrawPolyline(const TqzPen* APen, const TqzBrush* aBrush, std::span<const TPDPoint> aPoints,
                             int32_t aOpacityStroke, int32_t aOpacityFill) {
    Check(aPoints);
    if (aPoints.empty()) return;
    TqzPDContentStream& w = ShapeWriter();
    PenBrushState(APen, aBrush, aOpacityStroke, aOpacityFill);
    ShapeOn(*this, w, [&] {
        PolyPath(aPoints, false);
        // A visible brush fills even this open line: filling closes the figure implicitly, while
        // the stroke leaves out the closing edge.
        PaintC(w, APen, aBrush);
    });
}

void TqzPDPage::DrawPolyBezier(std::span<const TPDPoint> aPoints, const TqzPen* APen) {
    Check(aPoints);
    if (aPoints.empty()) return;
    TqzPDContentStream& w = ShapeWriter();
    PenSettings(APen);
    ShapeOn(*this, w, [&] {
        // The first point only starts the chain. Each later triple is two control points and an
        // end point, and that end is where the next curve begins. Eight points give two curves and
        // leave the last point unused.
        MoveTo(aPoints[0].X, aPoints[0].Y);
        // Whole triples only: points left over are not drawn.
        for (size_t i = 1; i + 2 < aPoints.size(); i += 3)
            CurveTo(aPoints[i].X, aPoints[i].Y, aPoints[i + 1].X, aPoints[i + 1].Y, aPoints[i + 2].X,
                    aPoints[i + 2].Y);
        w.StrokePath();
    });
}

void TqzPDPage::PolyDraw(const TqzPolyDrawItem& AObject) {
    // The two vectors can be changed separately, so only entries that have both a code and a point
    // are used.
    const size_t n = std::min(AObject.FOperations.size(), AObject.FPoints.size());
    const std::span<const TPDPoint> points(AObject.FPoints.data(), n);
    Check(points);
    TqzPDContentStream& w = ShapeWriter();
    ShapeOn(*this, w, [&] {
        size_t i = 0;
        while (i < n) {
            const TPDPoint& p = points[i];
            switch (AObject.FOperations[i]) {
            case 2:
            case 3:
                // A line needs a current point: the first figure starts here.
                if (w.InPath()) LineTo(p.X, p.Y);
                else MoveTo(p.X, p.Y);
                ++i;
                break;
            case 4:
                // A curve uses points i to i + 2. With n = 5 and i = 3 the last would be point 5,
                // outside the array, so the loop ends and what was drawn before is still stroked.
                if (i + 2 >= n) {
                    i = n;  // a Bézier without its three points ends the figure
                    break;
                }
                // When a curve opens the figure, its first control point also serves as the
                // starting point.
                if (!w.InPath()) MoveTo(p.X, p.Y);
                CurveTo(p.X, p.Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
                // All three points are used up, and the codes stored with the second and third are
                // never looked at.
                i += 3;
                break;
            case 6:
                MoveTo(p.X, p.Y);
                ++i;
                break;
            // An unknown code skips its point as well. Every branch has to advance i, or the loop
            // would not end.
            default:
                ++i;
                break;
            }
        }
        // If no operation started a path, for instance when all codes are unknown, there is
        // nothing to paint and no operator is written.
        if (w.InPath()) w.StrokePath();
    });
}

void TqzPDPage::DrawPolyPolygon(const TqzPolyPolygonItem& AObject) {
    Check(AObject.FPoints);
    TqzPDContentStream& w = ShapeWriter();
    const bool pen = PenVisible(&AObject.Pen), brush = BrushVisible(&AObject.Brush);
    PenSettings(&AObject.Pen);
    w.SetBrushColor(R(AObject.Brush.Color), G(AObject.Brush.Color), B(AObject.Brush.Color));
    if (brush && AObject.FillAlternate) w.SetEvenOddFillMode(true);
    ShapeOn(*this, w, [&] {
        size_t at = 0;
        for (int32_t count : AObject.FNoPoints) {
            // Cutting c to the points that remain keeps at within the array, so the subtraction
            // cannot wrap. Counts 3 and 4 over 5 points give polygons of 3 and 2 points; a
            // negative count gives none.
            const size_t c = std::min(static_cast<size_t>(std::max(count, 0)), AObject.FPoints.size() - at);
            if (c > 0) PolyPath(std::span<const TPDPoint>(AObject.FPoints).subspan(at, c), true);
            at += c;
        }
        // The polygons are painted together by one operator, which lets the fill rule act where
        // they overlap. When every polygon is empty there is no path, and so no operator.
        if (w.InPath()) {
            if (pen && brush) w.FillAndStrokePath();
            else if (brush) w.FillPath();
            else w.StrokePath();
        }
    });
}

void TqzPDPage::DrawPolyPolyline(const TqzPolyShapeItem& AObject, bool IsClosed) {
    if (AObject.Shapes.empty()) return;
    // All shapes are checked before the first is drawn, so a bad point in the last one does not
    // leave the earlier ones on the page.
    for (const TqzPolyShape& s : AObject.Shapes) Check(s.Points);
    const TqzPolyShape& first = AObject.Shapes.front();
    // The first shape decides for the whole item. Width 0 counts as off here, although PenVisible
    // looks only at the style.
    const bool firstPenOff = !first.Pen || first.Pen->Width == 0 || first.Pen->Style == TqzPenStyle::psClear;
    if (firstPenOff && (!IsClosed || !BrushVisible(first.Brush.get()))) return;
    TqzPDContentStream& w = ShapeWriter();
    for (const TqzPolyShape& s : AObject.Shapes) {
        if (s.Points.empty()) continue;
        // State is written anew for each shape, which is possible because each path is painted
        // before the next begins. A shape without a pen or brush keeps the settings of the one
        // before it.
        PenSettings(s.Pen.get());
        BrushColour(w, s.Brush.get());
        // One guard per shape, destroyed at the end of each pass, since every shape has its own
        // path and painting operator.
        TPathGuard guard(w);
        PolyPath(s.Points, IsClosed);
        const bool pen = PenVisible(s.Pen.get()), brush = BrushVisible(s.Brush.get());
        if (pen && brush) {
            w.FillAndStrokePath();
            if (AObject.FillAlternate) w.SetEvenOddFillMode(true);
        } else if (pen) {
            w.StrokePath();
        } else if (brush) {
            w.FillPath();
            if (AObject.FillAlternate) w.SetEvenOddFillMode(true);
        } else {
            w.StrokePath();
        }
    }
    // Stands in for the update ShapeOn would make, once for all shapes, and takes in the last
    // painting operator.
    UpdateContentLength();
}
