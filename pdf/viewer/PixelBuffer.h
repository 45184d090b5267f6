#pragma once
// Memory for the viewer's page buffers. A buffer holds a page's worth of
// pixels; taking that memory from the system a page of memory at a time,
// as the first painting touches it, costs more than the painting itself.
// A large buffer is therefore mapped on its own, asked for in large pages
// where the system offers them, and filled in by the system at once.

#include <QImage>
#include <QSize>

// An RGB32 image of ASize (contents undefined); null when ASize is empty or
// no memory could be had.
QImage NewPixelBuffer(QSize ASize);
