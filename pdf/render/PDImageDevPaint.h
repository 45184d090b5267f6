#pragma once
// How the image device turns the graphics state into what the picture
// paints with: colours with their opacity, and stroke outlines. Shared by
// the device's units.

#include "PagePicture.h"

#include <QPainterPath>
#include <QTransform>
#include <QRgb>

class TqzPDState;

namespace ImageDevPaint {

// The outline of a stroke in user space; never thinner than one pixel of
// the device UserToFrame reaches.
QPainterPath StrokeOutline(const QPainterPath& Path, const TqzPicturePen& Pen, const QTransform& UserToFrame);
bool FillIsPattern(const TqzPDState& S);
bool StrokeIsPattern(const TqzPDState& S);
QRgb FillRgb(const TqzPDState& S);
QRgb StrokeRgb(const TqzPDState& S);

}  // namespace ImageDevPaint
