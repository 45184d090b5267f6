#pragma once
// The program's one look, "Carbon": Qt's Fusion style with a dark palette
// that sets every colour role in every group, a short style sheet kept as a
// resource, dialog buttons without icons, and the interface font.

#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QStyle>

class QApplication;

namespace orivant::app {

QPalette CarbonPalette();
// "Noto Sans Arabic UI", then "DejaVu Sans", 9 points.
QFont CarbonFont();
// The style sheet from the resources (empty when missing).
QString CarbonStyleSheet();
// A glyph of the style (its shape, from its alpha) in the button text
// colour, and in the disabled text colour when disabled: the style draws its
// media and window glyphs dark, for light tool bars.
QIcon LightGlyph(const QStyle& AStyle, QStyle::StandardPixmap AKind);
// Puts the whole look on the application.
void ApplyCarbonStyle(QApplication& app);

}  // namespace orivant::app
