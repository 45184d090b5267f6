#pragma once
// Glyph outlines for the image device from the font processor: the embedded
// font file of a PDF font when it has one; else, for a font that is not one
// of the standard 14, the installed family its name names (found through
// the font map, then by fontconfig's match with its metric aliases); else an
// installed face standing in for it (the URW faces for the standard fonts
// and, chosen by the descriptor's flags, for fonts of no installed family).
// The outliner serves one render at a time on one thread.
//
// Faces are shared by what they are made from: fonts with the same embedded
// file bytes (every page's resources make their own font objects, and two
// dictionaries may name one file) draw with one face and its outlines, and
// fonts without a file by the name and flags their stand-in is chosen by.
// What is kept is bounded by its bytes: past kMaxFaceBytes (font files,
// what FreeType makes of them, and outlines), the faces used longest ago
// go, except those of fonts still alive (the page being drawn holds its
// fonts). Bytes, not a count of faces: a document of small subsets keeps
// many, one whose every page brings a large file of its own keeps a few. A face that went
// and is needed again is made anew under a new key; keys are never reused,
// and the outlines a page picture took stay its own.

#include "FontMap.h"
#include "GlyphOutliner.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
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
    uint32_t UnicodeOfGlyph(uint64_t FontKey, uint32_t Glyph) override;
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
    // The face a font key draws with (nullptr when none, or when it went),
    // and whether it is the font's own embedded file.
    TqzFontProcessor* GetProcessor(uint64_t FontKey, bool* AEmbedded = nullptr);

    // Bytes of faces (font files and outlines) kept at most; faces of fonts
    // still alive stay beyond this. Room for some thirty subsets of 100 KB
    // or eighty of 20 KB.
    static constexpr size_t kMaxFaceBytes = size_t{4} << 20;
    void SetFaceLimit(size_t AMaxBytes);
    // What is kept now: faces, and their bytes as counted against the limit.
    size_t FaceCount() const { return FFaces.size(); }
    size_t FaceBytes() const { return FFaceBytes; }
    // Faces made so far (a face made anew counts again).
    uint64_t FacesMade() const { return FNextKey - 1; }

private:
    struct TqzFace {
        std::unique_ptr<TqzFontProcessor> Processor;  // nullptr: nothing to draw with
        bool Embedded = false;
        std::string Identity;  // what it was made from (its entry in FByIdentity)
        size_t Bytes = 0;      // counted against the byte limit
        uint64_t LastUse = 0;
        std::unordered_map<uint32_t, QPainterPath> Outlines;  // by glyph, as given out so far
        TqzFace();
        ~TqzFace();
        TqzFace(TqzFace&&) noexcept;
    };
    // A font met before, while it lives.
    struct TqzFontEntry {
        std::weak_ptr<const void> Lifetime;
        uint64_t Key = 0;
    };
    static QPainterPath MakeOutline(TqzFontProcessor& AProcessor, uint32_t Glyph);
    // The face of a font and its key, made when there is none.
    TqzFace& FaceOf(TqzPDFont& AFont, uint64_t& AKey);
    // A new face for AFont under AIdentity ("" for one shared with no font).
    TqzFace& MakeFace(TqzPDFont& AFont, std::string AIdentity, uint64_t& AKey);
    // AFont draws with the face of AFaceKey from now on.
    TqzFace& Bind(TqzPDFont& AFont, uint64_t AFaceKey, uint64_t& AKey);
    // Lets the faces used longest ago go while more than the limits are
    // kept; faces of live fonts stay.
    void Trim();

    std::map<uint64_t, TqzFace> FFaces;  // by key
    std::map<std::string, uint64_t> FByIdentity;
    std::unordered_map<const TqzPDFont*, TqzFontEntry> FFonts;
    size_t FFontsSwept = 0;  // FFonts' size after its last sweep
    size_t FFaceBytes = 0;
    size_t FMaxFaceBytes = kMaxFaceBytes;
    uint64_t FUseCount = 0;
    uint64_t FNextKey = 1;
    const TqzFontMap* FFontList = nullptr;
};
