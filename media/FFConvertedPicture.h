#pragma once
// The format converter's RGB buffer seen as a picture of the converter's
// depth, and a picture written back into that buffer: one mapping between
// the converter's pixel formats and the picture formats, both ways.

#include "FFFormatConverter.h"

#include <QImage>

namespace orivant::media {

// The converter's pixels as a picture of its depth, our own copy (the
// converter's buffer is reused by the next call). Null for a format the
// converter does not make.
QImage ConvertedPicture(const TFormatConverter& converter, int w, int h);

// Writes `picture` (any format; scaled when it is not w x h) into the
// converter's RGB buffer in the converter's own pixel format. False, with
// nothing written, for a null picture or a format the converter does not make.
bool StoreConvertedPicture(const QImage& picture, const TFormatConverter& converter, int w, int h);

}  // namespace orivant::media
