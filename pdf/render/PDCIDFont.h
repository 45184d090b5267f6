#pragma once
// The composite (Type0) font as read from a page: its descendant CIDFont,
// character collection, encoding CMap, CID widths (horizontal and vertical),
// CID-to-glyph map and ToUnicode map, and what each code of a shown string
// draws.

#include "PDFont.h"

#include <memory>
#include <vector>

class TqzPDCMap;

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
    ~TqzPDCIDFont() override;

    bool IsCIDFont() const override { return true; }
    TqzWritingMode WritingMode() const override;
    int GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) override;
    double GetCharWidth(int32_t ACharCode) override;

    const std::vector<uint16_t>& GetCIDToGID() const { return FCIDToGID; }
    const TqzPDCMap* GetCMap() const { return FCMap.get(); }
    const std::string& GetCollection() const { return FCollection; }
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
};
