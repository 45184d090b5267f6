#pragma once
// The fonts that written text uses, one per face (composite fonts) or per
// description (simple fonts) for the whole document, so a font program and
// its dictionaries go into the file once however many pages and lines use
// it. Composite fonts collect the glyphs they are used with and are
// completed (widths, ToUnicode map, embedded subset) by Update, which the
// document runs before it saves.

#include "PDBaseObject.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class TqzFont;
class TqzPD8bitFont;
class TqzPDCIDFont;
class TqzPDDocumentServices;

class TqzPDWrittenFonts {
public:
    // ADoc numbers the fonts' objects and keeps them in its base document;
    // without one the objects stay here.
    explicit TqzPDWrittenFonts(TqzPDDocumentServices* ADoc);
    ~TqzPDWrittenFonts();
    TqzPDWrittenFonts(const TqzPDWrittenFonts&) = delete;
    TqzPDWrittenFonts& operator=(const TqzPDWrittenFonts&) = delete;

    // The composite font of the description's font file and face (or of
    // its family when it names no file), its dictionaries made on first use.
    TqzPDCIDFont& CompositeFont(const TqzFont& AFont);
    // The simple font of a description (name, style, encoding).
    TqzPD8bitFont& SimpleFont(const TqzFont& AFont);
    // Writes the glyph widths, ToUnicode maps and font subsets of every
    // composite font as far as it has been used.
    void Update();

private:
    void Store(std::vector<TqzPDObjectPtr>& AObjects);
    // The font in ASlot, made and its dictionaries stored when missing.
    template <class TFont>
    TFont& Made(std::unique_ptr<TFont>& ASlot, const TqzFont& AFont, size_t ANumber);

    TqzPDDocumentServices* FDoc;
    std::map<std::tuple<std::string, int32_t, uint8_t>, std::unique_ptr<TqzPDCIDFont>> FComposite;
    std::map<std::tuple<std::string, uint8_t, int>, std::unique_ptr<TqzPD8bitFont>> FSimple;
    std::vector<TqzPDObjectPtr> FOwnObjects;  // without a document
};
