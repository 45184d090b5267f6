#pragma once
// The simple, single-byte font (Type1, MMType1, Type1C, Type3, TrueType and
// other subtypes) as read from a page: its encoding (base encoding and
// /Differences), its widths (/Widths or the standard-14 metrics), its
// descriptor values and its ToUnicode map, and what each byte of a shown
// string draws.

#include "PDFont.h"

#include "PDBaseObject.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TqzFont;
class TqzFontProcessor;
class TqzPDStream;

class TqzPD8bitFont : public TqzPDFont {
public:
    TqzPD8bitFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag, std::string AName,
                  TqzPDFontType AFontType);

    // A font for writing text in the described standard or system font,
    // with the description's encoding; its font file, when it has one, is
    // embedded if it holds TrueType outlines.
    TqzPD8bitFont(TqzPDDocumentServices* ADoc, const TqzFont& AFont, std::string ATag);
    ~TqzPD8bitFont() override;

    // A new font read afresh from the same document and dictionary, with
    // the same tag, name and the type it was made as; the caller owns it.
    // A font made for writing that has no dictionary yet has nothing to
    // read: its clone is made again from the same description and tag.
    std::unique_ptr<TqzPD8bitFont> Clone() const;

    // Builds the descriptor, the embedded font file and the font
    // dictionary, numbered from the document's last object number and
    // appended to AObjects; nothing when the font has a dictionary.
    void CreateFontDict(std::vector<TqzPDObjectPtr>& AObjects);
    // A new indirect stream of the TrueType font file AFontFile, numbered
    // from ADoc's last object number and entered in its base document,
    // becomes ADescriptor's /FontFile2 (with /Length1); returns it.
    // nullptr, and nothing changed, for an empty file or a document
    // without a base document.
    static TqzPDStream* EmbedFontFile(TqzPDDocumentServices& ADoc, TqzPDDictionary& ADescriptor,
                                      std::span<const uint8_t> AFontFile);
    // Width of a text in points at the description's size, by the face
    // when there is one, by the written widths for a standard font, else
    // 0.75 of the screen's width of the text (pixels at 96 dpi to points).
    double GetWidth(std::u16string_view AText);
    // The size in points the font was made for, which GetWidth and the
    // character spacing are measured at.
    int32_t GetSize() const { return FSize; }
    // Height of a text in points: the face's vertical advance of its first
    // character, else 0.75 of the screen's height of the text.
    double GetHeight(std::u16string_view AText);
    // The character spacing that makes the written widths of the text
    // (bytes in the written encoding) fill its measured width; 0 for an
    // empty text.
    double GetPDFCharSpacing(std::string_view AText);
    // Advance per code in glyph-space units, as written into /Widths.
    double GetCharWidthWritten(int32_t ACode) const { return (ACode >= 0 && ACode < 256) ? FCharWidths[ACode] : 0; }
    const std::string& GetFontEncoding() const { return FFontEncoding; }
    bool WillEmbed() const { return !FEmbedBytes.empty(); }
    // The face measuring a system font (nullptr for a standard font).
    const TqzFontProcessor* GetFontProcessor() const { return FFontProcObj.get(); }

    int GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) override;
    double GetCharWidth(int32_t ACharCode) override { return GetWidth(ACharCode); }
    double GetWidth(int32_t ACode) const { return (ACode >= 0 && ACode < 256) ? FWidths[ACode] : 0; }
    // The glyph name of a code ("" when not encoded).
    const std::string& GetEncoding(int32_t AIndex) const;
    // The glyph name the devices are given with a code, as GetNextChar
    // gives it ("" for a code the font leaves unnamed, and outside 0..255).
    std::string GetCharName(int32_t ACode);
    // A simple font keeps no map from codes to glyph indices: nullptr.
    const std::vector<uint16_t>* GetCodeToGIDMap() const { return nullptr; }
    bool IsMacRomanEnc() const { return FUsesMacRomanEnc; }
    // True when GetNextChar gives a TrueType or other non-Type 1 font's
    // codes as the Unicode values of their glyph names rather than as bytes.
    bool CodeIsUnicode() const;
    bool HasEncoding() const { return FHasEncoding; }
    bool HasDifferences() const { return FHasDifferences; }

    // The standard font a PDF font name stands for ("" when none), after
    // the alias table; AAlias receives the alias name the font is known by.
    static std::string StandardNameFor(std::string_view AName, std::string* AAlias = nullptr);

private:
    void ReadEncoding(bool AHasStandard, bool AStandardEmbedded, const class TqzBuiltInFont* AStandard);
    void ReadWidths(const class TqzBuiltInFont* AStandard);

    // The Unicode value of the glyph name of code ACode, as GetNextChar
    // gives it, worked out the first time the code is shown.
    uint32_t NameUnicode(unsigned char ACode);

    std::array<std::string, 256> FEncoding;  // set by the constructors only
    // NameUnicode's values by code, where FNameUnicodeKnown is set: a page
    // shows the same few codes thousands of times.
    std::array<uint32_t, 256> FNameUnicode{};
    std::bitset<256> FNameUnicodeKnown;
    bool FHasEncoding = false;
    bool FHasDifferences = false;
    bool FUsesMacRomanEnc = false;
    bool FIsZapf = false;
    bool FIsSymbolName = false;
    std::array<double, 256> FWidths{};

    // Writing.
    std::array<double, 256> FCharWidths{};
    std::string FFontEncoding;
    std::unique_ptr<TqzFontProcessor> FFontProcObj;
    std::vector<uint8_t> FEmbedBytes;
    int32_t FFirstCharCode = 32, FLastCharCode = 255;
    int32_t FSize = 0;
    bool FStandard = false;  // written in a standard font's metrics
    TqzPDFontType FMadeAs = TqzPDFontType::UnknowType;  // the type given to the reading constructor
    std::unique_ptr<TqzFont> FMadeFrom;  // the description a font for writing was made from
};
