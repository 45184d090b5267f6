#pragma once
// The output device that turns one page into a page picture. Paths, clips,
// strokes, glyph outlines and images arrive from the interpreter in user
// space; the device records them with the state's current transform, carried
// into frame pixels (y down, origin at the top-left of the page), so the
// picture replays onto any painter.
//
// Pens and brushes are read from the state at the moment of painting: the
// colour with its opacity, the width (never thinner than one pixel at
// replay), caps, joins (miters keep their limit) and dashes. The blend mode
// is recorded where it changes, before what paints with it.

#include "FontMap.h"
#include "PDExportDevice.h"
#include "PagePicture.h"

#include <QPainterPath>

#include <array>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>
#include <string>

class TqzGlyphOutliner;

class TqzPDImageDevice : public TqzPDExportDevice {
public:
    // AImage (optional) receives the picture file's bytes, appended, at
    // EndPage; the picture itself can also be taken with TakePicture.
    explicit TqzPDImageDevice(std::string* AImage, bool allowAntiAlias = true);
    ~TqzPDImageDevice() override;

    // Glyph outlines come from here; without one text draws nothing. A
    // font outliner is handed the device's font map.
    void SetGlyphOutliner(TqzGlyphOutliner* AOutliner);
    // The document's screen-font map (not owned; nullptr for the fonts the
    // configuration in force lists), which a font outliner looks the
    // families of fonts without a file up in.
    void SetFontList(const TqzFontMap* AFontList);
    const TqzFontMap* GetFontList() const { return FFontList; }
    // The picture of the last page (empty before the first EndPage).
    std::unique_ptr<TqzPagePicture> TakePicture() { return std::move(FDone); }
    // The picture being recorded (nullptr outside StartPage ... EndPage);
    // images are stored in it by whoever decodes them.
    TqzPagePicture* GetPicture() const { return FPicture.get(); }
    bool IsPageFull() const override { return FPicture && FPicture->IsFull(); }
    bool GetAllowAntiAlias() const { return FAllowAntiAlias; }

    bool CheckPageSlice(TqzObject* Page, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int32_t nPage, TqzPDState& State) override;
    void EndPage() override;
    void SaveState(TqzPDState& State) override;
    void RestoreState(TqzPDState& State) override;
    void Stroke(TqzPDState& State) override;
    void Fill(TqzPDState& State) override;
    void EvenOddFill(TqzPDState& State) override;
    void Clip(TqzPDState& State) override;
    void EvenOddClip(TqzPDState& State) override;
    void ClipToStrokePath(TqzPDState& State) override;
    void DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                  std::string_view CharName) override;
    // A Type 3 glyph is recorded once per font, code and size: its first
    // use runs the procedure, whose fills and strokes are also gathered as
    // outlines in glyph space; when the procedure did nothing else, what it
    // recorded makes way for those outlines, and every use draws them as
    // glyphs. A procedure that draws text, images, shadings or patterns,
    // clips, or changes the mask, group or blend runs at every use.
    bool BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                        const TqzUnicodes& Unicode, int32_t Len) override;
    void EndType3Char(TqzPDState& State) override;
    void UpdateAll(TqzPDState& State) override;
    void UpdateFillColorSpace(TqzPDState& State) override;
    void UpdateFillColor(TqzPDState& State) override;
    void UpdateStrokeColorSpace(TqzPDState& State) override;
    void UpdateStrokeColor(TqzPDState& State) override;
    void UpdateFillOpacity(TqzPDState& State) override;
    void UpdateStrokeOpacity(TqzPDState& State) override;
    void EndTextObject(TqzPDState& State) override;
    // Decodes the image once per page (stencil masks once per fill colour)
    // into the picture and draws it into the unit square. The picture keeps
    // it at no more pixels than the frame shows it with, averaged down as
    // its rows are decoded; JPEG data shown at about their own size are
    // kept undecoded.
    void DrawImage(TqzPDState& State, TqzPDImage& Image) override;
    void ResetDevice(TqzPDState& State) override;
    // Records the shading once per page into the picture and paints it
    // within the clip.
    void DrawShading(TqzPDState& State, TqzPDShading& Shading) override;
    // Groups are recorded into the picture as groups of their own, which
    // the replay composes through a layer where that matters.
    void BeginGroup(TqzPDState& State, bool Isolated, bool Knockout) override;
    void EndGroup(TqzPDState& State) override;
    // A soft mask's group is recorded as a group of the picture that is not
    // drawn; the mask over it is kept per page by its dictionary and the
    // transform it was drawn with, and set in the picture where it applies.
    bool BeginSoftMask(TqzPDState& State) override;
    void EndSoftMask(TqzPDState& State, const void* Key, const TqzSoftMaskParams& Params) override;
    bool UseSoftMask(TqzPDState& State, const void* Key) override;
    void ClearSoftMask(TqzPDState& State) override;

    // An image already stored in the picture, drawn into the unit square of
    // user space with the state's fill opacity.
    void DrawStoredImage(TqzPDState& State, uint32_t Index);

    // The state's path as a painter path in user space. A painter path
    // keeps no segment of length zero, yet a stroke with round caps paints
    // the width's circle on one: with Dots, a subpath of segments that
    // all stay at its start point is built as a line of a thousandth of
    // the line width along x, whose round caps paint that circle.
    static QPainterPath BuildPath(const TqzPDState& State, Qt::FillRule Rule, bool Dots = false);
    // Whether the state's stroke paints a dot on a subpath of length zero.
    static bool StrokesDots(const TqzPDState& State);
    static TqzPicturePen MakePen(const TqzPDState& State);

    // Pixels of a page's frame for an extent in device units: a part pixel
    // makes a whole one, as page rasterisers size their output (the small
    // allowance absorbs the error of the resolution scaling). Surfaces the
    // picture is shown on take the same size.
    static int32_t FramePixels(double Extent);

    // The pixels an image AOwn pixels along one axis is kept with when the
    // frame shows that axis AShown pixels long: AOwn, or fewer when it is
    // shown smaller.
    static int32_t KeptExtent(int32_t AOwn, double AShown);
    // JPEG data are kept undecoded up to this many times the size shown.
    static constexpr double kJpegSlack = 1.25;

    // Patterns whose cells run inside other cells go at most this deep.
    static constexpr int32_t kMaxPatternDepth = 4;

