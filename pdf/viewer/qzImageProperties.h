#pragma once
// Settings of the page-image export: pixel formats, JPEG scale, smoothing
// and quality, and the resolution pages are rendered at.

#include <QImage>

#include <cstdint>

enum class TqzImageType { itBitmap, itJPEG, itEMF, itSinglePageTIFF, itMultiPageTIFF };
enum class TqzJPEGPixelFormat { jf24Bit, jf8Bit };
enum class TqzJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

struct TqzImageProperties {
    // Format_Invalid keeps the format the page was rendered in.
    QImage::Format BMPpixelformat = QImage::Format_Invalid;
    bool BMPMonochrome = false;
    TqzJPEGPixelFormat JPEGpixelformat = TqzJPEGPixelFormat::jf24Bit;
    TqzJPEGScale JPEGScale = TqzJPEGScale::jsFullSize;
    bool JPEGSmoothing = false;
    // 1 .. 100; 0 keeps the encoder's default.
    int32_t JPEGCompressionQuality = 0;
    int32_t xDPI = 96;
    int32_t yDPI = 96;
};
