#pragma once
// An ordered list that owns its items: what the outline trees keep their
// loaded children in. Get answers nullptr outside the list; Insert clamps
// the index to the list.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class TqzOwnedList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    T* Get(int32_t Index) const {
        return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
    }
    T* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    void Insert(int32_t Index, std::unique_ptr<T> AItem) {
        FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), std::move(AItem));
    }
    void Delete(int32_t Index) {
        if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};
