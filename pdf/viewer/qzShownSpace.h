#pragma once
// Page space (default user space, as a /Rect holds it) as the page is
// shown: from the top-left corner of the crop box (else the media box)
// turned by the page's /Rotate. The page's drawing calls and the viewer's
// pages take their positions in that space, so whatever is placed from
// numbers of the file, or from the document's own page coordinates, goes
// through here first.

#include "qzPDFUtils.h"

#include <QPointF>

#include <cstdint>

class TqzPDPage;

// Where a page's spaces lie: its media box and the box it is shown by, in
// page space (each ordered: left < right, bottom < top), and its turn
// (0, 90, 180 or 270: -90 is 270, an angle that is no quarter turn shows
// the page unturned).
struct TqzPageFrame {
    double MediaL = 0, MediaB = 0, MediaR = 0, MediaT = 0;
    double ShownL = 0, ShownB = 0, ShownR = 0, ShownT = 0;
    int32_t Rotation = 0;
    bool operator==(const TqzPageFrame&) const = default;

    // The frame of a page of AWidth x AHeight points at the origin,
    // shown whole.
    static TqzPageFrame Plain(double AWidth, double AHeight);
    // The turn a /Rotate value gives.
    static int32_t NormalRotation(int64_t ARotate);

    // A point of page space (points) as shown: points from the shown
    // page's top-left corner, y down.
    QPointF FromPage(double AX, double AY) const;
    // The inverse.
    QPointF ToPage(QPointF AShown) const;
    // The document's page coordinates (search hits, text regions): pixels
    // at 96 per inch from the top-left corner of the media box turned by
    // /Rotate; as shown, in pixels at 96 per inch.
    QPointF FromMedia(QPointF APixels) const;
    // The inverse.
    QPointF ToMedia(QPointF AShownPixels) const;
    // The rectangles of the component's fields and annotations: pixels at
    // 96 per inch, x as in page space, y down from the shown box's height
    // (the height less page-space y); as shown, in pixels at 96 per inch.
    QPointF FromComponent(QPointF APixels) const;
};

// The frame of a page as the content writer and the renderer take it.
TqzPageFrame PageFrameOf(TqzPDPage& APage);

// The rectangle with corners (AX1, AY1) and (AX2, AY2) of page space as
// shown, in points: Left < Right, Top < Bottom, y from the top.
TqzRect PageRectToShown(TqzPDPage& APage, double AX1, double AY1, double AX2, double AY2);
