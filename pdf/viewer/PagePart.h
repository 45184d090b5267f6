#pragma once
// A part of a page drawn into a back buffer: its pixels made white, then
// the page picture replayed over them, clipped to the part. The surfaces
// paint their buffers this way on the main thread and pages drawn ahead are
// painted the same way on a worker, so both give the same pixels.

#include "PagePicture.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include <cstdint>

// Buffer's top left holds the page pixel Origin; Part is in page pixels
// (what falls outside Buffer is left out). The page is displayed at
// PageSize, turned by Rotation degrees clockwise; a turn that is not a
// multiple of 90 leaves the part white.
void PaintPagePart(QImage& Buffer, QPoint Origin, const QRegion& Part, const TqzPagePicture& Picture, QSize PageSize,
                   int32_t Rotation);
