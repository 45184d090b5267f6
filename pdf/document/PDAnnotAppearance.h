#pragma once
// Appearance streams of annotations made or changed through the API. They
// are drawn from the annotation dictionary's own entries (/Subtype, /Rect,
// /C, /IC, /BS, /CA, /L, /LE, /Vertices, /Contents, /DA), so our renderer,
// printing, export and every other viewer show the same thing.

#include <cstdint>

class TqzPDDictionary;
class TqzPDDocument;

// What a change of an annotation touched, so its appearance is drawn again
// only where that change shows: the shape (rectangle, border, points), the
// colour (/C) or the text (/Contents).
enum class TqzAnnotChange : uint8_t { Shape, Colour, Text };

// Whether the annotation kind of ADict is one drawn here: Square, Circle,
// Line, Polygon, PolyLine, Text (a note icon), FreeText, Ink.
bool PDDrawsAnnotAppearance(TqzPDDictionary& ADict);
// Writes /AP << /N ref >> into ADict, a new form XObject as its entries
// say; false, nothing written, for a kind not drawn here.
bool PDWriteAnnotAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict);
// Draws ADict's appearance again after AChange, where the change shows in
// it: a colour in every kind drawn here and in the text markups
// (highlight, underline, squiggly, strike-out), a note drawn as the icon
// its /Name names; a text only in a free text, whose own appearance is its
// text (a note's text is not part of its look, so its own appearance
// stays); a shape in the kinds drawn here. Other kinds keep theirs.
void PDRedrawAnnotAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict, TqzAnnotChange AChange);
