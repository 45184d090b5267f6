#pragma once
// Glyph outlines for the image device from the font processor: the embedded
// font file of a PDF font when it has one, else an installed face standing
// in for it (the URW faces for the standard fonts, found by fontconfig).
// One processor is kept per PDF font for the outliner's life; the outliner
// serves one render on one thread.

#include "GlyphOutliner.h"

#include <map>
#include <memory>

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

private:
    struct TqzFace {
        std::unique_ptr<TqzFontProcessor> Processor;  // nullptr: nothing to draw with
        bool Embedded = false;
    };
    TqzFace& FaceOf(TqzPDFont& AFont);

    std::map<uint64_t, TqzFace> FFaces;  // by font key
};
