#pragma once
// The engine's gateway to font files over FreeType: descriptor metrics of a
// face (names, ascent, descent, box, cap height, stem, italic angle, flags,
// per-code widths), text extents, glyph outlines as point lists, and the
// font's bytes. One face is kept open per processor; a processor is used on
// one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Outline commands, each a code followed by its coordinates: 1 move to
// (x, y), 2 line to (x, y), 3 conic (control, end), 4 cubic (control 1,
// control 2, end). Points at the processor's size and 72 dpi, y downwards.
using TqzPointsList = std::vector<double>;

namespace fperr {
constexpr uint8_t kOk = 0;
constexpr uint8_t kNoFontData = 24;
constexpr uint8_t kNoGlyph = 25;
constexpr uint8_t kNotOutline = 26;
constexpr uint8_t kBadFace = 27;
constexpr uint8_t kNoLibrary = 33;
}  // namespace fperr

enum class TqzGlyphKind { gkCharCode = 0, gkGlyphIndex = 1, gkGlyphName = 2 };

// The kinds of character map a simple font's glyphs are looked up in:
// Unicode, Apple Roman (1,0), the Windows symbol map (3,0), and the
// encoding built into a Type 1 or CFF font program.
enum class TqzCharMapKind { cmUnicode, cmMacRoman, cmSymbol, cmBuiltIn };

struct TqzGlyphOutline {
    TqzPointsList Points;
    bool EvenOdd = false;
    bool ReverseFill = false;
    double AdvanceX = 0;  // points at the size
    double AdvanceY = 0;
};

// The file and face index of an installed font found by fontconfig
// (family, bold, italic); false when the match is not of that family or
// its metric alias. Families compare as fontconfig compares them, without
// case and blanks ("DejaVuSans" is DejaVu Sans).
bool FindSystemFontFile(std::string_view AFamily, bool ABold, bool AItalic, std::string& AFile, int32_t& AIndex);

class TqzFontProcessor {
public:
    // A face of a font file; metrics are computed at once.
    TqzFontProcessor(const std::string& AFontFileName, uint8_t& AError, uint32_t ASize, uint32_t AHorzRes = 72,
                     uint32_t AVertRes = 72, int32_t AFaceIndex = 0);
    // Face 0 of font bytes held in memory; no metrics (for outlining).
    TqzFontProcessor(std::vector<uint8_t> AFontBytes, uint8_t& AError, uint32_t ASize, uint32_t AHorzRes = 72,
                     uint32_t AVertRes = 72);
    // An installed font found by fontconfig (family, bold, italic), with
    // metrics; AError is kNoFontData when nothing of that family is found.
    static std::unique_ptr<TqzFontProcessor> FromSystemFont(std::string_view AFamily, bool ABold, bool AItalic,
                                                            uint32_t ASize, uint8_t& AError);
    ~TqzFontProcessor();
    TqzFontProcessor(const TqzFontProcessor&) = delete;
    TqzFontProcessor& operator=(const TqzFontProcessor&) = delete;

    // Sum of the horizontal advances (each rounded) at the size.
    double GetTextWidth(std::u16string_view AText);
    // Vertical advance of the first character (0 for none).
    double GetTextHeight(std::u16string_view AText);
    // The character-map encoding tried for outlines by code (FreeType tag;
    // 0 = any map).
    void SetEncodingType(uint32_t ATag) { FEncodingType = ATag; }
    void SetUseKerning(bool AValue) { FUseKerning = AValue; }

    // The outline of one glyph at ASize points, found by code, glyph index
    // or name (AKind); returns an error code of fperr.
    uint8_t DecomposeOutlineGlyph(uint32_t ACharCode, uint32_t AGlyphIndex, TqzGlyphKind AKind,
                                  TqzGlyphOutline& AOut, uint32_t ASize, std::string_view AGlyphName = {});
    // Outlines one glyph at the pen position (X, Y), shifts its points there,
    // hands it to ACallback and returns the pen moved by the advance. With
    // AUseKerning the kerning between the glyph drawn before and this one
    // moves the glyph and the pen with it, so the glyphs after it keep
    // their distance.
    using TqzOutlineCallback = std::function<void(const TqzGlyphOutline&)>;
    uint8_t DrawGlyph(uint32_t AValue, TqzGlyphKind AKind, std::string_view AGlyphName, uint32_t ASize,
                      const TqzOutlineCallback& ACallback, bool AUseKerning, double& X, double Y);

    // The string outliners: each glyph's outline goes to ACallback with
    // AUserData, its reverse-fill and even-odd flags and its advance (y,
    // then x), shifted to the pen, which then moves on by the advance.
    // Both return at once with 0 for an empty text, else the error code of
    // the last glyph (a glyph that fails is not handed over and does not
    // advance the pen).
    using TqzPlainOutlineCallback = void (*)(void* AUserData, const TqzPointsList& APoints, bool AReverseFill,
                                             bool AEvenOdd, double AdvanceY, double AdvanceX);
    // Every character of AText by code (kind 0) or glyph index (kind 1),
    // or the whole text as one glyph name (kind 2), at the pen's x that
    // carries over from call to call (GetNextXPos), with kerning between
    // neighbouring glyphs when AUseKerning.
    uint8_t DecomposeOutlineGlyph(std::u16string_view AText, uint32_t ASize, TqzGlyphKind AKind,
                                  TqzPlainOutlineCallback ACallback, void* AUserData, bool AUseKerning);
    // Every character of AText by code, at the pen (X, Y), which is
    // returned moved by the advances.
    uint8_t DecomposeOutlineGlyph(std::u16string_view AText, uint32_t ASize, TqzPlainOutlineCallback ACallback,
                                  void* AUserData, double& X, double& Y);
    double GetNextXPos() const { return FNextXPos; }

