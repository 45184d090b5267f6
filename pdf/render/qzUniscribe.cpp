#include "qzUniscribe.h"

#include "FontConfigLoad.h"
#include "FontProcessor.h"
#include "qzFont.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

// A face ready for shaping. HarfBuzz faces and fonts are immutable once
// made, so shaping with them needs no lock.
struct TqzHBFace {
    std::shared_ptr<TqzShapingFace> Info;
    hb_face_t* Face = nullptr;
    hb_font_t* Font = nullptr;
    ~TqzHBFace() {
        if (Font) hb_font_destroy(Font);
        if (Face) hb_face_destroy(Face);
    }
};

// One family of the fallback list: the face that stands for it and what
// it covers.
struct TqzFallbackFamily {
    std::string Family;
    std::string File;
    int32_t Index = 0;
    FcCharSet* Coverage = nullptr;
};

// FacesLock guards Faces: the shaping faces opened so far, by file and index.
std::mutex FacesLock;
std::map<std::pair<std::string, int32_t>, std::unique_ptr<TqzHBFace>> Faces;

const TqzHBFace* OpenFace(const std::string& AFamily, const std::string& AFile, int32_t AIndex) {
    std::lock_guard<std::mutex> lock(FacesLock);
    auto& slot = Faces[{AFile, AIndex}];
    if (slot) return slot->Face ? slot.get() : nullptr;
    slot = std::make_unique<TqzHBFace>();
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(AFile.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(AIndex));
    hb_blob_destroy(blob);
    if (!face || hb_face_get_glyph_count(face) == 0) {
        if (face) hb_face_destroy(face);
        return nullptr;
    }
    slot->Face = face;
    slot->Font = hb_font_create(face);
    const unsigned upem = std::max(1u, hb_face_get_upem(face));
    hb_font_set_scale(slot->Font, static_cast<int>(upem), static_cast<int>(upem));
    hb_font_make_immutable(slot->Font);
    slot->Info = std::make_shared<TqzShapingFace>(TqzShapingFace{AFamily, AFile, AIndex, upem});
    return slot.get();
}

struct TqzFallbackList {
    std::vector<std::string> Names;
    std::vector<TqzFallbackFamily> Families;  // same order as Names
    ~TqzFallbackList() {
        for (auto& f : Families)
            if (f.Coverage) FcCharSetDestroy(f.Coverage);
    }
};

// How far a face is from the regular upright one of its family.
int StyleDistance(FcPattern* APattern) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(APattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(APattern, FC_SLANT, 0, &slant);
    return std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
}

const TqzFallbackList& FallbackList() {
    static const TqzFallbackList list = [] {
        TqzFallbackList out;
        WaitForFontConfig();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_CHARSET, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        std::map<std::string, std::pair<int, FcPattern*>> best;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
            const std::string name = reinterpret_cast<const char*>(family);
            const int distance = StyleDistance(set->fonts[i]);
            auto it = best.find(name);
            if (it == best.end() || distance < it->second.first) best[name] = {distance, set->fonts[i]};
        }
        for (auto& [name, entry] : best) {
            FcChar8* file = nullptr;
            FcCharSet* coverage = nullptr;
            int index = 0;
            if (FcPatternGetString(entry.second, FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(entry.second, FC_INDEX, 0, &index);
            if (FcPatternGetCharSet(entry.second, FC_CHARSET, 0, &coverage) != FcResultMatch) coverage = nullptr;
            out.Families.push_back({name, reinterpret_cast<const char*>(file), index,
                                    coverage ? FcCharSetCopy(coverage) : nullptr});
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // Leading empty names and vertical variants are no fonts to fall
        // back to; the map already sorted the names.
        auto first = std::find_if(out.Families.begin(), out.Families.end(),
                                  [](const TqzFallbackFamily& f) { return !f.Family.empty() && f.Family[0] != '@'; });
        for (auto it = out.Families.begin(); it != first; ++it)
            if (it->Coverage) FcCharSetDestroy(it->Coverage);
        out.Families.erase(out.Families.begin(), first);
        for (const auto& f : out.Families) out.Names.push_back(f.Family);
        return out;
    }();
    return list;
}

// Characters no font needs a glyph for: controls, format characters
// (joiners, bidi marks) and the other default-ignorable code points.
bool Ignorable(uint32_t ACode) {
    const hb_unicode_general_category_t cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), ACode);
    if (cat == HB_UNICODE_GENERAL_CATEGORY_CONTROL || cat == HB_UNICODE_GENERAL_CATEGORY_FORMAT) return true;
    return ACode == 0x034F || (ACode >= 0x115F && ACode <= 0x1160) || (ACode >= 0x17B4 && ACode <= 0x17B5) ||
           (ACode >= 0x180B && ACode <= 0x180F) || ACode == 0x3164 || (ACode >= 0xFE00 && ACode <= 0xFE0F) ||
           ACode == 0xFFA0 || (ACode >= 0xE0000 && ACode <= 0xE0FFF);
}

