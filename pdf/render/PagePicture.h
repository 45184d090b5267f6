#pragma once
// A page rendered once into a compact display list: the operations a
// QPainter needs to draw the page again onto any device, any size, turned by
// a quarter turn. Glyph outlines are kept once per font and glyph, images
// once per image; operations refer to them by index.
//
// The list is recorded by the image device, written to and read from the
// page cache (PagePictureFile), and replayed by Replay.

#include "BlendMode.h"

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include "PictureShading.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QPainter;
class TqzPictureTextFonts;
struct TqzGlyphInk;

enum class TqzPictureOp : uint8_t {
    Save = 1,
    Restore = 2,
    SetTransform = 3,  // frame pixels from user space
    ClipPath = 4,      // path, fill rule, intersect or replace
    FillPath = 5,      // path, fill rule, colour
    StrokePath = 6,    // path, pen
    GlyphRun = 7,      // glyphs by outline index, each with its own matrix
    Image = 8,         // image by index, drawn into the unit square
    Opacity = 9,       // painter opacity for what follows
    PatternFill = 10,  // path filled with a tiling pattern by index
    Shading = 11,      // shading by index, within a path or the whole clip
    Blend = 12,        // blend mode for what follows
    Group = 13,        // transparency group by index, composed as one with a blend mode and opacity
    SoftMask = 14,     // soft mask by index (or none) for what follows
};

// How a stroke looks, in user-space units; the replay turns it into a QPen.
struct TqzPicturePen {
    QRgb Color = 0xff000000;
    float Width = 1;
    uint8_t Cap = 0;   // 0 butt, 1 round, 2 square
    uint8_t Join = 0;  // 0 miter, 1 round, 2 bevel
    float MiterLimit = 10;
    std::vector<float> Dash;  // on/off lengths; empty is solid
    float DashPhase = 0;
    bool Adjust = false;  // stroke adjustment: edges on whole device pixels
    bool operator==(const TqzPicturePen&) const = default;
};

// One glyph of a run: its outline and the matrix from glyph space to user space.
struct TqzPictureGlyph {
    uint32_t Outline = 0;
    QTransform Matrix;
};

// How glyphs paint: fill, stroke or both.
enum class TqzGlyphPaint : uint8_t { Fill = 0, Stroke = 1, FillStroke = 2 };

// A stored image: the original JPEG bytes when the page passed them through
// (8-bit gray or RGB samples, drawn as they decode), else the decoded pixels.
struct TqzPictureImage {
    std::string Jpeg;  // empty when Pixels holds the image
    QImage Pixels;
    int32_t Width = 0;
    int32_t Height = 0;
};

struct TqzPictureItem {
    TqzPictureOp Op = TqzPictureOp::Save;
    QTransform Matrix;  // SetTransform
    QPainterPath Path;  // ClipPath, FillPath, StrokePath
    bool Intersect = true;  // ClipPath
    QRgb Color = 0;  // FillPath and glyph fill; Shading: its background
    TqzPicturePen Pen;  // StrokePath and glyph stroke
    TqzGlyphPaint Paint = TqzGlyphPaint::Fill;  // GlyphRun
    std::vector<TqzPictureGlyph> Glyphs;  // GlyphRun
    uint32_t Index = 0;  // Image, PatternFill, Shading
    float Opacity = 1;  // Image, Opacity and Shading
    TqzBlendMode Blend = TqzBlendMode::Normal;  // Blend

    // Moves cannot throw (a path without a move of its own is copied by a
    // reference count), so a growing list moves its items instead of
    // copying every glyph run.
    TqzPictureItem() = default;
    TqzPictureItem(const TqzPictureItem&) = default;
    TqzPictureItem(TqzPictureItem&&) noexcept = default;
    TqzPictureItem& operator=(const TqzPictureItem&) = default;
    TqzPictureItem& operator=(TqzPictureItem&&) noexcept = default;
};
static_assert(std::is_nothrow_move_constructible_v<TqzPictureItem>);

