#include "PagePicture.h"
#include "PenDashes.h"
#include "PenScale.h"

#include "BlendCompose.h"
#include "DCTDecode.h"
#include "GlyphMasks.h"
#include "MemoryStream.h"
#include "PictureTextFonts.h"
#include "SoftMaskPixels.h"

#include <QPaintEngine>
#include <QPainter>

#include <array>
#include <bit>
#include <bitset>
#include <mutex>
#include <unordered_map>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

struct TqzPagePicture::JpegCache {
    std::mutex Lock;  // guards Pixels and Shrunk: pictures may replay on several threads
    std::map<uint32_t, QImage> Pixels;
    // Images averaged down to the size they were last drawn at, by image.
    std::map<uint32_t, QImage> Shrunk;
    size_t ShrunkBytes = 0;
};

TqzPagePicture::TqzPagePicture() : FJpegCache(std::make_shared<JpegCache>()) {}

TqzPagePicture::TqzPagePicture(int32_t Width, int32_t Height, double hDPI, double vDPI)
    : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)), FhDPI(hDPI), FvDPI(vDPI),
      FJpegCache(std::make_shared<JpegCache>()) {}

TqzPictureItem& TqzPagePicture::Add(TqzPictureOp Op) {
    std::vector<TqzPictureItem>& items = Target();
    items.emplace_back();
    items.back().Op = Op;
    return items.back();
}

uint64_t TqzPagePicture::GetMaxBytes() const {
    return kMaxBytes + kImageFrames * uint64_t(FWidth) * uint64_t(FHeight) * 4;
}

bool TqzPagePicture::Room(uint64_t Bytes) {
    if (FFull || FBytes + Bytes > GetMaxBytes()) {
        FFull = true;
        return false;
    }
    FBytes += Bytes;
    return true;
}

bool TqzPagePicture::RoomForItem(uint64_t Bytes) {
    // The list's own storage is counted as it grows: a list that must grow
    // for this item takes room for as many items again.
    const std::vector<TqzPictureItem>& items = Target();
    const uint64_t grow =
        items.size() < items.capacity() ? 0 : std::max<uint64_t>(items.capacity(), 16) * sizeof(TqzPictureItem);
    return Room(Bytes + grow);
}

uint64_t TqzPagePicture::BytesOf(const QPainterPath& Path) {
    // The elements and the path's shared data.
    constexpr uint64_t kPathData = 64;
    const auto n = static_cast<uint64_t>(Path.elementCount());
    return n == 0 ? 0 : kPathData + n * sizeof(QPainterPath::Element);
}

uint64_t TqzPagePicture::BytesOf(const TqzPictureItem& Item) {
    return BytesOf(Item.Path) + Item.Glyphs.size() * sizeof(TqzPictureGlyph) +
           Item.Pen.Dash.size() * sizeof(float);
}

void TqzPagePicture::Save() {
    FUnplacedSaved.push_back(FUnplaced);
    const bool kept = RoomForItem(0);
    FSavesKept.push_back(kept);
    if (kept) Add(TqzPictureOp::Save);
}

namespace {

// Whether a value survives being kept as a float: a number past the float
// range would be kept as an infinity, which no replay can draw and no
// reader of the picture file accepts.
bool Storable(double V) { return std::isfinite(V) && std::abs(V) <= std::numeric_limits<float>::max(); }

bool Storable(const QTransform& M) {
    return Storable(M.m11()) && Storable(M.m12()) && Storable(M.m21()) && Storable(M.m22()) && Storable(M.dx()) &&
           Storable(M.dy());
}

bool Storable(const QPainterPath& P) {
    for (int i = 0; i < P.elementCount(); ++i) {
        const QPainterPath::Element e = P.elementAt(i);
        if (!Storable(e.x) || !Storable(e.y)) return false;
    }
    return true;
}

bool Storable(const TqzPicturePen& P) {
    if (!Storable(P.Width) || !Storable(P.MiterLimit) || !Storable(P.DashPhase)) return false;
    return std::all_of(P.Dash.begin(), P.Dash.end(), [](float d) { return Storable(d); });
}

// Painting leaves the painter's state (transform, clip, opacity, blend
// mode, mask) as it found it.
bool OnlyPaints(TqzPictureOp Op) {
    switch (Op) {
    case TqzPictureOp::FillPath:
    case TqzPictureOp::StrokePath:
    case TqzPictureOp::GlyphRun:
    case TqzPictureOp::Image:
    case TqzPictureOp::PatternFill:
    case TqzPictureOp::Shading:
    case TqzPictureOp::Group: return true;
    default: return false;
    }
}

}  // namespace

void TqzPagePicture::Restore() {
    // A save followed by nothing but painting (a form or a glyph that paints
    // inside q ... Q and changes no state) leaves its restore nothing to
    // undo: the save goes and the restore is not recorded, so a page of
    // many such runs keeps fewer items and its replay copies no painter
    // state for them. The look back is short, so a restore never costs
    // more than a few items.
    constexpr size_t kLookBack = 8;
    if (!FUnplacedSaved.empty()) {
        FUnplaced = FUnplacedSaved.back();
        FUnplacedSaved.pop_back();
    }
    // The restore of a save that was not recorded (the picture was full)
    // is not recorded either; one of a save that was always is, whatever
    // the bound, so the saves and restores of the picture stay paired.
    if (!FSavesKept.empty()) {
        const bool kept = FSavesKept.back();
        FSavesKept.pop_back();
        if (!kept) return;
    }
    std::vector<TqzPictureItem>& items = Target();
    for (size_t i = items.size(), seen = 0; i-- > 0 && seen < kLookBack; ++seen) {
        if (items[i].Op == TqzPictureOp::Save) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        if (!OnlyPaints(items[i].Op)) break;
    }
    Add(TqzPictureOp::Restore);
}

// Numbers enter the picture here. An operation that holds a number no float
// keeps (a coordinate or width of 1e39) is not recorded, and a transform
// that cannot be kept leaves what is painted under it unrecorded until the
// next transform or the restore: one bad number costs its own operation,
// never the rest of the page.
void TqzPagePicture::SetTransform(const QTransform& Matrix) {
    FUnplaced = !Storable(Matrix);
    if (!FUnplaced && RoomForItem(0)) Add(TqzPictureOp::SetTransform).Matrix = Matrix;
}

bool TqzPagePicture::Takes(const QPainterPath& Path) {
    if (FUnplaced || !Storable(Path)) return false;
    // Past the bound, paths are dropped rather than grow the picture until
    // memory runs out.
    return RoomForItem(BytesOf(Path));
}

void TqzPagePicture::ClipPath(const QPainterPath& Path, bool Intersect) {
    if (!Takes(Path)) return;
    TqzPictureItem& item = Add(TqzPictureOp::ClipPath);
    item.Path = Path;
    item.Intersect = Intersect;
}

void TqzPagePicture::FillPath(const QPainterPath& Path, QRgb Color) {
    if (!Takes(Path)) return;
    TqzPictureItem& item = Add(TqzPictureOp::FillPath);
    item.Path = Path;
    item.Color = Color;
}

void TqzPagePicture::StrokePath(const QPainterPath& Path, const TqzPicturePen& Pen) {
    if (!Storable(Pen) || !Room(Pen.Dash.size() * sizeof(float)) || !Takes(Path)) return;
    TqzPictureItem& item = Add(TqzPictureOp::StrokePath);
    item.Path = Path;
    item.Pen = Pen;
}

void TqzPagePicture::DrawGlyphs(std::vector<TqzPictureGlyph> Glyphs, TqzGlyphPaint Paint, QRgb Color,
                                const TqzPicturePen& Pen) {
    if (FUnplaced || (Paint != TqzGlyphPaint::Fill && !Storable(Pen))) return;
    std::erase_if(Glyphs, [&](const TqzPictureGlyph& g) {
        return g.Outline >= FOutlines.size() || !Storable(g.Matrix);
    });
    if (Glyphs.empty()) return;
    const uint64_t glyphBytes = Glyphs.size() * sizeof(TqzPictureGlyph);
    // Glyphs shown one after the other in the same paint join the run before
    // them: nothing else was recorded in between, so the result is the same
    // and the picture keeps one header per run instead of one per glyph. A
    // run holds at most kMaxRunGlyphs, so no one list grows (and moves) huge.
    if (std::vector<TqzPictureItem>& items = Target(); !items.empty()) {
        TqzPictureItem& last = items.back();
        if (last.Op == TqzPictureOp::GlyphRun && last.Paint == Paint && last.Color == Color && last.Pen == Pen) {
            if (last.Glyphs.size() + Glyphs.size() <= kMaxRunGlyphs) {
                if (Room(glyphBytes)) last.Glyphs.insert(last.Glyphs.end(), Glyphs.begin(), Glyphs.end());
                return;
            }
        }
    }
    if (!RoomForItem(glyphBytes + Pen.Dash.size() * sizeof(float))) return;
    TqzPictureItem& item = Add(TqzPictureOp::GlyphRun);
    item.Color = Color;
    item.Pen = Pen;
    item.Paint = Paint;
    item.Glyphs = std::move(Glyphs);
}

void TqzPagePicture::DrawImage(uint32_t Index, float Opacity) {
    if (Index >= FImages.size() || FUnplaced || !RoomForItem(0)) return;
    TqzPictureItem& item = Add(TqzPictureOp::Image);
    item.Index = Index;
    item.Opacity = Opacity;
}

void TqzPagePicture::SetOpacity(float Opacity) {
    if (!RoomForItem(0)) return;
    Add(TqzPictureOp::Opacity).Opacity = std::isfinite(Opacity) ? Opacity : 1.0f;
}

void TqzPagePicture::SetBlendMode(TqzBlendMode Mode) {
    if (RoomForItem(0)) Add(TqzPictureOp::Blend).Blend = Mode;
}

void TqzPagePicture::FillPattern(const QPainterPath& Path, uint32_t Index, const QTransform& PatternToFrame) {
    if (Index >= FPatterns.size() || !Storable(PatternToFrame) || !Takes(Path)) return;
    TqzPictureItem& item = Add(TqzPictureOp::PatternFill);
    item.Path = Path;
    item.Index = Index;
    item.Matrix = PatternToFrame;
}

