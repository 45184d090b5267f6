#pragma once
// Curves cut into lines exactly as the raster paint engine cuts them when it
// fills a path: in the path's own space, to a quarter of a device pixel
// divided by the transform's scale. A path cut here once fills, under any
// transform with the same scale and slant, to the very pixels the path with
// its curves fills to, without the engine cutting the curves again (glyph
// images are made at many positions within the pixel from one outline).
// The rule is the one of the Qt we build with; a test holds both fills to the
// same pixels, so a Qt that cuts differently shows there.

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <functional>

// The path with every curve replaced by the lines the engine would fill
// under Device, subpath by subpath: Subpath gets the points of each
// subpath, its start first, in the path's own space.
void ForEachFlattenedSubpath(const QPainterPath& Path, const QTransform& Device,
                             const std::function<void(const QPolygonF&)>& Subpath);
