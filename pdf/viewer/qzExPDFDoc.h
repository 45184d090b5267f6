#pragma once
// The second level of the document component: what every component the
// program makes shares beyond loading and geometry. So far it keeps the
// installed screen fonts by blank-free name, which the text devices use to
// place text in fonts a file does not embed.

#include "FontMap.h"
#include "qzCstPDFDoc.h"

#include <optional>

class TqzExPDFDocument : public TqzCustomPDFDocument {
public:
    using TqzCustomPDFDocument::TqzCustomPDFDocument;

    // Built from fontconfig on first use and kept.
    const TqzFontMap& GetSystemFontList();

private:
    std::optional<TqzFontMap> FSystemFonts;
};
