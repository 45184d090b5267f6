#include "ScreenFontMetrics.h"

#include "FontConfigLoad.h"
#include "FontProcessor.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace {

constexpr double kScreenDpi = 96;

struct TqzFaceCache {
    // Guards Faces: devices on any thread share the opened faces.
    std::mutex Lock;
    // By family, bold and italic; nullptr when nothing could be opened.
    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<TqzFontProcessor>> Faces;
};

TqzFaceCache& Cache() {
    static TqzFaceCache cache;
    return cache;
}

// Whatever face fontconfig picks for the family and style.
std::unique_ptr<TqzFontProcessor> AnyFace(const std::string& AFamily, bool ABold, bool AItalic, uint32_t ASize) {
    WaitForFontConfig();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    if (!AFamily.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    std::unique_ptr<TqzFontProcessor> face;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        uint8_t err = fperr::kOk;
        face = std::make_unique<TqzFontProcessor>(reinterpret_cast<const char*>(file), err, ASize, 72, 72, index);
        if (err != fperr::kOk) face.reset();
    }
    FcPatternDestroy(match);
    return face;
}

}  // namespace

// The family asked for (or its metric alias); a family that is not
// installed is measured in Arial's metrics, as the screen substitutes it,
// so measures do not hang on which face a configuration happens to rank
// first.
std::unique_ptr<TqzFontProcessor> OpenScreenFace(std::string_view AFamily, bool ABold, bool AItalic, uint32_t ASize) {
    uint8_t err = fperr::kOk;
    if (auto face = TqzFontProcessor::FromSystemFont(AFamily, ABold, AItalic, ASize, err)) return face;
    if (auto face = TqzFontProcessor::FromSystemFont("Arial", ABold, AItalic, ASize, err)) return face;
    return AnyFace(std::string(AFamily), ABold, AItalic, ASize);
}

namespace {

// The screen face of a text font, opened once per family and style; the
// cache's lock must be held.
TqzFontProcessor* CachedFace(TqzFaceCache& ACache, const TqzTextFont& AFont) {
    auto key = std::make_tuple(AFont.Name, AFont.Bold, AFont.Italic);
    auto found = ACache.Faces.find(key);
    if (found == ACache.Faces.end())
        found = ACache.Faces.emplace(key, OpenScreenFace(AFont.Name, AFont.Bold, AFont.Italic, 1000)).first;
    return found->second.get();
}

}  // namespace

double ScreenTextWidth(const TqzTextFont& AFont, std::u16string_view AText) {
    // The pixel size of the em, as a canvas makes it from points.
    const double pixels = std::round(AFont.Size * kScreenDpi / 72);
    if (!(pixels > 0) || AText.empty()) return 0;
    TqzFaceCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    TqzFontProcessor* face = CachedFace(cache, AFont);
    if (!face) return 0;
    double width = 0;
    for (char16_t c : AText) {
        const double advance = face->AdvanceOfCode(c);
        if (advance > 0) width += std::round(advance * pixels / 1000);
    }
    return width;
}

double ScreenTextHeight(const TqzTextFont& AFont) {
    const double pixels = std::round(AFont.Size * kScreenDpi / 72);
    if (!(pixels > 0)) return 0;
    TqzFaceCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    TqzFontProcessor* face = CachedFace(cache, AFont);
    if (!face) return 0;
    return std::round((face->GetAscent() - face->GetDescent()) * pixels / 1000);
}