// Scripts Uniscribe shapes without complex processing.
bool SimpleScript(hb_script_t AScript) {
    switch (AScript) {
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
        return true;
    default:
        return false;
    }
}

struct TqzItem {
    int32_t Start = 0, End = 0;  // UTF-16 indices
    int Level = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
};

// Splits the text into runs of one bidi level and one script. Shared
// characters (spaces, digits, punctuation, marks) join the script of the
// characters before them, or after them at the start.
std::vector<TqzItem> Itemize(std::u16string_view AText) {
    std::vector<uint32_t> codes;
    std::vector<int32_t> starts;  // UTF-16 index of each code point
    for (size_t i = 0; i < AText.size(); ++i) {
        uint32_t c = AText[i];
        starts.push_back(static_cast<int32_t>(i));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
            ++i;
        }
        codes.push_back(c);
    }
    const auto n = static_cast<FriBidiStrIndex>(codes.size());
    std::vector<FriBidiCharType> types(codes.size());
    std::vector<FriBidiBracketType> brackets(codes.size());
    std::vector<FriBidiLevel> levels(codes.size());
    std::vector<FriBidiChar> chars(codes.begin(), codes.end());
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), 0);

    // Shared characters take the script of the character before them at
    // the same level, else of the one after them.
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(codes.size());
    auto shared = [](hb_script_t s) {
        return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
    };
    for (size_t i = 0; i < codes.size(); ++i) {
        hb_script_t s = hb_unicode_script(funcs, codes[i]);
        if (shared(s)) s = (i > 0 && levels[i - 1] == levels[i]) ? scripts[i - 1] : HB_SCRIPT_COMMON;
        scripts[i] = s;
    }
    for (size_t i = codes.size(); i-- > 0;)
        if (shared(scripts[i]) && i + 1 < codes.size() && levels[i + 1] == levels[i]) scripts[i] = scripts[i + 1];

    std::vector<TqzItem> items;
    for (size_t i = 0; i < codes.size(); ++i) {
        const int32_t end = i + 1 < codes.size() ? starts[i + 1] : static_cast<int32_t>(AText.size());
        if (!items.empty() && items.back().Level == levels[i] && items.back().Script == scripts[i]) {
            items.back().End = end;
            continue;
        }
        items.push_back({starts[i], end, levels[i], scripts[i]});
    }
    return items;
}

