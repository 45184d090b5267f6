#pragma once
// Text measured the way a screen canvas measures it: an installed font
// found by fontconfig for a family name and style (Arial's metrics when the
// family is not installed), its advances from
// FreeType at 96 dpi, each glyph rounded to whole pixels. Faces are opened
// once per family and style for the life of the process.

#include <cstdint>
#include <string>
#include <string_view>

// A font as the text devices describe a run of text: family name, size in
// points, style and colour (0x00BBGGRR).
struct TqzTextFont {
    std::string Name;
    int32_t Size = 0;
    bool Bold = false;
    bool Italic = false;
    uint32_t Color = 0;

    bool operator==(const TqzTextFont&) const = default;
};

// The width in pixels at 96 dpi of AText in AFont; characters the face
// lacks count 0, and so does a size of 0 or less.
double ScreenTextWidth(const TqzTextFont& AFont, std::u16string_view AText);
