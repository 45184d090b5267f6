#pragma once
// The font of a form field's default-appearance text (/DA, e.g.
// "/Helv 0 Tf 0 g"): name and style from the font's resource name or its
// /BaseFont, size from the operand of Tf (0 means 8), colour from rg.

#include "qzFont.h"

#include <string_view>

class TqzPDDictionary;

// AFontDict: the form's /DR /Font dictionary, or nullptr.
TqzFont ParseDAFont(std::string_view ADA, TqzPDDictionary* AFontDict);
