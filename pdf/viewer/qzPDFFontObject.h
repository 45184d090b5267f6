#pragma once
// The component's view of the fonts a document uses: one object per engine
// font, read-only, and the list the component hands out.

#include "qzWatermark.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TqzPDFont;

class TqzPDFFont {
public:
    virtual ~TqzPDFFont() = default;
};

// What the document said of one of its fonts when the list was made. The
// engine's font belongs to the resources of a page, which a page edit
// (a field, a resource or a layer added, a page drawn on) makes anew and
// so frees: the object keeps its own copy of the values instead of the
// font, so it stays readable for as long as the list lives.
class TqzPDFFontObject : public TqzPDFFont {
public:
    // A copy of APDFont's values (all empty for nullptr).
    explicit TqzPDFFontObject(const TqzPDFont* APDFont);

    const std::u16string& GetFontName() const { return FFontName; }
    // "UnknowType", "Type1", "Type1C", ..., "CIDType2OT".
    const std::string& GetFontType() const { return FFontType; }
    const std::string& GetEncodingName() const { return FEncodingName; }
    const std::string& GetBaseFont() const { return FBaseFont; }
    bool GetIsBold() const { return FIsBold; }
    bool GetIsItalic() const { return FIsItalic; }
    TqzFontEmbedding GetEmbeddingType() const { return FEmbeddingType; }

private:
    std::u16string FFontName;
    std::string FFontType, FEncodingName, FBaseFont;
    bool FIsBold = false, FIsItalic = false;
    TqzFontEmbedding FEmbeddingType = TqzFontEmbedding::tfeNone;
};

class TqzPDFFontList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    // nullptr outside the list.
    TqzPDFFontObject* Get(int32_t Index) const {
        return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
    }
    void Add(std::unique_ptr<TqzPDFFontObject> AItem) { FItems.push_back(std::move(AItem)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TqzPDFFontObject>> FItems;
};
