#include "GlyphMasks.h"

#include <QColor>
#include "FillFlattening.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

struct ShapeKeyHash {
    size_t operator()(const TqzGlyphShapeKey& K) const {
        uint64_t h = K.Outline;
        for (float f : {K.M11, K.M12, K.M21, K.M22}) h = (h ^ std::bit_cast<uint32_t>(f)) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }
};

// GlyphLock guards Shapes, MaskCount, MaskBytes, KeptFlats, Generation and the masks
// and kept cuts of every shape (also of shapes a replay still holds after the cache started over):
// replays on the viewer's thread and on the background renderer share them.
std::mutex GlyphLock;
std::unordered_map<TqzGlyphShapeKey, std::shared_ptr<TqzGlyphMasks::MaskSet>, ShapeKeyHash> Shapes;
size_t MaskCount = 0;     // masks made since the cache last started over
size_t MaskBytes = 0;     // their bytes and those of the cuts kept meanwhile
// Shapes that keep the cut of their curves, oldest first. A cut of a text
// glyph takes some 2 KiB; a shape past the bound is cut again at its next
// new step, which gives the same lines: they depend on the glyph's size and
// slant, not on its step.
std::deque<std::weak_ptr<TqzGlyphMasks::MaskSet>> KeptFlats;
constexpr size_t kMaxKeptFlats = 128;
uint64_t Generation = 0;  // times it started over

// FreeTypeLock guards Library: one FreeType library is not to be used by
// two threads at once. Taken after GlyphLock where both are held.
std::mutex FreeTypeLock;
struct FreeTypeLibrary {
    FT_Library Library = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
    }
    ~FreeTypeLibrary() {
        if (Library) FT_Done_FreeType(Library);
    }
};

// x * a / 255 for each of the four bytes of x, rounded as the raster paint
// engine rounds it.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return uint32_t(t) | uint32_t(t >> 24);
}

// The colour as the painter fills with it: premultiplied in 16 bits, then
// cut to 8.
uint32_t PremultipliedFill(QRgb Color) { return QColor::fromRgba(Color).rgba64().premultiplied().toArgb32(); }

// The mask without the rows and columns of no coverage at its edges: a
// blend then walks only the pixels the glyph covers. A mask that covers
// nothing keeps one pixel.
TqzGlyphMask Trimmed(TqzGlyphMask Mask) {
    const QImage& c = Mask.Coverage;
    const int w = c.width();
    int top = 0, bottom = c.height() - 1, left = w, right = -1;
    const auto rowEmpty = [&c, w](int y) {
        const uchar* row = c.constScanLine(y);
        return std::all_of(row, row + w, [](uchar v) { return v == 0; });
    };
    while (top <= bottom && rowEmpty(top)) ++top;
    while (bottom >= top && rowEmpty(bottom)) --bottom;
    for (int y = top; y <= bottom; ++y) {
        const uchar* row = c.constScanLine(y);
        int x = 0;
        while (x < w && row[x] == 0) ++x;
        left = std::min(left, x);
        x = w - 1;
        while (x >= 0 && row[x] == 0) --x;
        right = std::max(right, x);
    }
    if (top > bottom || left > right) top = bottom = left = right = 0;
    if (top > 0 || left > 0 || bottom < c.height() - 1 || right < w - 1) {
        Mask.Coverage = c.copy(left, top, right - left + 1, bottom - top + 1);
        Mask.Offset += QPoint(left, top);
    }
    return Mask;
}

}  // namespace

