/*
 * Resolves resource names to colour spaces, graphics states, fonts, XObjects and patterns through
 * the sub-dictionaries of one resource dictionary, and lists all of these but patterns by index. A
 * look-up builds an object from its entry once and keeps it in an owning map; the Build methods
 * pass the dictionary's keys through the look-ups, so both routes hand out the same objects.
 * XObjects differ: their look-up returns the raw object, and FXObjects owns the wrappers. Added
 * elements have owning vectors of their own and are reached by name only when the dictionary
 * yields nothing. Look-ups do not build a list; counting, indexing and adding to one do.
 */
#include "PDDictResources.h"

#include "PDCIDFont.h"

#include "PDColorSpace.h"
#include "PDDictionary.h"
#include "PDFont.h"
#include "PDGState.h"
#include "PDPattern.h"
#include "PDXObject.h"

#include <algorithm>
#include <random>

TqzPDDictResources::TqzPDDictResources(TqzPDDictionary* ADict, TqzPDDocumentServices* ADoc)
    : FDict(ADict), FDoc(ADoc) {}

// Defaulted here and not in the header, because the owning pointers need complete element types to
// delete them and the header only forward-declares TqzPDXObject.
TqzPDDictResources::~TqzPDDictResources() = default;

// Does two steps, category then name, and keeps nothing. A category that is absent or not a
// dictionary gives nullptr, so the cast is reached only for a real dictionary.
TqzPDBaseObject* TqzPDDictResources::Entry(std::string_view ACategory, std::string_view Name) {
    if (!FDict) return nullptr;
    TqzPDBaseObject* category = FDict->LookUp(ACategory);
    if (!category || !category->IsDict()) return nullptr;
    return static_cast<TqzPDDictionary*>(category)->LookUp(Name);
}

// The first element of the list that the name matches, nullptr for none:
// the elements the dictionary made come first, then those added.
namespace {
template <class T, class Match>
T* FirstNamed(const std::vector<T*>& AItems, Match AMatches) {
    // Null items are skipped because a list handed to SetFontResource is taken over unchecked.
    for (T* item : AItems)
        if (item && AMatches(*item)) return item;
    return nullptr;
}
}  // namespace

// The map compares string_view keys directly, so a std::string is made only on the first request
// for a name. A remembered miss still goes on to the list, which lets a colour space added later
// be found.
TqzPDColorSpace* TqzPDDictResources::LookUpColorSpace(std::string_view Name) {
    TqzPDColorSpace* result = nullptr;
    if (auto it = FColorSpaces.find(Name); it != FColorSpaces.end()) {
        result = it->second.get();
    } else {
        auto space = TqzPDColorSpace::MakeColorSpace(Entry("ColorSpace", Name), Name);
        // The raw pointer is taken before the move empties space; it stays valid because the map
        // owns the heap object from then on.
        result = space.get();
        FColorSpaces.emplace(std::string(Name), std::move(space));  // a miss is remembered too
    }
    if (result) return result;
    return FirstNamed(FColorSpaceList.Items, [Name](const TqzPDColorSpace& s) { return s.IsName(Name); });
}

TqzPDGState* TqzPDDictResources::LookUpGState(std::string_view Name) {
    TqzPDGState* result = nullptr;
    if (auto it = FGStates.find(Name); it != FGStates.end()) {
        result = it->second.get();
    } else {
        TqzPDBaseObject* dict = Entry("ExtGState", Name);
        // An entry that is not a dictionary is stored as null, so it is not examined again and the
        // search falls through to the listed states.
        auto gs = dict && dict->IsDict() ? std::make_unique<TqzPDGState>(dict, Name) : nullptr;
        result = gs.get();
        FGStates.emplace(std::string(Name), std::move(gs));
    }
    if (result) return result;
    return FirstNamed(FGStateList.Items, [Name](const TqzPDGState& g) { return g.GetTag() == Name; });
}

TqzPDFont* TqzPDDictResources::LookUpFont(std::string_view Name) {
    // With borrowed fonts neither the dictionary nor FFonts is consulted, even when they hold a
    // font of this name.
    if (FFontsBorrowed) return FirstNamed(FFontList.Items, [Name](const TqzPDFont& f) { return f.Matches(Name); });
    TqzPDFont* result = nullptr;
    if (auto it = FFonts.find(Name); it != FFonts.end()) {
        result = it->second.get();
    } else {
        TqzPDBaseObject* dict = Entry("Font", Name);
        auto font =
            dict && dict->IsDict() ? TqzPDFont::MakeFont(FDoc, Name, static_cast<TqzPDDictionary*>(dict)) : nullptr;
        result = font.get();
        FFonts.emplace(std::string(Name), std::move(font));
    }
    if (result) return result;
    return FirstNamed(FFontList.Items, [Name](const TqzPDFont& f) { return f.Matches(Name); });
}