private:
    // The state's transform and blend mode, recorded where the picture
    // does not have them in force already.
    void ApplyTransform(const TqzPDState& State);
    void ApplyBlendMode(const TqzPDState& State);
    // Fills Path (user space of the state) with the state's fill pattern,
    // or its stroke pattern when Stroke: a tiling pattern's cell is
    // recorded once per pattern (and colour) into the picture, which
    // repeats it; a shading pattern paints its shading. A pattern space
    // without a pattern paints nothing.
    void PaintWithPattern(TqzPDState& State, bool Stroke, const QPainterPath& Path, double Opacity);
    // The cell of a tiling pattern; an uncoloured one takes the colour of
    // the side (fill, or stroke when Stroke) it paints.
    // APlace takes the cell's pattern space to frame pixels where it is
    // first painted: images in the cell are kept at the size shown there.
    int64_t RecordCell(TqzPDState& State, class TqzPDTilingPattern& Pattern, bool Stroke, const QTransform& APlace);
    // An image mask painted with the fill pattern: the pattern through the
    // mask's shape.
    void DrawStencilWithPattern(TqzPDState& State, uint32_t Index);
    void FillWith(TqzPDState& State, Qt::FillRule Rule);
    // Paints the shading of a shading pattern within Path (user space of
    // the state), over the pattern's background when it has one.
    void FillShadingPattern(TqzPDState& State, class TqzPDShaddingPattern& Pattern, const QPainterPath& Path,
                            double Opacity);
    // The picture's index of the shading, built once per page (function-
    // based shadings once per scale they are drawn at); -1 when it does not
    // build.
    int64_t ShadingIndex(TqzPDShading& Shading, const QTransform& ShadingToFrame);
    void ClipWith(TqzPDState& State, Qt::FillRule Rule);
    // Ends the innermost group and composes it with Mode and Opacity.
    void CloseGroup(TqzBlendMode Mode, double Opacity);
    // Ends the innermost group without drawing it; its index.
    uint32_t FinishGroup();
    QTransform UserToFrame(const TqzPDState& State) const;
    // How long the unit square's two sides are in frame pixels (the image's
    // width and height as drawn); in a pattern cell, as the cell is painted
    // where it was recorded.
    std::pair<double, double> ShownExtent(const TqzPDState& State) const;
    // DrawImage under the soft mask in force.
    void DrawImageData(TqzPDState& State, TqzPDImage& Image);
    // Adds the fill (or stroke) of the state's path to the Type 3 glyph
    // being recorded.
    void CaptureType3(TqzPDState& State, bool Stroke, Qt::FillRule Rule);
    // The glyph being recorded did what outlines cannot hold.
    void SpoilType3Capture() {
        if (FType3Capture) FType3Capture->Ok = false;
    }

    std::string* FImage = nullptr;
    bool FAllowAntiAlias = true;
    std::unique_ptr<TqzPagePicture> FPicture;
    std::unique_ptr<TqzPagePicture> FDone;
    TqzGlyphOutliner* FOutliner = nullptr;
    const TqzFontMap* FFontList = nullptr;
    double FPageHeight = 0;
    int32_t FSaveDepth = 0;  // picture saves not yet restored
    TqzBlendMode FBlend = TqzBlendMode::Normal;  // the blend mode the picture has in force
    // What a picture restore brings back: the blend mode, and the transform
    // when the device knew it at the save.
    struct SavedLevel {
        TqzBlendMode Blend = TqzBlendMode::Normal;
        bool TransformKnown = false;
        QTransform Transform;
    };
    std::vector<SavedLevel> FSavedLevels;  // one for each picture save not yet restored
    bool FTransformKnown = false;  // FTransform is what the picture has in force
    QTransform FTransform;
    QPainterPath FTextClip;  // glyphs of the clipping render modes, frame pixels
    bool FHasTextClip = false;
    uint64_t FInlineImages = 0;  // inline images drawn so far; their keys
    // User space reaches frame pixels through the CTM and then this: the
    // page's y flip, or nothing while a pattern cell records in pattern space.
    QTransform FToFrame;
    // What the device kept about the enclosing content while a group
    // records, innermost last.
    struct OpenGroup {
        bool Isolated = false;
        bool Knockout = false;
        int32_t SaveDepth = 0;
        std::vector<SavedLevel> SavedLevels;
        TqzBlendMode Blend = TqzBlendMode::Normal;
        bool SoftMask = false;  // a soft mask's group, ended by EndSoftMask only
    };
    std::vector<OpenGroup> FGroups;
    struct KeptMask {
        const void* Key;
        QTransform Place;
        uint32_t Index;
    };
    std::vector<KeptMask> FSoftMasks;  // masks recorded on this page
    bool FMaskSet = false;  // a mask was set on this page
    // Items of the page's background, and whether anything on the page
    // blends in a mode other than the normal one: such a page is composed
    // as a group of its own before it meets the paper.
    size_t FBackgroundItems = 0;
    bool FBlends = false;
    std::vector<const void*> FCellsRecording;  // patterns whose cells are running
    std::vector<QTransform> FCellPlaces;       // each running cell's space to frame pixels
    std::map<std::pair<const void*, QRgb>, uint32_t> FPatternCells;  // recorded cells by pattern and colour
    std::map<std::pair<const void*, int64_t>, int64_t> FShadingIndex;  // recorded shadings by object and scale
    // The picture's outline index of each code shown in each font, -1 for
    // a code without a glyph.
    std::map<std::tuple<const void*, const void*, uint32_t>, int64_t> FShownGlyphs;

    // Type 3 glyphs recorded on this page. A part is one outline of the
    // picture, painted in the text's fill or stroke colour, or in the
    // colour its procedure set.
    enum class Type3Ink : uint8_t { Fill, Stroke, Own };
    struct Type3Part {
        QPainterPath Path;  // glyph space
        Type3Ink Ink = Type3Ink::Fill;
        QRgb Own = 0;         // opaque: the opacity in force is applied where the glyph is drawn
        bool Stroked = false;  // the outline of a stroke: drawn with the stroke opacity
        std::vector<QRectF> Pieces;  // bounds of the fills gathered into Path
        bool Convex = false;  // Path is convex figures turned alike (non-zero), which may overlap
        uint32_t Outline = 0;
    };
    // Font (its object number and generation), code, the glyph's size
    // class, and the pen in force where the glyph is shown (a procedure's
    // strokes are recorded as outlines drawn with the pen it inherits,
    // unless it sets its own). A record is in glyph space, so it draws a
    // glyph of any size and turn alike; the size tells only where a thin
    // stroke is widened to a pixel, so sizes within 2^(1/16) of each other
    // (kType3SizeSteps to a doubling) share one record.
    using Type3Key = std::tuple<uint64_t, uint32_t, int64_t, std::vector<uint32_t>>;
    static constexpr double kType3SizeSteps = 16;
    // Bytes of outline all records of a page hold, at most: past it, glyphs
    // not yet recorded run their procedure at every use.
    static constexpr uint64_t kMaxType3RecordBytes = uint64_t(32) << 20;
    uint64_t FType3RecordBytes = 0;
    // nullopt: the glyph runs its procedure at every use.
    std::map<Type3Key, std::optional<std::vector<Type3Part>>> FType3Glyphs;
    struct Type3Capture {
        Type3Key Key;
        QTransform GlyphToUser;   // at the first use
        QTransform FrameToGlyph;  // frame pixels to glyph space at the first use
        size_t Mark = 0;          // items of the open list before the glyph ran
        QRgb Fill = 0, Stroke = 0;
        bool FillSet = false, StrokeSet = false;  // the procedure set its own colours
        bool OpacitySet = false;                    // the procedure set an opacity of its own
        bool Ok = true;
        int32_t Nested = 0;  // Type 3 glyphs begun inside this one
        std::vector<Type3Part> Parts;
    };
    std::optional<Type3Capture> FType3Capture;
    bool FUpdatingAll = false;  // inside UpdateAll: colours are reported, not set
    // Draws a recorded glyph at GlyphToUser.
    void DrawType3(const TqzPDState& State, const std::vector<Type3Part>& Parts, const QTransform& GlyphToUser);
};