void TqzPagePicture::FillShading(const QPainterPath& Path, uint32_t Index, const QTransform& ShadingToFrame,
                                 float Opacity, QRgb Background) {
    if (Index >= FShadings.size() || !Storable(ShadingToFrame) || !Takes(Path)) return;
    TqzPictureItem& item = Add(TqzPictureOp::Shading);
    item.Path = Path;
    item.Index = Index;
    item.Matrix = ShadingToFrame;
    item.Opacity = Opacity;
    item.Color = Background;
}

uint32_t TqzPagePicture::AddShading(TqzPictureShading Shading) {
    // A shading past the bound is kept empty (it paints nothing), so the
    // index stays what its caller expects.
    if (!Room(sizeof(TqzPictureShading) + Shading.Lut.size() * sizeof(QRgb) + Shading.Grid.size() * sizeof(QRgb) +
              Shading.Vertices.size() * sizeof(TqzPictureShading::Vertex) +
              Shading.Triangles.size() * sizeof(uint32_t) + Shading.Patches.size() * sizeof(TqzPictureShading::Patch)))
        Shading = TqzPictureShading();
    FShadings.push_back(std::move(Shading));
    return static_cast<uint32_t>(FShadings.size() - 1);
}

void TqzPagePicture::BeginPattern() {
    FBytes += sizeof(TqzPicturePattern);
    FOpen.emplace_back();
    // A cell starts in pattern space, placed.
    FUnplacedOpen.push_back(std::exchange(FUnplaced, false));
}

std::vector<TqzPictureItem> TqzPagePicture::PopOpen() {
    if (FOpen.empty()) return {};
    if (!FUnplacedOpen.empty()) {
        FUnplaced = FUnplacedOpen.back();
        FUnplacedOpen.pop_back();
    }
    std::vector<TqzPictureItem> items = std::move(FOpen.back());
    FOpen.pop_back();
    return items;
}

uint32_t TqzPagePicture::EndPattern(const QRectF& BBox, double XStep, double YStep) {
    FPatterns.push_back({PopOpen(), BBox, XStep, YStep});
    const auto index = static_cast<uint32_t>(FPatterns.size() - 1);
    FFinished.emplace_back(Finished::Pattern, index);
    return index;
}

void TqzPagePicture::BeginGroup() {
    FBytes += sizeof(TqzPictureGroup);
    FOpen.emplace_back();
    FUnplacedOpen.push_back(FUnplaced);
}

uint32_t TqzPagePicture::EndGroup(bool Isolated, bool Knockout) {
    FGroups.push_back({PopOpen(), Isolated, Knockout});
    const auto index = static_cast<uint32_t>(FGroups.size() - 1);
    FFinished.emplace_back(Finished::Group, index);
    return index;
}

void TqzPagePicture::DropItemsFrom(size_t Count) {
    std::vector<TqzPictureItem>& items = Target();
    if (Count >= items.size()) return;
    // What is dropped gives its bytes back.
    uint64_t freed = 0;
    for (size_t i = Count; i < items.size(); ++i) freed += BytesOf(items[i]);
    items.resize(Count);
    FBytes -= std::min(FBytes, freed);
}

void TqzPagePicture::GroupPageItemsFrom(size_t First) {
    if (!FOpen.empty() || First >= FItems.size()) return;
    BeginGroup();
    FOpen.back().assign(std::make_move_iterator(FItems.begin() + static_cast<std::ptrdiff_t>(First)),
                              std::make_move_iterator(FItems.end()));
    FItems.resize(First);
    DrawGroup(EndGroup(true, false), TqzBlendMode::Normal, 1);
}

void TqzPagePicture::DrawGroup(uint32_t Index, TqzBlendMode Mode, float Opacity) {
    if (Index >= FGroups.size() || !RoomForItem(0)) return;
    TqzPictureItem& item = Add(TqzPictureOp::Group);
    item.Index = Index;
    item.Blend = Mode;
    item.Opacity = Opacity;
}

TqzPictureSoftMask::TqzPictureSoftMask() {
    for (size_t i = 0; i < Transfer.size(); ++i) Transfer[i] = static_cast<uint8_t>(i);
}

uint32_t TqzPagePicture::AddSoftMask(const TqzPictureSoftMask& Mask) {
    FBytes += sizeof(TqzPictureSoftMask);
    FSoftMasks.push_back(Mask);
    const auto index = static_cast<uint32_t>(FSoftMasks.size() - 1);
    FFinished.emplace_back(Finished::SoftMask, index);
    return index;
}

void TqzPagePicture::SetSoftMask(uint32_t Index) {
    if (Index != kNoSoftMask && Index >= FSoftMasks.size()) return;
    // Masks hold to the restore of their save level: a mask that could not
    // be recorded would leave what follows unmasked, but nothing follows
    // once the picture is full.
    if (RoomForItem(0)) Add(TqzPictureOp::SoftMask).Index = Index;
}

uint32_t TqzPagePicture::AddOutline(uint64_t FontKey, uint32_t Glyph, const QPainterPath& Outline) {
    const auto key = std::make_pair(FontKey, Glyph);
    if (auto it = FOutlineIndex.find(key); it != FOutlineIndex.end()) return it->second;
    const auto index = static_cast<uint32_t>(FOutlines.size());
    // An outline that cannot be kept (a number past the float range, or no
    // room left under the bound) is kept empty: its glyphs draw nothing.
    const bool keep = Storable(Outline) && Room(BytesOf(Outline) + sizeof(QPainterPath) + 48);
    FOutlines.push_back(keep ? Outline : QPainterPath());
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
    // An image past the bound is kept without pixels: it draws nothing.
    if (!Room(sizeof(TqzPictureImage) + Image.Jpeg.size() + static_cast<uint64_t>(Image.Pixels.sizeInBytes())))
        Image = TqzPictureImage{{}, QImage(), Image.Width, Image.Height};
    FImages.push_back(std::move(Image));
    FImageKeys.push_back(Key);
    FImageIndex.emplace(Key, index);
    return index;
}

int64_t TqzPagePicture::FindImage(uint64_t Key) const {
    auto it = FImageIndex.find(Key);
    return it == FImageIndex.end() ? int64_t{-1} : int64_t{it->second};
}

namespace {

// JPEG data through our own decoder: gray or RGB of the stated size, else
// nothing. Rows the data do not reach stay black.
QImage DecodeJpeg(const std::string& AData, int32_t AWidth, int32_t AHeight) {
    auto input = MakeMemoryStream(AData);
    TqzDCTDecode decoder(input.get(), -1);
    try {
        decoder.Reset();
    } catch (const std::exception&) {
        return {};
    }
    const int comps = decoder.NumComps();
    if (decoder.Width() != AWidth || decoder.Height() != AHeight || (comps != 1 && comps != 3)) return {};
    QImage image(AWidth, AHeight, comps == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    image.fill(0);
    const size_t row = static_cast<size_t>(AWidth) * comps;
    for (int32_t y = 0; y < AHeight; ++y)
        if (decoder.Read(std::span<uint8_t>(image.scanLine(y), row)) < row) break;
    return image;
}

}  // namespace

QImage TqzPagePicture::JpegPixels(uint32_t Index) const {
    if (Index >= FImages.size()) return {};
    std::lock_guard lock(FJpegCache->Lock);
    auto it = FJpegCache->Pixels.find(Index);
    if (it == FJpegCache->Pixels.end()) {
        const TqzPictureImage& image = FImages[Index];
        it = FJpegCache->Pixels.emplace(Index, DecodeJpeg(image.Jpeg, image.Width, image.Height)).first;
    }
    return it->second;
}

QImage TqzPagePicture::ShrunkPixels(uint32_t Index, const QImage& Pixels, const QTransform& Unit) const {
    // Only images drawn upright or turned by quarters, at least a third
    // smaller along one of their axes.
    const bool straight = (std::abs(Unit.m12()) < 1e-9 && std::abs(Unit.m21()) < 1e-9) ||
                          (std::abs(Unit.m11()) < 1e-9 && std::abs(Unit.m22()) < 1e-9);
    if (!straight || Unit.type() > QTransform::TxRotate) return {};
    const double across = std::hypot(Unit.m11(), Unit.m12()), down = std::hypot(Unit.m21(), Unit.m22());
    if (!std::isfinite(across) || !std::isfinite(down)) return {};
    // Clamped as doubles: a scale past any integer is no size to shrink to.
    const int w = static_cast<int>(std::clamp(std::ceil(across), 1.0, static_cast<double>(Pixels.width())));
    const int h = static_cast<int>(std::clamp(std::ceil(down), 1.0, static_cast<double>(Pixels.height())));
    if (w * 3 > Pixels.width() * 2 && h * 3 > Pixels.height() * 2) return {};
    std::lock_guard lock(FJpegCache->Lock);
    auto it = FJpegCache->Shrunk.find(Index);
    if (it != FJpegCache->Shrunk.end() && it->second.width() == w && it->second.height() == h) return it->second;
    QImage shrunk = Pixels.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shrunk.isNull()) return {};
    // A page's worth of shrunk images is kept; past that the set starts over.
    constexpr size_t kMaxShrunkBytes = size_t{64} << 20;
    if (it != FJpegCache->Shrunk.end()) {
        FJpegCache->ShrunkBytes -= static_cast<size_t>(it->second.sizeInBytes());
        FJpegCache->Shrunk.erase(it);
    }
    if (FJpegCache->ShrunkBytes + static_cast<size_t>(shrunk.sizeInBytes()) > kMaxShrunkBytes) {
        FJpegCache->Shrunk.clear();
        FJpegCache->ShrunkBytes = 0;
    }
    FJpegCache->ShrunkBytes += static_cast<size_t>(shrunk.sizeInBytes());
    FJpegCache->Shrunk.emplace(Index, shrunk);
    return shrunk;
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

// The length of a path's control polygon under a transform.
double PolygonLength(const QPainterPath& Path, const QTransform& World) {
    double length = 0;
    QPointF last;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPointF p = World.map(QPointF(Path.elementAt(i).x, Path.elementAt(i).y));
        if (i > 0 && !Path.elementAt(i).isMoveTo()) length += std::hypot(p.x() - last.x(), p.y() - last.y());
        last = p;
    }
    return length;
}