TqzPDBaseObject* TqzPDDictResources::LookUpXObject(std::string_view Name) {
    // The dictionary entry wins over an added XObject of the same name. BuildXObjects relies on
    // this to get the raw object it wraps.
    if (TqzPDBaseObject* entry = Entry("XObject", Name)) return entry;
    TqzPDXObject* added = FirstNamed(FXObjectList.Items, [Name](const TqzPDXObject& x) { return x.IsName(Name); });
    return added ? added->GetBaseObject() : nullptr;
}

TqzPDPattern* TqzPDDictResources::LookUpPattern(std::string_view Name) {
    if (auto it = FPatterns.find(Name); it != FPatterns.end()) return it->second.get();
    auto pattern = TqzPDPattern::MakePattern(FDoc, Name, Entry("Pattern", Name));
    // A tiling pattern receives a plain pointer to these resources. The pattern is owned by
    // FPatterns, so it does not outlive them through this map. A null pattern passes the cast as
    // null and is remembered below.
    if (auto* tiling = dynamic_cast<TqzPDTilingPattern*>(pattern.get())) tiling->SetInheritedResources(this);
    TqzPDPattern* result = pattern.get();
    FPatterns.emplace(std::string(Name), std::move(pattern));
    return result;
}

// Returns copies of the keys, so the build loops do not walk the dictionary while look-ups create
// objects from it.
std::vector<std::string> TqzPDDictResources::Keys(std::string_view ACategory) const {
    std::vector<std::string> keys;
    TqzPDBaseObject* category = FDict ? FDict->LookUp(ACategory) : nullptr;
    if (!category || !category->IsDict()) return keys;
    auto* dict = static_cast<TqzPDDictionary*>(category);
    for (int32_t i = 0; i < dict->GetLength(); ++i) keys.push_back(dict->GetKey(i));
    return keys;
}

namespace {
template <class T>
T* At(const std::vector<T*>& AItems, int32_t Index) {
    // A list of three answers 0 to 2; -1 and 3 give nullptr.
    return Index >= 0 && static_cast<size_t>(Index) < AItems.size() ? AItems[static_cast<size_t>(Index)] : nullptr;
}

// AItems gets the plain pointer and AOwned the ownership, so the two must be cleared together.
// Appending to a list of three returns index 3.
template <class T>
int32_t Append(std::vector<T*>& AItems, std::vector<std::unique_ptr<T>>& AOwned, std::unique_ptr<T> AItem) {
    if (!AItem) return -1;
    AItems.push_back(AItem.get());
    AOwned.push_back(std::move(AItem));
    return static_cast<int32_t>(AItems.size()) - 1;
}
}  // namespace

// The list borrows from FFonts, which LookUpFont fills. After Update has dropped the list, a
// rebuild therefore picks up the same font objects again.
void TqzPDDictResources::BuildFonts() {
    if (FFontList.Built) return;
    FFontList.Built = true;
    for (const std::string& key : Keys("Font"))
        if (TqzPDFont* font = LookUpFont(key)) FFontList.Items.push_back(font);
}

void TqzPDDictResources::BuildXObjects() {
    if (FXObjectList.Built) return;
    // Set before the loop because MakeXObject is given this object: a request for the list during
    // the build sees the part made so far instead of starting over.
    FXObjectList.Built = true;
    for (const std::string& key : Keys("XObject"))
        if (auto object = TqzPDXObject::MakeXObject(this, LookUpXObject(key), key, FDoc))
            Append(FXObjectList.Items, FXObjects, std::move(object));
}

void TqzPDDictResources::BuildColorSpaces() {
    if (FColorSpaceList.Built) return;
    FColorSpaceList.Built = true;
    for (const std::string& key : Keys("ColorSpace"))
        if (TqzPDColorSpace* space = LookUpColorSpace(key)) FColorSpaceList.Items.push_back(space);
}

void TqzPDDictResources::BuildGStates() {
    if (FGStateList.Built) return;
    FGStateList.Built = true;
    for (const std::string& key : Keys("ExtGState"))
        if (TqzPDGState* gs = LookUpGState(key)) FGStateList.Items.push_back(gs);
}

int32_t TqzPDDictResources::GetFontCount() {
    BuildFonts();
    return static_cast<int32_t>(FFontList.Items.size());
}

TqzPDFont* TqzPDDictResources::GetFont(int32_t Index) {
    BuildFonts();
    return At(FFontList.Items, Index);
}

int32_t TqzPDDictResources::GetXObjectCount() {
    BuildXObjects();
    return static_cast<int32_t>(FXObjectList.Items.size());
}

TqzPDXObject* TqzPDDictResources::GetXObject(int32_t Index) {
    BuildXObjects();
    return At(FXObjectList.Items, Index);
}

