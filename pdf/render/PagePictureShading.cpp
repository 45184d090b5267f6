// Replay of the picture's shading operations: the shading is painted into an
// image covering just the device pixels it can reach (the painter's clip,
// the path, the shading's box and its own extent), at the device's
// resolution, then drawn through the path with anti-aliased edges.

#include "PagePicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void TqzPagePicture::ReplayShading(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                   const QTransform& Base, double& ShadingPixels) const {
    if (Item.Index >= FShadings.size()) return;
    const TqzPictureShading& shading = FShadings[Item.Index];
    // Shading space to device pixels.
    const QTransform place = Item.Matrix * Base;
    if (!place.isInvertible()) return;
    QRectF area = PainterReach(Painter);
    // Without a bound from the device, a shading still covers no more than
    // a very large page.
    constexpr double kFar = 1e5;
    area &= QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar);
    QPainterPath shape;
    bool shaped = false;
    if (!Item.Path.isEmpty()) {
        shape = User.map(Item.Path);
        shaped = true;
        area &= shape.controlPointRect();
    }
    if (shading.BBox) {
        QPainterPath box;
        box.addRect(*shading.BBox);
        QPainterPath device = place.map(box);
        // An upright box takes every pixel it touches, as the peers clip to
        // it, rather than an anti-aliased edge.
        if (place.type() <= QTransform::TxScale) {
            device = QPainterPath();
            device.addRect(QRectF(place.mapRect(*shading.BBox).toAlignedRect()));
        }
        shape = shaped ? shape.intersected(device) : device;
        shaped = true;
        area &= device.controlPointRect();
    }
    const bool background = qAlpha(Item.Color) > 0;
    if (const std::optional<QRectF> extent = shading.Extent(); extent && !background)
        area &= place.mapRect(*extent).adjusted(-1, -1, 1, 1);
    if (!(area.width() > 0) || !(area.height() > 0)) return;
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty()) return;
    // A very large area is painted coarser and scaled up.
    const double count = double(pixels.width()) * double(pixels.height());
    const double scale = count > kMaxShadingPixels ? std::sqrt(kMaxShadingPixels / count) : 1.0;
    const QSize size(std::max(1, static_cast<int>(std::ceil(pixels.width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(pixels.height() * scale))));
    ShadingPixels += double(size.width()) * double(size.height());
    if (ShadingPixels > kMaxReplayShadingPixels) return;
    const QTransform imageToDevice =
        QTransform::fromScale(1 / scale, 1 / scale) * QTransform::fromTranslate(pixels.x(), pixels.y());
    QImage image = RasteriseShading(shading, place * imageToDevice.inverted(), size);
    if (image.isNull()) return;
    if (background) {
        // Under the shading, in the same pixels: one fill, one edge.
        QPainter under(&image);
        under.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        under.fillRect(image.rect(), QColor::fromRgba(Item.Color));
    }
    Painter.save();
    Painter.setOpacity(Painter.opacity() * std::clamp(Item.Opacity, 0.0f, 1.0f));
    Painter.setWorldTransform(QTransform());
    if (shaped) {
        // A texture brush repeats its image: the path is held to the image.
        QPainterPath covered;
        covered.addRect(QRectF(pixels));
        shape = shape.intersected(covered);
        QBrush brush(image);
        brush.setTransform(imageToDevice);
        Painter.fillPath(shape, brush);
    } else {
        Painter.setWorldTransform(imageToDevice);
        Painter.drawImage(QPointF(0, 0), image);
    }
    Painter.restore();
}
