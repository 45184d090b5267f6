#pragma once
// The simple, single-byte font (Type1, MMType1, Type1C, Type3, TrueType and
// other subtypes) as read from a page: its encoding (base encoding and
// /Differences), its widths (/Widths or the standard-14 metrics), its
// descriptor values and its ToUnicode map, and what each byte of a shown
// string draws.

#include "PDFont.h"

#include <array>
#include <string>

class TqzPD8bitFont : public TqzPDFont {
public:
    TqzPD8bitFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag, std::string AName,
                  TqzPDFontType AFontType);

    int GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) override;
    double GetCharWidth(int32_t ACharCode) override { return GetWidth(ACharCode); }
    double GetWidth(int32_t ACode) const { return (ACode >= 0 && ACode < 256) ? FWidths[ACode] : 0; }
    // The glyph name of a code ("" when not encoded).
    const std::string& GetEncoding(int32_t AIndex) const;
    bool IsMacRomanEnc() const { return FUsesMacRomanEnc; }
    bool HasEncoding() const { return FHasEncoding; }
    bool HasDifferences() const { return FHasDifferences; }

    // The standard font a PDF font name stands for ("" when none), after
    // the alias table; AAlias receives the alias name the font is known by.
    static std::string StandardNameFor(std::string_view AName, std::string* AAlias = nullptr);

private:
    void ReadEncoding(bool AHasStandard, bool AStandardEmbedded, const class TqzBuiltInFont* AStandard);
    void ReadWidths(const class TqzBuiltInFont* AStandard);

    std::array<std::string, 256> FEncoding;
    bool FHasEncoding = false;
    bool FHasDifferences = false;
    bool FUsesMacRomanEnc = false;
    bool FIsZapf = false;
    bool FIsSymbolName = false;
    std::array<double, 256> FWidths{};
};
