#pragma once
// The graphics state of the content interpreter: the CTM (user space to a
// y-up device space at the render's resolution, origin at the lower-left of
// the rotated page), the current path and point, line attributes, fill and
// stroke colour spaces and colours, patterns, opacities, overprint flags and
// the text state.
//
// q/Q form a chain: Save hands back a copy that owns the state it came from,
// Restore hands the older state back (with the current path, current point
// and text line position carried over) and frees the copy. Freeing the top
// of the chain frees all of it.

#include "BlendMode.h"
#include "PDColor.h"
#include "PDColorSpace.h"
#include "PDMatrix.h"
#include "PDPath.h"
#include "qzObject.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TqzPDFont;
class TqzPDPattern;

using TqzDashArray = std::vector<float>;

class TqzPDState : public TqzObject {
public:
    // Deeper q nesting than this is ignored (the q does nothing).
    static constexpr int32_t kMaxSaveDepth = 1024;

    // A page's initial state. PageBox holds the page box as its PDF array
    // gives it (x1 y1 x2 y2, in any corner order), or nothing for the
    // default box 0 0 850 1191.
    TqzPDState(double hDPI, double vDPI, int32_t aRotate, std::span<const double> PageBox);
    ~TqzPDState() override;
    TqzPDState(const TqzPDState&) = delete;
    TqzPDState& operator=(const TqzPDState&) = delete;

    // A new state equal to this one and independent of it: path, matrices,
    // dash and colour spaces are copied; font and patterns are shared (they
    // belong to the resources). The copy has nothing saved below it (a
    // nested run cannot restore past its own start) but keeps the save
    // depth, so the depth limit holds across nested runs.
    std::unique_ptr<TqzPDState> Copy() const;
    // q: a copy of AState that owns AState as its saved state. The copy
    // shares AState's colour spaces.
    static std::unique_ptr<TqzPDState> Save(std::unique_ptr<TqzPDState> AState);
    // Q: the saved state, given the current path, current point and text
    // line position of AState; AState itself when nothing is saved.
    static std::unique_ptr<TqzPDState> Restore(std::unique_ptr<TqzPDState> AState);
    bool HasSaves() const { return FSaved != nullptr; }
    int32_t GetSaveDepth() const { return FSaveDepth; }

    // Path construction in user space; the current point follows.
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Closes the subpath; the current point becomes its start.
    void ClosePath();
    void ClearPath();
    // Whether there is a path and a current point is decided by the path
    // itself; the two setters keep a flag of their own, which the getters
    // do not read (and a copy keeps).
    bool IsCurrentPath() const { return FPath->IsPath(); }
    bool IsCurrentPoint() const { return FPath->IsCurrentPoint(); }
    void SetIsCurrentPath(bool V) { FIsCurrentPath = V; }
    void SetIsCurrentPoint(bool V) { FIsCurrentPoint = V; }
    TqzPDPath& GetPath() { return *FPath; }
    const TqzPDPath& GetPath() const { return *FPath; }
    // Takes over APath as the current path.
    void SetPath(std::unique_ptr<TqzPDPath> APath);

    // CTM := Matrix × CTM, each entry then limited to ±1e10.
    void ConcatCTM(const TqzPDMatrix& Matrix);
    const TqzPDMatrix& GetCTM() const { return *FCTM; }
    void SetCTM(const TqzPDMatrix& Value) { FCTM->Assign(Value); }
    // The space pattern matrices map into: the page's default space (the
    // CTM the page starts with), a form's space while the form runs, a
    // pattern's space while its cell runs.
    const TqzPDMatrix& GetPatternBase() const { return FPatternBase; }
    void SetPatternBase(const TqzPDMatrix& Value) { FPatternBase = Value; }
    const TqzPDMatrix& GetTextMatrix() const { return *FTextMatrix; }
    void SetTextMatrix(const TqzPDMatrix& Value) { FTextMatrix->Assign(Value); }
    // Through the whole CTM, its linear part, and the text matrix's linear part.
    void Transform(double X1, double Y1, double& X2, double& Y2) const;
    void TransformDelta(double X1, double Y1, double& X2, double& Y2) const;
    void TextTransformDelta(double X1, double Y1, double& X2, double& Y2) const;
    // The linear part of text matrix × CTM, scaled by the font size.
    std::unique_ptr<TqzPDMatrix> GetFontTransMatrix() const;
    double GetTransformedFontSize() const;

