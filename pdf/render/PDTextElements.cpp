/*
 * Measures text runs and output lines, and turns the graphics state into the font description they
 * carry. Bounds build upwards: a run's box comes from its character boxes and a line's from the
 * run boxes, so a change to characters has to pass through Complete before ComputeBounds reads it.
 * Pen positions are a separate measure along the run's own direction.
 */
#include "PDTextElements.h"

#include "PDFont.h"
#include "PDState.h"

#include <algorithm>
#include <cmath>

// Only the first and last boxes give the width, so the characters must stand left to right.
// Whoever removes the first character has to move x itself, as DropDuplicateText does.
void TqzFormatingTextElement::Complete() {
    if (FCharBoundingRect.empty()) return;
    FBoundingRect.SetWidth(FCharBoundingRect.back().Right() - FCharBoundingRect.front().Left());
    double height = 0;
    for (const TqzFormatingRect& r : FCharBoundingRect) height = std::max(height, r.GetHeight());
    FBoundingRect.SetHeight(height);
}

double TqzFormatingTextElement::PenLeft(size_t I) const {
    if (I < FCharPen.size()) return FCharPen[I].Left;
    return I < FCharBoundingRect.size() ? FCharBoundingRect[I].Left() : 0;
}

double TqzFormatingTextElement::PenRight(size_t I) const {
    if (I < FCharPen.size()) return FCharPen[I].Right;
    return I < FCharBoundingRect.size() ? FCharBoundingRect[I].Right() : 0;
}

void TqzFormatingTextElement::PenPoint(double AAlong, double& AX, double& AY) const {
    const TqzRunBaseline& b = FBaseline;
    AX = AAlong;
    AY = b.Upright ? b.Y : FBoundingRect.GetY();
    // Undoes Along and Across: with Dir (0, 1), Y -50 and position 30 the point is (50, 30), whose
    // Along is 30 and Across -50.
    if (b.Turned) {
        AX = AAlong * b.DirX - b.Y * b.DirY;
        AY = AAlong * b.DirY + b.Y * b.DirX;
    }
}

double TqzFormatingTextElement::PenOn(double AAlong, const TqzRunBaseline& AAxis) const {
    const TqzRunBaseline& b = FBaseline;
    if (b.Turned == AAxis.Turned && (!b.Turned || (b.DirX == AAxis.DirX && b.DirY == AAxis.DirY))) return AAlong;
    double x = 0, y = 0;
    PenPoint(AAlong, x, y);
    return AAxis.Along(x, y);
}

double TqzFormatingTextElement::SpaceWidth() const {
    // Negative means not measured yet, which no result of SpaceWidthOf can be. A later change to
    // FFont does not refresh the width.
    if (FSpaceWidth < 0) FSpaceWidth = SpaceWidthOf(FFont);
    return FSpaceWidth;
}

void TqzFormatingLineElement::ComputeBounds() {
    if (FDocItems.empty()) return;
    const TqzFormatingRect& first = FDocItems.front()->FBoundingRect;
    double height = 0;
    for (const TqzFormatingTextElement* e : FDocItems) height = std::max(height, e->FBoundingRect.GetHeight());
    FBoundingRect = TqzFormatingRect(first.GetX(), first.GetY(),
                                     FDocItems.back()->FBoundingRect.Right() - first.GetX(), height);
    FLeft = FBoundingRect.GetX();
    FRight = FBoundingRect.Right();
    FCenter = FLeft + FBoundingRect.GetWidth() / 2;
}

int32_t TqzFormatingLineElement::FontSize() const {
    int32_t size = 0;
    for (const TqzFormatingTextElement* e : FDocItems) size = std::max(size, e->FFont.Size);
    return size;
}