// The items' visual order: from the highest level down to the lowest odd
// one, every sequence of items at that level or above is reversed.
std::vector<size_t> VisualOrder(const std::vector<TqzItem>& AItems) {
    std::vector<size_t> order(AItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    int highest = 0, lowestOdd = 255;
    for (const TqzItem& it : AItems) {
        highest = std::max(highest, it.Level);
        if (it.Level % 2) lowestOdd = std::min(lowestOdd, it.Level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < order.size();) {
            if (AItems[order[i]].Level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && AItems[order[j]].Level >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

}  // namespace

// Shapes one item in one face.
struct TqzShaper {
    std::u16string_view Text;
    double Size;  // the size glyph values are given at

    // The item's glyphs; AMissing tells whether a character that needs a
    // glyph got none.
    std::vector<TqzGlyphInfo> Shape(const TqzItem& AItem, const TqzHBFace& AFace, bool& AMissing) const {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(Text.data()), static_cast<int>(Text.size()),
                            static_cast<unsigned>(AItem.Start), AItem.End - AItem.Start);
        hb_buffer_set_direction(buffer, AItem.Level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, AItem.Script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                                                   (AItem.Start == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                                                   (AItem.End == int32_t(Text.size()) ? HB_BUFFER_FLAG_EOT : 0)));
        hb_shape(AFace.Font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);

        // Cluster starts in logical order: a cluster runs to the next one.
        std::vector<int32_t> starts;
        for (unsigned i = 0; i < count; ++i) starts.push_back(static_cast<int32_t>(infos[i].cluster));
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        auto clusterEnd = [&](int32_t AStart) {
            auto it = std::upper_bound(starts.begin(), starts.end(), AStart);
            return it == starts.end() ? AItem.End : *it;
        };

        const double scale = Size / AFace.Info->UnitsPerEm;
        auto units = [scale](double v) { return static_cast<int32_t>(std::lround(v * scale)); };
        std::vector<TqzGlyphInfo> glyphs;
        std::vector<int32_t> given;  // clusters whose text a glyph carries already
        AMissing = false;
        // Logical order within the run decides which glyph of a cluster
        // carries its text: the last in visual order for right to left.
        const bool rtl = AItem.Level % 2;
        std::vector<bool> carries(count, false);
        for (unsigned k = 0; k < count; ++k) {
            const unsigned i = rtl ? count - 1 - k : k;
            const int32_t c = static_cast<int32_t>(infos[i].cluster);
            if (std::find(given.begin(), given.end(), c) == given.end()) {
                given.push_back(c);
                carries[i] = true;
            }
        }
        for (unsigned i = 0; i < count; ++i) {
            const int32_t c = static_cast<int32_t>(infos[i].cluster);
            const int32_t e = clusterEnd(c);
            if (infos[i].codepoint == 0) {
                bool needed = false;
                for (int32_t k = c; k < e; ++k) needed = needed || !Ignorable(Text[static_cast<size_t>(k)]);
                if (!needed) continue;  // a control character: nothing to draw
                AMissing = true;
            }
            hb_glyph_extents_t ext{};
            hb_font_get_glyph_extents(AFace.Font, infos[i].codepoint, &ext);
            const hb_position_t nominal = hb_font_get_glyph_h_advance(AFace.Font, infos[i].codepoint);
            TqzABC abc{units(ext.x_bearing), units(ext.width), 0};
            abc.abcC = units(pos[i].x_advance) - abc.abcA - abc.abcB;
            TqzGlyphInfo g(static_cast<uint16_t>(infos[i].codepoint), units(pos[i].x_advance), abc, 0,
                           AFace.Info->Family);
            g.FXOffset = units(pos[i].x_offset);
            g.FYOffset = units(pos[i].y_offset);
            g.FNominalAdvance = units(nominal);
            g.FCluster = c;
            if (carries[i]) g.FChars = std::u16string(Text.substr(static_cast<size_t>(c), static_cast<size_t>(e - c)));
            g.FFace = AFace.Info;
            glyphs.push_back(std::move(g));
        }
        hb_buffer_destroy(buffer);
        return glyphs;
    }
};

namespace {

// Code points of a piece of text.
std::vector<std::pair<int32_t, uint32_t>> CodePoints(std::u16string_view AText, int32_t AStart, int32_t AEnd) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (int32_t k = AStart; k < AEnd; ++k) {
        uint32_t c = AText[size_t(k)];
        const int32_t at = k;
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < AEnd && AText[size_t(k) + 1] >= 0xDC00 && AText[size_t(k) + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (AText[size_t(++k)] - 0xDC00u);
        out.push_back({at, c});
    }
    return out;
}

// An item's glyphs: in the given font, else in the first font of the list
// that has every character of it (each family is tried once, so the search
// ends). When no font has them all, the item is cut where the given font's
// coverage changes and each piece is shaped on its own, so the characters
// some font has are kept; only what no font has is left out.
std::vector<TqzGlyphInfo> ShapeItem(const TqzShaper& AShaper, const TqzItem& AItem, const TqzHBFace* AGiven,
                                    bool AMaySplit) {
    bool missing = true;
    std::vector<TqzGlyphInfo> glyphs;
    if (AGiven) glyphs = AShaper.Shape(AItem, *AGiven, missing);
    if (!missing) return glyphs;
    const auto codes = CodePoints(AShaper.Text, AItem.Start, AItem.End);
    for (const TqzFallbackFamily& f : FallbackList().Families) {
        bool covered = f.Coverage != nullptr;
        for (size_t k = 0; covered && k < codes.size(); ++k)
            covered = Ignorable(codes[k].second) || FcCharSetHasChar(f.Coverage, codes[k].second);
        if (!covered) continue;
        const TqzHBFace* face = OpenFace(f.Family, f.File, f.Index);
        if (!face) continue;
        std::vector<TqzGlyphInfo> tried = AShaper.Shape(AItem, *face, missing);
        if (!missing) return tried;
    }
    if (!AMaySplit || codes.size() < 2) return {};
    std::vector<TqzItem> pieces;
    bool last = false;
    for (size_t k = 0; k < codes.size(); ++k) {
        hb_codepoint_t g = 0;
        const bool has = Ignorable(codes[k].second) ||
                         (AGiven && hb_font_get_nominal_glyph(AGiven->Font, codes[k].second, &g));
        if (k == 0 || has != last) pieces.push_back({codes[k].first, AItem.End, AItem.Level, AItem.Script});
        if (pieces.size() > 1) pieces[pieces.size() - 2].End = pieces.back().Start;
        last = has;
    }
    if (pieces.size() < 2) return {};
    // Right to left, the later pieces stand on the left.
    if (AItem.Level % 2) std::reverse(pieces.begin(), pieces.end());
    std::vector<TqzGlyphInfo> out;
    for (const TqzItem& piece : pieces)
        for (TqzGlyphInfo& g : ShapeItem(AShaper, piece, AGiven, false)) out.push_back(std::move(g));
    return out;
}

}  // namespace

const std::vector<std::string>& ScreenFontList() { return FallbackList().Names; }

void TqzGlyphInfo::StringAnalyze(std::u16string_view AText, const TqzFont& AFont,
                                 const TqzScriptRunCallback& AScriptRunCallback) {
    if (AText.empty() || !AScriptRunCallback) return;
    const std::vector<TqzItem> items = Itemize(AText);
    const std::vector<size_t> order = VisualOrder(items);

    std::string file;
    int32_t index = 0;
    const TqzHBFace* given = nullptr;
    if (FindSystemFontFile(AFont.GetName(), AFont.GetStyle() & fsBold, AFont.GetStyle() & fsItalic, file, index))
        given = OpenFace(AFont.GetName(), file, index);

    const TqzShaper shaper{AText, static_cast<double>(std::max(1, AFont.GetSize()))};
    int32_t position = 0;
    const auto count = static_cast<int32_t>(items.size());
    for (int32_t p = 0; p < count; ++p) {
        const TqzItem& item = items[order[static_cast<size_t>(p)]];
        const std::u16string_view runText =
            AText.substr(static_cast<size_t>(item.Start), static_cast<size_t>(item.End - item.Start));
        std::vector<TqzGlyphInfo> glyphs = ShapeItem(shaper, item, given, true);
        for (TqzGlyphInfo& g : glyphs) g.FPosition = position++;
        const bool complex = item.Level % 2 || !SimpleScript(item.Script);
        AScriptRunCallback(runText, p, count, complex, glyphs);
    }
}
