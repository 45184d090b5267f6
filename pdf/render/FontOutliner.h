#pragma once
// Glyph outlines for the image device from the font processor: the embedded
// font file of a PDF font when it has one; else, for a font that is not one
// of the standard 14, the installed family its name names (found through
// the font map, then by fontconfig's match with its metric aliases); else an
// installed face standing in for it (the URW faces for the standard fonts
// and, chosen by the descriptor's flags, for fonts of no installed family).
// One processor is kept per PDF font for the outliner's life, so fonts are
// keyed by a serial number rather than by address (a font freed with a
// form's resources may be followed by another at the same address); the
// outliner serves one render on one thread. Fonts made from the same font
// dictionary (every page's resources make their own) share one face and its
// outlines, so a document's pages open each font file once.

#include "FontMap.h"
#include "GlyphOutliner.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

class TqzFontProcessor;
class TqzPDFont;

class TqzFontOutliner : public TqzGlyphOutliner {
public:
    TqzFontOutliner();
    ~TqzFontOutliner() override;
    TqzFontOutliner(const TqzFontOutliner&) = delete;
    TqzFontOutliner& operator=(const TqzFontOutliner&) = delete;

    bool Identify(TqzPDState& State, uint32_t Code, std::string_view CharName, uint64_t& FontKey,
                  uint32_t& Glyph) override;
    QPainterPath Outline(uint64_t FontKey, uint32_t Glyph) override;
    // The installed fonts by blank-free family name (not owned); nullptr,
    // the default, for the fonts the configuration in force lists. Faces
    // already chosen stay as they are.
    void SetFontList(const TqzFontMap* AFontList) { FFontList = AFontList; }
    const TqzFontMap* GetFontList() const { return FFontList; }
    // The installed family (and style) a font that brings no file of its own
    // is drawn with: its descriptor's font name, else its name, looked up in
    // the font map as it is, then cleaned (blanks, commas, plus and minus
    // signs, the first "PS" and the first "MT" removed; "Bold", "Italic" or
    // "Oblique" noted as style and removed), then matched by fontconfig.
    // Empty for the standard 14 fonts and when no installed family matches.
    struct TqzInstalledFamily {
        std::string Family;
        bool Bold = false;
        bool Italic = false;
    };
    TqzInstalledFamily InstalledFamilyOf(const TqzPDFont& AFont) const;
    // The face a font key draws with (nullptr when none), and whether it is
    // the font's own embedded file.
    TqzFontProcessor* GetProcessor(uint64_t FontKey, bool* AEmbedded = nullptr);

private:
    struct TqzFace {
        std::unique_ptr<TqzFontProcessor> Processor;  // nullptr: nothing to draw with
        bool Embedded = false;
        const void* Dict = nullptr;  // the font's dictionary and name, to tell a
        std::string Name;            // font apart from a later one at its address
        std::unordered_map<uint32_t, QPainterPath> Outlines;  // by glyph, as given out so far
        TqzFace();
        ~TqzFace();
        TqzFace(TqzFace&&) noexcept;
    };
    static QPainterPath MakeOutline(TqzFontProcessor& AProcessor, uint32_t Glyph);
    // The face of a font and its key (a serial number, never reused).
    TqzFace& FaceOf(TqzPDFont& AFont, uint64_t& AKey);

    std::map<uint64_t, TqzFace> FFaces;  // by key
    std::map<const TqzPDFont*, uint64_t> FKeys;
    // Dictionary, name, embedded file's object number and style flags.
    using TqzDictKey = std::tuple<const void*, std::string, uint32_t, int>;
    std::map<TqzDictKey, uint64_t> FDictKeys;
    uint64_t FNextKey = 1;
    const TqzFontMap* FFontList = nullptr;
};
