// Type 3 glyphs on the image device: recorded once per font, code and size
// as outlines in glyph space, and drawn from that record at every use, so a
// glyph shown thousands of times does not run (and record) its procedure
// thousands of times.

#include "PDImageDev.h"
#include "PDImageDevPaint.h"

#include "PDDictionary.h"
#include "PDFont.h"
#include "PDState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

using namespace ImageDevPaint;

namespace {

// Fills gathered into one outline, at most: each new one is checked
// against those before it.
constexpr size_t kMaxPiecesPerPart = 4096;
// Outlines of one glyph, at most; a glyph that needs more runs at every use.
constexpr size_t kMaxParts = 64;

// Turns a path of one closed convex figure (a rectangle of re, say) to run
// counter-clockwise, with the non-zero rule: filled by either rule it
// covers the same, and figures turned alike cover their union when they
// overlap. False (and the path as it was) for any other path.
bool TurnConvex(QPainterPath& P) {
    const int n = P.elementCount();
    if (n < 3 || n > 64 || !P.elementAt(0).isMoveTo()) return false;
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = P.elementAt(i);
        if (i > 0 && !e.isLineTo()) return false;
        points.emplace_back(e.x, e.y);
    }
    if (points.size() > 1 && points.back() == points.front()) points.pop_back();
    const size_t m = points.size();
    if (m < 3) return false;
    int sign = 0;
    for (size_t i = 0; i < m; ++i) {
        const QPointF a = points[i], b = points[(i + 1) % m], c = points[(i + 2) % m];
        const double cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) return false;
        if (s != 0) sign = s;
    }
    if (sign == 0) return false;
    if (sign < 0) P = P.toReversed();
    P.setFillRule(Qt::WindingFill);
    return true;
}

QTransform ToQ(const TqzPDMatrix& M) {
    return QTransform(M.GetM11(), M.GetM12(), M.GetM21(), M.GetM22(), M.GetDx(), M.GetDy());
}

}  // namespace

void TqzPDImageDevice::UpdateAll(TqzPDState& State) {
    // A procedure starts by reporting the whole state: that sets nothing.
    const bool was = std::exchange(FUpdatingAll, true);
    TqzPDExportDevice::UpdateAll(State);
    FUpdatingAll = was;
}

