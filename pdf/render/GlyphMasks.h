#pragma once
// Filled glyphs as coverage masks: rendered once per outline shape, device
// size and slant, and position within the pixel, then blended into place.
// Pages of one document share most of their glyphs, so the masks are kept
// for every replay in the process, keyed by what the outline looks like. A
// mask holds one byte of coverage per pixel and no colour: the same glyph in
// another colour is the same mask.
//
// Masks are grouped by all but the position, so that a replay finds the group
// of an outline once and the glyphs of a run then only pick their position.

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A glyph's coverage, one byte per pixel (Format_Alpha8), and where its top
// left lies from the pixel the glyph's origin falls in. A null Coverage: the
// glyph is too large to keep and is filled as a path.
struct TqzGlyphMask {
    QImage Coverage;
    QPoint Offset;
};

// Where a glyph lands: the device pixel its origin falls in and the step
// within that pixel (row by row, TqzGlyphMasks::kSteps each way) its mask is
// rendered at.
struct TqzGlyphPlace {
    QPoint Pixel;
    int Step = 0;
};

// The device size and slant of a glyph and the outline it fills: all of a
// mask's key but its position.
struct TqzGlyphShapeKey {
    uint64_t Outline = 0;  // hash of the outline; 0: not yet computed
    float M11 = 0, M12 = 0, M21 = 0, M22 = 0;
    bool operator==(const TqzGlyphShapeKey&) const = default;
};

class TqzGlyphMasks {
public:
    static constexpr int kSteps = 8;  // positions within a pixel, each way
    // Glyphs larger than this, either way in device pixels, are not kept.
    static constexpr double kMaxGlyphPixels = 192;
    // Masks kept at most, and bytes of masks and kept cuts; past either
    // the cache starts over. Large glyphs reach the bytes first: a mask
    // may take some 40 KiB.
    static constexpr size_t kMaxMasks = size_t{1} << 15;
    static constexpr size_t kMaxMaskBytes = size_t{64} << 20;
    // What the cache holds now, as counted against kMaxMaskBytes.
    static size_t KeptBytes();

    // An outline cut into the lines the raster paint engine fills under
    // Device (in the outline's own space), subpath by subpath: the same
    // lines serve every position of the glyph within the pixel.
    struct FlatOutline {
        std::vector<QPointF> Points;
        std::vector<size_t> Ends;  // one past each subpath's last point
        bool OddEven = false;
    };
    // The masks of one shape made so far, with their steps, and while more
    // are to come the cut of its curves. Only the steps met are held: an
    // upright glyph takes four of the kSteps * kSteps, and a slot for each
    // would make the thousand shapes of a manual cost megabytes.
    struct MaskSet {
        std::vector<std::pair<uint8_t, TqzGlyphMask>> Masks;
        std::bitset<kSteps * kSteps> Made;
        std::shared_ptr<const FlatOutline> Flat;
        // The mask made at Step; Made[Step] must be set.
        const TqzGlyphMask& At(size_t Step) const;
    };
    // What one replay keeps per outline: the shape it last drew from, so a
    // run of glyphs of one size looks the shape up once.
    struct Memo {
        TqzGlyphShapeKey Key;
        std::shared_ptr<MaskSet> Shape;
        uint64_t Generation = 0;
    };

    // Where the glyph placed by Device (glyph space to device pixels)
    // lands; nothing when its mask cannot stand for it (a glyph skewed or
    // under perspective, or far off any device).
    static std::optional<TqzGlyphPlace> Place(const QTransform& Device);
    // The hash that stands for an outline in the keys; never 0.
    static uint64_t OutlineHash(const QPainterPath& Outline);

    // Holds the cache's lock while a run of glyphs finds its masks: one lock
    // per run instead of one per glyph.
    class Session {
    public:
        Session();
        // The mask of Outline (whose hash is in Memo.Key.Outline) under
        // Device at Place's step, made now when missing.
        TqzGlyphMask Find(Memo& Memo, const QPainterPath& Outline, const QTransform& Device,
                          const TqzGlyphPlace& Place);

    private:
        std::unique_lock<std::mutex> FLock;
    };

    // The coverage of Outline filled under Shape (glyph space to device
    // pixels, position within the pixel included) over Area (device pixels),
    // one byte per pixel as the raster paint engine's anti-aliased fill
    // covers them, cut to the pixels covered. A null Coverage when it
    // cannot be made.
    static TqzGlyphMask Render(const QPainterPath& Outline, const QTransform& Shape, const QRect& Area);
    static FlatOutline Flatten(const QPainterPath& Outline, const QTransform& Device);
    static TqzGlyphMask Render(const FlatOutline& Flat, const QTransform& Shape, const QRect& Area);
};

// How a mask meets the pixels below it: straight into the image when the
// painter would draw it no differently, else through the painter.
struct TqzGlyphBlit {
    // The painter's clip in device pixels as a rectangle: Exact when the
    // clip is that rectangle (every pixel in it painted, none outside), else
    // an inner bound (every pixel in it is inside the clip). Known false:
    // the clip is no rectangle (or not known), and masks go through the
    // painter.
    bool Known = false;
    bool Exact = false;
    QRect Clip;
    // The device the clip belongs to.
    const void* Device = nullptr;

    // The clip Rect (in the space Transform maps to device pixels) makes.
    static TqzGlyphBlit FromRect(const QRectF& Rect, const QTransform& Transform, const void* Device);
    // Both clips at once.
    TqzGlyphBlit Intersected(const TqzGlyphBlit& Other) const;
};

// A colour and opacity as glyph masks are drawn in: the premultiplied
// pixel each coverage gives, as a painter in SourceOver at that opacity
// draws the mask's coloured image (the same formula and rounding).
struct TqzGlyphInk {
    TqzGlyphInk(QRgb Color, double Opacity);
    QRgb Color;
    double Opacity;
    std::array<uint32_t, 256> Pixel;
};

// Blends Mask, its top left at At in device pixels, in Ink into Target
// (ARGB32 premultiplied or RGB32) within Clip. False (and nothing drawn)
// when the target's format is another.
bool BlendGlyphMask(QImage& Target, const QImage& Mask, QPoint At, const TqzGlyphInk& Ink, const QRect& Clip);

// The mask coloured, as the painter draws it: Color times coverage,
// premultiplied.
QImage ColouredGlyph(const QImage& Mask, QRgb Color);
