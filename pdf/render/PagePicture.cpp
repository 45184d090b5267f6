#include "PagePicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TqzPagePicture::TqzPagePicture(int32_t Width, int32_t Height, double hDPI, double vDPI)
    : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)), FhDPI(hDPI), FvDPI(vDPI) {}

TqzPictureItem& TqzPagePicture::Add(TqzPictureOp Op) {
    FItems.emplace_back();
    FItems.back().Op = Op;
    return FItems.back();
}

void TqzPagePicture::Save() { Add(TqzPictureOp::Save); }

void TqzPagePicture::Restore() { Add(TqzPictureOp::Restore); }

void TqzPagePicture::SetTransform(const QTransform& Matrix) { Add(TqzPictureOp::SetTransform).Matrix = Matrix; }

void TqzPagePicture::ClipPath(const QPainterPath& Path, bool Intersect) {
    TqzPictureItem& item = Add(TqzPictureOp::ClipPath);
    item.Path = Path;
    item.Intersect = Intersect;
}

void TqzPagePicture::FillPath(const QPainterPath& Path, QRgb Color) {
    TqzPictureItem& item = Add(TqzPictureOp::FillPath);
    item.Path = Path;
    item.Color = Color;
}

void TqzPagePicture::StrokePath(const QPainterPath& Path, const TqzPicturePen& Pen) {
    TqzPictureItem& item = Add(TqzPictureOp::StrokePath);
    item.Path = Path;
    item.Pen = Pen;
}

void TqzPagePicture::DrawGlyphs(std::vector<TqzPictureGlyph> Glyphs, TqzGlyphPaint Paint, QRgb Color,
                                const TqzPicturePen& Pen) {
    std::erase_if(Glyphs, [&](const TqzPictureGlyph& g) { return g.Outline >= FOutlines.size(); });
    if (Glyphs.empty()) return;
    // Glyphs shown one after the other in the same paint join the run before
    // them: nothing else was recorded in between, so the result is the same
    // and the picture keeps one header per run instead of one per glyph.
    if (!FItems.empty()) {
        TqzPictureItem& last = FItems.back();
        if (last.Op == TqzPictureOp::GlyphRun && last.Paint == Paint && last.Color == Color && last.Pen == Pen) {
            last.Glyphs.insert(last.Glyphs.end(), Glyphs.begin(), Glyphs.end());
            return;
        }
    }
    TqzPictureItem& item = Add(TqzPictureOp::GlyphRun);
    item.Color = Color;
    item.Pen = Pen;
    item.Paint = Paint;
    item.Glyphs = std::move(Glyphs);
}

void TqzPagePicture::DrawImage(uint32_t Index, float Opacity) {
    if (Index >= FImages.size()) return;
    TqzPictureItem& item = Add(TqzPictureOp::Image);
    item.Index = Index;
    item.Opacity = Opacity;
}

void TqzPagePicture::SetOpacity(float Opacity) { Add(TqzPictureOp::Opacity).Opacity = Opacity; }

uint32_t TqzPagePicture::AddOutline(uint64_t FontKey, uint32_t Glyph, const QPainterPath& Outline) {
    const auto key = std::make_pair(FontKey, Glyph);
    if (auto it = FOutlineIndex.find(key); it != FOutlineIndex.end()) return it->second;
    const auto index = static_cast<uint32_t>(FOutlines.size());
    FOutlines.push_back(Outline);
    FOutlineKeys.push_back(key);
    FOutlineIndex.emplace(key, index);
    return index;
}

int64_t TqzPagePicture::FindOutline(uint64_t FontKey, uint32_t Glyph) const {
    auto it = FOutlineIndex.find({FontKey, Glyph});
    return it == FOutlineIndex.end() ? int64_t{-1} : int64_t{it->second};
}

uint32_t TqzPagePicture::AddImage(uint64_t Key, TqzPictureImage Image) {
    if (auto it = FImageIndex.find(Key); it != FImageIndex.end()) return it->second;
    const auto index = static_cast<uint32_t>(FImages.size());
    FImages.push_back(std::move(Image));
    FImageKeys.push_back(Key);
    FImageIndex.emplace(Key, index);
    return index;
}

int64_t TqzPagePicture::FindImage(uint64_t Key) const {
    auto it = FImageIndex.find(Key);
    return it == FImageIndex.end() ? int64_t{-1} : int64_t{it->second};
}

QTransform TqzPagePicture::FrameTransform(const QRectF& Target, int32_t Rotation) const {
    const double w = std::max(FWidth, 1);
    const double h = std::max(FHeight, 1);
    // The frame turned clockwise, still with its top-left corner at the origin.
    QTransform turn;
    double tw = w, th = h;
    switch (Rotation) {
    case 90: turn = QTransform(0, 1, -1, 0, h, 0); tw = h; th = w; break;
    case 180: turn = QTransform(-1, 0, 0, -1, w, h); break;
    case 270: turn = QTransform(0, -1, 1, 0, 0, w); tw = h; th = w; break;
    default: break;
    }
    QTransform place;
    place.translate(Target.x(), Target.y());
    place.scale(Target.width() / tw, Target.height() / th);
    return turn * place;
}