std::optional<TqzGlyphPlace> TqzGlyphMasks::Place(const QTransform& Device) {
    // Upright, or turned without a skew (what QTransform calls a scale and
    // a rotation), told apart as QTransform tells them.
    const auto null = [](double v) { return std::abs(v) <= 1e-12; };
    if (Device.m13() != 0 || Device.m23() != 0 || Device.m33() != 1) return std::nullopt;
    const bool upright = null(Device.m12()) && null(Device.m21());
    if (!upright && !null(Device.m11() * Device.m21() + Device.m12() * Device.m22())) return std::nullopt;
    // Upright glyphs stand on the whole pixel row their origin falls in, so
    // every glyph of a line shares its baseline row and the baseline and
    // horizontal stems stay crisp, and go along x by quarter pixels (the
    // quarter the origin falls in), fine enough for even spacing. An origin
    // on a pixel's edge, give or take the rounding of stored coordinates,
    // counts as in the pixel after it. Turned glyphs keep eighths both ways.
    const double edge = upright ? 1.0 / 1024 : 0;
    const double dx = Device.dx() + edge, dy = Device.dy() + edge;
    const double fx = std::floor(dx), fy = std::floor(dy);
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::abs(fx) > 1e6 || std::abs(fy) > 1e6) return std::nullopt;
    // The position within the pixel, to the nearest kSteps-th.
    int qx = static_cast<int>(std::lround((dx - fx) * kSteps));
    int qy = static_cast<int>(std::lround((dy - fy) * kSteps));
    if (upright) {
        qx = std::clamp(static_cast<int>(std::floor((dx - fx) * 4)), 0, 3) * (kSteps / 4);
        qy = 0;
    }
    const QPoint pixel(static_cast<int>(fx) + qx / kSteps, static_cast<int>(fy) + qy / kSteps);
    return TqzGlyphPlace{pixel, (qy % kSteps) * kSteps + qx % kSteps};
}

// FNV-1a over the outline's elements.
uint64_t TqzGlyphMasks::OutlineHash(const QPainterPath& P) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(static_cast<uint64_t>(P.fillRule()));
    for (int i = 0; i < P.elementCount(); ++i) {
        const QPainterPath::Element e = P.elementAt(i);
        mix(static_cast<uint64_t>(e.type));
        mix(std::bit_cast<uint64_t>(e.x));
        mix(std::bit_cast<uint64_t>(e.y));
    }
    return h | 1;
}

TqzGlyphMasks::Session::Session() : FLock(GlyphLock) {}

size_t TqzGlyphMasks::KeptBytes() {
    std::lock_guard lock(GlyphLock);
    return MaskBytes;
}

TqzGlyphMask TqzGlyphMasks::Session::Find(Memo& M, const QPainterPath& Outline, const QTransform& Device,
                                          const TqzGlyphPlace& Place) {
    const TqzGlyphShapeKey key{M.Key.Outline, static_cast<float>(Device.m11()), static_cast<float>(Device.m12()),
                               static_cast<float>(Device.m21()), static_cast<float>(Device.m22())};
    if (!M.Shape || M.Generation != Generation || !(M.Key == key)) {
        std::shared_ptr<MaskSet>& shape = Shapes[key];
        if (!shape) shape = std::make_shared<MaskSet>();
        M = {key, shape, Generation};
    }
    const auto at = static_cast<size_t>(std::clamp(Place.Step, 0, kSteps * kSteps - 1));
    if (!M.Shape->Made[at]) {
        if (MaskCount >= kMaxMasks || MaskBytes >= kMaxMaskBytes) {
            Shapes.clear();
            KeptFlats.clear();
            MaskCount = 0;
            MaskBytes = 0;
            ++Generation;
            M.Shape = Shapes[key] = std::make_shared<MaskSet>();
            M.Generation = Generation;
        }
        const int qx = static_cast<int>(at) % kSteps, qy = static_cast<int>(at) / kSteps;
        const QTransform shape(Device.m11(), Device.m12(), Device.m21(), Device.m22(), double(qx) / kSteps,
                               double(qy) / kSteps);
        const QRectF bounds = shape.mapRect(Outline.controlPointRect());
        TqzGlyphMask made;
        if (bounds.width() <= kMaxGlyphPixels && bounds.height() <= kMaxGlyphPixels) {
            // The cut of the curves serves every step of the shape: it is
            // kept until the four steps an upright glyph takes along its row
            // are made (cutting costs more than filling), for a bounded
            // number of shapes at once.
            std::shared_ptr<const FlatOutline> flat = M.Shape->Flat;
            if (!flat) flat = std::make_shared<const FlatOutline>(Flatten(Outline, shape));
            made = Render(*flat, shape, bounds.toAlignedRect().adjusted(-1, -1, 1, 1));
            const bool upright = std::abs(Device.m12()) <= 1e-12 && std::abs(Device.m21()) <= 1e-12;
            const bool rowDone = M.Shape->Made[0] + M.Shape->Made[2] + M.Shape->Made[4] + M.Shape->Made[6] >= 3;
            if (upright && !rowDone && !M.Shape->Flat) {
                MaskBytes += flat->Points.size() * sizeof(QPointF) + flat->Ends.size() * sizeof(size_t);
                M.Shape->Flat = std::move(flat);
                KeptFlats.push_back(M.Shape);
                if (KeptFlats.size() > kMaxKeptFlats) {
                    if (const std::shared_ptr<MaskSet> oldest = KeptFlats.front().lock()) oldest->Flat.reset();
                    KeptFlats.pop_front();
                }
            } else if (rowDone) {
                M.Shape->Flat.reset();
            }
        }
        MaskBytes += sizeof(TqzGlyphMask) + static_cast<size_t>(made.Coverage.sizeInBytes());
        M.Shape->Masks.emplace_back(static_cast<uint8_t>(at), std::move(made));
        M.Shape->Made.set(at);
        ++MaskCount;
    }
    return M.Shape->At(at);
}

