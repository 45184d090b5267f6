/*
 * Builds a map from font family names without spaces to the names fontconfig uses, and looks
 * families up in it. BuildFontMap asks fontconfig for its fonts, InstalledFontMap keeps one result
 * for the whole process, and FontMapFamily searches a given map.
 */
#include "FontMap.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <memory>

TqzFontMap BuildFontMap() {
    TqzFontMap map;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return map;
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> configGuard(config, FcConfigDestroy);
    // An empty pattern sets no condition, so the list covers all fonts of the configuration.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                         FcObjectSetDestroy);
    if (!pattern || !objects) return map;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(config, pattern.get(), objects.get()), FcFontSetDestroy);
    if (!fonts) return map;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // A font may list several family names (localised ones too); the first is its own.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        // The string belongs to the font set, which is freed on return, so it is copied.
        std::string name(reinterpret_cast<const char*>(family));
        std::string key;
        for (char c : name)
            if (c != ' ') key += c;
        // For example, "DejaVu Sans" is stored under "DejaVuSans".
        if (!key.empty()) map.emplace(key, name);
    }
    return map;
}

const TqzFontMap& InstalledFontMap() {
    // Built on the first call and kept until the process ends, so fonts installed later do not
    // appear.
    static const TqzFontMap map = BuildFontMap();
    return map;
}

std::string FontMapFamily(const TqzFontMap& AMap, std::string_view AName) {
    if (AName.empty()) return {};
    if (auto exact = AMap.find(std::string(AName)); exact != AMap.end()) return exact->second;
    const auto same = [AName](const std::string& AKey) {
        if (AKey.size() != AName.size()) return false;
        for (size_t i = 0; i < AKey.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(AKey[i])) != std::tolower(static_cast<unsigned char>(AName[i])))
                return false;
        return true;
    };
    // Only when the exact spelling is missing is the whole map scanned without regard to case.
    // Spaces in AName are not removed, so the caller passes the name without them.
    for (const auto& [key, family] : AMap)
        if (same(key)) return family;
    return {};
}