namespace {

// The QPen for a recorded pen under the painter's current transform: never
// thinner than one device pixel, dashes in units of the width actually used.
QPen MakePen(const TqzPicturePen& P, const QTransform& World) {
    const double scale = std::sqrt(std::abs(World.determinant()));
    double width = P.Width;
    if (scale > 0 && width * scale < 1) width = 1 / scale;
    if (!std::isfinite(width) || width <= 0) width = 1;
    QPen pen(QColor::fromRgba(P.Color));
    pen.setCosmetic(false);
    pen.setWidthF(width);
    switch (P.Cap) {
    case 1: pen.setCapStyle(Qt::RoundCap); break;
    case 2: pen.setCapStyle(Qt::SquareCap); break;
    default: pen.setCapStyle(Qt::FlatCap); break;
    }
    switch (P.Join) {
    case 1: pen.setJoinStyle(Qt::RoundJoin); break;
    case 2: pen.setJoinStyle(Qt::BevelJoin); break;
    default:
        pen.setJoinStyle(Qt::SvgMiterJoin);
        pen.setMiterLimit(P.MiterLimit);
        break;
    }
    if (!P.Dash.empty()) {
        QList<qreal> dash;
        double total = 0;
        for (float l : P.Dash) {
            double v = std::isfinite(l) && l > 0 ? l / width : 0.1;
            dash.append(v);
            total += v;
        }
        if (dash.size() % 2) dash.append(dash);
        if (total > 0 && std::isfinite(total)) {
            pen.setDashPattern(dash);
            const double phase = std::isfinite(P.DashPhase) ? P.DashPhase / width : 0;
            pen.setDashOffset(std::fmod(phase, 2 * total));
        }
    }
    return pen;
}

}  // namespace

void TqzPagePicture::Replay(QPainter& Painter, const QRectF& Target, int32_t Rotation) const {
    const QTransform frame = FrameTransform(Target, Rotation);
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Clips are kept in frame space, then the frame is placed: the painter's
    // own clip (if any) stays in force.
    Painter.setWorldTransform(frame, true);
    const QTransform base = Painter.worldTransform();
    Painter.setClipRect(QRectF(0, 0, FWidth, FHeight), Qt::IntersectClip);
    const QRegion baseClip = Painter.clipRegion();
    QTransform user = base;
    Painter.setWorldTransform(user);
    int depth = 0;
    for (const TqzPictureItem& item : FItems) {
        switch (item.Op) {
        case TqzPictureOp::Save:
            Painter.save();
            ++depth;
            break;
        case TqzPictureOp::Restore:
            if (depth > 0) {
                Painter.restore();
                --depth;
            }
            user = Painter.worldTransform();
            break;
        case TqzPictureOp::SetTransform:
            user = item.Matrix * base;
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::ClipPath:
            if (item.Intersect) {
                Painter.setClipPath(item.Path, Qt::IntersectClip);
            } else {
                // Replacing still keeps the frame's own bounds and the
                // clip the painter came with.
                Painter.setWorldTransform(base);
                Painter.setClipRegion(baseClip, Qt::ReplaceClip);
                Painter.setWorldTransform(user);
                Painter.setClipPath(item.Path, Qt::IntersectClip);
            }
            break;
        case TqzPictureOp::FillPath:
            Painter.fillPath(item.Path, QColor::fromRgba(item.Color));
            break;
        case TqzPictureOp::StrokePath:
            Painter.strokePath(item.Path, MakePen(item.Pen, user));
            break;
        case TqzPictureOp::GlyphRun:
            for (const TqzPictureGlyph& g : item.Glyphs) {
                if (g.Outline >= FOutlines.size()) continue;
                const QTransform m = g.Matrix * user;
                Painter.setWorldTransform(m);
                const QPainterPath& outline = FOutlines[g.Outline];
                if (item.Paint != TqzGlyphPaint::Stroke) Painter.fillPath(outline, QColor::fromRgba(item.Color));
                if (item.Paint != TqzGlyphPaint::Fill) {
                    // The pen width is in user space: undo the glyph matrix for it.
                    Painter.setWorldTransform(user);
                    Painter.strokePath(g.Matrix.map(outline), MakePen(item.Pen, user));
                }
            }
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::Image: {
            if (item.Index >= FImages.size()) break;
            const TqzPictureImage& image = FImages[item.Index];
            QImage pixels = image.Pixels;
            if (pixels.isNull() && !image.Jpeg.empty())
                pixels.loadFromData(reinterpret_cast<const uchar*>(image.Jpeg.data()),
                                    static_cast<int>(image.Jpeg.size()), "JPEG");
            if (pixels.isNull()) break;
            const double was = Painter.opacity();
            Painter.setOpacity(was * std::clamp(item.Opacity, 0.0f, 1.0f));
            // The unit square of user space; images run top row first, so the
            // y-up square is flipped.
            Painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, 1) * user);
            Painter.drawImage(QRectF(0, 0, 1, 1), pixels);
            Painter.setWorldTransform(user);
            Painter.setOpacity(was);
            break;
        }
        case TqzPictureOp::Opacity:
            Painter.setOpacity(std::clamp(item.Opacity, 0.0f, 1.0f));
            break;
        }
    }
    while (depth-- > 0) Painter.restore();
    Painter.restore();
}