    // The advance of the glyph of a character code in 1000-unit glyph space
    // (-1 when the face has no glyph for it).
    double AdvanceOfCode(uint32_t ACode);
    // The horizontal advance of a glyph index in ems, unrounded (NaN when
    // the glyph cannot be loaded).
    double GlyphAdvance(uint32_t AGlyphIndex);
    // The face's design units per em (0 without a scalable face).
    uint32_t FaceUnitsPerEm() const;
    // The name of a glyph index ("" when the face keeps no names).
    std::string GlyphName(uint32_t AGlyphIndex) const;
    // True when the face holds TrueType (quadratic) outlines.
    bool HasTrueTypeOutlines() const;
    // The glyph of a character code by the face's maps (0 when none).
    uint32_t GlyphOfCode(uint32_t ACode, bool AOnlyEncodingType);
    // True when the face has a character map of that kind.
    bool HasCharMap(TqzCharMapKind AKind) const;
    // The glyph of a code in the face's map of that kind (0 when the face
    // has no such map or the map lacks the code).
    uint32_t GlyphInCharMap(TqzCharMapKind AKind, uint32_t ACode);
    // The lowest Unicode value the face's Unicode map sends to the glyph (0
    // when none does); the map is read once.
    uint32_t UnicodeOfGlyph(uint32_t AGlyphIndex);
    // The glyph of a glyph name (0 when the face keeps no names or lacks it).
    uint32_t GlyphOfName(std::string_view AName) const;

    uint32_t GetFlag() const { return FFlag; }
    const std::vector<double>& GetGlyphWidths() const { return FGlyphWidths; }
    int32_t GetFirstCharCode() const { return FFirstCharCode; }
    int32_t GetLastCharCode() const { return FLastCharCode; }
    double GetAscent() const { return FAscent; }
    // Character maps of the face.
    int32_t GetCharacterMapCount() const { return FCharMapCount; }
    double GetDescent() const { return FDescent; }
    int32_t GetFaceCount() const { return FFaceCount; }
    int32_t GetGlyphCount() const { return FGlyphCount; }
    const std::string& GetFamilyName() const { return FFamilyName; }
    const std::string& GetPostscriptName() const { return FpsName; }
    const std::string& GetStyleName() const { return FstyleName; }
    // xMin, yMin, xMax, yMax in 1000-unit glyph space.
    const std::array<double, 4>& GetGlobalBBox() const { return FBBox; }
    double GetLeading() const { return FLeading; }
    double GetUnderscorePosition() const { return FunderscorePosition; }
    double GetUnderscoreSize() const { return FunderscoreSize; }
    double GetUnitsPerEm() const { return FunitsPerEm; }
    uint32_t GetHorzRes() const { return FHorzRes; }
    uint32_t GetVertRes() const { return FVertRes; }
    double GetCapHeight() const { return FCapHeight; }
    double GetStemV() const { return FStemV; }
    int32_t GetMaxWidth() const { return FMaxWidth; }
    // The face's average advance in 1000-unit glyph space, as its OS/2
    // table gives it (0 for faces without one).
    double GetAvgWidth() const { return FAvgWidth; }
    int32_t GetItalicAngle() const { return FItalicAngle; }
    const std::string& GetFontFileName() const { return FFontFileName; }
    int32_t GetFaceIndex() const { return FFaceIndex; }
    // True when the face's outlines are CFF (an OpenType font with a CFF
    // table, or a bare CFF program).
    bool HasCFFOutlines() const;
    // The CID of a glyph index in a CID-keyed CFF face; the glyph index
    // itself for any other face.
    uint32_t GlyphToCID(uint32_t AGlyphIndex) const;
    // The font's bytes (read from the file when the processor was made from one).
    std::vector<uint8_t> GetFontStream() const;
    // The font bytes the processor holds in memory (empty when it reads a file).
    std::span<const uint8_t> HeldFontBytes() const { return FFontStreamArray; }

private:
    TqzFontProcessor(uint32_t ASize, uint32_t AHorzRes, uint32_t AVertRes);
    uint8_t InitLibrary();
    uint8_t LoadFace(int32_t AIndex);
    void ComputeMetrics();
    uint8_t SetSize(uint32_t ASize);

    struct TqzFreeType;
    std::unique_ptr<TqzFreeType> FFT;  // library and face
    double FAscent = 0, FDescent = 0;
    int32_t FFaceCount = 0;
    std::string FFontFileName, FFamilyName;
    std::vector<uint8_t> FFontStreamArray;
    std::array<double, 4> FBBox{0, 0, 0, 0};
    int32_t FGlyphCount = 0;
    double FLeading = 0;
    bool FUseKerning = false;
    std::string FpsName, FstyleName;
    double FunderscorePosition = 0, FunderscoreSize = 0;
    double FunitsPerEm = 0;
    uint32_t FEncodingType = 0;
    uint32_t FPreviousGlyphIndex = 0;
    std::vector<double> FGlyphWidths;
    int32_t FFirstCharCode = 0, FLastCharCode = 0;
    uint32_t FHorzRes, FVertRes;
    double FCapHeight = 0, FStemV = 0;
    int32_t FMaxWidth = 0;
    double FAvgWidth = 0;
    int32_t FCharMapCount = 0;
    int32_t FItalicAngle = 0;
    uint32_t FFlag = 0;
    uint32_t FFontSize;
    uint32_t FSizeSet = 0;  // the size the face is set to (0: none)
    double FKerningValue = 0;
    double FNextXPos = 0;  // pen of the string outliner by kind
    int32_t FFaceIndex = 0;
    std::optional<std::unordered_map<uint32_t, uint32_t>> FUnicodeOfGlyph;  // glyph -> character, once read
};
