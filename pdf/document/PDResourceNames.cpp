/*
 * Builds resource names and tests them against the resources until one is free. Each kind has its
 * own name space, so a font and a pattern never compete.
 */
#include "PDResourceNames.h"

#include "PDDictionary.h"

#include <array>
#include <mutex>
#include <random>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 8> kCategories = {"ExtGState", "ColorSpace", "Pattern", "Shading",
                                                         "XObject",   "Font",       "ProcSet", "Properties"};
// Both tables are indexed by TqzResourceKind, so their order must follow the enum.
constexpr std::array<std::string_view, 8> kParts = {"GS", "CS", "Ptrn", "Shd", "Xbj", "Fnt", "ProS", "Prop"};
// Tries before the number is made unique by counting up instead.
constexpr int kTries = 64;

bool Used(TqzPDDictionary* AResources, std::string_view ACategory, const std::string& AName) {
    // With no resources the first name drawn is accepted.
    if (!AResources) return false;
    TqzPDBaseObject* kind = AResources->LookUp(ACategory);
    return kind && kind->IsDict() && static_cast<TqzPDDictionary*>(kind)->LookupRefObj(AName);
}

}  // namespace

const TqzRandomSource& DefaultRandomSource() {
    // Lock: guards the generator, which documents on any thread share.
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    static const TqzRandomSource source = [] {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<uint32_t>(generator() % 2147483647u);
    };
    return source;
}

std::string NewResourceName(TqzPDDictionary* AResources, TqzResourceKind AKind, const TqzRandomSource& ARandom) {
    const auto k = static_cast<size_t>(AKind);
    const std::string prefix = "QV" + std::string(kParts[k]);
    uint32_t n = (ARandom ? ARandom() : DefaultRandomSource()()) % 2147483647u;
    for (int i = 0;; ++i) {
        std::string name = prefix + std::to_string(n);
        if (!Used(AResources, kCategories[k], name)) return name;
        // Counting up ends the search even with a source that repeats itself: if it keeps giving 7
        // and QVFnt7 is taken, 7 is tried 65 times, then QVFnt8. The remainder wraps 2147483646 to
        // 0.
        n = i < kTries ? (ARandom ? ARandom() : DefaultRandomSource()()) % 2147483647u : (n + 1) % 2147483647u;
    }
}
