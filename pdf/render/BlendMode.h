#pragma once
// The blend modes of the PDF imaging model: how a painted colour combines
// with the colour already on the page. The first eleven work on each
// colour component alone; the last four (hue, saturation, colour,
// luminosity) mix the components.

#include <cstdint>
#include <optional>
#include <string_view>

class TqzPDBaseObject;

enum class TqzBlendMode : uint8_t {
    Normal = 0,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};

inline constexpr uint8_t kLastBlendMode = static_cast<uint8_t>(TqzBlendMode::Luminosity);

// The mode a name stands for ("Compatible" is the old name of Normal);
// nothing for a name that is not a blend mode.
std::optional<TqzBlendMode> BlendModeFromName(std::string_view Name);

// A /BM value: a name, or an array of names of which the first known one
// counts. Anything else, or no known name, is Normal.
TqzBlendMode ReadBlendMode(TqzPDBaseObject* Value);

inline bool IsSeparable(TqzBlendMode Mode) { return Mode < TqzBlendMode::Hue; }
