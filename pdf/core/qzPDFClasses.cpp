/*
 * Implements an owning list in which later elements move down after a removal, so an index from
 * Add or IndexOf holds only until an earlier element is deleted or extracted.
 */
#include "qzPDFClasses.h"

#include <stdexcept>

std::size_t TqzPDFPageElementList::Add(std::unique_ptr<TqzPDFPageElement> AElement) {
    FItems.push_back(std::move(AElement));
    return FItems.size() - 1;
}

void TqzPDFPageElementList::Delete(std::size_t AIndex) {
    if (AIndex >= FItems.size()) throw std::out_of_range("page element index out of range");
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex));
}

std::ptrdiff_t TqzPDFPageElementList::IndexOf(const TqzPDFPageElement* AElement) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == AElement) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::unique_ptr<TqzPDFPageElement> TqzPDFPageElementList::Extract(const TqzPDFPageElement* AElement) {
    const auto i = IndexOf(AElement);
    if (i < 0) return nullptr;
    // Ownership is taken out first, because erase destroys whatever the slot still holds.
    auto owned = std::move(FItems[static_cast<std::size_t>(i)]);
    FItems.erase(FItems.begin() + i);
    return owned;
}
