#pragma once
// The document's cache of indirect objects, indexed by object number. It
// owns what it holds; an object replaced under a number stays alive until
// the cache goes, since callers may still hold it.

#include "PDBaseObject.h"

#include <vector>

class TqzPDCollection : public TqzObject {
public:
    explicit TqzPDCollection(size_t ACapacity = 0) { FVector.reserve(ACapacity); }

    // Stores AValue under its object number; nullptr or a direct object
    // raises ExInvalidObject. Returns the stored object.
    TqzPDBaseObject* Add(TqzPDObjectPtr AValue);
    // The object stored under the number, or nullptr.
    TqzPDBaseObject* GetObject(uint32_t ObjectNumber) const;
    size_t GetCapacity() const { return FVector.size(); }

private:
    std::vector<TqzPDObjectPtr> FVector;
    std::vector<TqzPDObjectPtr> FReplaced;
};