const TqzGlyphMask& TqzGlyphMasks::MaskSet::At(size_t Step) const {
    return std::find_if(Masks.begin(), Masks.end(), [Step](const auto& AMask) { return AMask.first == Step; })
        ->second;
}

TqzGlyphMasks::FlatOutline TqzGlyphMasks::Flatten(const QPainterPath& Outline, const QTransform& Device) {
    FlatOutline flat;
    flat.OddEven = Outline.fillRule() == Qt::OddEvenFill;
    ForEachFlattenedSubpath(Outline, Device, [&flat](const QPolygonF& Part) {
        flat.Points.insert(flat.Points.end(), Part.begin(), Part.end());
        flat.Ends.push_back(flat.Points.size());
    });
    // A cut may be kept for long: without the room its growth left.
    flat.Points.shrink_to_fit();
    flat.Ends.shrink_to_fit();
    return flat;
}

TqzGlyphMask TqzGlyphMasks::Render(const QPainterPath& Outline, const QTransform& Shape, const QRect& Area) {
    return Render(Flatten(Outline, Shape), Shape, Area);
}

TqzGlyphMask TqzGlyphMasks::Render(const FlatOutline& Flat, const QTransform& Shape, const QRect& Area) {
    if (Area.isEmpty() || Area.width() > 4096 || Area.height() > 4096) return {};
    // FreeType counts points and contours in shorts.
    constexpr size_t kMaxPoints = std::numeric_limits<short>::max();
    if (Flat.Points.size() > kMaxPoints) return {};
    // The points in 26.6 fixed point, rounded as the raster paint engine
    // rounds them, with y running down the mask's rows.
    std::vector<FT_Vector> points;
    points.reserve(Flat.Points.size());
    const double m11 = Shape.m11(), m12 = Shape.m12(), m21 = Shape.m21(), m22 = Shape.m22();
    const double dx = Shape.dx() - Area.left(), dy = Shape.dy() - Area.top();
    const auto fixed = [](double v) {
        // Half away from zero; a cast truncates towards it.
        return static_cast<FT_Pos>(v >= 0 ? v + 0.5 : v - 0.5);
    };
    for (const QPointF& p : Flat.Points) {
        const double x = (m11 * p.x() + m21 * p.y() + dx) * 64, y = (m12 * p.x() + m22 * p.y() + dy) * 64;
        if (!(std::abs(x) <= 1e9) || !(std::abs(y) <= 1e9)) return {};
        points.push_back({fixed(x), fixed(y)});
    }
    std::vector<short> contours;
    contours.reserve(Flat.Ends.size());
    for (size_t end : Flat.Ends) contours.push_back(static_cast<short>(end - 1));
    // FreeType's rasteriser takes a pixel's coverage one level lower where
    // the outline runs the other way round than the engine's rasteriser
    // gives it: an outline whose area, in these coordinates, comes out
    // positive is run the other way round. (The orientation changes
    // nothing else: a fill rule counts crossings, not their direction.)
    int64_t twiceArea = 0;
    for (size_t start = 0, c = 0; c < Flat.Ends.size(); start = Flat.Ends[c++]) {
        const size_t end = Flat.Ends[c];
        for (size_t i = start; i < end; ++i) {
            const FT_Vector& a = points[i];
            const FT_Vector& b = points[i + 1 < end ? i + 1 : start];
            twiceArea += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
    }
    if (twiceArea > 0)
        for (size_t start = 0, c = 0; c < Flat.Ends.size(); start = Flat.Ends[c++])
            std::reverse(points.begin() + static_cast<std::ptrdiff_t>(start),
                         points.begin() + static_cast<std::ptrdiff_t>(Flat.Ends[c]));
    TqzGlyphMask mask;
    mask.Offset = Area.topLeft();
    mask.Coverage = QImage(Area.size(), QImage::Format_Alpha8);
    if (mask.Coverage.isNull()) return {};
    mask.Coverage.fill(0);
    if (!points.empty()) {
        std::vector<char> tags(points.size(), FT_CURVE_TAG_ON);
        FT_Outline outline{};
        outline.n_points = static_cast<short>(points.size());
        outline.n_contours = static_cast<short>(contours.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = contours.data();
        outline.flags = Flat.OddEven ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
        // A negative pitch makes the rasteriser's first row the mask's
        // first row: outline y grows down the mask, as device y does.
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(Area.height());
        bitmap.width = static_cast<unsigned>(Area.width());
        bitmap.pitch = -static_cast<int>(mask.Coverage.bytesPerLine());
        bitmap.buffer = mask.Coverage.bits();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        std::lock_guard lock(FreeTypeLock);
        static FreeTypeLibrary library;
        if (!library.Library || FT_Outline_Get_Bitmap(library.Library, &outline, &bitmap) != 0) return {};
    }
    return Trimmed(std::move(mask));
}

TqzGlyphBlit TqzGlyphBlit::FromRect(const QRectF& Rect, const QTransform& Transform, const void* Device) {
    TqzGlyphBlit blit;
    blit.Device = Device;
    const QTransform::TransformationType type = Transform.type();
    constexpr double kFlat = 1e-12;
    const bool quarter = type <= QTransform::TxScale ||
                         (type == QTransform::TxRotate && std::abs(Transform.m11()) < kFlat &&
                          std::abs(Transform.m22()) < kFlat);
    if (!quarter) return blit;
    // Beyond any device: a clip reaching there only ends at the device.
    const QRectF far(-1e8, -1e8, 2e8, 2e8);
    const QRectF r = Transform.mapRect(Rect.normalized()) & far;
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
        !std::isfinite(r.bottom()))
        return blit;
    blit.Known = true;
    if (r.isEmpty()) return blit;
    constexpr double kEdge = 1e-6;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) <= kEdge; };
    blit.Exact = whole(r.left()) && whole(r.top()) && whole(r.right()) && whole(r.bottom());
    // The pixels wholly inside; with whole edges, the rectangle itself.
    const int left = static_cast<int>(std::ceil(r.left() - kEdge)), top = static_cast<int>(std::ceil(r.top() - kEdge));
    const int right = static_cast<int>(std::floor(r.right() + kEdge));
    const int bottom = static_cast<int>(std::floor(r.bottom() + kEdge));
    if (right > left && bottom > top) blit.Clip = QRect(left, top, right - left, bottom - top);
    return blit;
}

