/*
 * Builds the font map once, on demand, and extracts one page's text under the document lock.
 */
#include "qzExPDFDoc.h"

#include "PDDocument.h"
#include "qzWidestrings.h"

TqzExPDFDocument::~TqzExPDFDocument() { LetLinkedControlsGo(); }

const TqzFontMap& TqzExPDFDocument::GetSystemFontList() {
    if (!FSystemFonts) FSystemFonts = BuildFontMap();
    return *FSystemFonts;
}

std::unique_ptr<TqzWideStringList> TqzExPDFDocument::ExtractTextFromPage(int32_t PageNo, bool WysiwygSpacing) {
    // Taken before the check, so that the check and the extraction share one hold.
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return nullptr;
    auto lines = std::make_unique<TqzWideStringList>();
    AppendPageText(*lines, PageNo, WysiwygSpacing);
    return lines;
}
