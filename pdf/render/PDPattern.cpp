/*
 * Turns a pattern resource entry into an object and reads its properties from the dictionary
 * behind it. MakePattern chooses the class; the getters then look their keys up again on each
 * call, so a tiling pattern's own resources are the one looked-up value that is kept. A missing or
 * unusable value gives a default.
 */
#include "PDPattern.h"

#include "PDArray.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDForm.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "PDValues.h"

#include <algorithm>
#include <cmath>

namespace {

// A stream is tried first and answers with its dictionary, so the getters serve both forms of
// pattern alike.
TqzPDDictionary* DictOf(TqzPDBaseObject* AObject) {
    if (auto* stream = PDAs<TqzPDStream>(AObject)) return stream->GetDict();
    return PDAs<TqzPDDictionary>(AObject);
}

}  // namespace

TqzPDPattern::TqzPDPattern(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject)
    : FDoc(ADoc), FBaseObject(ABaseObject) {}

TqzPDPattern::~TqzPDPattern() = default;

std::unique_ptr<TqzPDPattern> TqzPDPattern::MakePattern(TqzPDDocumentServices* ADoc, std::string_view ATag,
                                                        TqzPDBaseObject* ABaseObject) {
    TqzPDDictionary* dict = DictOf(ABaseObject);
    if (!dict) return nullptr;
    double type = 0;
    std::unique_ptr<TqzPDPattern> pattern;
    // Only a stream can carry a cell; a tiling type on a plain dictionary is
    // not a tiling pattern.
    if (PDNumberValue(dict->LookUp("PatternType"), type) && type == 1 && PDAs<TqzPDStream>(ABaseObject))
        pattern = std::make_unique<TqzPDTilingPattern>(ADoc, ABaseObject);
    else
        pattern = std::make_unique<TqzPDShaddingPattern>(ADoc, ABaseObject);
    pattern->SetTag(ATag);
    return pattern;
}

TqzPDDictionary* TqzPDPattern::Dict() const { return DictOf(FBaseObject); }

TqzPDMatrix TqzPDPattern::GetMatrix() const {
    TqzPDDictionary* dict = Dict();
    const TqzPDMatrix m = dict ? TqzPDMatrix(dict->LookUp("Matrix")) : TqzPDMatrix();
    // One infinite or NaN entry would spoil the coordinates mapped through it, so it discards the
    // whole matrix.
    for (double v : {m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy()})
        if (!std::isfinite(v)) return TqzPDMatrix();
    return m;
}

TqzPDBaseObject* TqzPDShaddingPattern::GetShading() const {
    TqzPDDictionary* dict = Dict();
    return dict ? dict->LookUp("Shading") : nullptr;
}

TqzPDTilingPattern::TqzPDTilingPattern(TqzPDDocumentServices* ADoc, TqzPDBaseObject* ABaseObject)
    : TqzPDPattern(ADoc, ABaseObject) {}

// Defined here because the header only declares TqzPDDictResources, and deleting FResources needs
// the full type.
TqzPDTilingPattern::~TqzPDTilingPattern() = default;

int32_t TqzPDTilingPattern::GetPaintType() const {
    double v = 1;
    TqzPDDictionary* dict = Dict();
    if (!dict || !PDNumberValue(dict->LookUp("PaintType"), v)) return 1;
    return v == 2 ? 2 : 1;
}

std::optional<std::array<double, 4>> TqzPDTilingPattern::GetBBox() const { return ReadBBox(Dict()); }

double TqzPDTilingPattern::Step(std::string_view AKey) const {
    double v = 0;
    TqzPDDictionary* dict = Dict();
    // The sign is kept, so a negative step comes back negative; a caller must handle 0 before
    // dividing by it or looping with it.
    if (!dict || !PDNumberValue(dict->LookUp(AKey), v) || !std::isfinite(v)) return 0;
    return v;
}

double TqzPDTilingPattern::GetCellXSpacing() const { return Step("XStep"); }

double TqzPDTilingPattern::GetCellYSpacing() const { return Step("YStep"); }

TqzPDResourceServices* TqzPDTilingPattern::GetResources() {
    // The flag records that the lookup was made even if it found nothing, so the dictionary is
    // searched once. FInherited is read on each call and may be set later.
    if (!FResourcesRead) {
        FResourcesRead = true;
        TqzPDDictionary* dict = Dict();
        auto* own = dict ? dict->DictEntry("Resources") : nullptr;
        if (own) FResources = std::make_unique<TqzPDDictResources>(own, FDoc);
    }
    if (FResources) return FResources.get();
    return FInherited;
}
