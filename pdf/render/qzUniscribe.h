#pragma once
// Shaping of Unicode text for writing: the text is split into runs of one
// bidi level and one script (FriBidi), the runs are put in visual order,
// and each is shaped (HarfBuzz) in the font asked for or, when that font
// lacks some of the run's characters, in the first installed font of the
// alphabetical screen-font list that has them all (fontconfig). Each run's
// glyphs go to a callback, in visual order within the run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzFont;

// Advance split into the space before the ink, the ink and the space after.
struct TqzABC {
    int32_t abcA = 0;
    int32_t abcB = 0;
    int32_t abcC = 0;
};

// One installed face that shaped glyphs come from; shared by every glyph
// of it, kept for the life of the process.
struct TqzShapingFace {
    std::string Family;
    std::string File;
    int32_t Index = 0;
    uint32_t UnitsPerEm = 1000;
};

class TqzGlyphInfo {
public:
    TqzGlyphInfo(uint16_t AID, int32_t AAdvWidth, TqzABC AABCWidth, int32_t APos, std::string AFontName)
        : FID(AID), FAdvWidth(AAdvWidth), FABCWidth(AABCWidth), FPosition(APos), FFontName(std::move(AFontName)) {}

    // The font's glyph index.
    uint16_t ID() const { return FID; }
    // The advance after shaping (kerning included), at the size the text
    // was shaped at.
    int32_t AdvWidth() const { return FAdvWidth; }
    TqzABC ABCWidth() const { return FABCWidth; }
    // Running number of the glyph in the whole text, from 0.
    int32_t Position() const { return FPosition; }
    // The family of the font that shaped the glyph.
    const std::string& FontName() const { return FFontName; }

    // Where the glyph is drawn relative to its pen position, same units.
    int32_t XOffset() const { return FXOffset; }
    int32_t YOffset() const { return FYOffset; }
    // The glyph's own advance in the font (no kerning), same units.
    int32_t NominalAdvance() const { return FNominalAdvance; }
    // The characters the glyph stands for: its cluster's text on the first
    // glyph of a cluster in logical order, empty on the others.
    const std::u16string& Chars() const { return FChars; }
    // The cluster's first UTF-16 index in the whole text.
    int32_t Cluster() const { return FCluster; }
    const std::shared_ptr<const TqzShapingFace>& Face() const { return FFace; }

    // Shapes AText in AFont (family, size and style); nothing for an empty
    // text or no callback. The callback receives each run's text, its index
    // in visual order, the run count, whether the run needed complex
    // shaping (right to left, or a script other than Latin, Greek, Cyrillic
    // and the shared characters), and its glyphs (which it may take). A run
    // no installed font can show is passed with no glyphs.
    using TqzScriptRunCallback = std::function<void(std::u16string_view ARunText, int32_t ARunIndex, int32_t ARunCount,
                                                    bool AIsComplex, std::vector<TqzGlyphInfo>& AGlyphs)>;
    static void StringAnalyze(std::u16string_view AText, const TqzFont& AFont,
                              const TqzScriptRunCallback& AScriptRunCallback);

private:
    friend struct TqzShaper;
    uint16_t FID;
    int32_t FAdvWidth;
    TqzABC FABCWidth;
    int32_t FPosition;
    std::string FFontName;
    int32_t FXOffset = 0, FYOffset = 0, FNominalAdvance = 0;
    std::u16string FChars;
    int32_t FCluster = 0;
    std::shared_ptr<const TqzShapingFace> FFace;
};

using TqzGlyphInfoList = std::vector<TqzGlyphInfo>;

// The families of the installed scalable fonts, alphabetical, without
// leading empty names or vertical-writing ("@") variants. Made on first use.
const std::vector<std::string>& ScreenFontList();
