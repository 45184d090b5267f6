#pragma once
// The composite (Type0) font as read from a page: its descendant CIDFont,
// character collection, encoding CMap, CID widths (horizontal and vertical),
// CID-to-glyph map and ToUnicode map, and what each code of a shown string
// draws.

#include "PDBaseObject.h"
#include "PDFont.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class TqzFont;
class TqzFontProcessor;
class TqzPDCMap;
class TqzPDStream;

// One glyph from the shaper: its index in the face, its advance in
// glyph-space units (1000 per em) and, when ByCluster, the characters of
// its cluster it stands for (empty for the further glyphs of a cluster);
// without ByCluster the glyph stands for the text character at its
// position in the list.
struct TqzShapedGlyph {
    TqzShapedGlyph() = default;
    TqzShapedGlyph(uint16_t AGlyph, double AAdvance) : GlyphIndex(AGlyph), Advance(AAdvance) {}
    TqzShapedGlyph(uint16_t AGlyph, double AAdvance, std::u16string AChars)
        : GlyphIndex(AGlyph), Advance(AAdvance), Chars(std::move(AChars)), ByCluster(true) {}
    uint16_t GlyphIndex = 0;
    double Advance = 0;
    std::u16string Chars;
    bool ByCluster = false;
};

// Pixels at APixelsPerInch to points, to the nearest integer.
int32_t PixelsToPoints(double AValue, double APixelsPerInch = 96);

struct TCIDWidthExcep {
    uint16_t First = 0, Last = 0;
    double Width = 0;  // text space per unit of font size
};

struct TCIDWidthExcepV {
    uint16_t First = 0, Last = 0;
    double Height = 0, Vx = 0, Vy = 0;
};

struct TCIDWidths {
    double DefWidth = 1.0;
    double DefHeight = -1.0;
    double DefVY = 0.88;
    std::vector<TCIDWidthExcep> Exceps;
    std::vector<TCIDWidthExcepV> ExcepsV;
};

class TqzPDCIDFont : public TqzPDFont {
public:
    // Width entries beyond this many are dropped.
    static constexpr size_t kMaxWidthEntries = 1u << 20;

    TqzPDCIDFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag, std::string AName);
    // A font for writing Unicode text shaped against the described system
    // font (or standard font name). A description naming a font file (and
    // face) embeds a subset of that file when the font is updated.
    TqzPDCIDFont(TqzPDDocumentServices* ADoc, const TqzFont& AFont, std::string ATag);
    ~TqzPDCIDFont() override;

    // Records the glyphs of a shaped run once each, with the characters the
    // glyph stands for (the first ones met win).
    void ProcessUniscribe(std::u16string_view AText, std::span<const TqzShapedGlyph> AGlyphs);
    // Builds the Type0 dictionary, its descendant, the descriptor and the
    // ToUnicode stream, numbered from the document's last object number and
    // appended to AObjects; nothing when the font already has them.
    void CreateFontDict(std::vector<TqzPDObjectPtr>& AObjects);
    // Writes the ToUnicode map, the /W array and the embedded subset of the
    // glyphs used so far, replacing what an earlier call wrote.
    void Update();
    // Lets the record of the glyphs used go once the font is complete:
    // what Update wrote last stays as it is, and the font records and
    // writes nothing more.
    void FreeUnicribeList();
    // Glyphs recorded so far (0 once the record is let go).
    size_t UsedGlyphCount() const { return FUsed.size(); }
    // Text extents at the description's size (points): the face's width
    // (the sum of the rounded advances) and height (the vertical advance of
    // the first character); without a face 0.75 of the screen's extent.
    double GetWidth(std::u16string_view AText);
    double GetHeight(std::u16string_view AText);
    // The code content shows a glyph with: its CID in a CID-keyed CFF
    // face, else the glyph index itself.
    uint16_t GlyphCode(uint16_t AGlyph) const;
    // True when a subset of the font program goes into the file.
    bool WillEmbed() const { return !FEmbedFile.empty(); }
    const TqzFontProcessor* GetFontProcessor() const { return FFontProcObj.get(); }

    bool IsCIDFont() const override { return true; }
    TqzWritingMode WritingMode() const override;
    int GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) override;
    double GetCharWidth(int32_t ACharCode) override;

    const std::vector<uint16_t>& GetCIDToGID() const { return FCIDToGID; }
    const TqzPDCMap* GetCMap() const { return FCMap.get(); }
    const std::string& GetCollection() const { return FCollection; }
    // Whether the font's CIDs are taken for Unicode values where no map
    // tells their characters: those of the Adobe-Identity and Adobe-UCS
    // collections, which have no map of their own.
    bool ReadsCIDsAsUnicode() const {
        return FCollection == "Adobe-Identity-UCS2" || FCollection == "Adobe-UCS-UCS2";
    }
    const TCIDWidths& GetWidths() const { return FWidths; }
    // The horizontal advance of a CID.
    double WidthOf(uint16_t ACID) const;
    // The vertical advance of a CID.
    double HeightOf(uint16_t ACID) const;

private:
    void ReadWidths(TqzPDDictionary* ADescendant);
    void ReadVerticalWidths(TqzPDDictionary* ADescendant);

    std::unique_ptr<TqzPDCMap> FCMap;
    TCIDWidths FWidths;
    std::vector<uint16_t> FCIDToGID;
    std::string FCollection;
    // Advances by CID, built once the exception lists are long (NaN: default).
    std::vector<double> FWidthTable, FHeightTable;

    // Writing.
    struct TqzUsedGlyph {
        uint16_t Glyph;  // the code written (see GlyphCode)
        uint16_t GlyphIndex;
        double Width;
        std::u16string Unicode;
    };
    std::unique_ptr<TqzFontProcessor> FFontProcObj;
    std::vector<TqzUsedGlyph> FUsed;
    bool FUsedFreed = false;  // FreeUnicribeList was called
    TqzPDDictionary* FDescendant = nullptr;  // in the caller's objects
    TqzPDDictionary* FDescriptor = nullptr;  // in the caller's objects
    TqzPDStream* FToUnicodeStream = nullptr;
    TqzPDStream* FFontFileStream = nullptr;
    std::string FEmbedFile;
    int32_t FEmbedIndex = 0;
    bool FEmbedCFF = false;
    size_t FEmbeddedCount = 0;  // glyphs in the subset written last
};
