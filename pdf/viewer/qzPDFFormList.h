#pragma once
// The form-field wrappers of a page, in order. The list owns them: an item
// is freed when it is deleted or extracted from the list, and with the list.

#include "PDOwnedList.h"
#include "qzPDFFormField.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

class TqzPDFFormList : public TqzOwnedList<TqzPDFFormField> {
public:
    // An index outside the list raises std::out_of_range.
    TqzPDFFormField* GetItem(int32_t Index) const {
        if (Index < 0 || Index >= Count()) throw std::out_of_range("form field index out of range");
        return Get(Index);
    }
    // Appends AItem (nothing for nullptr); returns its index, -1 for none.
    int32_t Add(std::unique_ptr<TqzPDFFormField> AItem) {
        if (!AItem) return -1;
        Insert(Count(), std::move(AItem));
        return Count() - 1;
    }
    // Takes AItem out of the list and frees it; false when it is not listed.
    bool Extract(const TqzPDFFormField* AItem) {
        for (int32_t i = 0; i < Count(); ++i)
            if (Get(i) == AItem) {
                Delete(i);
                return true;
            }
        return false;
    }
};
