#pragma once
// The pixel work of soft masks at replay: a mask's group, drawn on a layer
// of its own, becomes one byte of coverage per pixel, and a layer holding
// what is painted under the mask is multiplied by that coverage.

#include <QImage>

#include <array>
#include <cstdint>

// Coverage of a drawn mask group: Drawn is premultiplied ARGB. With
// Luminosity the group was drawn over an opaque backdrop and the coverage
// is the luminosity of each pixel (0.30 R + 0.59 G + 0.11 B); otherwise it
// is each pixel's alpha. Either then passes through Transfer. The result
// is an 8-bit gray image of the same size.
QImage SoftMaskCoverage(const QImage& Drawn, bool Luminosity, const std::array<uint8_t, 256>& Transfer);

// Multiplies every pixel of Layer (premultiplied ARGB) by the coverage of
// Mask at the same pixel shifted by Offset (Layer's pixel (x, y) meets the
// mask's (x + Offset.x, y + Offset.y)); pixels the mask does not reach get
// Outside.
void ApplySoftMask(QImage& Layer, const QImage& Mask, QPoint Offset, uint8_t Outside);