// The QPen for a recorded pen under the painter's current transform: never
// thinner than one device pixel, dashes in units of the width actually used.
// Path is what the pen strokes, when known: a dash pattern that would cut it
// into more pieces than any page shows is drawn solid.
QPen MakePen(const TqzPicturePen& P, const QTransform& World, const QPainterPath* Path = nullptr) {
    // The pen is the width's circle carried through World, which the
    // painter strokes as such; only a pen thinner than a pixel in every
    // direction is widened, to one pixel where World stretches it most.
    const double scale = PenScaleOf(World).Max;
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
        const QList<qreal> dash = PenDashPattern(P.Dash, width);
        double total = 0;
        for (qreal v : dash) total += v;
        // A pattern shorter than a quarter of a device pixel looks solid,
        // and dashing a long path with it would not end in any useful time.
        constexpr double kMaxDashes = 1e5;
        const double pattern = total * width * scale;
        const double length = Path ? PolygonLength(*Path, World) : 0;
        if (total > 0 && std::isfinite(total) && pattern >= 0.25 && std::isfinite(length) &&
            length / pattern <= kMaxDashes) {
            pen.setDashPattern(dash);
            const double phase = std::isfinite(P.DashPhase) ? P.DashPhase / width : 0;
            pen.setDashOffset(std::fmod(phase, total));
        }
    }
    return pen;
}

// An upright image placed to cover the whole pixels its edges fall in, so
// images that meet (a scanned page cut into strips, tiles) leave no faint
// seam where both only partly cover a pixel, and a picture smaller than a
// pixel still shows. Other placements are kept.
QTransform GridFitted(const QTransform& Unit, const QPainter& Painter) {
    if (Painter.viewTransformEnabled() || Unit.type() > QTransform::TxScale) return Unit;
    const double x0 = Unit.dx(), x1 = Unit.dx() + Unit.m11();
    const double y0 = Unit.dy(), y1 = Unit.dy() + Unit.m22();
    for (double v : {x0, x1, y0, y1})
        if (!std::isfinite(v) || std::abs(v) > 1e6) return Unit;
    // Edges within this of a pixel edge count as on it.
    constexpr double kSlack = 1.0 / 256;
    auto cover = [](double a, double b) {
        const double lo = std::floor(std::min(a, b) + kSlack);
        const double hi = std::max(lo + 1, std::ceil(std::max(a, b) - kSlack));
        return b >= a ? std::pair{lo, hi - lo} : std::pair{hi, lo - hi};
    };
    const auto [dx, m11] = cover(x0, x1);
    const auto [dy, m22] = cover(y0, y1);
    return QTransform(m11, 0, 0, m22, dx, dy);
}

// A solid stroke no wider than a device pixel whose segments all run along
// the pixel grid (table rules, cell borders, underlines) is drawn as the
// whole pixels its line runs through, ends included: a thin rule is a crisp
// line of full colour instead of two faint rows that straddle a pixel edge.
// A wider one under stroke adjustment has each edge moved to the nearest
// pixel edge (at least one pixel between them), reaching past the corners
// it turns by half its width and past its ends as its caps do; so a rule of
// 1.3 pixels is one crisp pixel, as page rasterisers draw it.
// False (and nothing drawn) for any other stroke.
bool StrokeOnPixelGrid(QPainter& Painter, const QPainterPath& Path, const TqzPicturePen& Pen) {
    if (!Pen.Dash.empty() || Painter.viewTransformEnabled() || Path.isEmpty()) return false;
    const QTransform device = Painter.worldTransform();
    if (device.type() > QTransform::TxScale) return false;
    // The pen's width in device pixels along x and along y: x and y may
    // be scaled differently, so a vertical segment is as wide as x is
    // scaled and a horizontal one as y is.
    const double widthX = Pen.Width * std::abs(device.m11()), widthY = Pen.Width * std::abs(device.m22());
    const double width = std::max(widthX, widthY);
    // Wider adjusted strokes than this are drawn as they are.
    constexpr double kMaxAdjusted = 64;
    if (!(std::abs(device.m11()) > 0 && std::abs(device.m22()) > 0) ||
        !(width <= 1 || (Pen.Adjust && width <= kMaxAdjusted)))
        return false;
    constexpr double kAlong = 1e-3;  // device pixels a segment may lean
    QPainterPath pixels;
    pixels.setFillRule(Qt::WindingFill);  // where segments meet, a pixel is painted once
    // The points of each subpath in device pixels.
    std::vector<std::vector<QPointF>> subpaths;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (!e.isMoveTo() && !e.isLineTo()) return false;
        const QPointF p = device.map(QPointF(e.x, e.y));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || std::abs(p.x()) > 1e6 || std::abs(p.y()) > 1e6)
            return false;
        if (e.isMoveTo() || subpaths.empty()) subpaths.emplace_back();
        subpaths.back().push_back(p);
    }
    const auto edge = [](double v) { return std::floor(v + 0.5); };
    for (const std::vector<QPointF>& points : subpaths) {
        const size_t n = points.size();
        const bool closed = n > 2 && std::abs(points.front().x() - points.back().x()) <= kAlong &&
                            std::abs(points.front().y() - points.back().y()) <= kAlong;
        // How far the stroke reaches past point k along its segments, in
        // the direction of those (along x or along y).
        const auto reach = [&](size_t k, double AWidth) {
            const bool joint = closed || (k > 0 && k + 1 < n);
            return joint || Pen.Cap != 0 ? AWidth / 2 : 0.0;
        };
        for (size_t k = 1; k < n; ++k) {
            const QPointF a = points[k - 1], b = points[k];
            const bool across = std::abs(b.x() - a.x()) > kAlong, down = std::abs(b.y() - a.y()) > kAlong;
            if (across && down) return false;
            if (width <= 1) {
                const double x0 = std::floor(std::min(a.x(), b.x())), x1 = std::floor(std::max(a.x(), b.x()));
                const double y0 = std::floor(std::min(a.y(), b.y())), y1 = std::floor(std::max(a.y(), b.y()));
                pixels.addRect(QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1));
                continue;
            }
            // A segment far shorter than the width with round caps (the dot
            // a zero-length subpath is built as) is the width's circle,
            // not whole pixels.
            if (Pen.Cap == 1 && std::hypot(b.x() - a.x(), b.y() - a.y()) < width / 100) return false;
            if (!across && !down) continue;
            // Along the segment from its lower end to its upper one, and
            // across it about its line.
            const bool flat = across;
            const double lo = flat ? std::min(a.x(), b.x()) : std::min(a.y(), b.y());
            const double hi = flat ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
            const bool aLow = flat ? a.x() <= b.x() : a.y() <= b.y();
            const double widthAlong = flat ? widthX : widthY, widthAcross = flat ? widthY : widthX;
            const double start = edge(lo - reach(aLow ? k - 1 : k, widthAlong));
            const double end = std::max(start + 1, edge(hi + reach(aLow ? k : k - 1, widthAlong)));
            const double line = flat ? a.y() : a.x();
            const double side0 = edge(line - widthAcross / 2);
            const double side1 = std::max(side0 + 1, edge(line + widthAcross / 2));
            pixels.addRect(flat ? QRectF(start, side0, end - start, side1 - side0)
                                : QRectF(side0, start, side1 - side0, end - start));
        }
    }
    if (pixels.isEmpty()) return false;
    Painter.save();
    Painter.setWorldTransform(QTransform());
    Painter.fillPath(pixels, QColor::fromRgba(Pen.Color));
    Painter.restore();
    return true;
}

}  // namespace

struct TqzPagePicture::ReplayContext {
    // Tiles made during one replay, so a pattern that fills many paths under
    // the same placement is rendered once.
    struct Tile {
        uint32_t Index;
        QTransform Placement;
        QImage Image;
    };
    std::vector<Tile> Tiles;
    // Per outline: the group of glyph masks it was last drawn from.
    std::vector<TqzGlyphMasks::Memo> GlyphMemos;
    // The masks of the run of glyphs being drawn, and per glyph of the run
    // its mask's index there (kSkip: drawn nowhere; kPath: filled as a path).
    struct RunMask {
        TqzGlyphMask Mask;
        QPoint At;  // device pixel of the mask's top left
    };
    std::vector<RunMask> RunMasks;
    std::vector<int32_t> RunPlan;
    static constexpr int32_t kSkip = -1, kPath = -2;
    // The painter's clip as far as glyph masks blended straight into the
    // image need to know it.
    TqzGlyphBlit Blit;
    // The inks glyph masks were last blended in (most pages have a few
    // text colours).
    std::vector<TqzGlyphInk> Inks;
    static constexpr size_t kMaxInks = 4;
    // Masks coloured for the painter, by mask and colour.
    std::map<std::pair<qint64, QRgb>, QImage> Coloured;
    static constexpr size_t kMaxColoured = 4096;
    const TqzGlyphInk& Ink(QRgb Color, double Opacity) {
        for (const TqzGlyphInk& ink : Inks)
            if (ink.Color == Color && ink.Opacity == Opacity) return ink;
        if (Inks.size() >= kMaxInks) Inks.erase(Inks.begin());
        return Inks.emplace_back(Color, Opacity);
    }
    // Bounds of the outlines met so far, in glyph space.
    std::vector<std::optional<QRectF>> OutlineBoxes;
    // What the painter can still change, in the space glyph matrices map
    // to: glyphs wholly outside it are skipped (a replay of a strip of the
    // page neither looks up nor renders the glyphs of the rest).
    QRectF Reach;
    // Cells replayed so far: a picture cannot make the replay run away.
    uint64_t Cells = 0;
    static constexpr uint64_t kMaxCells = 1u << 16;
    // Shading pixels painted so far.
    double ShadingPixels = 0;
    // The blend mode in force.
    TqzBlendMode Blend = TqzBlendMode::Normal;
    // Painting into a knockout group's layer: each object replaces what
    // is below it in the layer.
    bool Knockout = false;
    // The backdrop of the knockout group being painted when it is not
    // isolated (the device's pixels under its layer as the group began),
    // against which its objects blend; null otherwise.
    std::shared_ptr<const QImage> KnockoutBackdrop;
    // Paints Item, under a blend mode other than the normal one, into the
    // layer of a knockout group that is not isolated: it blends with the
    // group's backdrop, not with the group's earlier objects, and replaces
    // what they left where it paints. False (nothing painted) where the
    // layer is not the image the backdrop was taken for.
    static bool ReplayKnockedOut(const TqzPagePicture& Picture, QPainter& Painter, const TqzPictureItem& Item,
                                 const QTransform& User, const QTransform& Base, ReplayContext& Context, int Depth);
    // Groups being replayed, and the pixels of their layers.
    int GroupDepth = 0;
    uint64_t LayerPixels = 0;
    // Fonts for filled glyphs where the device keeps text as text.
    const TqzPictureTextFonts* Text = nullptr;
    // The soft mask in force: the device pixels it covers (the clip's
    // bounds where it was set, in the space of Base) and its coverage,
    // made when something first paints under it. Save levels share it.
    struct MaskInForce {
        uint32_t Index = kNoSoftMask;
        QRect Area;
        QTransform Base;
        std::shared_ptr<const QImage> Coverage;
        bool Tried = false;
    };
    std::shared_ptr<MaskInForce> Mask;
    // Masks made so far, so one set again and again is drawn once.
    std::vector<std::shared_ptr<MaskInForce>> Masks;
    static constexpr size_t kMaxKeptMasks = 4;
};

