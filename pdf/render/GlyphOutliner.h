#pragma once
// Where the image device gets glyph outlines from: the font processor of the
// current font. The device asks which outline a shown code needs, keeps each
// outline once per font and glyph in the page picture, and asks for the
// outline itself only the first time.

#include <QPainterPath>

#include <cstdint>
#include <string_view>

class TqzPDState;

class TqzGlyphOutliner {
public:
    virtual ~TqzGlyphOutliner() = default;
    // The font and glyph the code of the state's current font draws; false
    // when there is nothing to draw.
    virtual bool Identify(TqzPDState& State, uint32_t Code, std::string_view CharName, uint64_t& FontKey,
                          uint32_t& Glyph) = 0;
    // The glyph's outline in text space for a font size of 1 (one unit is
    // one em), y up, origin on the baseline.
    virtual QPainterPath Outline(uint64_t FontKey, uint32_t Glyph) = 0;
    // The character the face's own character map gives the glyph (0 when
    // it gives none): what a glyph reads as when its font's map leaves it out.
    virtual uint32_t UnicodeOfGlyph(uint64_t /*FontKey*/, uint32_t /*Glyph*/) { return 0; }
};