// A tiling pattern's cell, recorded once in pattern space, and how it
// repeats: its box and its steps. Replay paints copies of the cell at every
// multiple of the steps, each clipped to the box.
struct TqzPicturePattern {
    std::vector<TqzPictureItem> Items;
    QRectF BBox;
    double XStep = 0;
    double YStep = 0;
};

// A transparency group: what it holds is composed on its own, from a
// transparent start, and the result meets the backdrop as one object. In a
// knockout group each object replaces what the group's earlier objects left
// where it paints, instead of being composed over them.
struct TqzPictureGroup {
    std::vector<TqzPictureItem> Items;
    bool Isolated = false;
    bool Knockout = false;
};

// A soft mask: a group drawn on its own layer and turned into coverage that
// multiplies every object painted while the mask is in force. A luminosity
// mask takes the luminosity of the group drawn over an opaque backdrop
// colour; an alpha mask the group's alpha. Either passes through Transfer
// (a table over 0 ... 255) before it applies.
struct TqzPictureSoftMask {
    uint32_t Group = 0;
    bool Luminosity = true;
    QRgb Backdrop = 0xff000000;
    std::array<uint8_t, 256> Transfer{};
    TqzPictureSoftMask();
};

class TqzPagePicture {
public:
    // Raised whenever what a picture holds for a page changes (a new
    // operation, or more of the page drawn), so that pictures cached on disk
    // by an earlier build are rendered again rather than shown as they were.
    // 4: shadings and blend modes became operations of their own.
    // 5: transparency groups.
    // 6: soft masks (a mask list beside the groups and an operation that
    // sets the mask in force); pens keep stroke adjustment.
    // 7: pages framed by their crop box; patterns paint text, strokes and
    // image masks; masks finer than their image keep their resolution.
    // 8: signature fields' appearances drawn on screen; pages cached before
    // show their signatures blank.
    static constexpr uint32_t kVersion = 8;
    // Limits for what a picture may hold; a file past them reads as absent.
    static constexpr uint64_t kMaxImagePixels = uint64_t(1) << 28;
    // What one picture holds, at most, in bytes of everything it keeps:
    // items with their paths, glyphs and pens, outlines, images, shadings,
    // groups and masks. Images have room for kImageFrames frames of pixels
    // on top, so a page printed at a high resolution keeps its pictures.
    // Once a recording would pass the bound the picture is full: nothing
    // more is recorded (the saves already recorded still get their
    // restores), and whoever draws into it may stop (IsFull). What is
    // dropped before that (a Type 3 glyph's own drawing replaced by its
    // record, a save that nothing needed) gives its bytes back.
    static constexpr uint64_t kMaxBytes = uint64_t(96) << 20;
    static constexpr uint64_t kImageFrames = 4;

    TqzPagePicture();
    TqzPagePicture(int32_t Width, int32_t Height, double hDPI, double vDPI);

    // Whether the picture takes nothing more (see kMaxBytes), and the bytes
    // it holds as counted against that bound.
    bool IsFull() const { return FFull; }
    uint64_t GetBytes() const { return FBytes; }
    uint64_t GetMaxBytes() const;

    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    double GethDPI() const { return FhDPI; }
    double GetvDPI() const { return FvDPI; }

    // Recording.
    void Save();
    void Restore();
    void SetTransform(const QTransform& Matrix);
    void ClipPath(const QPainterPath& Path, bool Intersect);
    void FillPath(const QPainterPath& Path, QRgb Color);
    void StrokePath(const QPainterPath& Path, const TqzPicturePen& Pen);
    void DrawGlyphs(std::vector<TqzPictureGlyph> Glyphs, TqzGlyphPaint Paint, QRgb Color, const TqzPicturePen& Pen);
    void DrawImage(uint32_t Index, float Opacity);
    void SetOpacity(float Opacity);
    // How what follows (up to the Restore of the save level in force)
    // combines with what is already drawn.
    void SetBlendMode(TqzBlendMode Mode);
    // Fills Path (in the user space of the transform in force) with the
    // pattern Index; PatternToFrame places pattern space in frame pixels.
    void FillPattern(const QPainterPath& Path, uint32_t Index, const QTransform& PatternToFrame);

