#pragma once
// Patterns named in a /Pattern resource dictionary. A tiling pattern is a
// content stream (the cell) repeated at fixed steps over the area it fills;
// a shading pattern paints its /Shading within what it fills.

#include "PDMatrix.h"
#include "qzObject.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TqzPDBaseObject;
class TqzPDDictionary;
class TqzPDDictResources;
class TqzPDDocumentServices;
class TqzPDResourceServices;

enum class TqzPatternType { ptTiling, ptShading };

class TqzPDPattern : public TqzObject {
public:
    // A tiling pattern for /PatternType 1, else a shading pattern; nullptr
    // when the object is neither a stream nor a dictionary. Nothing is owned.
    static std::unique_ptr<TqzPDPattern> MakePattern(TqzPDDocumentServices* ADoc, std::string_view ATag,
                                                     TqzPDBaseObject* ABaseObject);
    ~TqzPDPattern() override;

    virtual TqzPatternType GetPatternType() const = 0;
    const std::string& GetTag() const { return FTag; }
    void SetTag(std::string_view ATag) { FTag = ATag; }
    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }
    TqzPDDocumentServices* GetDocument() const { return FDoc; }
    // /Matrix: pattern space to the space of the page or form that uses the
    // pattern; the identity when missing or malformed.
    TqzPDMatrix GetMatrix() const;

protected:
    TqzPDPattern(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject);
    // The pattern's own dictionary (the stream's for a tiling pattern).
    TqzPDDictionary* Dict() const;

    TqzPDDocumentServices* FDoc;
    TqzPDBaseObject* FBaseObject;
    std::string FTag;
};

class TqzPDTilingPattern : public TqzPDPattern {
public:
    TqzPDTilingPattern(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject);
    ~TqzPDTilingPattern() override;

    TqzPatternType GetPatternType() const override { return TqzPatternType::ptTiling; }
    // 1 coloured (also when missing), 2 uncoloured.
    int32_t GetPaintType() const;
    // /BBox as x1 y1 x2 y2 with x1 <= x2 and y1 <= y2; none when missing or
    // not four finite numbers.
    std::optional<std::array<double, 4>> GetBBox() const;
    // /XStep and /YStep; 0 when missing or not a finite number.
    double GetCellXSpacing() const;
    double GetCellYSpacing() const;
    // The cell's /Resources, made on first use; without them, the resources
    // the pattern was found in (may be nullptr).
    TqzPDResourceServices* GetResources();
    void SetInheritedResources(TqzPDResourceServices* AResources) { FInherited = AResources; }

private:
    double Step(std::string_view AKey) const;
    std::unique_ptr<TqzPDDictResources> FResources;
    TqzPDResourceServices* FInherited = nullptr;
    bool FResourcesRead = false;
};

class TqzPDShaddingPattern : public TqzPDPattern {
public:
    TqzPDShaddingPattern(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject) : TqzPDPattern(ADoc, ABaseObject) {}
    TqzPatternType GetPatternType() const override { return TqzPatternType::ptShading; }
    // The pattern's /Shading dictionary or stream (not owned), or nullptr.
    TqzPDBaseObject* GetShading() const;
};
