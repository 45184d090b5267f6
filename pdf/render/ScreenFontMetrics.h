#pragma once
// Text measured the way a screen canvas measures it: an installed font
// found by fontconfig for a family name and style (Arial's metrics when the
// family is not installed), its advances from
// FreeType at 96 dpi, each glyph rounded to whole pixels. Faces are opened
// once per family and style for the life of the process.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TqzFontProcessor;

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

// The height in pixels at 96 dpi of a line of text in AFont: the face's
// ascent plus descent at the pixel size of its em (0 for a size of 0 or
// less, or when no face can be opened).
double ScreenTextHeight(const TqzTextFont& AFont);

// The face the screen draws a family in, at ASize points: the family (or
// its metric alias), else Arial's metrics, else whatever fontconfig picks;
// nullptr when no face can be opened at all.
std::unique_ptr<TqzFontProcessor> OpenScreenFace(std::string_view AFamily, bool ABold, bool AItalic, uint32_t ASize);