namespace {

// The painter's clip as it stands, as far as glyph masks blended straight
// into the image need to know it.
TqzGlyphBlit EntryBlit(const QPainter& Painter) {
    TqzGlyphBlit blit;
    const QPaintDevice* device = Painter.device();
    blit.Device = device;
    if (!device || device->devType() != QInternal::Image || Painter.viewTransformEnabled()) return blit;
    const QRect all(0, 0, device->width(), device->height());
    if (!Painter.hasClipping()) {
        blit.Known = blit.Exact = true;
        blit.Clip = all;
        return blit;
    }
    // The region is in the world's space: only a world moved by whole
    // pixels maps it back to the device as it is.
    const QTransform world = Painter.worldTransform();
    if (world.type() > QTransform::TxTranslate || world.dx() != std::round(world.dx()) ||
        world.dy() != std::round(world.dy()) || std::abs(world.dx()) > 1e8 || std::abs(world.dy()) > 1e8)
        return blit;
    const QRegion region = Painter.clipRegion();
    if (region.rectCount() != 1) return blit;
    // The region of a clip given in fractions of a pixel comes rounded: the
    // pixels one in from its edges are inside the clip however it was
    // rounded.
    blit.Known = true;
    blit.Clip = region.boundingRect()
                    .translated(static_cast<int>(world.dx()), static_cast<int>(world.dy()))
                    .adjusted(1, 1, -1, -1) &
                all;
    return blit;
}

}  // namespace

void TqzPagePicture::Replay(QPainter& Painter, const QRectF& Target, int32_t Rotation) const {
    Replay(Painter, Target, Rotation, nullptr);
}

void TqzPagePicture::Replay(QPainter& Painter, const QRectF& Target, int32_t Rotation,
                            const TqzPictureTextFonts* Text) const {
    const QTransform frame = FrameTransform(Target, Rotation);
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The painter's own clip, before the frame moves its world.
    const TqzGlyphBlit entryBlit = EntryBlit(Painter);
    // Clips are kept in frame space, then the frame is placed: the painter's
    // own clip (if any) stays in force.
    Painter.setWorldTransform(frame, true);
    const QTransform base = Painter.worldTransform();
    Painter.setClipRect(QRectF(0, 0, FWidth, FHeight), Qt::IntersectClip);
    ReplayContext context;
    context.Blit = entryBlit.Intersected(TqzGlyphBlit::FromRect(QRectF(0, 0, FWidth, FHeight), base, entryBlit.Device));
    context.Reach = PainterReach(Painter);
    context.Text = Text;
    ReplayItems(Painter, FItems, base, context, 0);
    Painter.restore();
}

void TqzPagePicture::ReplayItems(QPainter& Painter, std::span<const TqzPictureItem> Items, const QTransform& Base,
                                 ReplayContext& Context, int Depth) const {
    // The clip a replacing clip starts again from: the one in force now.
    QRegion baseClip;
    const bool replaces = std::any_of(Items.begin(), Items.end(), [](const TqzPictureItem& i) {
        return i.Op == TqzPictureOp::ClipPath && !i.Intersect;
    });
    Painter.setWorldTransform(Base);
    if (replaces) baseClip = Painter.clipRegion();
    // A painter of another device (a layer's) comes with a clip of its own.
    const TqzGlyphBlit entryBlit = Context.Blit;
    if (Context.Blit.Device != Painter.device()) Context.Blit = EntryBlit(Painter);
    std::vector<TqzGlyphBlit> blitStack;
    QTransform user = Base;
    int depth = 0;
    // The rectangle, in device pixels, that rectangular clips in force make
    // together, when all clips in force are such rectangles; per save level.
    std::optional<QRectF> soft;
    std::vector<std::optional<QRectF>> softStack;
    // The blend mode of each save level; the one in force comes back at the end.
    std::vector<TqzBlendMode> blendStack;
    const TqzBlendMode entryBlend = Context.Blend;
    std::vector<std::shared_ptr<ReplayContext::MaskInForce>> maskStack;
    const std::shared_ptr<ReplayContext::MaskInForce> entryMask = Context.Mask;
    // Devices without blend modes draw everything in the normal way.
    const bool blends = Painter.paintEngine() && Painter.paintEngine()->hasFeature(QPaintEngine::BlendModes);
    // Glyph images are copied pixel for pixel: only onto raster devices.
    const bool raster = Painter.paintEngine() && Painter.paintEngine()->type() == QPaintEngine::Raster;
    for (const TqzPictureItem& item : Items) {
        if (OnlyPaints(item.Op)) {
            if (Context.Mask && ReplayMasked(Painter, item, user, Base, Context, Depth)) {
                Painter.setWorldTransform(user);
                continue;
            }
            if (Context.Knockout && Context.KnockoutBackdrop && Context.Blend != TqzBlendMode::Normal && blends &&
                ReplayContext::ReplayKnockedOut(*this, Painter, item, user, Base, Context, Depth)) {
                Painter.setWorldTransform(user);
                continue;
            }
            // In an isolated knockout group every object meets the group's
            // empty start, where each mode paints as the normal one.
            if (item.Op != TqzPictureOp::Shading && item.Op != TqzPictureOp::Group &&
                !IsSeparable(Context.Blend) && !Context.Knockout &&
                ReplayBlended(Painter, item, user, Base, Context, Depth)) {
                Painter.setWorldTransform(user);
                continue;
            }
        }
        switch (item.Op) {
        case TqzPictureOp::Save:
            Painter.save();
            ++depth;
            softStack.push_back(soft);
            blendStack.push_back(Context.Blend);
            maskStack.push_back(Context.Mask);
            blitStack.push_back(Context.Blit);
            break;
        case TqzPictureOp::Restore:
            if (depth > 0) {
                Painter.restore();
                --depth;
                soft = softStack.back();
                softStack.pop_back();
                Context.Blend = blendStack.back();
                blendStack.pop_back();
                Context.Mask = std::move(maskStack.back());
                maskStack.pop_back();
                Context.Blit = blitStack.back();
                blitStack.pop_back();
            }
            user = Painter.worldTransform();
            break;
        case TqzPictureOp::Blend:
            if (!blends) break;
            Context.Blend = item.Blend;
            if (!Context.Knockout) Painter.setCompositionMode(SeparableComposition(item.Blend));
            break;
        case TqzPictureOp::SetTransform:
            user = item.Matrix * Base;
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::ClipPath:
            if (item.Intersect) {
                if (const std::optional<QRectF> r = DeviceRect(item.Path, user)) {
                    // The painter clips to whole pixels: it takes every
                    // pixel the rectangle touches, and fills meet the
                    // rectangle's exact edges themselves. A rectangle
                    // reaching far past any device (a form's box of 1e30
                    // units) is cut before it becomes whole pixels.
                    const QRectF bound(-kUnbounded / 2, -kUnbounded / 2, kUnbounded, kUnbounded);
                    const QRect pixels = (*r & bound).toAlignedRect();
                    Painter.setWorldTransform(QTransform());
                    Painter.setClipRect(pixels, Qt::IntersectClip);
                    Painter.setWorldTransform(user);
                    soft = soft ? soft->intersected(*r) : *r;
                    Context.Blit = Context.Blit.Intersected(
                        TqzGlyphBlit::FromRect(QRectF(pixels), QTransform(), Context.Blit.Device));
                } else {
                    Painter.setClipPath(item.Path, Qt::IntersectClip);
                    Context.Blit.Known = false;
                }
            } else {
                soft.reset();
                Context.Blit.Known = false;
                // Replacing still keeps the frame's own bounds and the
                // clip the painter came with.
                Painter.setWorldTransform(Base);
                Painter.setClipRegion(baseClip, Qt::ReplaceClip);
                Painter.setWorldTransform(user);
                Painter.setClipPath(item.Path, Qt::IntersectClip);
            }
            break;
        case TqzPictureOp::FillPath:
            if (soft && item.Path.elementCount() <= kMaxSoftClipElements) {
                const QPainterPath device = user.map(item.Path);
                if (!soft->contains(device.controlPointRect())) {
                    QPainterPath edge;
                    edge.addRect(*soft);
                    Painter.setWorldTransform(QTransform());
                    Painter.fillPath(device.intersected(edge), QColor::fromRgba(item.Color));
                    Painter.setWorldTransform(user);
                    break;
                }
            }
            Painter.fillPath(item.Path, QColor::fromRgba(item.Color));
            break;
        case TqzPictureOp::StrokePath:
            if (!StrokeOnPixelGrid(Painter, item.Path, item.Pen))
                Painter.strokePath(item.Path, MakePen(item.Pen, user, &item.Path));
            break;
        case TqzPictureOp::GlyphRun: {
            // Text is kept as text only by vector devices; a knockout
            // group's layer is pixels.
            const std::vector<bool> asText = Context.Text && !raster && !Context.Knockout &&
                                                     item.Paint == TqzGlyphPaint::Fill
                                                 ? ReplayGlyphText(Painter, item, user, FOutlines, *Context.Text)
                                                 : std::vector<bool>();
            // Filled glyphs come from their masks on raster devices. A mask
            // is drawn over its whole box, which in a knockout group's layer
            // would knock out its neighbours' pixels.
            const bool masks = item.Paint == TqzGlyphPaint::Fill && raster && !Context.Knockout;
            if (masks) FindGlyphMasks(item, user, asText, Context);
            QImage* straight = masks ? StraightTarget(Painter, Context) : nullptr;
            const TqzGlyphInk* ink = straight ? &Context.Ink(item.Color, Painter.opacity()) : nullptr;
            for (size_t i = 0; i < item.Glyphs.size(); ++i) {
                const TqzPictureGlyph& g = item.Glyphs[i];
                if (g.Outline >= FOutlines.size() || (i < asText.size() && asText[i])) continue;
                if (masks) {
                    const int32_t plan = Context.RunPlan[i];
                    if (plan == ReplayContext::kSkip) continue;
                    if (plan >= 0) {
                        DrawGlyphMask(Painter, straight, ink, plan, item.Color, Context);
                        continue;
                    }
                }
                const QTransform m = g.Matrix * user;
                if (!masks && item.Paint == TqzGlyphPaint::Fill && !GlyphReaches(g.Outline, m, Context)) continue;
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
        }
        case TqzPictureOp::Image: {
            if (item.Index >= FImages.size()) break;
            const TqzPictureImage& image = FImages[item.Index];
            const QImage pixels = image.Jpeg.empty() ? image.Pixels : JpegPixels(item.Index);
            if (pixels.isNull()) break;
            const double was = Painter.opacity();
            Painter.setOpacity(was * std::clamp(item.Opacity, 0.0f, 1.0f));
            // The unit square of user space; images run top row first, so the
            // y-up square is flipped.
            const QTransform unit = GridFitted(QTransform(1, 0, 0, -1, 0, 1) * user, Painter);
            Painter.setWorldTransform(unit);
            // An image enlarged four times or more keeps its pixels square,
            // as the peers draw it; smaller scales are smoothed. One drawn
            // much smaller than its pixels is averaged down first: sampling
            // would drop thin lines and text strokes of a scanned page.
            const bool blocky = std::hypot(user.m11(), user.m12()) >= 4.0 * pixels.width() ||
                                std::hypot(user.m21(), user.m22()) >= 4.0 * pixels.height();
            if (blocky) Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            const QImage shrunk =
                Painter.viewTransformEnabled() ? QImage() : ShrunkPixels(item.Index, pixels, unit);
            Painter.drawImage(QRectF(0, 0, 1, 1), shrunk.isNull() ? pixels : shrunk);
            if (blocky) Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            Painter.setWorldTransform(user);
            Painter.setOpacity(was);
            break;
        }
        case TqzPictureOp::Opacity:
            Painter.setOpacity(std::clamp(item.Opacity, 0.0f, 1.0f));
            break;
        case TqzPictureOp::PatternFill:
            ReplayPattern(Painter, item, user, Base, Context, Depth);
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::Shading:
            ReplayShading(Painter, item, user, Base, Context.ShadingPixels);
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::Group:
            ReplayGroup(Painter, item, Base, Context, Depth);
            Painter.setWorldTransform(user);
            break;
        case TqzPictureOp::SoftMask:
            SetMaskInForce(Painter, item.Index, Base, Context);
            break;
        }
    }
    while (depth-- > 0) Painter.restore();
    Context.Blend = entryBlend;
    Context.Mask = entryMask;
    Context.Blit = entryBlit;
}

// Item replays alone onto Layer, whose top left is Origin in device pixels,
// placed where it would have gone on the device.
void TqzPagePicture::ReplayAloneOnLayer(QImage& Layer, QPoint Origin, const QPainter& Painter,
                                        const TqzPictureItem& Item, const QTransform& User, const QTransform& Base,
                                        ReplayContext& Context, int Depth) const {
    TqzPictureItem place;
    place.Op = TqzPictureOp::SetTransform;
    place.Matrix = User * Base.inverted();
    const TqzPictureItem items[2] = {place, Item};
    QPainter layerPainter(&Layer);
    layerPainter.setRenderHints(Painter.renderHints());
    ReplayItems(layerPainter, items, Base * QTransform::fromTranslate(-Origin.x(), -Origin.y()), Context, Depth);
}

bool TqzPagePicture::ReplayBlended(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                   const QTransform& Base, ReplayContext& Context, int Depth) const {
    QPaintDevice* device = Painter.device();
    if (!device || device->devType() != QInternal::Image || Painter.viewTransformEnabled() || !Base.isInvertible())
        return false;
    auto* target = static_cast<QImage*>(device);
    QRect area = target->rect();
    // The clip is cut to the image before it becomes whole pixels: a clip
    // from a corrupt picture can lie far beyond what an int holds.
    if (Painter.hasClipping())
        area &= (Painter.worldTransform().mapRect(Painter.clipBoundingRect()) & QRectF(area))
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1);
    if (area.isEmpty()) return true;
    // A layer larger than a page printed at 600 dpi is not made: the item
    // is then drawn in the normal way.
    constexpr uint64_t kMaxLayerPixels = uint64_t(1) << 26;
    if (static_cast<uint64_t>(area.width()) * static_cast<uint64_t>(area.height()) > kMaxLayerPixels) return false;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return false;
    layer.fill(Qt::transparent);
    {
        // In the normal way, on its own.
        const TqzBlendMode mode = std::exchange(Context.Blend, TqzBlendMode::Normal);
        const QRectF reach = std::exchange(Context.Reach, QRectF(0, 0, area.width(), area.height()));
        ReplayAloneOnLayer(layer, area.topLeft(), Painter, Item, User, Base, Context, Depth);
        Context.Blend = mode;
        Context.Reach = reach;
    }
    ComposeNonSeparable(Context.Blend, target->copy(area), layer);
    Painter.save();
    Painter.setWorldTransform(QTransform());
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter.drawImage(area.topLeft(), layer);
    Painter.restore();
    return true;
}

