#include "qzExPDFDoc.h"

const TqzFontMap& TqzExPDFDocument::GetSystemFontList() {
    if (!FSystemFonts) FSystemFonts = BuildFontMap();
    return *FSystemFonts;
}
