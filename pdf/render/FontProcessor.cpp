/*
 * Opens a font with FreeType, from bytes in memory or from a file, and turns character codes,
 * glyph names and glyph indices into outlines, advances and metrics. A constructor starts the
 * library, then loads the face; the one taking a file also computes the metrics. Drawing goes from
 * a code or name to a glyph index, sets the size, loads the glyph and lets FreeType call the
 * collectors, which append to a flat list of points. The calls share one face, whose active
 * character map, size and glyph slot they change, and the kerning and pen members run on from
 * glyph to glyph, so one processor must not serve two threads at once.
 */
#include "FontProcessor.h"

#include "FontConfigLoad.h"
#include "FontMatch.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_CID_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// Unhinted outlines keep the font's own proportions, and without embedded bitmaps a scalable glyph
// loads as an outline even where the font also holds a strike for the size.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Each segment is stored as a command number and its points: 1 for a move, 2 for a line, 3 for a
// quadratic and 4 for a cubic curve, so records are 3, 3, 5 or 7 numbers long. FreeType's
// coordinates are in 1/64 units with y up; here y points down. A move to (640, 128) is stored as
// 1, 10, -2. Code that walks the list depends on these lengths.
int MoveTo(const FT_Vector* to, void* user) {
    auto* p = static_cast<TqzPointsList*>(user);
    p->insert(p->end(), {1.0, to->x / 64.0, -to->y / 64.0});
    // Zero tells FreeType to go on; another value would end the decomposition with that value as
    // its error.
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* p = static_cast<TqzPointsList*>(user);
    p->insert(p->end(), {2.0, to->x / 64.0, -to->y / 64.0});
    return 0;
}

int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* p = static_cast<TqzPointsList*>(user);
    p->insert(p->end(), {3.0, c->x / 64.0, -c->y / 64.0, to->x / 64.0, -to->y / 64.0});
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* p = static_cast<TqzPointsList*>(user);
    p->insert(p->end(),
              {4.0, c1->x / 64.0, -c1->y / 64.0, c2->x / 64.0, -c2->y / 64.0, to->x / 64.0, -to->y / 64.0});
    return 0;
}

// The two zeros are FreeType's shift and delta: coordinates reach the collectors unchanged, so
// dividing by 64 is all the scaling they need.
const FT_Outline_Funcs kCollectors = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};

}  // namespace