namespace {

// Whether Items, drawn straight or through groups that are, paint with a
// blend mode other than the normal one.
bool BlendsWithin(std::span<const TqzPictureItem> Items, const std::vector<TqzPictureGroup>& Groups, int Depth) {
    if (Depth > TqzPagePicture::kMaxGroupDepth) return false;
    for (const TqzPictureItem& item : Items) {
        if ((item.Op == TqzPictureOp::Blend || item.Op == TqzPictureOp::Group) && item.Blend != TqzBlendMode::Normal)
            return true;
        if (item.Op == TqzPictureOp::Group && item.Index < Groups.size() && !Groups[item.Index].Isolated &&
            BlendsWithin(Groups[item.Index].Items, Groups, Depth + 1))
            return true;
    }
    return false;
}

}  // namespace

bool TqzPagePicture::GroupDrawsStraight(const TqzPictureGroup& Group, const TqzPictureItem& Item) const {
    if (Group.Knockout || Item.Blend != TqzBlendMode::Normal || !(Item.Opacity >= 1)) return false;
    // A group that is not isolated and meets the backdrop in the normal way
    // is what its objects drawn onto the backdrop make. An isolated one is
    // too, unless its objects blend: they would blend with the backdrop
    // instead of the group's transparent start.
    return !Group.Isolated || !BlendsWithin(Group.Items, FGroups, 0);
}

// The group's objects are drawn onto a transparent layer over the part of
// the device the clip leaves, and the layer is then composed with the
// backdrop, with the group's blend mode and opacity, within the clip. A
// group that is not isolated starts from a transparent layer too, which
// gives the same result wherever its objects are composed in the normal
// way.
void TqzPagePicture::ReplayGroup(QPainter& Painter, const TqzPictureItem& Item, const QTransform& Base,
                                 ReplayContext& Context, int Depth) const {
    if (Item.Index >= FGroups.size() || Context.GroupDepth >= kMaxGroupDepth) return;
    const float opacity = std::isfinite(Item.Opacity) ? std::clamp(Item.Opacity, 0.0f, 1.0f) : 1.0f;
    if (opacity <= 0) return;
    const TqzPictureGroup& group = FGroups[Item.Index];
    // The group's objects start in the normal blend mode.
    struct Entry {
        ReplayContext& C;
        TqzBlendMode Blend;
        bool Knockout;
        QRectF Reach;
        std::shared_ptr<ReplayContext::MaskInForce> Mask;
        std::shared_ptr<const QImage> Backdrop;
        ~Entry() {
            C.Blend = Blend;
            C.Knockout = Knockout;
            C.KnockoutBackdrop = std::move(Backdrop);
            C.Reach = Reach;
            C.Mask = std::move(Mask);
            --C.GroupDepth;
        }
    } entry{Context,          Context.Blend, Context.Knockout, Context.Reach, std::exchange(Context.Mask, nullptr),
            std::exchange(Context.KnockoutBackdrop, nullptr)};
    ++Context.GroupDepth;
    Context.Blend = TqzBlendMode::Normal;
    // Drawn straight where a layer is not needed or cannot be made; the
    // group's opacity then falls on each of its objects.
    const auto straight = [&] {
        Context.Knockout = false;
        Painter.save();
        Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Painter.setOpacity(Painter.opacity() * opacity);
        ReplayItems(Painter, group.Items, Base, Context, Depth);
        Painter.restore();
    };
    QPaintDevice* device = Painter.device();
    // Layers are made in the pixels of images, pixmaps and printers; other
    // devices (recorded pictures, vector files) have none to offer.
    const bool raster = device && (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap ||
                                   device->devType() == QInternal::Printer);
    // Within a knockout group the group is one object: it gets a layer, so
    // its own objects do not knock one another out.
    if ((GroupDrawsStraight(group, Item) && !entry.Knockout) || !raster || Painter.viewTransformEnabled() ||
        !Base.isInvertible()) {
        straight();
        return;
    }
    QRect area(0, 0, device->width(), device->height());
    // The clip is cut to the device before it becomes whole pixels: a huge
    // group box cannot make a huge layer.
    if (Painter.hasClipping())
        area &= (Painter.worldTransform().mapRect(Painter.clipBoundingRect()) & QRectF(area))
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1);
    if (area.isEmpty()) return;
    const uint64_t pixels = static_cast<uint64_t>(area.width()) * static_cast<uint64_t>(area.height());
    if (Context.LayerPixels + pixels > kMaxGroupLayerPixels) {
        straight();
        return;
    }
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        straight();
        return;
    }
    layer.fill(Qt::transparent);
    Context.LayerPixels += pixels;
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(Painter.renderHints());
        // The raster engine's source mode keeps what is below in
        // proportion to the part of a pixel an object leaves uncovered:
        // the knockout of the PDF imaging model, anti-aliased.
        if (group.Knockout) layerPainter.setCompositionMode(QPainter::CompositionMode_Source);
        Context.Knockout = group.Knockout;
        // A knockout group that is not isolated keeps what was under it:
        // its objects' blend modes meet that backdrop.
        if (group.Knockout && !group.Isolated && device->devType() == QInternal::Image &&
            BlendsWithin(group.Items, FGroups, 0))
            Context.KnockoutBackdrop = std::make_shared<const QImage>(
                static_cast<QImage*>(device)->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        Context.Reach = QRectF(0, 0, area.width(), area.height());
        ReplayItems(layerPainter, group.Items, Base * QTransform::fromTranslate(-area.x(), -area.y()), Context,
                    Depth);
    }
    Context.LayerPixels -= pixels;
    if (opacity < 1) {
        QPainter fade(&layer);
        fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fade.fillRect(layer.rect(), QColor(0, 0, 0, static_cast<int>(std::lround(opacity * 255))));
    }
    const bool blends = Painter.paintEngine() && Painter.paintEngine()->hasFeature(QPaintEngine::BlendModes);
    // Under a knockout group the backdrop is the group's empty start, where
    // every mode paints as the normal one.
    TqzBlendMode mode = blends && !entry.Knockout ? Item.Blend : TqzBlendMode::Normal;
    if (!IsSeparable(mode)) {
        if (device->devType() == QInternal::Image)
            ComposeNonSeparable(mode, static_cast<QImage*>(device)->copy(area), layer);
        mode = TqzBlendMode::Normal;
    }
    // The clip in force cuts the layer to the clip's own shape.
    Painter.save();
    Painter.setWorldTransform(QTransform());
    Painter.setCompositionMode(SeparableComposition(mode));
    Painter.drawImage(area.topLeft(), layer);
    Painter.restore();
}