int32_t TqzPDDictResources::GetColorSpaceCount() {
    BuildColorSpaces();
    return static_cast<int32_t>(FColorSpaceList.Items.size());
}

TqzPDColorSpace* TqzPDDictResources::GetColorSpace(int32_t Index) {
    BuildColorSpaces();
    return At(FColorSpaceList.Items, Index);
}

int32_t TqzPDDictResources::GetGStateCount() {
    BuildGStates();
    return static_cast<int32_t>(FGStateList.Items.size());
}

TqzPDGState* TqzPDDictResources::GetGState(int32_t Index) {
    BuildGStates();
    return At(FGStateList.Items, Index);
}

// The reference is to the live list: AddFont may move its elements, and Update or SetFontResource
// replaces its contents, so do not hold iterators across those calls.
const std::vector<TqzPDFont*>& TqzPDDictResources::GetFontList() {
    BuildFonts();
    return FFontList.Items;
}

TqzPDFont* TqzPDDictResources::GetFontByName(std::string_view APostScriptName) {
    if (!FDict) return nullptr;
    for (TqzPDFont* font : GetFontList())
        if (font && font->GetOrginalName() == APostScriptName) return font;
    return nullptr;
}

// Marking the list as built keeps BuildFonts from appending dictionary fonts to it. The pointers
// are copied but not the fonts, so their owner must keep them alive while this object uses them.
// Nothing in this class clears FFontsBorrowed again.
void TqzPDDictResources::SetFontResource(const std::vector<TqzPDFont*>& AFontList) {
    FFontList.Items = AFontList;
    FFontList.Built = true;
    FFontsBorrowed = true;
}

int32_t TqzPDDictResources::AddFont(std::unique_ptr<TqzPDFont> AFont) {
    // Building first puts the dictionary's fonts ahead, so the returned index stays right: with
    // two of them, the first added font gets index 2. Update drops the list and with it such
    // indexes.
    BuildFonts();
    return Append(FFontList.Items, FAddedFonts, std::move(AFont));
}

int32_t TqzPDDictResources::AddColorSpace(std::unique_ptr<TqzPDColorSpace> AColorSpace) {
    BuildColorSpaces();
    return Append(FColorSpaceList.Items, FAddedColorSpaces, std::move(AColorSpace));
}

int32_t TqzPDDictResources::AddExtGState(std::unique_ptr<TqzPDGState> AGState) {
    BuildGStates();
    return Append(FGStateList.Items, FAddedGStates, std::move(AGState));
}

int32_t TqzPDDictResources::AddXObject(std::unique_ptr<TqzPDXObject> AXObject) {
    if (!AXObject) return -1;
    BuildXObjects();
    // The null test on the base object keeps two XObjects that both lack one from being taken for
    // the same.
    const auto same = std::find_if(FXObjectList.Items.begin(), FXObjectList.Items.end(), [&](TqzPDXObject* x) {
        return x == AXObject.get() || (AXObject->GetBaseObject() && x->GetBaseObject() == AXObject->GetBaseObject());
    });
    // When another XObject over the same object is listed, AXObject is not stored and is freed on
    // return; use the listed one at this index.
    if (same != FXObjectList.Items.end()) return static_cast<int32_t>(same - FXObjectList.Items.begin());
    return Append(FXObjectList.Items, FXObjects, std::move(AXObject));
}

// Works on the font list as it stands and does not build it, so a font that was only looked up by
// name is not visited.
void TqzPDDictResources::Update() {
    // A composite font being written brings its widths and Unicode map up
    // to date; the other fonts and the colour spaces have nothing to write.
    for (TqzPDFont* font : FFontList.Items)
        if (auto* composite = dynamic_cast<TqzPDCIDFont*>(font)) composite->Update();
    // A borrowed list is kept together with FAddedFonts, since fonts appended to it after
    // SetFontResource are owned there. Otherwise both go, and pointers to added fonts end here,
    // while those in FFonts remain valid.
    if (!FFontsBorrowed) {
        FFontList = {};
        FAddedFonts.clear();
    }
    FColorSpaceList = {};
    FAddedColorSpaces.clear();
}

std::string TqzPDDictResources::GetResourceName(TqzPDResourceType AType) {
    // Indexed by the numeric value of TqzPDResourceType, so the order must follow that
    // enumeration.
    static constexpr const char* kParts[] = {"GS", "CS", "Ptrn", "Shd", "Xbj", "Fnt", "ProS", "Prop"};
    // Each thread draws from its own generator, seeded once from the system.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> number(0, 2147483646);
    const auto kind = static_cast<size_t>(AType);
    // Index 5 with the number 17 gives "QVFnt17"; a value past the table gives just "QV17".
    return std::string("QV") + (kind < std::size(kParts) ? kParts[kind] : "") + std::to_string(number(generator));
}
