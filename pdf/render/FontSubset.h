#pragma once
// Subsets of installed font files for embedding: only the glyphs a
// document uses keep their outlines, and every glyph keeps its index, so
// glyph indices written into content stay valid.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The face AIndex of the font file AFile cut down to AGlyphs (glyph 0 is
// always kept), as an sfnt file: TrueType outlines stay in 'glyf', CFF
// outlines in 'CFF '. Empty when the file cannot be read or subset.
std::vector<uint8_t> SubsetFontKeepingGlyphIds(const std::string& AFile, int32_t AIndex,
                                               std::span<const uint32_t> AGlyphs);

// The whole of the font file AFile when it holds a single face (not a
// collection), for a font the subsetter cannot cut; empty when it cannot be
// read, is a collection or is larger than any font a document embeds.
std::vector<uint8_t> WholeSingleFaceFile(const std::string& AFile);