    // Recording a pattern cell: what is recorded between the two calls goes
    // to the cell, whose transforms are in pattern space. Cells may nest;
    // EndPattern gives the index of the finished pattern, which is always
    // above the index of any pattern its cell uses.
    // Paints the shading Index within Path (in the user space of the
    // transform in force; an empty path paints wherever the clip allows);
    // ShadingToFrame places shading space in frame pixels. A Background
    // with alpha above 0 is painted first where the shading does not reach.
    void FillShading(const QPainterPath& Path, uint32_t Index, const QTransform& ShadingToFrame, float Opacity,
                     QRgb Background = 0);
    uint32_t AddShading(TqzPictureShading Shading);

    // Items recorded so far into the list being recorded (the page, or the
    // innermost cell or group), and dropping those recorded after the
    // first Count of them: for items that only place and paint paths (what
    // they stored, outlines or images, stays).
    size_t OpenItemCount() const { return FOpen.empty() ? FItems.size() : FOpen.back().size(); }
    void DropItemsFrom(size_t Count);

    void BeginPattern();
    uint32_t EndPattern(const QRectF& BBox, double XStep, double YStep);
    bool IsRecordingPattern() const { return !FOpen.empty(); }

    // Recording a transparency group: what is recorded between the two
    // calls goes to the group (transforms stay in frame pixels). Groups and
    // pattern cells nest in one another; EndGroup gives the index of the
    // finished group, which DrawGroup then composes with the backdrop.
    void BeginGroup();
    uint32_t EndGroup(bool Isolated, bool Knockout);
    void DrawGroup(uint32_t Index, TqzBlendMode Mode, float Opacity);
    // The items recorded on the page from First on become an isolated
    // group drawn in their place: blend modes in them then meet the page's
    // transparent start instead of what is under it (the white paper).
    void GroupPageItemsFrom(size_t First);

    // Soft masks: AddSoftMask stores a mask over a group already ended
    // (EndGroup) and gives its index; SetSoftMask makes it the mask of
    // what follows, up to the Restore of the save level in force. The
    // objects of a group drawn under a mask start without one; the group
    // as a whole is masked.
    static constexpr uint32_t kNoSoftMask = 0xffffffffu;
    uint32_t AddSoftMask(const TqzPictureSoftMask& Mask);
    void SetSoftMask(uint32_t Index);

    // The outline of a glyph of a font, stored once: the index of the one
    // already stored under the same keys, else of the new one.
    uint32_t AddOutline(uint64_t FontKey, uint32_t Glyph, const QPainterPath& Outline);
    // The index of a stored outline, or -1.
    int64_t FindOutline(uint64_t FontKey, uint32_t Glyph) const;
    // An image stored once under its key (the caller's identity of the image,
    // e.g. a hash of its object).
    uint32_t AddImage(uint64_t Key, TqzPictureImage Image);
    int64_t FindImage(uint64_t Key) const;

    const std::vector<TqzPictureItem>& GetItems() const { return FItems; }
    const std::vector<QPainterPath>& GetOutlines() const { return FOutlines; }
    const std::vector<std::pair<uint64_t, uint32_t>>& GetOutlineKeys() const { return FOutlineKeys; }
    const std::vector<TqzPictureImage>& GetImages() const { return FImages; }
    const std::vector<uint64_t>& GetImageKeys() const { return FImageKeys; }
    const std::vector<TqzPicturePattern>& GetPatterns() const { return FPatterns; }
    const std::vector<TqzPictureShading>& GetShadings() const { return FShadings; }
    const std::vector<TqzPictureGroup>& GetGroups() const { return FGroups; }
    const std::vector<TqzPictureSoftMask>& GetSoftMasks() const { return FSoftMasks; }