struct TqzFontProcessor::TqzFreeType {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    // The face goes before the library: FT_Done_FreeType frees the faces it still owns, and
    // releasing Face after it would touch freed memory.
    ~TqzFreeType() {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

TqzFontProcessor::TqzFontProcessor(uint32_t ASize, uint32_t AHorzRes, uint32_t AVertRes)
    : FFT(std::make_unique<TqzFreeType>()), FHorzRes(AHorzRes), FVertRes(AVertRes), FFontSize(ASize) {}

// Failure is reported through AError, not by an exception, so the caller must check it before
// using the object. Each step runs after the one before succeeded; ComputeMetrics reads the face
// without a null check and relies on that.
TqzFontProcessor::TqzFontProcessor(const std::string& AFontFileName, uint8_t& AError, uint32_t ASize,
                                   uint32_t AHorzRes, uint32_t AVertRes, int32_t AFaceIndex)
    : TqzFontProcessor(ASize, AHorzRes, AVertRes) {
    FFontFileName = AFontFileName;
    AError = InitLibrary();
    if (AError == fperr::kOk) AError = LoadFace(AFaceIndex);
    if (AError == fperr::kOk) ComputeMetrics();
}

TqzFontProcessor::TqzFontProcessor(std::vector<uint8_t> AFontBytes, uint8_t& AError, uint32_t ASize,
                                   uint32_t AHorzRes, uint32_t AVertRes)
    : TqzFontProcessor(ASize, AHorzRes, AVertRes) {
    // FreeType does not copy a memory font. It reads these bytes as long as the face is open, so
    // the array must not be changed or released before the face is.
    FFontStreamArray = std::move(AFontBytes);
    AError = InitLibrary();
    if (AError == fperr::kOk) AError = LoadFace(0);
}

TqzFontProcessor::~TqzFontProcessor() = default;

bool FindSystemFontFile(std::string_view AFamily, bool ABold, bool AItalic, std::string& AFile, int32_t& AIndex) {
    // As in MetricMatch, the wait comes before the first matching call.
    WaitForFontConfig();
    return MatchSystemFontFile(AFamily, ABold, AItalic, true, true, AFile, AIndex);
}

std::unique_ptr<TqzFontProcessor> TqzFontProcessor::FromSystemFont(std::string_view AFamily, bool ABold,
                                                                   bool AItalic, uint32_t ASize, uint8_t& AError) {
    // Set before the search, so that a family without a file is reported as missing font data. A
    // file that fails to load also gives nullptr, which lets MakeFace test the pointer alone and
    // go on to its next family.
    AError = fperr::kNoFontData;
    std::string file;
    int32_t index = 0;
    if (!FindSystemFontFile(AFamily, ABold, AItalic, file, index)) return nullptr;
    std::unique_ptr<TqzFontProcessor> processor(new TqzFontProcessor(file, AError, ASize, 72, 72, index));
    if (AError != fperr::kOk) processor.reset();
    return processor;
}

// A library already started is kept, so a repeated call costs nothing.
uint8_t TqzFontProcessor::InitLibrary() {
    if (!FFT->Library && FT_Init_FreeType(&FFT->Library) != 0) FFT->Library = nullptr;
    return FFT->Library ? fperr::kOk : fperr::kNoLibrary;
}

uint8_t TqzFontProcessor::LoadFace(int32_t AIndex) {
    // The number of faces is known after the first successful load; until then just a negative
    // index is refused here, and FreeType judges the rest.
    if (AIndex < 0 || (FFaceCount > 0 && AIndex >= FFaceCount)) return fperr::kBadFace;
    if (FFT->Face) {
        FT_Done_Face(FFT->Face);
        FFT->Face = nullptr;
    }
    // A new face has no size yet. Keeping the old value would make SetSize take the size as
    // already set and skip it.
    FSizeSet = 0;
    FT_Error e;
    // Bytes in hand win over the file name.
    if (!FFontFileName.empty() && FFontStreamArray.empty())
        e = FT_New_Face(FFT->Library, FFontFileName.c_str(), AIndex, &FFT->Face);
    else
        e = FT_New_Memory_Face(FFT->Library, FFontStreamArray.data(), static_cast<FT_Long>(FFontStreamArray.size()),
                               AIndex, &FFT->Face);
    if (e != 0) {
        FFT->Face = nullptr;
        return fperr::kBadFace;
    }
    FFaceCount = static_cast<int32_t>(FFT->Face->num_faces);
    FFaceIndex = AIndex;
    FGlyphCount = static_cast<int32_t>(FFT->Face->num_glyphs);
    FCharMapCount = FFT->Face->num_charmaps;
    // FreeType picks a Unicode map by itself when it finds one. A font without one, such as many
    // symbol fonts, gets its first map, so that an active map exists whenever the font has any.
    if (!FFT->Face->charmap && FFT->Face->num_charmaps > 0) FT_Set_Charmap(FFT->Face, FFT->Face->charmaps[0]);
    return fperr::kOk;
}

void TqzFontProcessor::ComputeMetrics() {
    FT_Face face = FFT->Face;
    if (face->family_name) FFamilyName = face->family_name;
    if (face->style_name) FstyleName = face->style_name;
    if (const char* ps = FT_Get_Postscript_Name(face)) FpsName = ps;
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        // Font units in a thousandth of an em, so dividing by it gives the 1/1000 em values PDF
        // uses. With 2048 units per em it is 2.048, and an ascender of 1900 becomes 928.
        FunitsPerEm = face->units_per_EM / 1000.0;
        auto g = [&](double v) { return std::round(v / FunitsPerEm); };
        FAscent = g(face->ascender);
        FDescent = g(face->descender);
        FLeading = face->height;
        FMaxWidth = static_cast<int32_t>(g(face->max_advance_width));
        FunderscorePosition = g(face->underline_position);
        FunderscoreSize = g(face->underline_thickness);
        FBBox = {g(face->bbox.xMin), g(face->bbox.yMin), g(face->bbox.xMax), g(face->bbox.yMax)};
    }
    if (face->charmap) FEncodingType = face->charmap->encoding;

    // Cap height and stem from "H" and "1", in glyph units.
    auto unscaledBox = [&](uint32_t code, FT_BBox& box) {
        // GlyphOfCode gives 0 when no map has the character; the box is then refused, as it would
        // be that of the missing-glyph shape.
        const uint32_t gid = GlyphOfCode(code, false);
        if (!gid || FunitsPerEm <= 0 || FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | kLoadFlags) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        return true;
    };
    FT_BBox box;
    FCapHeight = unscaledBox('H', box) ? std::round((box.yMax - box.yMin) / FunitsPerEm) : 0;
    if (unscaledBox('1', box))
        FStemV = std::round(box.xMax / FunitsPerEm - box.xMin / FunitsPerEm);
    else
        FStemV = std::round(0.15 * FBBox[2]);

    // The bits are laid out as in a PDF font descriptor's flags: 1 for fixed pitch, 2 for serif,
    // 64 for italic and 0x40000 for forced bold.
    FFlag = 0;
    if (FT_IS_FIXED_WIDTH(face)) FFlag |= 1;
    FAvgWidth = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (FunitsPerEm > 0) FAvgWidth = std::round(os2->xAvgCharWidth / FunitsPerEm);
        // The class is the high byte, the subclass the low one: 0x0502 gives class 5. Either the
        // class or the PANOSE numbers are enough to call the font a serif one, since fonts often
        // fill in just one of them.
        const int cls = os2->sFamilyClass >> 8;
        const bool serifClass = cls == 1 || cls == 2 || cls == 3 || cls == 4 || cls == 5 || cls == 7;
        const bool serifPanose = os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10;
        if (serifClass || serifPanose) FFlag |= 2;
    }
    FFlag |= 32;
    FItalicAngle = 0;
    PS_FontInfoRec info;
    // The PostScript font info is asked first, the post table after. That table holds the angle as
    // 16.16 fixed point: -819200 is -12.5 degrees, rounded to -13. A negative angle leans to the
    // right, which sets the italic flag.
    if (FT_Get_PS_Font_Info(face, &info) == 0) {
        FItalicAngle = static_cast<int32_t>(info.italic_angle);
    } else if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        FItalicAngle = static_cast<int32_t>(std::lround(post->italicAngle / 65536.0));
    }
    if (FItalicAngle < 0) FFlag |= 64;
    PS_PrivateRec priv;
    if (FT_Get_PS_Font_Private(face, &priv) == 0 && priv.force_bold) FFlag |= 0x40000;

    FFirstCharCode = 32;
    FLastCharCode = 255;
    // Indexed directly by code, so entries 0 to 31 exist and stay 0.
    FGlyphWidths.assign(256, 0.0);
    if (FunitsPerEm > 0) {
        for (uint32_t code = 32; code <= 255; ++code) {
            // The index is not checked here: a code without a glyph loads glyph 0 and gets the
            // missing glyph's advance as its width.
            const uint32_t gid = GlyphOfCode(code, false);
            if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | kLoadFlags) == 0)
                FGlyphWidths[code] = std::round(face->glyph->advance.x / FunitsPerEm);
        }
    }
}