void TqzPDImageDevice::UpdateFillColorSpace(TqzPDState& State) {
    TqzPDExportDevice::UpdateFillColorSpace(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->FillSet = true;
}

void TqzPDImageDevice::UpdateFillColor(TqzPDState& State) {
    TqzPDExportDevice::UpdateFillColor(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->FillSet = true;
}

void TqzPDImageDevice::UpdateStrokeColorSpace(TqzPDState& State) {
    TqzPDExportDevice::UpdateStrokeColorSpace(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->StrokeSet = true;
}

void TqzPDImageDevice::UpdateStrokeColor(TqzPDState& State) {
    TqzPDExportDevice::UpdateStrokeColor(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->StrokeSet = true;
}

// An opacity set inside a procedure would be kept in the record and shown
// at later uses whose opacity differs: such a glyph runs at every use.
void TqzPDImageDevice::UpdateFillOpacity(TqzPDState& State) {
    TqzPDExportDevice::UpdateFillOpacity(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->OpacitySet = true;
}

void TqzPDImageDevice::UpdateStrokeOpacity(TqzPDState& State) {
    TqzPDExportDevice::UpdateStrokeOpacity(State);
    if (FType3Capture && !FUpdatingAll) FType3Capture->OpacitySet = true;
}

bool TqzPDImageDevice::BeginType3Char(TqzPDState& State, double X, double Y, double, double, uint32_t Code,
                                      const TqzUnicodes&, int32_t) {
    if (!FPicture) return false;
    if (FType3Capture) {
        // A glyph inside the glyph being recorded: it runs, and the outer
        // one is not recorded.
        FType3Capture->Ok = false;
        ++FType3Capture->Nested;
        return false;
    }
    TqzPDFont* font = State.GetFont();
    // Only filled glyphs are recorded; the other render modes run.
    if (!font || static_cast<int>(State.GetRender()) != 0 || FillIsPattern(State)) return false;
    const double size = State.GetFontSize() == 0 ? 8 : State.GetFontSize();
    const QTransform glyphToUser = ToQ(font->GetFontMatrix()) *
                                   QTransform(size * State.GetHorizScaling(), 0, 0, size, X, Y + State.GetRise()) *
                                   ToQ(State.GetTextMatrix());
    const QTransform glyphToFrame = glyphToUser * UserToFrame(State);
    bool invertible = false;
    const QTransform frameToGlyph = glyphToFrame.inverted(&invertible);
    if (!invertible) return false;
    // The size class: frame pixels per unit of glyph space (the square root
    // of the area scale, which is also what a thin stroke is widened by),
    // in steps of 2^(1/kType3SizeSteps). A glyph shown at many slightly
    // different sizes makes a few records, not one per size.
    const double perUnit = std::sqrt(std::abs(glyphToFrame.determinant()));
    const double steps = std::round(std::log2(perUnit) * kType3SizeSteps);
    if (!std::isfinite(steps) || std::abs(steps) > 1e6) return false;
    const auto sizeClass = static_cast<int64_t>(steps);
    // A font is known by its object number, which no other font of the page
    // can have. A direct font dictionary has no such name (its address may
    // serve another font once its form is done): its glyphs run each time.
    const TqzPDDictionary* dict = font->GetBaseObject();
    if (!dict || dict->IsDirect()) return false;
    // The pen as it is drawn: a glyph that strokes with the pen it inherits
    // looks different under another width, dash, cap, join or miter limit.
    const TqzPicturePen pen = MakePen(State);
    std::vector<uint32_t> penKey{std::bit_cast<uint32_t>(pen.Width),      pen.Cap, pen.Join,
                                 std::bit_cast<uint32_t>(pen.MiterLimit), pen.Adjust,
                                 std::bit_cast<uint32_t>(pen.DashPhase)};
    for (float l : pen.Dash) penKey.push_back(std::bit_cast<uint32_t>(l));
    const Type3Key key{uint64_t(dict->GetObjNumber()) << 32 | dict->GetGenNumber(), Code, sizeClass, std::move(penKey)};
    if (const auto found = FType3Glyphs.find(key); found != FType3Glyphs.end()) {
        if (!found->second) return false;
        DrawType3(State, *found->second, glyphToUser);
        return true;
    }
    Type3Capture capture;
    capture.Key = key;
    capture.GlyphToUser = glyphToUser;
    capture.FrameToGlyph = frameToGlyph;
    capture.Mark = FPicture->OpenItemCount();
    capture.Fill = FillRgb(State);
    capture.Stroke = StrokeRgb(State);
    FType3Capture = std::move(capture);
    return false;
}

void TqzPDImageDevice::CaptureType3(TqzPDState& State, bool Stroke, Qt::FillRule Rule) {
    Type3Capture& c = *FType3Capture;
    if (!c.Ok || c.Nested > 0) return;
    if (c.OpacitySet) {
        c.Ok = false;
        return;
    }
    if ((Stroke ? StrokeIsPattern(State) : FillIsPattern(State)) || State.GetBlendMode() != FBlend) {
        c.Ok = false;
        return;
    }
    Type3Part piece;
    const QRgb colour = Stroke ? StrokeRgb(State) : FillRgb(State);
    if (Stroke ? c.StrokeSet : c.FillSet) {
        piece.Ink = Type3Ink::Own;
        piece.Own = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
    } else if (colour == (Stroke ? c.Stroke : c.Fill)) {
        piece.Ink = Stroke ? Type3Ink::Stroke : Type3Ink::Fill;
    } else {
        // The colour changed without a colour operator (an opacity): kept
        // as the procedure ran.
        c.Ok = false;
        return;
    }
    const QTransform userToFrame = UserToFrame(State);
    QPainterPath user = BuildPath(State, Rule);
    if (Stroke) user = StrokeOutline(user, MakePen(State), userToFrame);
    piece.Path = (userToFrame * c.FrameToGlyph).map(user);
    piece.Stroked = Stroke;
    piece.Path.setFillRule(Stroke ? Qt::WindingFill : Rule);
    piece.Convex = TurnConvex(piece.Path);
    const QRectF bounds = piece.Path.controlPointRect();
    // Fills in the same ink join one outline where filling them together
    // covers what each covers alone: convex figures turned alike (they may
    // overlap), or fills with the same rule that do not overlap.
    if (!c.Parts.empty()) {
        Type3Part& last = c.Parts.back();
        const bool joins =
            last.Ink == piece.Ink && last.Own == piece.Own && last.Stroked == piece.Stroked && last.Pieces.size() < kMaxPiecesPerPart &&
            ((last.Convex && piece.Convex) ||
             (last.Path.fillRule() == piece.Path.fillRule() &&
              std::none_of(last.Pieces.begin(), last.Pieces.end(),
                           [&](const QRectF& r) { return r.intersects(bounds); })));
        if (joins) {
            last.Path.addPath(piece.Path);
            last.Pieces.push_back(bounds);
            last.Convex = last.Convex && piece.Convex;
            return;
        }
    }
    if (c.Parts.size() >= kMaxParts) {
        c.Ok = false;
        return;
    }
    piece.Pieces.push_back(bounds);
    c.Parts.push_back(std::move(piece));
}

void TqzPDImageDevice::EndType3Char(TqzPDState& State) {
    if (!FType3Capture) return;
    if (FType3Capture->Nested > 0) {
        --FType3Capture->Nested;
        return;
    }
    Type3Capture c = std::move(*FType3Capture);
    FType3Capture.reset();
    if (!FPicture) return;
    if (!c.Ok) {
        FType3Glyphs.emplace(c.Key, std::nullopt);
        return;
    }
    // A procedure that recorded nothing (a space, or one that could not
    // run here) is not taken for the glyph: it runs again at its next use.
    if (c.Parts.empty() && FPicture->OpenItemCount() <= c.Mark) return;
    // Past the bound on records the glyph keeps what its procedure drew,
    // and runs its procedure at every later use.
    uint64_t bytes = 0;
    for (const Type3Part& part : c.Parts)
        bytes += static_cast<uint64_t>(part.Path.elementCount()) * sizeof(QPainterPath::Element);
    if (FType3RecordBytes + bytes > kMaxType3RecordBytes) {
        FType3Glyphs.emplace(c.Key, std::nullopt);
        return;
    }
    FType3RecordBytes += bytes;
    // The outlines of the glyph's parts, under a font key of their own.
    const uint64_t fontKey = (uint64_t{0x7933} << 48) | FType3Glyphs.size();
    for (size_t i = 0; i < c.Parts.size(); ++i) {
        c.Parts[i].Outline = FPicture->AddOutline(fontKey, static_cast<uint32_t>(i), c.Parts[i].Path);
        c.Parts[i].Path = QPainterPath();
        c.Parts[i].Pieces.clear();
    }
    // What the procedure recorded makes way for its record.
    FPicture->DropItemsFrom(c.Mark);
    FTransformKnown = false;
    const auto& parts = *FType3Glyphs.emplace(c.Key, std::move(c.Parts)).first->second;
    DrawType3(State, parts, c.GlyphToUser);
}

void TqzPDImageDevice::DrawType3(const TqzPDState& State, const std::vector<Type3Part>& Parts,
                                 const QTransform& GlyphToUser) {
    ApplyTransform(State);
    for (const Type3Part& part : Parts) {
        // An own colour takes the opacity in force here, as the procedure
        // would have run under it.
        const QRgb own = part.Stroked ? StrokeRgb(State) : FillRgb(State);
        const QRgb colour = part.Ink == Type3Ink::Own      ? qRgba(qRed(part.Own), qGreen(part.Own), qBlue(part.Own), qAlpha(own))
                            : part.Ink == Type3Ink::Stroke ? StrokeRgb(State)
                                                           : FillRgb(State);
        FPicture->DrawGlyphs({{part.Outline, GlyphToUser}}, TqzGlyphPaint::Fill, colour, TqzPicturePen());
    }
}
