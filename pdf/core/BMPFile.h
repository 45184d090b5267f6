#pragma once
// Writes pixels as a 24-bit BMP file (our own header writer): rows are
// given top first with 3 (B, G, R) or 4 (B, G, R, A; alpha dropped) bytes
// per pixel and stored bottom first, each padded to 4 bytes.

#include <cstdint>
#include <span>
#include <string>

void WriteBMP24(std::string& AOut, int32_t AWidth, int32_t AHeight, int32_t ABytesPerPixel,
                std::span<const uint8_t> APixels);
