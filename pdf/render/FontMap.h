#pragma once
// The installed screen fonts as the image device's font map: the family
// name with every space removed, mapped to the family name.

#include <map>
#include <string>

using TqzFontMap = std::map<std::string, std::string>;

// Built from fontconfig's font list (the configuration in force, so tests
// that pin FONTCONFIG_FILE get their own fonts).
TqzFontMap BuildFontMap();
