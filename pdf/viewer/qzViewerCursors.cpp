#include "qzViewerCursors.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 32;

// The hand seen from its back: a palm, a thumb to the left and four fingers,
// stretched up when open and curled to knuckles when closed.
QPainterPath HandPath(bool AOpen) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(6, 13, 16, 13), 5, 5);
    if (AOpen) {
        path.addRoundedRect(QRectF(1, 12, 5, 10), 2.5, 2.5);  // thumb
        for (int i = 0; i < 4; ++i) path.addRoundedRect(QRectF(6 + i * 4, 2 + (i % 3 == 0 ? 3 : 0), 4, 14), 2, 2);
    } else {
        path.addRoundedRect(QRectF(3, 15, 5, 7), 2.5, 2.5);
        for (int i = 0; i < 4; ++i) path.addRoundedRect(QRectF(6 + i * 4, 9, 4, 7), 2, 2);
    }
    return path;
}

// A lens with a handle to the lower right, a plus or a minus in the lens.
void DrawMagnifier(QPainter& APainter, bool AFill, bool APlus) {
    const QRectF lens(1, 1, 16, 16);
    QPen pen(Qt::color1, 2);
    pen.setCapStyle(Qt::RoundCap);
    APainter.setPen(pen);
    APainter.setBrush(AFill ? QBrush(Qt::color1) : QBrush(Qt::NoBrush));
    APainter.drawEllipse(lens);
    APainter.setPen(QPen(Qt::color1, 4, Qt::SolidLine, Qt::RoundCap));
    APainter.drawLine(QPointF(15, 15), QPointF(25, 25));
    if (AFill) return;
    APainter.setPen(QPen(Qt::color1, 2));
    APainter.drawLine(QPointF(5, 9), QPointF(13, 9));
    if (APlus) APainter.drawLine(QPointF(9, 5), QPointF(9, 13));
}

}  // namespace

QCursor MakeToolCursor(TqzToolCursor AKind) {
    // Bitmap: 1 is black. Mask: 1 is painted; where the bitmap is 0 inside
    // the mask the cursor is white.
    QBitmap bitmap(kSize, kSize), mask(kSize, kSize);
    bitmap.fill(Qt::color0);
    mask.fill(Qt::color0);
    {
        QPainter b(&bitmap), m(&mask);
        switch (AKind) {
        case TqzToolCursor::OpenHand:
        case TqzToolCursor::ClosedHand: {
            const QPainterPath hand = HandPath(AKind == TqzToolCursor::OpenHand);
            m.fillPath(hand, Qt::color1);
            m.setPen(QPen(Qt::color1, 1));
            m.drawPath(hand);
            b.setPen(QPen(Qt::color1, 1));
            b.drawPath(hand.simplified());
            break;
        }
        case TqzToolCursor::ZoomIn:
        case TqzToolCursor::ZoomOut:
            DrawMagnifier(m, true, false);
            DrawMagnifier(b, false, AKind == TqzToolCursor::ZoomIn);
            break;
        }
    }
    return QCursor(bitmap, mask, 0, 0);
}
