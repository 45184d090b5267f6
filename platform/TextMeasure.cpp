/*
 * Turns a family, style, pixel size and UTF-16 text into a width and height in whole pixels. A
 * call takes one process-wide lock, starts FreeType if needed, then finds the face in a shared
 * cache or opens it. Metrics are read in font units and scaled here, so one cached face serves
 * every pixel size.
 */
#include "TextMeasure.h"

#include "FontMatch.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct TqzMeasureFaces {
    // Guards Library and Faces: FreeType faces are not safe to share
    // between threads without it.
    std::mutex Lock;
    FT_Library Library = nullptr;
    // By family, bold and italic; nullptr when nothing could be opened.
    std::map<std::tuple<std::string, bool, bool>, FT_Face> Faces;

    ~TqzMeasureFaces() {
        // Faces go first: FT_Done_FreeType frees the faces its library still holds, so closing one
        // afterwards would touch freed memory.
        for (auto& [key, face] : Faces)
            if (face) FT_Done_Face(face);
        if (Library) FT_Done_FreeType(Library);
    }
};

TqzMeasureFaces& Faces() {
    static TqzMeasureFaces faces;
    return faces;
}

FT_Face openFace(FT_Library ALibrary, const std::string& AFamily, bool ABold, bool AItalic) {
    std::string file;
    int32_t index = 0;
    if (!MatchSystemFontFile(AFamily, ABold, AItalic, true, false, file, index) &&
        !MatchSystemFontFile("Arial", ABold, AItalic, true, false, file, index) &&
        !MatchSystemFontFile(AFamily, ABold, AItalic, false, false, file, index))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(ALibrary, file.c_str(), index, &face) != 0) return nullptr;
    // FreeType selects a Unicode map by itself; in a font without one, every lookup would give
    // glyph 0 unless some map is set.
    if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    // The caller divides by units_per_EM, so a zero must not get past here.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace

TqzTextExtent MeasureSystemFontText(std::string_view AFamily, bool ABold, bool AItalic, int32_t APixels,
                                    std::u16string_view AText) {
    TqzTextExtent extent;
    if (APixels <= 0) return extent;
    TqzMeasureFaces& faces = Faces();
    const std::lock_guard<std::mutex> guard(faces.Lock);
    if (!faces.Library && FT_Init_FreeType(&faces.Library) != 0) {
        faces.Library = nullptr;
        return extent;
    }
    auto key = std::make_tuple(std::string(AFamily), ABold, AItalic);
    auto found = faces.Faces.find(key);
    // A failed open is cached as nullptr too, so the font search is not repeated for that key.
    if (found == faces.Faces.end())
        found = faces.Faces.emplace(key, openFace(faces.Library, std::get<0>(key), ABold, AItalic)).first;
    FT_Face face = found->second;
    if (!face) {
        // No face at all: a line of the em's height, nothing across.
        extent.Height = APixels;
        return extent;
    }
    const double scale = static_cast<double>(APixels) / face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
        extent.Height = static_cast<int32_t>(std::lround(os2->usWinAscent * scale) + std::lround(os2->usWinDescent * scale));
    else
        extent.Height = static_cast<int32_t>(std::lround(face->ascender * scale) - std::lround(face->descender * scale));
    double width = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        char32_t c = AText[i];
        // Joins a surrogate pair and skips its second half: D83D DE00 becomes 0x1F600. A lone
        // surrogate is looked up as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (AText[++i] - 0xDC00);
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0) continue;
        FT_Fixed advance = 0;
        // FT_LOAD_NO_SCALE yields font units, so no size need be set on the face.
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) width += std::round(advance * scale);
    }
    extent.Width = static_cast<int32_t>(width);
    return extent;
}
