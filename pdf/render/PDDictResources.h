#pragma once
// Resources over a /Resources dictionary: colour spaces, extended graphics
// states, fonts and patterns are built on first look-up and kept here, so
// the graphics state can borrow them for the whole render.

#include "PDDocumentServices.h"
#include "PDPattern.h"
#include "PDWriteTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TqzPDDictionary;
class TqzPDXObject;

class TqzPDDictResources : public TqzPDResourceServices {
public:
    // ADict may be nullptr (nothing is found then); it is not owned. Fonts
    // read their files and CMaps through ADoc.
    explicit TqzPDDictResources(TqzPDDictionary* ADict, TqzPDDocumentServices* ADoc = nullptr);
    ~TqzPDDictResources() override;

    TqzPDColorSpace* LookUpColorSpace(std::string_view Name) override;
    TqzPDGState* LookUpGState(std::string_view Name) override;
    TqzPDFont* LookUpFont(std::string_view Name) override;
    // Each look-up finds the sub-dictionary's entry of that name, else the
    // first element of the kind's list with that name (the elements added
    // with AddFont, AddColorSpace, AddExtGState and AddXObject among them;
    // an added XObject is found as its object).
    TqzPDBaseObject* LookUpXObject(std::string_view Name) override;
    TqzPDPattern* LookUpPattern(std::string_view Name) override;
    TqzPDBaseObject* LookUpShading(std::string_view Name) override { return Entry("Shading", Name); }
    TqzPDDictionary* GetDict() const { return FDict; }

    // ---- lists -------------------------------------------------------------
    // Each kind's list holds the elements of its sub-dictionary in
    // dictionary order (entries that make no element are left out), built
    // on first use, then what was added. By index: nullptr outside the list.
    // The elements are the ones the look-ups return and stay owned here.
    int32_t GetFontCount();
    TqzPDFont* GetFont(int32_t Index);
    int32_t GetXObjectCount();
    TqzPDXObject* GetXObject(int32_t Index);
    int32_t GetColorSpaceCount();
    TqzPDColorSpace* GetColorSpace(int32_t Index);
    int32_t GetGStateCount();
    TqzPDGState* GetGState(int32_t Index);
    // The font list (empty when there are no fonts).
    const std::vector<TqzPDFont*>& GetFontList();
    // The first font of the list whose PDF name (/BaseFont) is
    // APostScriptName; nullptr when none or without a dictionary.
    TqzPDFont* GetFontByName(std::string_view APostScriptName);
    // The fonts of another owner become this list (borrowed, not owned);
    // LookUpFont then finds a font by its tag in that list.
    void SetFontResource(const std::vector<TqzPDFont*>& AFontList);
    // Appended to the list, owned from now on; the index, -1 for nullptr.
    int32_t AddFont(std::unique_ptr<TqzPDFont> AFont);
    int32_t AddColorSpace(std::unique_ptr<TqzPDColorSpace> AColorSpace);
    int32_t AddExtGState(std::unique_ptr<TqzPDGState> AGState);
    // The index of an XObject over the same object when one is listed,
    // else AXObject appended; -1 for nullptr.
    int32_t AddXObject(std::unique_ptr<TqzPDXObject> AXObject);
    // Patterns are not listed: nothing is added, and the index is 0.
    int32_t AddPattern(std::unique_ptr<TqzPDPattern>) { return 0; }
    // A new resource name for the kind: "QV", the kind's part ("GS", "CS",
    // "Ptrn", "Shd", "Xbj", "Fnt", "ProS", "Prop") and a random number from
    // 0 to 2147483646 in decimal; not compared with the names in use.
    static std::string GetResourceName(TqzPDResourceType AType);
    // Every listed font is brought up to date (a composite font being
    // written rewrites its widths and Unicode map), then the font and
    // colour-space lists are dropped and built again from the dictionary on
    // next use. The elements the dictionary names stay alive (a page's
    // state may hold them); those added with AddFont and AddColorSpace,
    // which only the lists held, are freed. A list set by SetFontResource
    // is kept, and its fonts are not freed here.
    void Update();

private:
    template <class T>
    struct TList {
        std::vector<T*> Items;
        bool Built = false;
    };
    void BuildFonts();
    void BuildXObjects();
    void BuildColorSpaces();
    void BuildGStates();
    // The keys of the sub-dictionary ACategory, in order.
    std::vector<std::string> Keys(std::string_view ACategory) const;

    TList<TqzPDFont> FFontList;
    bool FFontsBorrowed = false;
    TList<TqzPDXObject> FXObjectList;
    TList<TqzPDColorSpace> FColorSpaceList;
    TList<TqzPDGState> FGStateList;
    std::vector<std::unique_ptr<TqzPDFont>> FAddedFonts;
    std::vector<std::unique_ptr<TqzPDColorSpace>> FAddedColorSpaces;
    std::vector<std::unique_ptr<TqzPDGState>> FAddedGStates;
    std::vector<std::unique_ptr<TqzPDXObject>> FXObjects;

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

// The resources element under the name the rest of the engine knows it by.
using TqzPDResource = TqzPDDictResources;
