#pragma once
// Right-to-left text (Hebrew, Arabic, Persian) in the extracted lines.
// Producers draw such text two ways: in the order it is shown, left to
// right on the page (what a shaping engine hands out), or in the order it
// is read, each glyph placed left of the one before. The line analysis
// works on the page's order, so runs of the second kind are first turned
// around; once a line is built left to right, its characters are put back
// into reading order by the Unicode bidirectional algorithm (FriBidi), as
// a reader types them and a search looks for them: the right-to-left
// stretches reversed, numbers and Latin words inside them kept as they
// read.

#include "PDTextElements.h"

#include <string>
#include <vector>

// Puts the glyphs (with their boxes and pen spans) of an upright run with
// right-to-left letters whose pen mostly moves leftwards from glyph to
// glyph, or that jumps back to the left of a glyph it has drawn, in the
// order the pen places them on the page, left to right; its bounds follow.
// Other runs stay as drawn.
void PutInPageOrder(TqzFormatingTextElement& AElement);

// Whether the text holds a right-to-left letter.
bool HasRightToLeft(std::u16string_view AText);

// Puts the characters of a line given in page order, left to right, into
// reading order; ARects (one per UTF-16 unit when their counts agree) move
// with their characters. A line most of whose words (else letters) are
// right-to-left reads from the right. A line without right-to-left
// letters is left as it is.
void PutInReadingOrder(std::u16string& AText, std::vector<TqzFormatingRect>& ARects);
