#pragma once
// Every colour of the "Carbon" look, in one place: the palette and the style
// sheet take their values from here.

#include <QColor>

namespace orivant::app::carbon {

inline constexpr QRgb Window = 0xFF2B2B2B;         // window and panel background
inline constexpr QRgb WindowText = 0xFFE6E6E6;     // ordinary text
inline constexpr QRgb Base = 0xFF1E1E1E;           // edit fields, lists
inline constexpr QRgb AlternateBase = 0xFF262626;  // alternate list rows
inline constexpr QRgb Button = 0xFF3A3A3A;
inline constexpr QRgb ButtonText = 0xFFE6E6E6;
inline constexpr QRgb BrightText = 0xFFFF5A5A;
inline constexpr QRgb Light = 0xFF555555;
inline constexpr QRgb Midlight = 0xFF474747;
inline constexpr QRgb Mid = 0xFF333333;
inline constexpr QRgb Dark = 0xFF191919;
inline constexpr QRgb Shadow = 0xFF0A0A0A;
inline constexpr QRgb Highlight = 0xFF2F7FD0;
inline constexpr QRgb HighlightedText = 0xFFFFFFFF;
inline constexpr QRgb Link = 0xFF5AA9F0;
inline constexpr QRgb LinkVisited = 0xFFA98FE0;
inline constexpr QRgb ToolTipBase = 0xFF3A3A3A;
inline constexpr QRgb ToolTipText = 0xFFE6E6E6;
inline constexpr QRgb PlaceholderText = 0xFF8C8C8C;

// The disabled group: text fades, surfaces stay.
inline constexpr QRgb DisabledText = 0xFF7A7A7A;
inline constexpr QRgb DisabledHighlight = 0xFF4A4A4A;

// The player's surroundings.
inline constexpr QRgb PlayerBackground = 0xFF000000;
inline constexpr QRgb PlayerText = 0xFFFFFFFF;

}  // namespace orivant::app::carbon