namespace {

// The pixels of the painter's device its clip leaves, cut to the device
// before they become whole pixels (a clip from a corrupt picture can lie
// far beyond what an int holds); empty without a device of pixels.
QRect ClipPixels(const QPainter& Painter) {
    const QPaintDevice* device = Painter.device();
    if (!device) return QRect();
    QRect area(0, 0, device->width(), device->height());
    if (Painter.hasClipping())
        area &= (Painter.worldTransform().mapRect(Painter.clipBoundingRect()) & QRectF(area))
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1);
    return area;
}

bool HasLayers(const QPainter& Painter) {
    const QPaintDevice* device = Painter.device();
    return device && !Painter.viewTransformEnabled() &&
           (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap ||
            device->devType() == QInternal::Printer);
}

}  // namespace

void TqzPagePicture::SetMaskInForce(const QPainter& Painter, uint32_t Index, const QTransform& Base,
                                    ReplayContext& Context) const {
    Context.Mask.reset();
    if (Index >= FSoftMasks.size() || !HasLayers(Painter) || !Base.isInvertible()) return;
    const QRect area = ClipPixels(Painter);
    for (const auto& kept : Context.Masks)
        if (kept->Index == Index && kept->Area == area && kept->Base == Base) {
            Context.Mask = kept;
            return;
        }
    auto mask = std::make_shared<ReplayContext::MaskInForce>();
    mask->Index = Index;
    mask->Area = area;
    mask->Base = Base;
    Context.Mask = mask;
    if (Context.Masks.size() >= ReplayContext::kMaxKeptMasks) Context.Masks.erase(Context.Masks.begin());
    Context.Masks.push_back(std::move(mask));
}

std::shared_ptr<const QImage> TqzPagePicture::RenderSoftMask(const QPainter& Painter, uint32_t Index,
                                                             const QRect& Area, const QTransform& Base,
                                                             ReplayContext& Context, int Depth) const {
    if (Index >= FSoftMasks.size() || Area.isEmpty()) return nullptr;
    const TqzPictureSoftMask& mask = FSoftMasks[Index];
    // A mask whose group draws under masks of its own nests like groups do.
    if (mask.Group >= FGroups.size() || Context.GroupDepth >= kMaxGroupDepth) return nullptr;
    const uint64_t pixels = static_cast<uint64_t>(Area.width()) * static_cast<uint64_t>(Area.height());
    if (Context.LayerPixels + pixels > kMaxGroupLayerPixels) return nullptr;
    QImage drawn(Area.size(), QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) return nullptr;
    // A luminosity mask's group is drawn over its opaque backdrop colour.
    drawn.fill(mask.Luminosity ? QColor::fromRgb(mask.Backdrop | 0xff000000u) : QColor(Qt::transparent));
    Context.LayerPixels += pixels;
    ++Context.GroupDepth;
    const TqzBlendMode blend = std::exchange(Context.Blend, TqzBlendMode::Normal);
    const bool knockout = std::exchange(Context.Knockout, false);
    const QRectF reach = std::exchange(Context.Reach, QRectF(0, 0, Area.width(), Area.height()));
    std::shared_ptr<ReplayContext::MaskInForce> outer = std::exchange(Context.Mask, nullptr);
    {
        QPainter painter(&drawn);
        painter.setRenderHints(Painter.renderHints());
        ReplayItems(painter, FGroups[mask.Group].Items, Base * QTransform::fromTranslate(-Area.x(), -Area.y()),
                    Context, Depth);
    }
    Context.Mask = std::move(outer);
    Context.Reach = reach;
    Context.Knockout = knockout;
    Context.Blend = blend;
    --Context.GroupDepth;
    Context.LayerPixels -= pixels;
    QImage coverage = SoftMaskCoverage(drawn, mask.Luminosity, mask.Transfer);
    if (coverage.isNull()) return nullptr;
    return std::make_shared<const QImage>(std::move(coverage));
}

std::optional<QRectF> TqzPagePicture::ItemReach(const TqzPictureItem& Item, const QTransform& User) const {
    QRectF user;
    switch (Item.Op) {
    case TqzPictureOp::FillPath:
    case TqzPictureOp::PatternFill: user = Item.Path.controlPointRect(); break;
    case TqzPictureOp::Shading:
        if (Item.Path.isEmpty()) return std::nullopt;
        user = Item.Path.controlPointRect();
        break;
    case TqzPictureOp::StrokePath: {
        // Miters reach out at most their limit times half the width.
        const double w = std::isfinite(Item.Pen.Width) ? std::abs(Item.Pen.Width) : 0;
        const double pad = w * std::max(2.0, static_cast<double>(Item.Pen.MiterLimit)) / 2;
        if (!std::isfinite(pad)) return std::nullopt;
        user = Item.Path.controlPointRect().adjusted(-pad, -pad, pad, pad);
        break;
    }
    case TqzPictureOp::Image: user = QRectF(0, 0, 1, 1); break;
    case TqzPictureOp::GlyphRun: {
        const double pad = Item.Paint == TqzGlyphPaint::Fill ? 0 : std::abs(Item.Pen.Width) * 5;
        QRectF all;
        for (const TqzPictureGlyph& g : Item.Glyphs)
            if (g.Outline < FOutlines.size())
                all |= (g.Matrix * User).mapRect(FOutlines[g.Outline].controlPointRect());
        if (!std::isfinite(pad)) return std::nullopt;
        const QRectF device = all.adjusted(-pad, -pad, pad, pad);
        if (!std::isfinite(device.x()) || !std::isfinite(device.width())) return std::nullopt;
        return device.adjusted(-2, -2, 2, 2);
    }
    default: return std::nullopt;
    }
    const QRectF device = User.mapRect(user);
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || !std::isfinite(device.width()) ||
        !std::isfinite(device.height()))
        return std::nullopt;
    // Strokes are at least a pixel wide, edges are smoothed.
    return device.adjusted(-2, -2, 2, 2);
}

