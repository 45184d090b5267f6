#pragma once
// Taking shown text out of a page's content. The glyphs that the page's
// own text-showing operators (Tj, TJ, ', ") draw with their middle inside
// one of the given rectangles are cut from the operators' strings, each
// run of them replaced by the TJ number that moves the text position as
// far as they did, so every other glyph stays where it was. A stream that
// changes becomes a new stream object of the page; the rest of it is kept
// byte for byte, and streams without such glyphs are not touched.
//
// It only edits what it can follow exactly as the interpreter reads it: a
// stream with error tokens, unbalanced containers, references, an ID out
// of place, operands left for the next stream or data that do not decode
// is left as it is, and so is every stream after it. Text shown by form
// XObjects, Type 3 glyph procedures and annotations is never touched.

#include "FontMap.h"

#include <QRectF>

#include <cstdint>
#include <span>

class TqzPDDocument;

// ARects: page space of a 72-dpi run of the page over its media box, y
// down from the top (where search hits are measured); AFontList: the
// installed fonts the search device is given, so glyph boxes are the
// search's. Returns the number of glyphs taken out.
int32_t RemoveShownText(TqzPDDocument& ADoc, int32_t APageNum, std::span<const QRectF> ARects,
                        const TqzFontMap* AFontList);
