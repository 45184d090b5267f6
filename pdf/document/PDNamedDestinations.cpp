#include "PDNamedDestinations.h"

#include "PDObjectAccess.h"

#include <unordered_set>

namespace {

struct TNode {
    TqzPDDictionary* Dict;
    std::vector<int32_t> Path;
};

}  // namespace

void TqzPDNamedDestinations::Forget() {
    FRead = false;
    FLeaves.clear();
    FPlaces.clear();
}

void TqzPDNamedDestinations::Read(TqzPDDictionary* ATree) {
    Forget();
    FRead = true;
    if (!ATree) return;
    // Depth first in the tree's order, so the first of two equal names is
    // the one kept. Each node is opened once: a depth bound alone still
    // lets a node that lists itself twice make 2^depth paths.
    std::unordered_set<const TqzPDDictionary*> visited;
    std::vector<TNode> stack;
    stack.push_back({ATree, {}});
    while (!stack.empty()) {
        TNode node = std::move(stack.back());
        stack.pop_back();
        if (!visited.insert(node.Dict).second) continue;
        if (TqzPDArray* names = AsPDArray(node.Dict->LookUp("Names"))) {
            const auto leaf = static_cast<uint32_t>(FLeaves.size());
            for (int32_t i = 0; i + 1 < names->GetLength(); i += 2) {
                if (!AsPDString(names->Get(i))) continue;
                ++FNamesRead;
                FPlaces.try_emplace(PDStringBytes(names->Get(i)), TPlace{leaf, i});
            }
            FLeaves.push_back(std::move(node.Path));
            continue;
        }
        TqzPDArray* kids = AsPDArray(node.Dict->LookUp("Kids"));
        if (!kids || node.Path.size() >= static_cast<size_t>(kMaxDepth)) continue;
        // Pushed last to first, so the first kid is read first.
        for (int32_t i = kids->GetLength() - 1; i >= 0; --i)
            if (TqzPDDictionary* kid = AsPDDict(kids->Get(i)); kid && !visited.count(kid)) {
                std::vector<int32_t> path = node.Path;
                path.push_back(i);
                stack.push_back({kid, std::move(path)});
            }
    }
}

bool TqzPDNamedDestinations::At(TqzPDDictionary* ATree, const TPlace& APlace, std::string_view AName,
                                 TqzPDBaseObject*& AValue) {
    if (APlace.Leaf >= FLeaves.size()) return false;
    TqzPDDictionary* node = ATree;
    for (const int32_t kid : FLeaves[APlace.Leaf]) {
        TqzPDArray* kids = AsPDArray(node->LookUp("Kids"));
        node = kids ? AsPDDict(kids->Get(kid)) : nullptr;
        if (!node) return false;
    }
    TqzPDArray* names = AsPDArray(node->LookUp("Names"));
    if (!names || APlace.Index + 1 >= names->GetLength() || !AsPDString(names->Get(APlace.Index))) return false;
    ++FNamesRead;
    if (PDStringBytes(names->Get(APlace.Index)) != AName) return false;
    AValue = names->Get(APlace.Index + 1);
    return true;
}

TqzPDBaseObject* TqzPDNamedDestinations::Find(TqzPDDictionary* ATree, std::string_view AName) {
    if (!ATree) return nullptr;
    if (!FRead) Read(ATree);
    for (bool again = true;; again = false) {
        const auto it = FPlaces.find(std::string(AName));
        if (it == FPlaces.end()) return nullptr;
        if (TqzPDBaseObject* value = nullptr; At(ATree, it->second, AName, value)) return value;
        // The tree changed under the map: read it again, once.
        if (!again) return nullptr;
        Read(ATree);
    }
}
