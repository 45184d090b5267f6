/*
 * Translates blend mode names from a PDF into TqzBlendMode values. ReadBlendMode accepts a single
 * name or an array of names and looks each one up through BlendModeFromName, falling back to
 * Normal.
 */
#include "BlendMode.h"

#include "PDArray.h"
#include "PDName.h"

#include <array>

namespace {

// The position in the table is the enum value, so both must keep the same order: index 12 is Hue
// in each.
constexpr std::array<std::string_view, kLastBlendMode + 1> kNames = {
    "Normal",    "Multiply",  "Screen",     "Overlay", "Darken", "Lighten",    "ColorDodge", "ColorBurn",
    "HardLight", "SoftLight", "Difference", "Exclusion", "Hue",  "Saturation", "Color",      "Luminosity",
};

// An array of names is read this far at most.
constexpr int32_t kMaxArrayNames = 64;

}  // namespace

std::optional<TqzBlendMode> BlendModeFromName(std::string_view Name) {
    if (Name == "Compatible") return TqzBlendMode::Normal;
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == Name) return static_cast<TqzBlendMode>(i);
    return std::nullopt;
}

TqzBlendMode ReadBlendMode(TqzPDBaseObject* Value) {
    if (!Value) return TqzBlendMode::Normal;
    if (Value->IsName()) return BlendModeFromName(static_cast<TqzPDName*>(Value)->GetValue()).value_or(TqzBlendMode::Normal);
    if (!Value->IsArray()) return TqzBlendMode::Normal;
    auto* array = static_cast<TqzPDArray*>(Value);
    const int32_t n = std::min(array->GetLength(), kMaxArrayNames);
    for (int32_t i = 0; i < n; ++i) {
        TqzPDBaseObject* item = array->Get(i);
        if (!item || !item->IsName()) continue;
        // An unknown name is passed over, so an array of Foo and Multiply gives Multiply.
        if (auto mode = BlendModeFromName(static_cast<TqzPDName*>(item)->GetValue())) return *mode;
    }
    return TqzBlendMode::Normal;
}