// Tries the maps in the order the font lists them and returns the first glyph found, 0 for none.
// The map that answered last stays active, so later code must not count on the earlier choice.
uint32_t TqzFontProcessor::GlyphOfCode(uint32_t ACode, bool AOnlyEncodingType) {
    FT_Face face = FFT->Face;
    if (!face) return 0;
    if (!face->charmap) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        // With the filter on, maps of another encoding than the face's are passed over, but the
        // last map is tried whatever its encoding. An encoding type of 0 turns the filter off.
        if (AOnlyEncodingType && FEncodingType != 0 && map->encoding != FEncodingType && i != face->num_charmaps - 1)
            continue;
        if (FT_Set_Charmap(face, map) != 0) return 0;
        FT_UInt gid = FT_Get_Char_Index(face, ACode);
        // Symbol maps keep single-byte codes at U+F000 and up.
        if (!gid && map->encoding == FT_ENCODING_MS_SYMBOL && ACode < 0x100)
            gid = FT_Get_Char_Index(face, 0xF000 + ACode);
        if (gid) return gid;
    }
    return 0;
}

namespace {

bool IsKind(const FT_CharMap AMap, TqzCharMapKind AKind) {
    switch (AKind) {
    case TqzCharMapKind::cmUnicode:
        return AMap->encoding == FT_ENCODING_UNICODE;
    case TqzCharMapKind::cmMacRoman:
        return AMap->encoding == FT_ENCODING_APPLE_ROMAN;
    case TqzCharMapKind::cmSymbol:
        return AMap->encoding == FT_ENCODING_MS_SYMBOL;
    case TqzCharMapKind::cmBuiltIn:
        // The encodings FreeType reports for the one a Type 1 or CFF program carries itself.
        return AMap->encoding == FT_ENCODING_ADOBE_CUSTOM || AMap->encoding == FT_ENCODING_ADOBE_STANDARD ||
               AMap->encoding == FT_ENCODING_ADOBE_EXPERT || AMap->encoding == FT_ENCODING_ADOBE_LATIN_1;
    }
    return false;
}

}  // namespace