// The object is drawn three times over the pixels it reaches: onto the
// backdrop in its own mode, onto nothing in the normal mode (its alpha),
// and opaque (its shape). What it adds to the backdrop, at its alpha,
// then takes the place of the layer's pixels in proportion to its shape.
bool TqzPagePicture::ReplayContext::ReplayKnockedOut(const TqzPagePicture& Picture, QPainter& Painter,
                                                     const TqzPictureItem& Item, const QTransform& User,
                                                     const QTransform& Base, ReplayContext& Context, int Depth) {
    QPaintDevice* device = Painter.device();
    const std::shared_ptr<const QImage> backdrop = Context.KnockoutBackdrop;
    if (!backdrop || !device || device->devType() != QInternal::Image || Painter.viewTransformEnabled() ||
        !Base.isInvertible())
        return false;
    auto* target = static_cast<QImage*>(device);
    if (backdrop->size() != target->size() || target->format() != QImage::Format_ARGB32_Premultiplied) return false;
    QRect area = ClipPixels(Painter);
    if (const std::optional<QRectF> reach = Picture.ItemReach(Item, User)) {
        const QRectF bound = *reach & QRectF(area);
        area = bound.isEmpty() ? QRect() : (bound.toAlignedRect() & area);
    }
    if (area.isEmpty()) return true;
    const uint64_t pixels = static_cast<uint64_t>(area.width()) * static_cast<uint64_t>(area.height());
    if (Context.LayerPixels + 3 * pixels > kMaxGroupLayerPixels) return false;
    QImage blended = backdrop->copy(area);
    QImage alpha(area.size(), QImage::Format_ARGB32_Premultiplied);
    QImage shape(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (blended.isNull() || alpha.isNull() || shape.isNull()) return false;
    alpha.fill(Qt::transparent);
    shape.fill(Qt::transparent);

    TqzPictureItem place;
    place.Op = TqzPictureOp::SetTransform;
    place.Matrix = User * Base.inverted();
    TqzPictureItem blend;
    blend.Op = TqzPictureOp::Blend;
    blend.Blend = Context.Blend;
    // The shape: paths filled opaque where patterns and shadings paint,
    // colours and opacities made whole.
    TqzPictureItem opaque = Item;
    if (opaque.Op == TqzPictureOp::PatternFill ||
        (opaque.Op == TqzPictureOp::Shading && !opaque.Path.isEmpty())) {
        opaque.Op = TqzPictureOp::FillPath;
        opaque.Color = 0xff000000u;
    }
    opaque.Color |= 0xff000000u;
    opaque.Pen.Color |= 0xff000000u;
    opaque.Opacity = 1;

    const TqzBlendMode mode = Context.Blend;
    const bool knockout = std::exchange(Context.Knockout, false);
    const QRectF reach = std::exchange(Context.Reach, QRectF(0, 0, area.width(), area.height()));
    std::shared_ptr<const QImage> held = std::exchange(Context.KnockoutBackdrop, nullptr);
    Context.LayerPixels += 3 * pixels;
    const QTransform shifted = Base * QTransform::fromTranslate(-area.x(), -area.y());
    const auto draw = [&](QImage& AOnto, std::initializer_list<TqzPictureItem> AItems, double AOpacity) {
        QPainter p(&AOnto);
        p.setRenderHints(Painter.renderHints());
        p.setOpacity(AOpacity);
        Context.Blend = TqzBlendMode::Normal;
        Picture.ReplayItems(p, std::vector<TqzPictureItem>(AItems), shifted, Context, Depth);
    };
    draw(blended, {place, blend, Item}, Painter.opacity());
    draw(alpha, {place, Item}, Painter.opacity());
    draw(shape, {place, opaque}, 1);
    Context.LayerPixels -= 3 * pixels;
    Context.KnockoutBackdrop = std::move(held);
    Context.Reach = reach;
    Context.Knockout = knockout;
    Context.Blend = mode;

    QImage result = target->copy(area);
    for (int y = 0; y < area.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* under = reinterpret_cast<const QRgb*>(backdrop->constScanLine(area.y() + y)) + area.x();
        const auto* mixed = reinterpret_cast<const QRgb*>(blended.constScanLine(y));
        const auto* own = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        const auto* cover = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const int c = qAlpha(cover[x]);
            if (c == 0) continue;
            const int a = qAlpha(own[x]);
            // The object's part of the blended pixel: what it holds beyond
            // the backdrop left showing through it.
            const auto part = [&](int m, int b) { return std::max(0, m - b * (255 - a) / 255); };
            const auto keep = [&](int v) { return v * (255 - c) / 255; };
            const int outA = std::min(255, keep(qAlpha(out[x])) + a);
            const auto channel = [&](int v, int m, int b) { return std::min(outA, keep(v) + part(m, b)); };
            out[x] = qRgba(channel(qRed(out[x]), qRed(mixed[x]), qRed(under[x])),
                           channel(qGreen(out[x]), qGreen(mixed[x]), qGreen(under[x])),
                           channel(qBlue(out[x]), qBlue(mixed[x]), qBlue(under[x])), outA);
        }
    }
    Painter.save();
    Painter.setWorldTransform(QTransform());
    Painter.setOpacity(1);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(area.topLeft(), result);
    Painter.restore();
    return true;
}

// What is painted under a soft mask goes, one object at a time, onto a
// transparent layer that the mask's coverage then multiplies; the layer
// meets the backdrop with the blend mode in force.
bool TqzPagePicture::ReplayMasked(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                  const QTransform& Base, ReplayContext& Context, int Depth) const {
    ReplayContext::MaskInForce& mask = *Context.Mask;
    if (!HasLayers(Painter) || !Base.isInvertible()) return false;
    if (!mask.Tried) {
        mask.Tried = true;
        mask.Coverage = RenderSoftMask(Painter, mask.Index, mask.Area, mask.Base, Context, Depth);
    }
    if (!mask.Coverage) return false;
    QRect area = ClipPixels(Painter) & mask.Area;
    if (const std::optional<QRectF> reach = ItemReach(Item, User)) {
        const QRectF bound = *reach & QRectF(area);
        area = bound.isEmpty() ? QRect() : (bound.toAlignedRect() & area);
    }
    if (area.isEmpty()) return true;
    const uint64_t pixels = static_cast<uint64_t>(area.width()) * static_cast<uint64_t>(area.height());
    if (Context.LayerPixels + pixels > kMaxGroupLayerPixels) return false;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return false;
    layer.fill(Qt::transparent);
    const TqzBlendMode mode = std::exchange(Context.Blend, TqzBlendMode::Normal);
    const bool knockout = std::exchange(Context.Knockout, false);
    const QRectF reach = std::exchange(Context.Reach, QRectF(0, 0, area.width(), area.height()));
    std::shared_ptr<ReplayContext::MaskInForce> held = std::exchange(Context.Mask, nullptr);
    Context.LayerPixels += pixels;
    ReplayAloneOnLayer(layer, area.topLeft(), Painter, Item, User, Base, Context, Depth);
    Context.LayerPixels -= pixels;
    Context.Mask = std::move(held);
    Context.Reach = reach;
    Context.Knockout = knockout;
    Context.Blend = mode;
    ApplySoftMask(layer, *mask.Coverage, area.topLeft() - mask.Area.topLeft(), 0);
    const bool blends = Painter.paintEngine() && Painter.paintEngine()->hasFeature(QPaintEngine::BlendModes);
    bool composed = false;
    if (blends && !knockout && !IsSeparable(mode) && Painter.device()->devType() == QInternal::Image) {
        ComposeNonSeparable(mode, static_cast<QImage*>(Painter.device())->copy(area), layer);
        composed = true;
    }
    Painter.save();
    Painter.setWorldTransform(QTransform());
    // The masked layer is one object: in a knockout group it still lies
    // over what it leaves uncovered.
    if (composed || knockout) Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter.drawImage(area.topLeft(), layer);
    Painter.restore();
    return true;
}

// The device rectangle a path is, when it is four corners of an axis-aligned
// rectangle in device space; else nothing.
std::optional<QRectF> TqzPagePicture::DeviceRect(const QPainterPath& Path, const QTransform& User) {
    const int n = Path.elementCount();
    if (n < 4 || n > 6) return std::nullopt;
    QPointF p[6];
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (e.isCurveTo() || (i > 0 && e.isMoveTo())) return std::nullopt;
        p[i] = User.map(QPointF(e.x, e.y));
    }
    double x0 = p[0].x(), y0 = p[0].y(), x1 = x0, y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x()), x1 = std::max(x1, p[i].x());
        y0 = std::min(y0, p[i].y()), y1 = std::max(y1, p[i].y());
    }
    QRectF r;
    r.setCoords(x0, y0, x1, y1);
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    const double eps = 1e-6 * std::max({1.0, r.width(), r.height()});
    const auto near = [eps](double a, double b) { return std::abs(a - b) <= eps; };
    bool corner[4] = {false, false, false, false};
    for (int i = 0; i < n; ++i) {
        const bool l = near(p[i].x(), r.left()), rt = near(p[i].x(), r.right());
        const bool t = near(p[i].y(), r.top()), b = near(p[i].y(), r.bottom());
        if (!(l || rt) || !(t || b)) return std::nullopt;
        corner[(rt ? 1 : 0) + (b ? 2 : 0)] = true;
    }
    // Consecutive corners must share a side, or the outline crosses itself.
    for (int i = 1; i < n; ++i)
        if (!near(p[i].x(), p[i - 1].x()) && !near(p[i].y(), p[i - 1].y())) return std::nullopt;
    if (!(corner[0] && corner[1] && corner[2] && corner[3])) return std::nullopt;
    return r;
}

QRectF TqzPagePicture::PainterReach(const QPainter& Painter) {
    const QRectF all(-kUnbounded / 2, -kUnbounded / 2, kUnbounded, kUnbounded);
    // With a window and viewport the space after the world transform is not
    // the device's: nothing is left out then.
    if (Painter.viewTransformEnabled()) return all;
    QRectF reach = all;
    if (const QPaintDevice* device = Painter.device(); device && device->width() > 0 && device->height() > 0)
        reach &= QRectF(0, 0, device->width(), device->height());
    if (Painter.hasClipping()) reach &= Painter.worldTransform().mapRect(Painter.clipBoundingRect());
    return reach;
}

bool TqzPagePicture::GlyphReaches(uint32_t Outline, const QTransform& Device, ReplayContext& Context) const {
    if (Context.OutlineBoxes.size() != FOutlines.size()) Context.OutlineBoxes.assign(FOutlines.size(), std::nullopt);
    std::optional<QRectF>& box = Context.OutlineBoxes[Outline];
    if (!box) box = FOutlines[Outline].controlPointRect();
    // Anti-aliasing may reach a pixel past the outline's box; two are kept.
    constexpr double kSlack = 2;
    if (std::abs(Device.m12()) <= 1e-12 && std::abs(Device.m21()) <= 1e-12 && Device.m13() == 0 &&
        Device.m23() == 0 && Device.m33() == 1) {
        // Upright, as most text is: the box's corners along each axis.
        const double xa = Device.m11() * box->left() + Device.dx(), xb = Device.m11() * box->right() + Device.dx();
        const double ya = Device.m22() * box->top() + Device.dy(), yb = Device.m22() * box->bottom() + Device.dy();
        const double x0 = std::min(xa, xb) - kSlack, x1 = std::max(xa, xb) + kSlack;
        const double y0 = std::min(ya, yb) - kSlack, y1 = std::max(ya, yb) + kSlack;
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return true;
        const QRectF& reach = Context.Reach;
        return reach.left() < reach.right() && reach.top() < reach.bottom() && x0 < reach.right() &&
               reach.left() < x1 && y0 < reach.bottom() && reach.top() < y1;
    }
    if (Device.type() > QTransform::TxShear) return true;
    const QRectF area = Device.mapRect(*box).adjusted(-kSlack, -kSlack, kSlack, kSlack);
    if (!std::isfinite(area.left()) || !std::isfinite(area.top()) || !std::isfinite(area.right()) ||
        !std::isfinite(area.bottom()))
        return true;
    return area.intersects(Context.Reach);
}

