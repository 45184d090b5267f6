#pragma once
// A 32-bit bitmap as image builds fill it: rows top first, pixels stored
// B, G, R, A.

#include "LargeBuffer.h"

#include <cstdint>
#include <vector>

struct TqzImageBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    void SetSize(int32_t AWidth, int32_t AHeight) {
        Width = AWidth;
        Height = AHeight;
        const size_t bytes = size_t(AWidth) * size_t(AHeight) * 4;
        if (Pixels.capacity() < bytes) {
            std::vector<uint8_t>().swap(Pixels);
            Pixels.reserve(bytes);
            AdviseLargeBuffer(Pixels.data(), bytes);  // before the first touch
        }
        Pixels.assign(bytes, 0);
    }
    uint8_t* Row(int32_t Y) { return Pixels.data() + size_t(Y) * size_t(Width) * 4; }
    const uint8_t* Row(int32_t Y) const { return Pixels.data() + size_t(Y) * size_t(Width) * 4; }
};

// An 8-bit gray bitmap: rows top first, one gray level per pixel.
struct TqzGrayBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    void SetSize(int32_t AWidth, int32_t AHeight) {
        Width = AWidth;
        Height = AHeight;
        Pixels.assign(size_t(AWidth) * size_t(AHeight), 0);
    }
    uint8_t* Row(int32_t Y) { return Pixels.data() + size_t(Y) * size_t(Width); }
    const uint8_t* Row(int32_t Y) const { return Pixels.data() + size_t(Y) * size_t(Width); }
};
