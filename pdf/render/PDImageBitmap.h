#pragma once
// The plain bitmaps image builds fill.

#include "LargeBuffer.h"

#include <cstdint>
#include <vector>

// Rows top first, Channels bytes a pixel. Pictures large enough to be worth
// it are advised onto large pages before their first touch.
template <int Channels>
struct TqzPlainBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    void SetSize(int32_t AWidth, int32_t AHeight) {
        Width = AWidth;
        Height = AHeight;
        const size_t bytes = size_t(AWidth) * size_t(AHeight) * Channels;
        if (Pixels.capacity() < bytes) {
            std::vector<uint8_t>().swap(Pixels);
            Pixels.reserve(bytes);
            AdviseLargeBuffer(Pixels.data(), bytes);
        }
        Pixels.assign(bytes, 0);
    }
    uint8_t* Row(int32_t Y) { return Pixels.data() + size_t(Y) * size_t(Width) * Channels; }
    const uint8_t* Row(int32_t Y) const { return Pixels.data() + size_t(Y) * size_t(Width) * Channels; }
};

// The 32-bit bitmap image builds fill: pixels stored B, G, R, A.
struct TqzImageBitmap : TqzPlainBitmap<4> {};

// An 8-bit gray bitmap: one gray level per pixel.
struct TqzGrayBitmap : TqzPlainBitmap<1> {};
