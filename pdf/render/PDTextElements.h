#pragma once
// What the search device collects from a page and what its line analysis
// hands out: rectangles in page space (x to the right, y downwards from the
// top of the page, in the render's device units), text elements (one run of
// characters between moves of the text position, each character with its
// box), line elements (the text elements that make one output line), and
// the line object attached to each output line.

#include "PDRect.h"
#include "ScreenFontMetrics.h"
#include "qzObject.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TqzPDState;

class TqzFormatingRect {
public:
    TqzFormatingRect() = default;
    TqzFormatingRect(double AX, double AY, double AWidth, double AHeight)
        : FX(AX), FY(AY), FHeight(AHeight), FWidth(AWidth) {}

    double GetX() const { return FX; }
    double GetY() const { return FY; }
    double GetWidth() const { return FWidth; }
    double GetHeight() const { return FHeight; }
    void SetX(double V) { FX = V; }
    void SetY(double V) { FY = V; }
    void SetWidth(double V) { FWidth = V; }
    void SetHeight(double V) { FHeight = V; }
    double Left() const { return FX; }
    double Top() const { return FY; }
    double Right() const { return FX + FWidth; }
    double Bottom() const { return FY + FHeight; }

private:
    double FX = 0, FY = 0, FHeight = 0, FWidth = 0;
};

// Units of text recorded with one and the same box come from one glyph (a
// ligature, a surrogate pair): they stay together, in their order.
inline bool SameGlyph(const TqzFormatingRect& A, const TqzFormatingRect& B) {
    return A.GetX() == B.GetX() && A.GetY() == B.GetY() && A.GetWidth() == B.GetWidth() &&
           A.GetHeight() == B.GetHeight();
}

enum class TqzFormatingTextAlignment : uint8_t { ftaBaseLine, ftaSuperScript, ftaSubScript };

// Where the pen puts a character along its run (see TqzRunBaseline): from
// its origin to where its advance ends.
struct TqzPenSpan {
    double Left = 0, Right = 0;
};

// Where a run's text sits across its direction: for text that runs left to
// right upright on the page, the y of the pen's baseline (text rise
// included) and the font's size on the page, both in page units.
// Text turned on the page any other way (at a right angle, upside down, a
// few degrees off, mirrored) is Turned: Dir is the unit vector its pen
// advances along on the page, Y the baseline's place square to it (along
// (-DirY, DirX), which is y for upright text) and Size the font's size
// square to it. The pen spans of a turned run are measured along its
// direction, those of any other run along page x, so that word gaps are
// gaps along the line however it is turned.
struct TqzRunBaseline {
    bool Upright = false;
    double Y = 0, Size = 0;
    bool Turned = false;
    double DirX = 1, DirY = 0;

    // Where the page point (AX, AY) lies along the run's measure.
    double Along(double AX, double AY) const { return Turned ? AX * DirX + AY * DirY : AX; }
    double Across(double AX, double AY) const { return AY * DirX - AX * DirY; }
    // Whether both runs are turned and go the same way, to within about a
    // degree (as upright text may lean).
    bool SameWayAs(const TqzRunBaseline& AOther) const {
        return Turned && AOther.Turned && DirX * AOther.DirX + DirY * AOther.DirY > 0 &&
               std::abs(DirX * AOther.DirY - DirY * AOther.DirX) <= 0.02;
    }
};

// One run of text: its characters (UTF-16) with one rectangle each (the
// glyph's ink) and, where known, one pen span each.
struct TqzFormatingTextElement {
    std::u16string FText;
    TqzTextFont FFont;
    TqzFormatingRect FBoundingRect;
    std::vector<TqzFormatingRect> FCharBoundingRect;
    std::vector<TqzPenSpan> FCharPen;
    TqzRunBaseline FBaseline;
    TqzFormatingTextAlignment FTextAlignment = TqzFormatingTextAlignment::ftaBaseLine;
    // Shown in a vertical writing mode: the run reads top to bottom, and
    // its line is a column.
    bool FVertical = false;

    // Width from the first character's left to the last one's right,
    // height the tallest character; the position stays.
    void Complete();
    // The pen span of character I, else its rectangle's extent.
    double PenLeft(size_t I) const;
    double PenRight(size_t I) const;
    // The page point of pen position AAlong (as this run's spans measure
    // it) on the run's baseline.
    void PenPoint(double AAlong, double& AX, double& AY) const;
    // Pen position AAlong of this run measured the way AAxis measures: the
    // same number where the two measure alike.
    double PenOn(double AAlong, const TqzRunBaseline& AAxis) const;
    // SpaceWidthOf(FFont), measured once.
    double SpaceWidth() const;

private:
    mutable double FSpaceWidth = -1;
};

// The text elements of one output line (not owned), with their bounds.
struct TqzFormatingLineElement {
    std::vector<TqzFormatingTextElement*> FDocItems;
    TqzFormatingRect FBoundingRect;
    double FLeft = 0, FCenter = 0, FRight = 0;

    // Bounds from the elements: x and y of the first, right of the last,
    // height the tallest.
    void ComputeBounds();
    // The largest font size of the elements.
    int32_t FontSize() const;
};

// The font a text element is described with: the PDF font's name without
// subset prefix, punctuation and style words, its style, the size the
// state's text has on the device, and the fill colour.
TqzTextFont MakeTextElementFont(const TqzPDState& AState);

// The width of a space in a font, in the units of the font's size (the
// device units of the page), as the line analysis measures it; never 0.
double SpaceWidthOf(const TqzTextFont& AFont);

// One output line of a page: its text and one rectangle per character
// (left, top, right, bottom in page space), so that character n of the
// text has rectangle n.
class TqzLine : public TqzObject {
public:
    TqzLine() = default;

    void AddRect(std::unique_ptr<TqzPDRect> ARect, int32_t Index = 0);
    void AddFont(const TqzPDState& AState);
    int32_t GetRectSize() const { return static_cast<int32_t>(FRects.size()); }
    // nullptr beyond the end.
    TqzPDRect* GetRect(int32_t Index) const;
    const TqzTextFont* GetFont(int32_t Index) const;
    // Ignored beyond the end.
    void SetRect(int32_t Index, std::unique_ptr<TqzPDRect> Value);
    int32_t getYFactor() const { return FYFactor; }
    void SetYFactor(int32_t V) { FYFactor = V; }
    int32_t GetStartY() const { return FStartY; }
    void SetStartY(int32_t V) { FStartY = V; }
    const std::u16string& GetLineText() const { return FText; }
    void SetLineText(std::u16string V) { FText = std::move(V); }

private:
    std::u16string FText;
    std::vector<std::unique_ptr<TqzPDRect>> FRects;
    std::vector<TqzTextFont> FFonts;
    int32_t FStartY = 0;
    int32_t FYFactor = 0;
};
