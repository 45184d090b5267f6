#pragma once
// A JPEG 2000 picture decoded (or encoded) through OpenJPEG: JP2 files and
// J2K code streams load into a bitmap of 8 (gray), 24 (B, G, R) or 32
// (B, G, R, A) bits per pixel; a bitmap saves as a JP2 file with one
// quality layer.
//
// Component roles come from the image's colour space, component count and
// alpha flags (the library reports no per-component type): gray, RGB, YCC
// (converted to RGB), CMYK (converted to RGB), with an alpha component
// where flagged. Pictures of more than 2^28 pixels are refused before
// anything is decoded.

#include "EVarnello.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

ORIVANT_DECLARE_EXCEPTION(EJpeg2000Error, EVarnello, "");

class TqzJPXBitmap {
public:
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

    // Decodes a JP2 file or a J2K code stream. Raises EJpeg2000Error
    // "Unknown JPEG 2000 file type" or "JPEG 2000 image decoding failed".
    void LoadFromStream(std::span<const uint8_t> AData);
    // Encodes the bitmap (24 or 32 bits; 8-bit gray is widened) as a JP2 file.
    // Raises EJpeg2000Error on failure.
    void SaveToStream(std::string& AOut) const;

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 24;   // 8, 24 or 32
    bool HasAlpha = false;       // a 32-bit picture with a defined alpha channel
    std::vector<uint8_t> Pixels;  // rows top first, Width * BitsPerPixel / 8 bytes each

    bool Lossless = false;
    int32_t Quality = 80;  // 1 to 100
};
