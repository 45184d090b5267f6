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

// Over an engine font that the document's pages own: valid while the
// document that made it stays loaded.
class TqzPDFFontObject : public TqzPDFFont {
public:
    explicit TqzPDFFontObject(TqzPDFont* APDFont) : FPDFont(APDFont) {}

    std::u16string GetFontName() const;
    // "UnknowType", "Type1", "Type1C", ..., "CIDType2OT".
    std::string GetFontType() const;
    std::string GetEncodingName() const;
    std::string GetBaseFont() const;
    bool GetIsBold() const;
    bool GetIsItalic() const;
    TqzFontEmbedding GetEmbeddingType() const;
    TqzPDFont* GetPDFont() const { return FPDFont; }

private:
    TqzPDFont* FPDFont;
};

class TqzPDFFontList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    // nullptr outside the list.
    TqzPDFFontObject* Get(int32_t Index) const {
        return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
    }
    void Add(std::unique_ptr<TqzPDFFontObject> AItem) { FItems.push_back(std::move(AItem)); }

private:
    std::vector<std::unique_ptr<TqzPDFFontObject>> FItems;
};