    // Text position: a new line (and current point), the line alone, and
    // moves of the current point.
    void TextMoveTo(double Tx, double Ty);
    void TextSetPos(double Tx, double Ty);
    void TextShift(double Tx, double Ty);
    void Shift(double Dx, double Dy);

    // Colours: all 32 components in and out; conversions through the space.
    void GetFillColor(TqzColor& FillColor) const { FillColor = FFillColor; }
    void GetStrokeColor(TqzColor& StrokeColor) const { StrokeColor = FStrokeColor; }
    void SetFillColor(const TqzColor& Value) { FFillColor = Value; }
    void SetStrokeColor(const TqzColor& Value) { FStrokeColor = Value; }
    void GetFillGray(int32_t& Gray) const;
    void GetStrokeGray(int32_t& Gray) const;
    // A pattern space (or none) gives components 0, 1 and 2 as they are.
    void GetFillRGB(TqzRGB& RGB) const;
    // No space gives black.
    void GetStrokeRGB(TqzRGB& RGB) const;
    void GetFillCMYK(TqzCMYK& CMYK) const;
    void GetStrokeCMYK(TqzCMYK& CMYK) const;

    // Colour spaces: owned when handed over, borrowed when given by pointer
    // (a space that belongs to the resources).
    TqzPDColorSpace* GetFillColorSpace() const { return FFillColorSpace; }
    TqzPDColorSpace* GetStrokeColorSpace() const { return FStrokeColorSpace; }
    void SetFillColorSpace(std::unique_ptr<TqzPDColorSpace> Value);
    void SetFillColorSpace(TqzPDColorSpace* Value);
    void SetStrokeColorSpace(std::unique_ptr<TqzPDColorSpace> Value);
    void SetStrokeColorSpace(TqzPDColorSpace* Value);
    bool GetFillCSOwned() const { return FFillCSOwned != nullptr; }
    bool GetStrokeCSOwned() const { return FStrokeCSOwned != nullptr; }

    // Dash: Length entries of Dash (at most its size) and the phase.
    void SetLineDash(const TqzDashArray& Dash, int32_t Length, double Start);
    void GetLineDash(TqzDashArray& Dash, int32_t& Length, double& Start) const;

    void SetLineWidth(double V) { FLineWidth = V; }
    double GetLineWidth() const { return FLineWidth; }
    void SetLineCap(int32_t V) { FLineCap = V; }
    int32_t GetLineCap() const { return FLineCap; }
    void SetLineJoin(int32_t V) { FLineJoin = V; }
    int32_t GetLineJoin() const { return FLineJoin; }
    void SetMiterLimit(double V) { FMiterLimit = V; }
    double GetMiterLimit() const { return FMiterLimit; }
    void SetFlatness(double V) { FFlatness = V; }
    double GetFlatness() const { return FFlatness; }
    void SetStrokeAdjust(bool V) { FStrokeAdjust = V; }
    bool GetStrokeAdjust() const { return FStrokeAdjust; }
    void SetFillOpacity(double V) { FFillOpacity = V; }
    double GetFillOpacity() const { return FFillOpacity; }
    void SetStrokeOpacity(double V) { FStrokeOpacity = V; }
    double GetStrokeOpacity() const { return FStrokeOpacity; }
    // The blend mode painting composes with (/BM of an ExtGState); Normal at first.
    void SetBlendMode(TqzBlendMode V) { FBlendMode = V; }
    TqzBlendMode GetBlendMode() const { return FBlendMode; }
    void SetFillOverprint(bool V) { FFillOverprint = V; }
    bool GetFillOverprint() const { return FFillOverprint; }
    void SetStrokeOverPrint(bool V) { FStrokeOverPrint = V; }
    bool GetStrokeOverPrint() const { return FStrokeOverPrint; }
    void SetFillPattern(TqzPDPattern* V) { FFillPattern = V; }
    TqzPDPattern* GetFillPattern() const { return FFillPattern; }
    void SetStrokePattern(TqzPDPattern* V) { FStrokePattern = V; }
    TqzPDPattern* GetStrokePattern() const { return FStrokePattern; }
    void SetFont(TqzPDFont* V) { FFont = V; }
    TqzPDFont* GetFont() const { return FFont; }
    void SetFontSize(double V) { FFontSize = V; }
    double GetFontSize() const { return FFontSize; }
    void SetCharSpace(double V) { FCharSpace = V; }
    double GetCharSpace() const { return FCharSpace; }
    void SetWordSpace(double V) { FWordSpace = V; }
    double GetWordSpace() const { return FWordSpace; }
    void SetHorizScaling(double V) { FHorizScaling = V; }
    double GetHorizScaling() const { return FHorizScaling; }
    void SetLeading(double V) { FLeading = V; }
    double GetLeading() const { return FLeading; }
    void SetRise(double V) { FRise = V; }
    double GetRise() const { return FRise; }
    void SetRender(double V) { FRender = V; }
    double GetRender() const { return FRender; }
    void SetCurCharW(double V) { FCurCharW = V; }
    double GetCurCharW() const { return FCurCharW; }
    void SetCurX(double V) { FCurX = V; }
    double GetCurX() const { return FCurX; }
    void SetCurY(double V) { FCurY = V; }
    double GetCurY() const { return FCurY; }
    void SetLineX(double V) { FLineX = V; }
    double GetLineX() const { return FLineX; }
    void SetLineY(double V) { FLineY = V; }
    double GetLineY() const { return FLineY; }
    double GetX1() const { return FX1; }
    double GetY1() const { return FY1; }
    double GetX2() const { return FX2; }
    double GetY2() const { return FY2; }
    void SetX1(double V) { FX1 = V; }
    void SetY1(double V) { FY1 = V; }
    void SetX2(double V) { FX2 = V; }
    void SetY2(double V) { FY2 = V; }
    double GethDPI() const { return FhDPI; }
    double GetvDPI() const { return FvDPI; }
    void SethDPI(double V) { FhDPI = V; }
    void SetvDPI(double V) { FvDPI = V; }
    double GetPageWidth() const { return FPageWidth; }
    double GetPageHeight() const { return FPageHeight; }
    void SetPageWidth(double V) { FPageWidth = V; }
    void SetPageHeight(double V) { FPageHeight = V; }
    int32_t GetRotate() const { return FRotate; }
    int32_t GetPageNumber() const { return FPageNumber; }
    void SetPageNumber(int32_t V) { FPageNumber = V; }

private:
    TqzPDState() = default;
    // A copy of the fields; colour spaces shared (borrowed), no saved chain.
    std::unique_ptr<TqzPDState> ShallowCopy() const;

