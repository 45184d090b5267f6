/*
 * Turns a family name and style into the path and face index of one installed font. The request
 * becomes a fontconfig pattern, the configuration's substitutions widen its family list, and the
 * acceptable names are copied out before fontconfig picks the match. The outputs are written only
 * on success.
 */
#include "FontMatch.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string familyKey(const FcChar8* AName, bool AIgnoreBlanks) {
    std::string f = reinterpret_cast<const char*>(AName);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (AIgnoreBlanks) std::erase(f, ' ');
    return f;
}

}  // namespace

bool MatchSystemFontFile(std::string_view AFamily, bool ABold, bool AItalic, bool AExact, bool AIgnoreBlanks,
                         std::string& AFile, int32_t& AIndex) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    const std::string family(AFamily);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    // The families asked for, with their metric aliases, come before the
    // generic names the configuration appends.
    std::vector<std::string> accepted;
    FcChar8* value = nullptr;
    // The list ends at the first generic name, so families placed after it are not accepted.
    // Generic names hold no blank, so the test works for both key forms: "DejaVu Sans" becomes
    // "dejavusans", "sans-serif" stays itself.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const std::string f = familyKey(value, AIgnoreBlanks);
        if (f == "sans-serif" || f == "serif" || f == "monospace") break;
        accepted.push_back(f);
    }
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool found = false;
    FcChar8* file = nullptr;
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
        (!AExact ||
         std::find(accepted.begin(), accepted.end(), familyKey(matched, AIgnoreBlanks)) != accepted.end())) {
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The string belongs to the match pattern, so it is copied before that is destroyed.
        AFile = reinterpret_cast<const char*>(file);
        AIndex = index;
        found = true;
    }
    FcPatternDestroy(match);
    return found;
}