void TqzPagePicture::FindGlyphMasks(const TqzPictureItem& Item, const QTransform& User,
                                    const std::vector<bool>& AsText, ReplayContext& Context) const {
    Context.RunPlan.assign(Item.Glyphs.size(), ReplayContext::kPath);
    Context.RunMasks.clear();
    if (Context.GlyphMemos.size() != FOutlines.size()) Context.GlyphMemos.assign(FOutlines.size(), {});
    // The lock is taken once for the run, when its first glyph needs a mask.
    std::optional<TqzGlyphMasks::Session> session;
    // Glyph matrices are affine: under an affine user space the product is
    // written out, as the general one would compute it.
    const bool affine = User.type() <= QTransform::TxShear;
    const double u11 = User.m11(), u12 = User.m12(), u21 = User.m21(), u22 = User.m22();
    for (size_t i = 0; i < Item.Glyphs.size(); ++i) {
        const TqzPictureGlyph& g = Item.Glyphs[i];
        if (g.Outline >= FOutlines.size() || (i < AsText.size() && AsText[i])) continue;
        const QTransform& a = g.Matrix;
        const QTransform m =
            affine && a.m13() == 0 && a.m23() == 0 && a.m33() == 1
                ? QTransform(a.m11() * u11 + a.m12() * u21, a.m11() * u12 + a.m12() * u22, a.m21() * u11 + a.m22() * u21,
                             a.m21() * u12 + a.m22() * u22, a.dx() * u11 + a.dy() * u21 + User.dx(),
                             a.dx() * u12 + a.dy() * u22 + User.dy())
                : a * User;
        if (!GlyphReaches(g.Outline, m, Context)) {
            Context.RunPlan[i] = ReplayContext::kSkip;
            continue;
        }
        const std::optional<TqzGlyphPlace> place = TqzGlyphMasks::Place(m);
        if (!place) continue;
        TqzGlyphMasks::Memo& memo = Context.GlyphMemos[g.Outline];
        if (memo.Key.Outline == 0) memo.Key.Outline = TqzGlyphMasks::OutlineHash(FOutlines[g.Outline]);
        if (!session) session.emplace();
        TqzGlyphMask mask = session->Find(memo, FOutlines[g.Outline], m, *place);
        if (mask.Coverage.isNull()) continue;
        Context.RunPlan[i] = static_cast<int32_t>(Context.RunMasks.size());
        const QPoint at = place->Pixel + mask.Offset;
        Context.RunMasks.push_back({std::move(mask), at});
    }
}

QImage* TqzPagePicture::StraightTarget(const QPainter& Painter, const ReplayContext& Context) {
    QPaintDevice* device = Painter.device();
    if (!device || device->devType() != QInternal::Image || !Context.Blit.Known || Context.Blit.Device != device ||
        Painter.viewTransformEnabled() || Painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const bool format =
        image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32;
    return format && image->devicePixelRatio() == 1 ? image : nullptr;
}

void TqzPagePicture::DrawGlyphMask(QPainter& Painter, QImage* Straight, const TqzGlyphInk* Ink, int32_t Index,
                                   QRgb Color, ReplayContext& Context) {
    const ReplayContext::RunMask& r = Context.RunMasks[static_cast<size_t>(Index)];
    const QImage& coverage = r.Mask.Coverage;
    // Straight into the pixels where the clip is known to cut the mask as
    // the painter would: exactly, or not at all.
    if (Straight && Ink && (Context.Blit.Exact || Context.Blit.Clip.contains(QRect(r.At, coverage.size()))) &&
        BlendGlyphMask(*Straight, coverage, r.At, *Ink, Context.Blit.Clip))
        return;
    Painter.setWorldTransform(QTransform());
    // Coloured once per mask and colour in a replay: a device that takes no
    // straight blends (a widget, a pixmap) gets every glyph this way.
    const std::pair<qint64, QRgb> key(coverage.cacheKey(), Color);
    auto it = Context.Coloured.find(key);
    if (it == Context.Coloured.end()) {
        if (Context.Coloured.size() >= ReplayContext::kMaxColoured) Context.Coloured.clear();
        it = Context.Coloured.emplace(key, ColouredGlyph(coverage, Color)).first;
    }
    Painter.drawImage(r.At, it->second);
}
void TqzPagePicture::ReplayPattern(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                   const QTransform& Base, ReplayContext& Context, int Depth) const {
    if (Item.Index >= FPatterns.size() || Depth >= kMaxPatternDepth) return;
    const TqzPicturePattern& pattern = FPatterns[Item.Index];
    const double xs = std::abs(pattern.XStep), ys = std::abs(pattern.YStep);
    const QRectF box = pattern.BBox;
    if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) || !box.isValid()) return;
    // Pattern space to device pixels.
    const QTransform place = Item.Matrix * Base;
    if (!place.isInvertible()) return;
    const QPaintDevice* device = Painter.device();
    QRectF area = User.map(Item.Path).boundingRect();
    if (device) area &= QRectF(0, 0, device->width(), device->height());
    if (Painter.hasClipping()) area &= User.mapRect(Painter.clipBoundingRect());
    if (area.isEmpty()) return;
    // The cells that can touch the area.
    const QRectF covered = place.inverted().mapRect(area);
    const double i0 = std::floor((covered.left() - box.right()) / xs);
    const double i1 = std::ceil((covered.right() - box.left()) / xs);
    const double j0 = std::floor((covered.top() - box.bottom()) / ys);
    const double j1 = std::ceil((covered.bottom() - box.top()) / ys);
    const double cells = (i1 - i0 + 1) * (j1 - j0 + 1);
    // Cell numbers that far out are not told apart by a double any more.
    if (!std::isfinite(cells) || cells <= 0 || std::max({std::abs(i0), std::abs(i1), std::abs(j0), std::abs(j1)}) > 1e9)
        return;
    // The cells are clipped to shapes of their own: glyph masks in them
    // go through the painter.
    struct KeepBlit {
        ReplayContext& C;
        TqzGlyphBlit Was;
        ~KeepBlit() { C.Blit = Was; }
    } keepBlit{Context, std::exchange(Context.Blit, TqzGlyphBlit{})};
    Context.Blit.Device = device;
    Painter.save();
    if (cells <= 16) {
        // A few large cells are drawn as they are.
        Painter.setWorldTransform(User);
        Painter.setClipPath(Item.Path, Qt::IntersectClip);
        for (int di = 0; di <= static_cast<int>(i1 - i0); ++di)
            for (int dj = 0; dj <= static_cast<int>(j1 - j0); ++dj) {
                if (++Context.Cells > ReplayContext::kMaxCells) break;
                const QTransform cell = QTransform::fromTranslate((i0 + di) * xs, (j0 + dj) * ys) * place;
                Painter.save();
                Painter.setWorldTransform(cell);
                Painter.setClipRect(box, Qt::IntersectClip);
                ReplayItems(Painter, pattern.Items, cell, Context, Depth + 1);
                Painter.restore();
            }
        Painter.restore();
        return;
    }
    // Many cells: one period of the pattern is rendered into a tile at the
    // device's resolution, which then fills the path as a brush.
    const QImage* tile = nullptr;
    for (const ReplayContext::Tile& t : Context.Tiles)
        if (t.Index == Item.Index && t.Placement == place) tile = &t.Image;
    double w = std::max(1.0, std::round(xs * std::hypot(place.m11(), place.m12())));
    double h = std::max(1.0, std::round(ys * std::hypot(place.m21(), place.m22())));
    constexpr double kMaxTilePixels = 4.0 * 1024 * 1024;
    if (w * h > kMaxTilePixels) {
        const double f = std::sqrt(kMaxTilePixels / (w * h));
        w = std::max(1.0, std::floor(w * f));
        h = std::max(1.0, std::floor(h * f));
    }
    // A cell far longer than it is wide keeps one side at a pixel: the other
    // stays within the bound too, and so within an int.
    w = std::min(w, kMaxTilePixels);
    h = std::min(h, kMaxTilePixels);
    const QTransform toTile = QTransform::fromScale(w / xs, h / ys);
    if (!tile) {
        QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            Painter.restore();
            return;
        }
        image.fill(Qt::transparent);
        {
            const QRectF reach = std::exchange(Context.Reach, QRectF(0, 0, w, h));
            // The tile is drawn in the normal way; the fill with it blends.
            const TqzBlendMode blend = std::exchange(Context.Blend, TqzBlendMode::Normal);
            struct RestoreReach {
                ReplayContext& C;
                QRectF R;
                TqzBlendMode B;
                ~RestoreReach() {
                    C.Reach = R;
                    C.Blend = B;
                }
            } restoreReach{Context, reach, blend};
            QPainter cellPainter(&image);
            cellPainter.setRenderHint(QPainter::Antialiasing, true);
            cellPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Every cell that reaches into the period, however far its box
            // sticks out of it.
            const double a0 = std::max(std::floor(-box.right() / xs), -32.0);
            const double a1 = std::min(std::ceil((xs - box.left()) / xs), 32.0);
            const double b0 = std::max(std::floor(-box.bottom() / ys), -32.0);
            const double b1 = std::min(std::ceil((ys - box.top()) / ys), 32.0);
            for (double a = a0; a <= a1; ++a)  // both ends within +-32
                for (double b = b0; b <= b1; ++b) {
                    if (++Context.Cells > ReplayContext::kMaxCells) break;
                    const QTransform cell = QTransform::fromTranslate(a * xs, b * ys) * toTile;
                    cellPainter.save();
                    cellPainter.setWorldTransform(cell);
                    cellPainter.setClipRect(box, Qt::IntersectClip);
                    ReplayItems(cellPainter, pattern.Items, cell, Context, Depth + 1);
                    cellPainter.restore();
                }
        }
        Context.Tiles.push_back({Item.Index, place, std::move(image)});
        tile = &Context.Tiles.back().Image;
    }
    QBrush brush(*tile);
    brush.setTransform(toTile.inverted() * place);
    Painter.setWorldTransform(QTransform());
    Painter.fillPath(User.map(Item.Path), brush);
    Painter.restore();
}
