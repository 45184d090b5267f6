#include "PagePart.h"

#include <QPainter>

#include <algorithm>

void PaintPagePart(QImage& Buffer, QPoint Origin, const QRegion& Part, const TqzPagePicture& Picture, QSize PageSize,
                   int32_t Rotation) {
    if (Part.isEmpty() || Buffer.isNull()) return;
    // The page's white goes straight into the pixels: a painter fills a
    // part this tall through a pool of threads, whose hand-overs cost more
    // than the fill itself.
    const auto rowBytes = static_cast<size_t>(Buffer.bytesPerLine());
    for (const QRect& r : Part) {
        const QRect local = r.translated(-Origin) & Buffer.rect();
        if (local.isEmpty()) continue;
        uchar* row = Buffer.bits() + static_cast<size_t>(local.top()) * rowBytes + local.left() * sizeof(QRgb);
        for (int y = 0; y < local.height(); ++y, row += rowBytes)
            std::fill_n(reinterpret_cast<QRgb*>(row), local.width(), QRgb(0xffffffff));
    }
    if (Rotation == -90 || Rotation == -180 || Rotation == -270) Rotation += 360;
    if (Rotation != 0 && Rotation != 90 && Rotation != 180 && Rotation != 270) return;
    QPainter painter(&Buffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-Origin.x(), -Origin.y());
    painter.setClipRegion(Part);
    Picture.Replay(painter, QRectF(0, 0, PageSize.width(), PageSize.height()), Rotation);
}
