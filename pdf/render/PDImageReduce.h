#pragma once
// An image's bitmap made no larger than the size it is drawn at, as its rows
// are made: each pixel of the result is the area average of the source
// pixels that fall on it (part pixels at its edges by the share it covers),
// so thin lines and text strokes of a scan fade into gray instead of
// vanishing between samples, and no full-size bitmap is held.

#include <QImage>

#include <cstdint>

class TqzPDImageRows;

// ARows averaged down to AWidth x AHeight (each limited to 1 ... the
// rows' own extent): Format_Grayscale8 for gray rows, else
// Format_ARGB32_Premultiplied (averaged premultiplied, so transparent
// pixels lend no colour). A null image when the pixels cannot be had.
QImage ReduceImageRows(TqzPDImageRows& ARows, int32_t AWidth, int32_t AHeight);