bool TqzFontProcessor::HasCharMap(TqzCharMapKind AKind) const {
    FT_Face face = FFT->Face;
    if (!face) return false;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (IsKind(face->charmaps[i], AKind)) return true;
    return false;
}

// Unlike GlyphOfCode, it stays within one kind of map and adds no page to the code;
// GlyphOfSymbolByte tries the symbol pages itself. Several maps of the kind are tried in turn, one
// that cannot be selected is skipped, and the last one selected stays active.
uint32_t TqzFontProcessor::GlyphInCharMap(TqzCharMapKind AKind, uint32_t ACode) {
    FT_Face face = FFT->Face;
    if (!face) return 0;
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (!IsKind(face->charmaps[i], AKind) || FT_Set_Charmap(face, face->charmaps[i]) != 0) continue;
        if (const FT_UInt gid = FT_Get_Char_Index(face, ACode)) return gid;
    }
    return 0;
}

uint32_t TqzFontProcessor::UnicodeOfGlyph(uint32_t AGlyphIndex) {
    // The reverse table is built on the first question and kept, since walking a whole character
    // map for every glyph would be slow. When there are several Unicode maps, later ones add just
    // the glyphs still without a code.
    if (!FUnicodeOfGlyph) {
        FUnicodeOfGlyph.emplace();
        FT_Face face = FFT->Face;
        const FT_CharMap before = face ? face->charmap : nullptr;
        for (int i = 0; face && i < face->num_charmaps; ++i) {
            if (!IsKind(face->charmaps[i], TqzCharMapKind::cmUnicode) || FT_Set_Charmap(face, face->charmaps[i]) != 0)
                continue;
            // Codes come in rising order: the first code of a glyph is its
            // lowest (a letter before its presentation form).
            FT_UInt gid = 0;
            for (FT_ULong code = FT_Get_First_Char(face, &gid); gid != 0; code = FT_Get_Next_Char(face, code, &gid))
                FUnicodeOfGlyph->try_emplace(gid, static_cast<uint32_t>(code));
        }
        // The walk had to select each Unicode map; the map active before is put back, so that a
        // lookup by glyph leaves the face as it was.
        if (before) FT_Set_Charmap(face, before);
    }
    const auto found = FUnicodeOfGlyph->find(AGlyphIndex);
    return found == FUnicodeOfGlyph->end() ? 0 : found->second;
}

uint32_t TqzFontProcessor::GlyphOfName(std::string_view AName) const {
    FT_Face face = FFT->Face;
    if (!face || AName.empty() || !FT_HAS_GLYPH_NAMES(face)) return 0;
    // FreeType wants a zero-terminated name, which a string_view does not promise.
    const std::string name(AName);
    return FT_Get_Name_Index(face, name.c_str());
}

// The face must be open. At 72 dpi a point is a pixel, so size 1000 puts the em at 1000 units of
// the outline; the width of 0 means the same as the height. A face that is not scalable reports
// success with no size set.
uint8_t TqzFontProcessor::SetSize(uint32_t ASize) {
    FFontSize = ASize;
    if (FSizeSet == ASize) return fperr::kOk;
    if (!FT_IS_SCALABLE(FFT->Face)) return fperr::kOk;
    if (FT_Set_Char_Size(FFT->Face, 0, static_cast<FT_F26Dot6>(ASize) * 64, 72, 72) != 0) return fperr::kBadFace;
    FSizeSet = ASize;
    return fperr::kOk;
}

