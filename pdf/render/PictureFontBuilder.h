#pragma once
// TrueType font files made from glyph outlines of page pictures, so that a
// device that keeps text as text (a printer's PDF output) can be handed
// glyphs in a font instead of one filled path per glyph shown.
//
// Outlines are in ems, y up, origin on the baseline, as the picture keeps
// them. Curves become quadratic splines within a small fraction of a font
// unit; coordinates are whole units of kUnitsPerEm per em. The font has no
// character map entries and no hinting: glyphs are drawn by index.

#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqzPictureFontBuilder {
public:
    static constexpr int kUnitsPerEm = 2048;
    // Glyph ids are 16 bits and glyph 0 is the empty .notdef glyph.
    static constexpr size_t kMaxGlyphs = 65534;
    // Coordinates are kept within this many units of the origin, so that
    // the difference of any two fits the 16 bits the glyph data hold.
    static constexpr int kMaxCoordinate = 16000;
    // Points and contours of one glyph, at most (16-bit point numbers).
    static constexpr size_t kMaxPoints = 65535;
    static constexpr size_t kMaxContours = 32767;
    // Quadratic pieces stand within this many font units of a cubic curve.
    static constexpr double kTolerance = 0.25;

    // An outline turned into TrueType glyph data. The glyph is the outline
    // divided by Scale (a power of two, 1 for outlines of ordinary size): a
    // glyph drawn at a size of s ems shows the outline at s * Scale.
    struct Glyph {
        std::string Data;  // the glyph's 'glyf' entry, not padded
        double Scale = 1;
        int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
        uint16_t Points = 0, Contours = 0;
    };

    // The glyph for an outline; nothing when no TrueType glyph draws the
    // outline as it is filled: an empty outline, one filled by the even-odd
    // rule (TrueType glyphs fill by the nonzero rule, which paints regions
    // an even-odd fill leaves out where contours overlap or nest the same
    // way), coordinates that are no numbers, or more points or contours
    // than a glyph holds.
    static std::optional<Glyph> MakeGlyph(const QPainterPath& Outline);

    // Adds a glyph and gives its id (1 for the first); 0 when the font
    // already holds kMaxGlyphs glyphs.
    uint16_t Add(Glyph G);
    size_t GlyphCount() const { return FGlyphs.size(); }
    bool IsFull() const { return FGlyphs.size() >= kMaxGlyphs; }

    // The font file, its family named AFamily (printable ASCII; other
    // characters become '_').
    std::string Build(std::string_view AFamily) const;

private:
    std::vector<Glyph> FGlyphs;
};
