#pragma once
// Blend modes at replay. The separable modes are the painter's own
// composition modes. The non-separable ones are done here: what is painted
// under them goes to a layer of its own first, and ComposeNonSeparable
// turns that layer into one that, drawn over the backdrop in the normal
// way, gives the blended result.

#include "BlendMode.h"

#include <QImage>
#include <QPainter>

// The painter's composition mode for a separable mode; source-over for the
// others (they are composed by layer).
QPainter::CompositionMode SeparableComposition(TqzBlendMode Mode);

// The blend function of a non-separable mode on one colour: Backdrop and
// Source are r, g, b in 0 ... 1; the result is written to Out.
void BlendNonSeparable(TqzBlendMode Mode, const double Backdrop[3], const double Source[3], double Out[3]);

// Layer (premultiplied ARGB) holds what was painted; Backdrop holds the
// pixels under it, the same size. Each painted pixel of Layer becomes the
// blend of its colour with the backdrop's, at the layer's alpha, so drawing
// the layer over the backdrop with source-over blends it. Where the
// backdrop is itself partly transparent (a pattern's tile), the source's
// own colour shows through in proportion. A Normal or separable mode
// leaves the layer alone.
void ComposeNonSeparable(TqzBlendMode Mode, const QImage& Backdrop, QImage& Layer);