uint8_t TqzFontProcessor::DecomposeOutlineGlyph(uint32_t ACharCode, uint32_t AGlyphIndex, TqzGlyphKind AKind,
                                                TqzGlyphOutline& AOut, uint32_t ASize, std::string_view AGlyphName) {
    AOut.Points.clear();
    AOut.AdvanceX = AOut.AdvanceY = 0;
    FT_Face face = FFT->Face;
    if (!face) return fperr::kBadFace;
    if (uint8_t e = SetSize(ASize); e != fperr::kOk) return e;
    // For a glyph index the value is used as given, even 0, which draws the missing glyph; a code
    // or a name that finds no glyph is an error instead.
    uint32_t gid = AGlyphIndex;
    if (AKind == TqzGlyphKind::gkCharCode) {
        gid = GlyphOfCode(ACharCode, true);
        if (!gid) return fperr::kNoGlyph;
    } else if (AKind == TqzGlyphKind::gkGlyphName) {
        const std::string name(AGlyphName);
        gid = FT_HAS_GLYPH_NAMES(face) ? FT_Get_Name_Index(face, name.c_str()) : 0;
        if (!gid) return fperr::kNoGlyph;
    }
    // Kerning is measured at the size set above, so SetSize has to come first. The value adds up
    // over successive glyphs until DrawGlyph sets it back to 0.
    if (FUseKerning && FPreviousGlyphIndex && gid && FT_HAS_KERNING(face)) {
        FT_Vector k;
        if (FT_Get_Kerning(face, FPreviousGlyphIndex, gid, FT_KERNING_DEFAULT, &k) == 0) FKerningValue += k.x / 64.0;
    }
    FPreviousGlyphIndex = gid;
    // The low byte of a FreeType error is its base code; the bits above may name the module and do
    // not fit the return type.
    if (const FT_Error e = FT_Load_Glyph(face, gid, kLoadFlags); e != 0) return static_cast<uint8_t>(e & 0xFF);
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return fperr::kNotOutline;
    FT_Outline& outline = face->glyph->outline;
    if (const FT_Error e = FT_Outline_Decompose(&outline, &kCollectors, &AOut.Points); e != 0)
        return static_cast<uint8_t>(e & 0xFF);
    if (FKerningValue != 0) {
        for (size_t i = 0; i < AOut.Points.size();) {
            // A quadratic record has two points, a cubic three, the others one. Just the x values
            // move: for a quadratic at i these are i + 1 and i + 3, and the next record starts at
            // i + 5.
            const int count = AOut.Points[i] == 3 ? 2 : AOut.Points[i] == 4 ? 3 : 1;
            for (int n = 0; n < count; ++n) AOut.Points[i + 1 + 2 * n] += FKerningValue;
            i += 1 + 2 * count;
        }
    }
    AOut.AdvanceX = face->glyph->advance.x / 64.0;
    AOut.AdvanceY = face->glyph->advance.y / 64.0;
    AOut.EvenOdd = outline.flags & FT_OUTLINE_EVEN_ODD_FILL;
    AOut.ReverseFill = outline.flags & FT_OUTLINE_REVERSE_FILL;
    return fperr::kOk;
}

uint8_t TqzFontProcessor::DrawGlyph(uint32_t AValue, TqzGlyphKind AKind, std::string_view AGlyphName, uint32_t ASize,
                                    const TqzOutlineCallback& ACallback, bool AUseKerning, double& X, double Y) {
    FUseKerning = AUseKerning;
    // The caller's X already holds the kerning of earlier glyphs, so this call must count its own
    // pair alone. With X at 100, a kerning of -2 and an advance of 50, the glyph is drawn from 98
    // and X becomes 148. On an error X is left as it was.
    FKerningValue = 0;
    TqzGlyphOutline out;
    // The value is passed both as code and as glyph index; AKind decides which of them is read.
    const uint8_t e = DecomposeOutlineGlyph(AValue, AValue, AKind, out, ASize, AGlyphName);
    if (e != fperr::kOk) return e;
    for (size_t i = 0; i < out.Points.size();) {
        const int count = out.Points[i] == 3 ? 2 : out.Points[i] == 4 ? 3 : 1;
        for (int n = 0; n < count; ++n) {
            out.Points[i + 1 + 2 * n] += X;
            out.Points[i + 2 + 2 * n] += Y;
        }
        i += 1 + 2 * count;
    }
    if (ACallback) ACallback(out);
    X += FKerningValue + out.AdvanceX;
    return fperr::kOk;
}

