/*
 * Converts points between page space and the viewer's pixel spaces, going through unturned page
 * points with y up. Turned and Unturned do the geometry for any box; the TqzPageFrame methods pick
 * the media or the shown box for them and scale between points and pixels. PageFrameOf reads boxes
 * and rotation from a page, and PageRectToShown applies such a frame to both corners.
 */
#include "qzShownSpace.h"

#include "PDPage.h"
#include "PDRect.h"

#include <algorithm>

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// A point of page space measured from the top-left corner of the box
// (l, b, r, t) turned by ARotation: x right, y down, in points.
QPointF Turned(double l, double b, double r, double t, int32_t ARotation, double x, double y) {
    // In a 600 x 800 box at the origin, (100, 700) lands at (100, 100) unturned and at (700, 100)
    // for 90. The angle must already be normalised: a raw -90 would match no case.
    switch (ARotation) {
    case 90: return {y - b, x - l};
    case 180: return {r - x, y - b};
    case 270: return {t - y, r - x};
    default: return {x - l, t - y};
    }
}

// The inverse of Turned.
QPointF Unturned(double l, double b, double r, double t, int32_t ARotation, QPointF P) {
    const double X = P.x(), Y = P.y();
    switch (ARotation) {
    case 90: return {l + Y, b + X};
    case 180: return {r - X, b + Y};
    case 270: return {r - Y, t - X};
    default: return {l + X, t - Y};
    }
}

void Ordered(const TqzPDRect& ABox, double& l, double& b, double& r, double& t) {
    l = std::min(ABox.GetLeft(), ABox.GetRight());
    r = std::max(ABox.GetLeft(), ABox.GetRight());
    b = std::min(ABox.GetTop(), ABox.GetBottom());
    t = std::max(ABox.GetTop(), ABox.GetBottom());
}

}  // namespace

TqzPageFrame TqzPageFrame::Plain(double AWidth, double AHeight) {
    TqzPageFrame f;
    f.MediaR = f.ShownR = AWidth;
    f.MediaT = f.ShownT = AHeight;
    return f;
}

int32_t TqzPageFrame::NormalRotation(int64_t ARotate) {
    // The first remainder may be negative, hence the added turn and the second remainder: -90
    // gives 270, 450 gives 90.
    const int64_t r = ((ARotate % 360) + 360) % 360;
    return r % 90 == 0 ? static_cast<int32_t>(r) : 0;
}

QPointF TqzPageFrame::FromPage(double AX, double AY) const {
    return Turned(ShownL, ShownB, ShownR, ShownT, Rotation, AX, AY);
}

QPointF TqzPageFrame::ToPage(QPointF AShown) const {
    return Unturned(ShownL, ShownB, ShownR, ShownT, Rotation, AShown);
}

QPointF TqzPageFrame::FromMedia(QPointF APixels) const {
    const QPointF page = Unturned(MediaL, MediaB, MediaR, MediaT, Rotation, APixels / kPixelsPerPoint);
    return FromPage(page.x(), page.y()) * kPixelsPerPoint;
}

QPointF TqzPageFrame::ToMedia(QPointF AShownPixels) const {
    const QPointF page = ToPage(AShownPixels / kPixelsPerPoint);
    return Turned(MediaL, MediaB, MediaR, MediaT, Rotation, page.x(), page.y()) * kPixelsPerPoint;
}

QPointF TqzPageFrame::FromComponent(QPointF APixels) const {
    // Measured from the box's height, not its top edge: with a shown box from 30 to 770, pixel y 0
    // is page y 740, which unturned shows 40 pixels down.
    const double x = APixels.x() / kPixelsPerPoint, y = (ShownT - ShownB) - APixels.y() / kPixelsPerPoint;
    return FromPage(x, y) * kPixelsPerPoint;
}

TqzPageFrame PageFrameOf(TqzPDPage& APage) {
    TqzPageFrame f;
    const auto [l, b, r, t] = APage.GetWriteBox();
    f.ShownL = l, f.ShownB = b, f.ShownR = r, f.ShownT = t;
    if (const TqzPDRect* media = APage.GetMediabox())
        Ordered(*media, f.MediaL, f.MediaB, f.MediaR, f.MediaT);
    else
        f.MediaL = l, f.MediaB = b, f.MediaR = r, f.MediaT = t;
    f.Rotation = APage.GetWriteRotation();
    return f;
}

TqzRect PageRectToShown(TqzPDPage& APage, double AX1, double AY1, double AX2, double AY2) {
    const TqzPageFrame frame = PageFrameOf(APage);
    const QPointF a = frame.FromPage(AX1, AY1), b = frame.FromPage(AX2, AY2);
    // The y flip or a turn can swap the corners, so the edges are sorted again.
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}
