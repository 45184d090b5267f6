/*
 * Paints a disc and a triangle into a transparent square pixmap, scaling both from the side
 * length, which is raised to 8 pixels when a smaller one is asked for.
 */
#include "ProductLogo.h"

#include "CarbonColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orivant::app {

QPixmap ProductLogo(int ASize) {
    const int size = std::max(ASize, 8);
    QPixmap logo(size, size);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(carbon::Highlight));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    // The triangle's centre of mass sits on the disc's centre.
    const double s = size;
    // The corners average to the middle: x is (0.38 + 0.74 + 0.38) / 3 = 0.50, y is (0.28 + 0.50 +
    // 0.72) / 3 = 0.50.
    QPainterPath play;
    play.moveTo(s * 0.38, s * 0.28);
    play.lineTo(s * 0.74, s * 0.50);
    play.lineTo(s * 0.38, s * 0.72);
    play.closeSubpath();
    p.setBrush(QColor::fromRgb(carbon::HighlightedText));
    p.drawPath(play);
    return logo;
}

}  // namespace orivant::app
