#pragma once
// The named destinations of one loaded document: the /Names /Dests tree
// read once into a map from each name to the place it stands in the tree,
// so finding the target of a link or an outline item costs a hash look-up
// and a walk down one branch, not a walk of the whole tree for each.
//
// The map keeps places (the kids' positions from the root down to a leaf,
// and the name's position in that leaf's /Names), never objects: each
// look-up goes down from the tree as it is now and checks that the name is
// still at its place, so an edit of the tree cannot leave the map pointing
// at an object gone; a place that no longer holds its name has the map
// read again. Whoever adds names to the tree calls Forget.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TqzPDBaseObject;
class TqzPDDictionary;

class TqzPDNamedDestinations {
public:
    // The value AName stands for in the tree under ATree (the /Names
    // /Dests dictionary as it is now); nullptr when it names nothing.
    // Of a name listed twice, the first in the tree's order counts.
    TqzPDBaseObject* Find(TqzPDDictionary* ATree, std::string_view AName);
    // The next look-up reads the tree again.
    void Forget();
    // How many names were read from the tree so far, by every look-up: the
    // work named destinations cost.
    uint64_t NamesRead() const { return FNamesRead; }

    // Trees are read at most this deep.
    static constexpr int kMaxDepth = 64;

private:
    struct TPlace {
        uint32_t Leaf;  // into FLeaves
        int32_t Index;  // of the name in the leaf's /Names
    };
    void Read(TqzPDDictionary* ATree);
    // True, with the value (which may be nothing) in AValue, when the name
    // at APlace is still AName.
    bool At(TqzPDDictionary* ATree, const TPlace& APlace, std::string_view AName, TqzPDBaseObject*& AValue);

    // For each leaf, the positions in /Kids from the root down to it.
    std::vector<std::vector<int32_t>> FLeaves;
    std::unordered_map<std::string, TPlace> FPlaces;
    bool FRead = false;
    uint64_t FNamesRead = 0;
};