TqzGlyphBlit TqzGlyphBlit::Intersected(const TqzGlyphBlit& Other) const {
    TqzGlyphBlit both;
    both.Device = Device;
    if (!Known || !Other.Known || Device != Other.Device) return both;
    both.Known = true;
    both.Exact = Exact && Other.Exact;
    both.Clip = Clip & Other.Clip;
    return both;
}

TqzGlyphInk::TqzGlyphInk(QRgb AColor, double AOpacity) : Color(AColor), Opacity(AOpacity) {
    const uint32_t colour = PremultipliedFill(Color);
    // The painter's opacity in 256ths, as it draws an image with it.
    const int opacity = static_cast<int>(std::lround(std::clamp(Opacity, 0.0, 1.0) * 256));
    const uint32_t alpha = static_cast<uint32_t>(opacity * 255) >> 8;
    Pixel[0] = 0;
    for (uint32_t c = 1; c < 256; ++c) {
        const uint32_t s = c == 255 ? colour : ByteMul(colour, c);
        Pixel[c] = opacity == 256 ? s : ByteMul(s, alpha);
    }
}

namespace {

// Each pixel of Row becomes Ink's pixel for its coverage over it:
// s + d * (255 - alpha of s) / 255, which keeps d where the coverage is 0.
void BlendRow(uint32_t* Row, const uchar* Cover, int Count, const uint32_t* Ink) {
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto scale = [&](__m128i d, __m128i ia) {
        __m128i t = _mm_mullo_epi16(d, ia);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
        return _mm_srli_epi16(t, 8);
    };
    for (; x + 4 <= Count; x += 4) {
        uint32_t four;
        std::memcpy(&four, Cover + x, 4);
        if (four == 0) continue;
        const __m128i s = _mm_setr_epi32(static_cast<int>(Ink[Cover[x]]), static_cast<int>(Ink[Cover[x + 1]]),
                                         static_cast<int>(Ink[Cover[x + 2]]), static_cast<int>(Ink[Cover[x + 3]]));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + x));
        // 255 less the source's alpha, in every 16-bit lane of its pixel.
        __m128i ia = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
        ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
        const __m128i low = scale(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(ia, ia));
        const __m128i high = scale(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(ia, ia));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + x), _mm_add_epi8(_mm_packus_epi16(low, high), s));
    }
