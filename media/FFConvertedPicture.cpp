/*
 * Maps between the converter's RGB buffer and QImage in both directions, choosing by the
 * converter's pixel format. Reading wraps the buffer in the matching QImage format; writing brings
 * the picture to size, converts it and stores it row by row. The 8-bit format has no direct QImage
 * twin, so both directions share one colour table for it.
 */
#include "FFConvertedPicture.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace orivant::media {

namespace {

// The converter's 15- and 16-bit pixels hold blue in their high bits and
// its 8-bit ones are bbgggrrr, which the picture formats give the other way
// round.
constexpr int Level(int value, int top) { return (value * top + 127) / 255; }

// Index i holds red in its low three bits, green in the next three and blue in the top two. Index
// 39 is 7 + 4 * 8, so red 255, green 4 * 255 / 7 = 145 and blue 0.
const QList<QRgb>& Palette() {
    static const QList<QRgb> colours = [] {
        QList<QRgb> c(256);
        for (int i = 0; i < 256; ++i) c[i] = qRgb((i & 7) * 255 / 7, ((i >> 3) & 7) * 255 / 7, ((i >> 6) & 3) * 255 / 3);
        return c;
    }();
    return colours;
}

// Rows are copied one at a time because the two sides pad differently: five 24-bit pixels take 15
// bytes, but a QImage row takes 16. The picture must have at least h rows of bytesPerRow bytes.
void CopyRows(const QImage& picture, const TPicture* rgb, int h, int bytesPerRow) {
    const int bytes = std::min(bytesPerRow, rgb->linesize[0]);
    for (int y = 0; y < h; ++y)
        std::memcpy(rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0], picture.constScanLine(y),
                    static_cast<std::size_t>(bytes));
}

}  // namespace

QImage ConvertedPicture(const TFormatConverter& converter, int w, int h) {
    const TPicture* rgb = converter.RGBPicture();
    const int stride = rgb->linesize[0];
    switch (converter.AVPixFmt()) {
        case AV_PIX_FMT_BGRA:
            // On a little-endian machine RGB32 lies in memory as blue, green, red, alpha, which is
            // the converter's byte order.
            return QImage(rgb->data[0], w, h, stride, QImage::Format_RGB32).copy();
        case AV_PIX_FMT_BGR24:
            return QImage(rgb->data[0], w, h, stride, QImage::Format_BGR888).copy();
        case AV_PIX_FMT_BGR565LE:
            return QImage(rgb->data[0], w, h, stride, QImage::Format_RGB16).rgbSwapped();
        case AV_PIX_FMT_BGR555LE:
            return QImage(rgb->data[0], w, h, stride, QImage::Format_RGB555).rgbSwapped();
        case AV_PIX_FMT_BGR8: {
            QImage picture = QImage(rgb->data[0], w, h, stride, QImage::Format_Indexed8).copy();
            picture.setColorTable(Palette());
            return picture;
        }
        default:
            return {};
    }
}

bool StoreConvertedPicture(const QImage& picture, const TFormatConverter& converter, int w, int h) {
    if (picture.isNull() || w <= 0 || h <= 0) return false;
    // The default scaling ignores the aspect ratio, so the result fills w x h exactly and the row
    // copies below can rely on that size.
    const QImage sized = picture.size() == QSize(w, h) ? picture : picture.scaled(w, h);
    const TPicture* rgb = converter.RGBPicture();
    switch (converter.AVPixFmt()) {
        case AV_PIX_FMT_BGRA:
            CopyRows(sized.convertToFormat(QImage::Format_RGB32), rgb, h, w * 4);
            return true;
        case AV_PIX_FMT_BGR24:
            CopyRows(sized.convertToFormat(QImage::Format_BGR888), rgb, h, w * 3);
            return true;
        case AV_PIX_FMT_BGR565LE:
            CopyRows(sized.convertToFormat(QImage::Format_RGB16).rgbSwapped(), rgb, h, w * 2);
            return true;
        case AV_PIX_FMT_BGR555LE:
            CopyRows(sized.convertToFormat(QImage::Format_RGB555).rgbSwapped(), rgb, h, w * 2);
            return true;
        case AV_PIX_FMT_BGR8: {
            // Each pixel to its nearest level in each channel; a picture
            // that still has our colour table keeps its indexes as they are.
            if (sized.format() == QImage::Format_Indexed8 && sized.colorTable() == Palette()) {
                CopyRows(sized, rgb, h, w);
                return true;
            }
            const QImage colours = sized.convertToFormat(QImage::Format_RGB32);
            // One byte per pixel here, so this limit is a pixel count as well as a byte count.
            const int bytes = std::min(w, rgb->linesize[0]);
            for (int y = 0; y < h; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
                std::uint8_t* out = rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0];
                // Red 255, green 128 and blue 0 become levels 7, 4 and 0, so the byte is 7 | 4 <<
                // 3 = 39, the index Palette() shows as that colour.
                for (int x = 0; x < bytes; ++x)
                    out[x] = static_cast<std::uint8_t>(Level(qRed(in[x]), 7) | Level(qGreen(in[x]), 7) << 3 |
                                                       Level(qBlue(in[x]), 3) << 6);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace orivant::media
