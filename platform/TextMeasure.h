#pragma once
// Text measured in an installed system font, as a screen measures it: the
// face fontconfig finds for a family and style, its advances from FreeType,
// each glyph rounded to whole pixels. A family that is not installed (nor
// any of its metric aliases) is measured in Arial's metrics, the screen's
// usual stand-in, and only when that is missing too in whatever face
// fontconfig matches. Faces are opened once per family and style for the
// life of the process; any thread may measure.

#include <cstdint>
#include <string_view>

struct TqzTextExtent {
    int32_t Width = 0;
    int32_t Height = 0;
};

// AText (UTF-16) at an em of APixels pixels. Width: the sum of the glyph
// advances, each rounded to whole pixels; characters the face lacks count 0.
// Height: the face's line extent (ascent plus descent, the Windows metrics
// of its OS/2 table when it has one). Both are 0 for APixels of 0 or less;
// an empty text still has the height.
TqzTextExtent MeasureSystemFontText(std::string_view AFamily, bool ABold, bool AItalic, int32_t APixels,
                                    std::u16string_view AText);