#endif
    for (; x < Count; ++x) {
        const uint32_t c = Cover[x];
        if (c == 0) continue;
        const uint32_t s = Ink[c];
        Row[x] = s >= 0xff000000u ? s : s + ByteMul(Row[x], 255 - (s >> 24));
    }
}

}  // namespace

bool BlendGlyphMask(QImage& Target, const QImage& Mask, QPoint At, const TqzGlyphInk& Ink, const QRect& Clip) {
    if (Target.format() != QImage::Format_ARGB32_Premultiplied && Target.format() != QImage::Format_RGB32)
        return false;
    if (Mask.format() != QImage::Format_Alpha8) return false;
    const QRect area = QRect(At, Mask.size()) & Clip & Target.rect();
    if (area.isEmpty()) return true;
    const qsizetype rowBytes = Target.bytesPerLine(), coverBytes = Mask.bytesPerLine();
    uchar* row = Target.bits() + area.top() * rowBytes + area.left() * qsizetype(sizeof(uint32_t));
    const uchar* cover = Mask.constBits() + (area.top() - At.y()) * coverBytes + (area.left() - At.x());
    for (int y = 0; y < area.height(); ++y, row += rowBytes, cover += coverBytes)
        BlendRow(reinterpret_cast<uint32_t*>(row), cover, area.width(), Ink.Pixel.data());
    return true;
}

QImage ColouredGlyph(const QImage& Mask, QRgb Color) {
    QImage image(Mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || Mask.format() != QImage::Format_Alpha8) return {};
    const uint32_t colour = PremultipliedFill(Color);
    for (int y = 0; y < Mask.height(); ++y) {
        const uchar* cover = Mask.constScanLine(y);
        auto* pixel = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < Mask.width(); ++x)
            pixel[x] = cover[x] == 0 ? 0 : cover[x] == 255 ? colour : ByteMul(colour, cover[x]);
    }
    return image;
}