namespace {

void EraseFirst(std::string& AText, std::string_view AWord) {
    if (const size_t at = AText.find(AWord); at != std::string::npos) AText.erase(at, AWord.size());
}

// 65536 is full intensity: 32768 gives 127.5, rounded to 128; values outside the range are
// clamped.
int Channel(int32_t C) { return std::clamp(static_cast<int>(std::lround(C * 255.0 / 65536.0)), 0, 255); }

}  // namespace

TqzTextFont MakeTextElementFont(const TqzPDState& AState) {
    TqzTextFont font;
    if (const TqzPDFont* pdf = AState.GetFont()) {
        const std::string& full = pdf->GetName();
        std::string name = full;
        if (const size_t plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);
        std::erase(name, ',');
        std::erase(name, '-');
        // Each word goes once, wherever it first occurs: "ABCDEF+Arial-BoldMT" is "ArialBoldMT" by
        // now and ends as "Arial". The style is therefore looked up in the full name below.
        for (std::string_view word : {"PS", "MT", "Bold", "Italic"}) EraseFirst(name, word);
        font.Name = std::move(name);
        font.Bold = pdf->IsBold() || full.find("Bold") != std::string::npos;
        font.Italic = pdf->IsItalic() || full.find("Italic") != std::string::npos;
    }
    // A size of 0 is measured as 8, as it is drawn; the state keeps its 0.
    const double size = AState.GetFontSize() == 0 ? 8 : AState.GetFontSize();
    const TqzPDMatrix& tm = AState.GetTextMatrix();
    double u = 0, v = 0;
    // Carries the em's upright vector through the matrices, so its length ignores rotation and
    // horizontal stretching: size 12 under an unscaled text matrix and a state that doubles
    // lengths gives 24.
    AState.TransformDelta(tm.GetM21() * size, tm.GetM22() * size, u, v);
    const double transformed = std::hypot(u, v);
    // The cap comes before rounding so the value fits 32 bits.
    font.Size = std::isfinite(transformed) ? static_cast<int32_t>(std::lround(std::min(transformed, 1e6))) : 0;
    TqzRGB rgb;
    AState.GetFillRGB(rgb);
    // Red takes the lowest byte, so pure red is 0x0000FF.
    font.Color = static_cast<uint32_t>(Channel(rgb.R)) | static_cast<uint32_t>(Channel(rgb.G)) << 8 |
                 static_cast<uint32_t>(Channel(rgb.B)) << 16;
    return font;
}

double SpaceWidthOf(const TqzTextFont& AFont) {
    // The canvas takes the size as points and measures pixels at 96 dpi;
    // the gaps it is compared with are in the units the size came in.
    const double measured = ScreenTextWidth(AFont, u" ") * 72 / 96;
    if (measured > 0) return measured;
    // A face without a space, or text too small for a whole pixel: a
    // quarter of the em stands in, so gaps are never divided by nothing.
    return std::max(AFont.Size / 4.0, 0.25);
}

// The index is not used: rectangles must be added in character order. A null one is dropped, and
// those after it move up a place.
void TqzLine::AddRect(std::unique_ptr<TqzPDRect> ARect, int32_t) {
    if (ARect) FRects.push_back(std::move(ARect));
}

void TqzLine::AddFont(const TqzPDState& AState) { FFonts.push_back(MakeTextElementFont(AState)); }

TqzPDRect* TqzLine::GetRect(int32_t Index) const {
    return Index >= 0 && Index < GetRectSize() ? FRects[static_cast<size_t>(Index)].get() : nullptr;
}

const TqzTextFont* TqzLine::GetFont(int32_t Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < FFonts.size() ? &FFonts[static_cast<size_t>(Index)] : nullptr;
}

// Replaces but never appends, and a null value keeps the old rectangle, so GetRect returns null
// only for an index out of range.
void TqzLine::SetRect(int32_t Index, std::unique_ptr<TqzPDRect> Value) {
    if (Index >= 0 && Index < GetRectSize() && Value) FRects[static_cast<size_t>(Index)] = std::move(Value);
}
