#pragma once
// How a form widget draws a field's border and value so that it looks like
// the field's own appearance on the printed page: the font the field names
// (or the nearest installed one), text inset by the border and a point, one line
// centred in the box or many lines from its top at 1.2 times the font
// size, comb cells, and the border colour and width the field gives.
//
// Main thread only (QPainter on widgets).

#include "qzPDFFormField.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;

// An installed family for a field font name such as "Helv", "TiRo",
// "ArialMT" or "MyriadPro-Regular": the standard names go to the metric
// twins of Helvetica, Times and Courier; a name not installed falls back
// to the sans twin, which is nearer most form fonts than the desktop's
// default.
QString FieldFontFamily(std::u16string_view AName);
// That family at APixelSize pixels, bold where the name says so.
QFont FieldFont(std::u16string_view AName, int APixelSize);

// AFont stretched so that AText runs as wide as the advance widths the file
// gives for the font the field's /DA names: an installed twin of a font the
// file does not carry is narrower or wider than the font the field was laid
// out in, and the widths are what every reader places the text by. AFont
// as it is where the file gives no widths for every character.
QFont FieldFontFitted(TqzPDFFormField& AField, const QFont& AFont, const QString& AText);

struct TqzFieldTextLook {
    TqzPDFFieldJustification Justification = TqzPDFFieldJustification::fjLeftJustified;
    bool Multiline = false;
    // Cells for a comb field (each character centred in its own), 0 for
    // plain text.
    int CombCells = 0;
    // Pixels per point at the viewer's zoom.
    double PixelsPerPoint = 96.0 / 72.0;
    // Pixels between the box and its text on every side.
    double Padding = 2 * 96.0 / 72.0;
};

// The field's border width in points: its border style's, else its old
// border array's third number, else the one point a widget has when
// neither is given; kept within 0 to 100.
double FieldBorderWidth(TqzPDFFormField& AField);

// The field's border colour; invalid when the field gives none.
QColor FieldBorderColor(TqzPDFFormField& AField);
// The caption a loaded button shows: its own, or none when the file gives
// none (the default caption of a new button is no part of the page).
QString FieldCaption(TqzPDFFormPushButton& AButton);

// Draws AText in ABox (the widget's client area) with the painter's font
// and pen. Returns true when the text does not fit: a single line wider than
// the box, or lines below its bottom; the caller marks that.
bool PaintFieldText(QPainter& APainter, const QRectF& ABox, const QString& AText, const TqzFieldTextLook& ALook);

// Draws the field's border (its border colour, at its border width in
// points, inside the box) and, for a comb field, the lines between its
// cells. Nothing for a field without a border colour.
void PaintFieldBorder(QPainter& APainter, const QRectF& ABox, TqzPDFFormField& AField, const TqzFieldTextLook& ALook);