    // Draws the picture onto the painter, its frame stretched into Target
    // and turned clockwise by Rotation (0, 90, 180 or 270; others count as 0).
    // The painter's state is as before afterwards.
    void Replay(QPainter& Painter, const QRectF& Target, int32_t Rotation = 0) const;
    // The same onto a device that keeps text as text (a printer's PDF
    // output): filled glyphs that Text has a font glyph for go to the
    // painter as glyph runs in those fonts, the rest as outlines. Layers
    // made of pixels (groups, tiles, blends) still get outlines.
    void Replay(QPainter& Painter, const QRectF& Target, int32_t Rotation, const TqzPictureTextFonts* Text) const;
    // The transform from frame pixels to the target used by Replay.
    QTransform FrameTransform(const QRectF& Target, int32_t Rotation) const;

    // Patterns nest at most this deep when replayed.
    static constexpr int kMaxPatternDepth = 8;
    // Groups nest at most this deep when replayed; deeper ones draw nothing.
    static constexpr int kMaxGroupDepth = 32;
    // Pixels of the group layers alive at once, at most; a group past it
    // is drawn straight onto what is below it.
    static constexpr uint64_t kMaxGroupLayerPixels = uint64_t(1) << 26;

private:
    friend class TqzPagePictureFile;
    struct ReplayContext;
    TqzPictureItem& Add(TqzPictureOp Op);
    std::vector<TqzPictureItem>& Target() { return FOpen.empty() ? FItems : FOpen.back(); }
    // Whether a path can be recorded: no number in it past what a float
    // keeps, no unusable transform in force, room left under the bound for
    // the item and the path (which it then takes).
    bool Takes(const QPainterPath& Path);
    // Takes Bytes of the bound when there is room for them; else the
    // picture is full from now on and nothing is taken.
    bool Room(uint64_t Bytes);
    // Room for one more item of the list being recorded with Bytes of its own.
    bool RoomForItem(uint64_t Bytes);
    static constexpr size_t kMaxRunGlyphs = 4096;
    static uint64_t BytesOf(const QPainterPath& Path);
    static uint64_t BytesOf(const TqzPictureItem& Item);
    bool FFull = false;
    uint64_t FBytes = 0;
    // Per save recorded or not (not once the picture was full), innermost
    // last: a restore is recorded only for a save that was.
    std::vector<bool> FSavesKept;
    // The transform in force could not be kept (a number past the float
    // range): what would paint under it is not recorded. Saved with each
    // save and each cell or group being recorded.
    bool FUnplaced = false;
    std::vector<bool> FUnplacedSaved;
    std::vector<bool> FUnplacedOpen;
    // The items of the innermost cell or group being recorded, which ends.
    std::vector<TqzPictureItem> PopOpen();
    // Paints a Group item: through a layer of its own where that changes
    // the result, else straight onto the painter.
    void ReplayGroup(QPainter& Painter, const TqzPictureItem& Item, const QTransform& Base, ReplayContext& Context,
                     int Depth) const;
    // Whether drawing the group straight onto the backdrop gives what
    // composing it on its own would.
    bool GroupDrawsStraight(const TqzPictureGroup& Group, const TqzPictureItem& Item) const;
    void ReplayItems(QPainter& Painter, std::span<const TqzPictureItem> Items, const QTransform& Base,
                     ReplayContext& Context, int Depth) const;
    // Paints Item under a non-separable blend mode through a layer; false
    // (and nothing painted) when the painter's device is not an image.
    void ReplayAloneOnLayer(QImage& Layer, QPoint Origin, const QPainter& Painter, const TqzPictureItem& Item,
                            const QTransform& User, const QTransform& Base, ReplayContext& Context,
                            int Depth) const;
    bool ReplayBlended(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                       const QTransform& Base, ReplayContext& Context, int Depth) const;
    // Paints Item under the soft mask in force through a layer that the
    // mask multiplies; false (and nothing painted) when no layer can be
    // made, so the item is drawn unmasked.
    bool ReplayMasked(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                      const QTransform& Base, ReplayContext& Context, int Depth) const;
    // The coverage of the soft mask Index over Area (device pixels of
    // Painter's device), one byte per pixel; null when it cannot be made.
    std::shared_ptr<const QImage> RenderSoftMask(const QPainter& Painter, uint32_t Index, const QRect& Area,
                                                 const QTransform& Base, ReplayContext& Context, int Depth) const;
    // Makes the soft mask Index (or none) the one in force, over the part
    // of the device the painter's clip leaves.
    void SetMaskInForce(const QPainter& Painter, uint32_t Index, const QTransform& Base,
                        ReplayContext& Context) const;
    // Where Item can paint, in device pixels; nothing when it is not known.
    std::optional<QRectF> ItemReach(const TqzPictureItem& Item, const QTransform& User) const;
    static std::optional<QRectF> DeviceRect(const QPainterPath& Path, const QTransform& User);
    // The part of the painter's device its clip leaves, in the space after
    // its world transform.
    static QRectF PainterReach(const QPainter& Painter);
    static constexpr double kUnbounded = 1e9;
    // False when the filled glyph, placed by Device, lies wholly outside
    // what the painter can still change.
    bool GlyphReaches(uint32_t Outline, const QTransform& Device, ReplayContext& Context) const;
    // Fills meet a rectangular clip's exact edges up to this many elements.
    static constexpr int kMaxSoftClipElements = 256;
    // Finds the masks of the filled glyphs of a glyph run (made now where
    // missing) and plans each glyph: drawn from its mask, filled as a path,
    // or drawn nowhere.
    void FindGlyphMasks(const TqzPictureItem& Item, const QTransform& User, const std::vector<bool>& AsText,
                        ReplayContext& Context) const;
    // The image a mask can be blended into straight, where the painter
    // would draw its coloured image no differently; null where it would.
    static QImage* StraightTarget(const QPainter& Painter, const ReplayContext& Context);
    // Draws the glyph mask Index of the run in Color: straight into
    // Straight in Ink (when given) where the clip allows, else through the
    // painter.
    static void DrawGlyphMask(QPainter& Painter, QImage* Straight, const TqzGlyphInk* Ink, int32_t Index,
                              QRgb Color, ReplayContext& Context);
    void ReplayPattern(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                       const QTransform& Base, ReplayContext& Context, int Depth) const;
    // Paints a Shading item at the target's resolution.
    void ReplayShading(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                       const QTransform& Base, double& ShadingPixels) const;
    // Pixels a shading is painted with per replay, at most; a larger area
    // is painted coarser and scaled up.
    static constexpr double kMaxShadingPixels = 16.0 * 1024 * 1024;
    // Shading pixels painted per replay, at most: a picture cannot make the
    // replay run away.
    static constexpr double kMaxReplayShadingPixels = 256.0 * 1024 * 1024;
    std::vector<TqzPictureShading> FShadings;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    double FhDPI = 72;
    double FvDPI = 72;
    std::vector<TqzPictureItem> FItems;
    std::vector<QPainterPath> FOutlines;
    std::vector<std::pair<uint64_t, uint32_t>> FOutlineKeys;  // parallel to FOutlines
    std::map<std::pair<uint64_t, uint32_t>, uint32_t> FOutlineIndex;
    std::vector<TqzPictureImage> FImages;
    std::vector<uint64_t> FImageKeys;  // parallel to FImages
    std::map<uint64_t, uint32_t> FImageIndex;
    std::vector<TqzPicturePattern> FPatterns;
    std::vector<TqzPictureGroup> FGroups;
    std::vector<TqzPictureSoftMask> FSoftMasks;
    // The items of the cells and groups being recorded, innermost last.
    std::vector<std::vector<TqzPictureItem>> FOpen;
    // Patterns, groups and soft masks by index in the order they were
    // finished: each refers only to those finished before it.
    enum class Finished : uint8_t { Pattern = 0, Group = 1, SoftMask = 2 };
    std::vector<std::pair<Finished, uint32_t>> FFinished;
    // Pixels of JPEG images, decoded on their first replay, and images
    // averaged down for drawing. Pictures copied from one another share it.
    struct JpegCache;
    std::shared_ptr<JpegCache> FJpegCache;
    QImage JpegPixels(uint32_t Index) const;
    // The image's pixels averaged down to the size Unit (the unit square to
    // device pixels) draws it at; null when it is not drawn much smaller.
    QImage ShrunkPixels(uint32_t Index, const QImage& Pixels, const QTransform& Unit) const;
};
