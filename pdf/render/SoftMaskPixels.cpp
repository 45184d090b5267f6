/*
 * Makes an 8-bit coverage mask from a drawn image, then multiplies a layer by such a mask. Both
 * steps work on premultiplied ARGB, so luminosity counts transparent areas as black and scaling
 * all four channels alike keeps a pixel premultiplied.
 */
#include "SoftMaskPixels.h"

#include <algorithm>

QImage SoftMaskCoverage(const QImage& Drawn, bool Luminosity, const std::array<uint8_t, 256>& Transfer) {
    const QImage src = Drawn.format() == QImage::Format_ARGB32_Premultiplied
                           ? Drawn
                           : Drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_Grayscale8);
    // An empty source or a failed allocation ends here, before any row is written.
    if (out.isNull()) return out;
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = in[x];
            int v = qAlpha(p);
            // Weights in 1/256: 77 + 151 + 28; premultiplied colour of an
            // opaque pixel is its colour.
            if (Luminosity) v = (77 * qRed(p) + 151 * qGreen(p) + 28 * qBlue(p) + 128) >> 8;
            // The table is applied last, to alpha and luminosity alike. White gives (255 * 256 +
            // 128) >> 8 = 255.
            o[x] = Transfer[static_cast<size_t>(std::clamp(v, 0, 255))];
        }
    }
    return out;
}

namespace {

// A premultiplied pixel scaled by Cover / 255, each channel rounded.
inline QRgb Scale(QRgb P, unsigned Cover) {
    if (Cover == 255) return P;
    if (Cover == 0) return 0;
    // Rounded division by 255 without dividing: 200 at cover 128 gives t = 25728, then (25728 +
    // 100) >> 8 = 100.
    const auto mul = [Cover](unsigned c) {
        const unsigned t = c * Cover + 128;
        return (t + (t >> 8)) >> 8;
    };
    return qRgba(static_cast<int>(mul(qRed(P))), static_cast<int>(mul(qGreen(P))), static_cast<int>(mul(qBlue(P))),
                 static_cast<int>(mul(qAlpha(P))));
}

}  // namespace

void ApplySoftMask(QImage& Layer, const QImage& Mask, QPoint Offset, uint8_t Outside) {
    if (Layer.format() != QImage::Format_ARGB32_Premultiplied)
        Layer = Layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < Layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(Layer.scanLine(y));
        const int my = y + Offset.y();
        // Rows beyond the mask have no pointer, so their pixels take Outside.
        const uchar* m = my >= 0 && my < Mask.height() ? Mask.constScanLine(my) : nullptr;
        for (int x = 0; x < Layer.width(); ++x) {
            if (row[x] == 0) continue;
            const int mx = x + Offset.x();
            const unsigned cover = m && mx >= 0 && mx < Mask.width() ? m[mx] : Outside;
            row[x] = Scale(row[x], cover);
        }
    }
}
