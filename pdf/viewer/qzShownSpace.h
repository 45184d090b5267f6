#pragma once
// Page space (default user space, as a /Rect holds it) as the page is
// shown: points from the top-left corner of the crop box (else the media
// box) turned by the page's /Rotate. The page's drawing calls take their
// positions in that space, so whatever is placed from a rectangle of the
// file goes through here first.

#include "qzPDFUtils.h"

class TqzPDPage;

// The rectangle with corners (AX1, AY1) and (AX2, AY2) of page space as
// shown: Left < Right, Top < Bottom, y from the top. The turn is the one
// the content writer uses (normalised: -90 is 270; not a quarter turn
// shows unturned), and so is the box.
TqzRect PageRectToShown(TqzPDPage& APage, double AX1, double AY1, double AX2, double AY2);
