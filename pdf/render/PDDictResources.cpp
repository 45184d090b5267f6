#include "PDDictResources.h"

#include "PDColorSpace.h"
#include "PDDictionary.h"
#include "PDFont.h"
#include "PDGState.h"
#include "PDPattern.h"

TqzPDDictResources::TqzPDDictResources(TqzPDDictionary* ADict, TqzPDDocumentServices* ADoc)
    : FDict(ADict), FDoc(ADoc) {}

TqzPDDictResources::~TqzPDDictResources() = default;

TqzPDBaseObject* TqzPDDictResources::Entry(std::string_view ACategory, std::string_view Name) {
    if (!FDict) return nullptr;
    TqzPDBaseObject* category = FDict->LookUp(ACategory);
    if (!category || !category->IsDict()) return nullptr;
    return static_cast<TqzPDDictionary*>(category)->LookUp(Name);
}

TqzPDColorSpace* TqzPDDictResources::LookUpColorSpace(std::string_view Name) {
    if (auto it = FColorSpaces.find(Name); it != FColorSpaces.end()) return it->second.get();
    auto space = TqzPDColorSpace::MakeColorSpace(Entry("ColorSpace", Name), Name);
    TqzPDColorSpace* result = space.get();
    FColorSpaces.emplace(std::string(Name), std::move(space));  // a miss is remembered too
    return result;
}

TqzPDGState* TqzPDDictResources::LookUpGState(std::string_view Name) {
    if (auto it = FGStates.find(Name); it != FGStates.end()) return it->second.get();
    TqzPDBaseObject* dict = Entry("ExtGState", Name);
    auto gs = dict && dict->IsDict() ? std::make_unique<TqzPDGState>(dict, Name) : nullptr;
    TqzPDGState* result = gs.get();
    FGStates.emplace(std::string(Name), std::move(gs));
    return result;
}

TqzPDFont* TqzPDDictResources::LookUpFont(std::string_view Name) {
    if (auto it = FFonts.find(Name); it != FFonts.end()) return it->second.get();
    TqzPDBaseObject* dict = Entry("Font", Name);
    auto font = dict && dict->IsDict() ? TqzPDFont::MakeFont(FDoc, Name, static_cast<TqzPDDictionary*>(dict)) : nullptr;
    TqzPDFont* result = font.get();
    FFonts.emplace(std::string(Name), std::move(font));
    return result;
}

TqzPDPattern* TqzPDDictResources::LookUpPattern(std::string_view Name) {
    if (auto it = FPatterns.find(Name); it != FPatterns.end()) return it->second.get();
    auto pattern = TqzPDPattern::MakePattern(FDoc, Name, Entry("Pattern", Name));
    if (auto* tiling = dynamic_cast<TqzPDTilingPattern*>(pattern.get())) tiling->SetInheritedResources(this);
    TqzPDPattern* result = pattern.get();
    FPatterns.emplace(std::string(Name), std::move(pattern));
    return result;
}
