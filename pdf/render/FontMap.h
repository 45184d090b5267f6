#pragma once
// The installed screen fonts as the image device's font map: the family
// name with every space removed, mapped to the family name.

#include <map>
#include <string>
#include <string_view>

using TqzFontMap = std::map<std::string, std::string>;

// Built from fontconfig's font list (the configuration in force, so tests
// that pin FONTCONFIG_FILE get their own fonts).
TqzFontMap BuildFontMap();

// The installed fonts of the configuration in force, built once per
// process on first use (a font map is read-only, so threads share it).
const TqzFontMap& InstalledFontMap();

// The family a font map gives for a blank-free name, compared without
// regard to case; empty when the map has none.
std::string FontMapFamily(const TqzFontMap& AMap, std::string_view AName);
