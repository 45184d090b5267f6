#pragma once
// Resources over a /Resources dictionary: colour spaces, extended graphics
// states, fonts and patterns are built on first look-up and kept here, so
// the graphics state can borrow them for the whole render.

#include "PDDocumentServices.h"

#include <map>
#include <memory>
#include <string>

class TqzPDDictionary;

class TqzPDDictResources : public TqzPDResourceServices {
public:
    // ADict may be nullptr (nothing is found then); it is not owned. Fonts
    // read their files and CMaps through ADoc.
    explicit TqzPDDictResources(TqzPDDictionary* ADict, TqzPDDocumentServices* ADoc = nullptr);
    ~TqzPDDictResources() override;

    TqzPDColorSpace* LookUpColorSpace(std::string_view Name) override;
    TqzPDGState* LookUpGState(std::string_view Name) override;
    TqzPDFont* LookUpFont(std::string_view Name) override;
    TqzPDBaseObject* LookUpXObject(std::string_view Name) override { return Entry("XObject", Name); }
    TqzPDPattern* LookUpPattern(std::string_view Name) override;
    TqzPDBaseObject* LookUpShading(std::string_view Name) override { return Entry("Shading", Name); }
    TqzPDDictionary* GetDict() const { return FDict; }

private:
    // The entry Name of the sub-dictionary ACategory, or nullptr.
    TqzPDBaseObject* Entry(std::string_view ACategory, std::string_view Name);

    TqzPDDictionary* FDict;
    TqzPDDocumentServices* FDoc;
    std::map<std::string, std::unique_ptr<TqzPDColorSpace>, std::less<>> FColorSpaces;
    std::map<std::string, std::unique_ptr<TqzPDGState>, std::less<>> FGStates;
    std::map<std::string, std::unique_ptr<TqzPDFont>, std::less<>> FFonts;
    std::map<std::string, std::unique_ptr<TqzPDPattern>, std::less<>> FPatterns;
};
