#pragma once
// Writes pixels as a BMP file (our own header writer): rows are given top
// first and stored bottom first. The 24-bit file takes 3 (B, G, R) or 4
// (B, G, R, A; alpha dropped) bytes per pixel, each row padded to 4 bytes;
// the 32-bit file keeps B, G, R, A, with a version 4 header whose bit
// fields name the alpha byte, so readers keep it.

#include <cstdint>
#include <span>
#include <string>

void WriteBMP24(std::string& AOut, int32_t AWidth, int32_t AHeight, int32_t ABytesPerPixel,
                std::span<const uint8_t> APixels);

void WriteBMP32(std::string& AOut, int32_t AWidth, int32_t AHeight, std::span<const uint8_t> APixels);
