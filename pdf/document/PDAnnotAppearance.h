#pragma once
// Appearance streams of annotations made or changed through the API. They
// are drawn from the annotation dictionary's own entries (/Subtype, /Rect,
// /C, /IC, /BS, /CA, /L, /LE, /Vertices, /Contents, /DA), so our renderer,
// printing, export and every other viewer show the same thing.

class TqzPDDictionary;
class TqzPDDocument;

// Whether the annotation kind of ADict is one drawn here: Square, Circle,
// Line, Polygon, PolyLine, Text (a note icon), FreeText, Ink.
bool PDDrawsAnnotAppearance(TqzPDDictionary& ADict);
// Writes /AP << /N ref >> into ADict, a new form XObject as its entries
// say; false, nothing written, for a kind not drawn here.
bool PDWriteAnnotAppearance(TqzPDDocument& ADoc, TqzPDDictionary& ADict);
