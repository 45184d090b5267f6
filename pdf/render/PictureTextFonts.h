#pragma once
// Glyphs of a page picture drawn as text: where the painter's device keeps
// text as text (a printer's PDF output writes a few text operators and one
// embedded font instead of a filled path per glyph shown), the replay asks
// which font glyph stands for each outline it is about to fill.

#include <QPainterPath>
#include <QRawFont>
#include <QTransform>

#include <cstdint>
#include <span>
#include <vector>

class QPainter;
struct TqzPictureItem;

// A glyph of a font standing for an outline: drawn at a size of s ems, it
// shows the outline at s * Scale.
struct TqzTextGlyph {
    const QRawFont* Font = nullptr;
    uint32_t Glyph = 0;
    double Scale = 1;
};

class TqzPictureTextFonts {
public:
    virtual ~TqzPictureTextFonts() = default;
    // The font glyph for the picture's outline Outline; null when the
    // outline is to be filled as a path.
    virtual const TqzTextGlyph* Find(uint32_t Outline) const = 0;
};

// Draws the glyphs of the filled run Item (its glyph matrices placed by
// User, the painter's transform for the run) that Text has font glyphs for,
// in the fill colour: glyphs that follow one another in one font and share
// a matrix up to its translation go in one glyph run. Gives which glyphs
// were drawn; the painter's transform is User again afterwards, its pen the
// fill colour.
std::vector<bool> ReplayGlyphText(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                  std::span<const QPainterPath> Outlines, const TqzPictureTextFonts& Text);
