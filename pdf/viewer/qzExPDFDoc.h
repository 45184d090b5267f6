#pragma once
// The second level of the document component: what every component the
// program makes shares beyond loading and geometry. So far it keeps the
// installed screen fonts by blank-free name, which the text devices use to
// place text in fonts a file does not embed.

#include "FontMap.h"
#include "qzCstPDFDoc.h"

#include <memory>
#include <optional>

class TqzWideStringList;

class TqzExPDFDocument : public TqzCustomPDFDocument {
public:
    using TqzCustomPDFDocument::TqzCustomPDFDocument;

    // Built from fontconfig on first use and kept.
    const TqzFontMap& GetSystemFontList();
    // A new list with the page's text lines; with WysiwygSpacing the page's
    // rows and columns are kept, gaps written as spaces. nullptr without a
    // loaded document.
    std::unique_ptr<TqzWideStringList> ExtractTextFromPage(int32_t PageNo, bool WysiwygSpacing);

private:
    std::optional<TqzFontMap> FSystemFonts;
};