namespace {

// Moves every point of an outline by (DX, DY).
void ShiftPoints(TqzPointsList& APoints, double DX, double DY) {
    for (size_t i = 0; i < APoints.size();) {
        const int count = APoints[i] == 3 ? 2 : APoints[i] == 4 ? 3 : 1;
        // The bound keeps a record cut short at the end of the list from being written past.
        for (int n = 0; n < count && i + 2 + 2 * n < APoints.size(); ++n) {
            APoints[i + 1 + 2 * n] += DX;
            APoints[i + 2 + 2 * n] += DY;
        }
        i += 1 + 2 * count;
    }
}

}  // namespace

// Draws a run of glyphs along the x axis and hands each to the callback. FNextXPos is not reset
// here, so a second call goes on where the last one ended. It sums advances alone; kerning adds up
// in FKerningValue, which has already moved the points.
uint8_t TqzFontProcessor::DecomposeOutlineGlyph(std::u16string_view AText, uint32_t ASize, TqzGlyphKind AKind,
                                                TqzPlainOutlineCallback ACallback, void* AUserData,
                                                bool AUseKerning) {
    if (AText.empty()) return fperr::kOk;
    FUseKerning = AUseKerning;
    uint8_t e = fperr::kOk;
    auto one = [&](uint32_t AValue, std::string_view AName) {
        TqzGlyphOutline out;
        e = DecomposeOutlineGlyph(AValue, AValue, AKind, out, ASize, AName);
        // A glyph that fails is neither drawn nor advanced over, and the run goes on; the returned
        // code is that of the last glyph tried.
        if (e != fperr::kOk) return;
        ShiftPoints(out.Points, FNextXPos, 0);
        if (ACallback) ACallback(AUserData, out.Points, out.ReverseFill, out.EvenOdd, out.AdvanceY, out.AdvanceX);
        FNextXPos += out.AdvanceX;
    };
    if (AKind == TqzGlyphKind::gkGlyphName) {
        std::string name;
        // The whole text is one glyph name here, not a run of glyphs; names are ASCII, so the low
        // byte of each unit is enough.
        for (char16_t c : AText) name += static_cast<char>(c & 0xFF);
        one(0, name);
    } else {
        for (char16_t c : AText) one(c, {});
    }
    return e;
}

// The same run with the pen in the caller's hands: X moves on by each advance, Y stays. After
// advances of 500 and 600 from X = 0, the third glyph starts at 1100.
uint8_t TqzFontProcessor::DecomposeOutlineGlyph(std::u16string_view AText, uint32_t ASize,
                                                TqzPlainOutlineCallback ACallback, void* AUserData, double& X,
                                                double& Y) {
    if (AText.empty()) return fperr::kOk;
    uint8_t e = fperr::kOk;
    for (char16_t c : AText) {
        TqzGlyphOutline out;
        e = DecomposeOutlineGlyph(c, c, TqzGlyphKind::gkCharCode, out, ASize);
        if (e != fperr::kOk) continue;
        ShiftPoints(out.Points, X, Y);
        if (ACallback) ACallback(AUserData, out.Points, out.ReverseFill, out.EvenOdd, out.AdvanceY, out.AdvanceX);
        X += out.AdvanceX;
    }
    return e;
}

double TqzFontProcessor::GetTextWidth(std::u16string_view AText) {
    if (!FFT->Face || SetSize(FFontSize) != fperr::kOk) return 0;
    double width = 0;
    for (char16_t c : AText) {
        const uint32_t gid = GlyphOfCode(c, false);
        // Each advance is rounded before it is added, so two of 556.4 give 1112, not 1113.
        // Characters without a glyph add nothing, and kerning is not counted.
        if (gid && FT_Load_Glyph(FFT->Face, gid, kLoadFlags) == 0)
            width += std::round(FFT->Face->glyph->advance.x / 64.0);
    }
    return width;
}