    std::unique_ptr<TqzPDPath> FPath = std::make_unique<TqzPDPath>();
    bool FIsCurrentPath = false;
    bool FIsCurrentPoint = false;
    int32_t FLineJoin = 0;
    TqzDashArray FLineDash;
    int32_t FLineLength = 0;
    double FLineStart = 0;
    double FLineWidth = 1.0;
    int32_t FLineCap = 0;
    double FMiterLimit = 10.0;
    double FFillOpacity = 1.0;
    double FFlatness = 1.0;
    double FvDPI = 72;
    double FhDPI = 72;
    double FPageWidth = 0;
    double FPageHeight = 0;
    double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    double FLineX = 0, FLineY = 0;
    double FCurX = 0, FCurY = 0;
    std::unique_ptr<TqzPDMatrix> FCTM = std::make_unique<TqzPDMatrix>();
    std::unique_ptr<TqzPDMatrix> FTextMatrix = std::make_unique<TqzPDMatrix>();
    TqzPDMatrix FPatternBase;
    double FFontSize = 0;
    TqzPDFont* FFont = nullptr;
    double FWordSpace = 0;
    double FCharSpace = 0;
    double FCurCharW = 0;
    bool FStrokeAdjust = false;
    double FHorizScaling = 1.0;
    bool FFillOverprint = false;
    bool FStrokeOverPrint = false;
    double FRender = 0;
    double FLeading = 0;
    double FStrokeOpacity = 1.0;
    TqzBlendMode FBlendMode = TqzBlendMode::Normal;
    TqzPDPattern* FFillPattern = nullptr;
    TqzPDColorSpace* FStrokeColorSpace = nullptr;
    TqzPDColorSpace* FFillColorSpace = nullptr;
    TqzColor FFillColor;
    TqzColor FStrokeColor;
    TqzPDPattern* FStrokePattern = nullptr;
    double FRise = 0;
    std::unique_ptr<TqzPDState> FSaved;
    int32_t FSaveDepth = 0;
    // The spaces this state owns (the current ones when set).
    std::unique_ptr<TqzPDColorSpace> FFillCSOwned;
    std::unique_ptr<TqzPDColorSpace> FStrokeCSOwned;
    int32_t FRotate = 0;
    int32_t FPageNumber = 0;
};