double TqzFontProcessor::GetTextHeight(std::u16string_view AText) {
    if (AText.empty() || !FFT->Face || SetSize(FFontSize) != fperr::kOk) return 0;
    // The first character alone decides the height, by its vertical advance; FreeType makes one up
    // for fonts without vertical metrics.
    const uint32_t gid = GlyphOfCode(AText[0], false);
    if (!gid || FT_Load_Glyph(FFT->Face, gid, kLoadFlags) != 0) return 0;
    return std::round(FFT->Face->glyph->metrics.vertAdvance / 64.0);
}

std::vector<uint8_t> TqzFontProcessor::GetFontStream() const {
    // Bytes in hand are returned as a copy. Otherwise the file is read anew, whole, even when the
    // face is one of a collection; a file that cannot be opened gives an empty result.
    if (!FFontStreamArray.empty() || FFontFileName.empty()) return FFontStreamArray;
    std::ifstream in(FFontFileName, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TqzFontProcessor::HasTrueTypeOutlines() const {
    // With no buffer and a length of 0 FreeType just reports the table's size, so nothing is
    // loaded. An OpenType font with CFF outlines has no glyf table and gives false.
    FT_ULong length = 0;
    return FFT->Face && FT_IS_SFNT(FFT->Face) &&
           FT_Load_Sfnt_Table(FFT->Face, TTAG_glyf, 0, nullptr, &length) == 0 && length > 0;
}

bool TqzFontProcessor::HasCFFOutlines() const {
    if (!FFT->Face) return false;
    FT_ULong length = 0;
    if (FT_IS_SFNT(FFT->Face))
        return FT_Load_Sfnt_Table(FFT->Face, TTAG_CFF, 0, nullptr, &length) == 0 && length > 0;
    // A bare CFF program has no table directory to look in, so FreeType's format name decides; a
    // Type 1 program has another name and gives false.
    const char* format = FT_Get_Font_Format(FFT->Face);
    return format && std::string_view(format) == "CFF";
}

// In a font that is not CID-keyed the glyph index serves as its own CID.
uint32_t TqzFontProcessor::GlyphToCID(uint32_t AGlyphIndex) const {
    FT_Bool isCID = 0;
    FT_UInt cid = 0;
    if (FFT->Face && FT_Get_CID_Is_Internally_CID_Keyed(FFT->Face, &isCID) == 0 && isCID &&
        FT_Get_CID_From_Glyph_Index(FFT->Face, AGlyphIndex, &cid) == 0)
        return cid;
    return AGlyphIndex;
}

// In 1/1000 em, or -1 when there is no answer, as 0 is a valid advance. With 2048 units per em an
// advance of 1139 gives 556. It rests on the scale ComputeMetrics sets, which the constructor from
// bytes does not run.
double TqzFontProcessor::AdvanceOfCode(uint32_t ACode) {
    if (!FFT->Face || FunitsPerEm <= 0) return -1;
    const uint32_t gid = GlyphOfCode(ACode, false);
    if (!gid || FT_Load_Glyph(FFT->Face, gid, FT_LOAD_NO_SCALE | kLoadFlags) != 0) return -1;
    return std::round(FFT->Face->glyph->advance.x / FunitsPerEm);
}

// In ems and unrounded, 1139 of 2048 units giving about 0.556. It reads the units from the face
// itself, so it does not need ComputeMetrics; NaN marks failure.
double TqzFontProcessor::GlyphAdvance(uint32_t AGlyphIndex) {
    FT_Face face = FFT->Face;
    if (!face || face->units_per_EM == 0 || FT_Load_Glyph(face, AGlyphIndex, FT_LOAD_NO_SCALE | kLoadFlags) != 0)
        return std::nan("");
    return static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
}

uint32_t TqzFontProcessor::FaceUnitsPerEm() const {
    return FFT->Face && FT_IS_SCALABLE(FFT->Face) ? FFT->Face->units_per_EM : 0;
}

std::string TqzFontProcessor::GlyphName(uint32_t AGlyphIndex) const {
    // FreeType cuts a longer name to fit and ends it with a zero, so 127 characters are the most
    // that come back.
    char name[128] = {0};
    if (!FFT->Face || !FT_HAS_GLYPH_NAMES(FFT->Face) ||
        FT_Get_Glyph_Name(FFT->Face, AGlyphIndex, name, sizeof name) != 0)
        return {};
    return name;
}
