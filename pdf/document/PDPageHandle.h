#pragma once
// A page pointer that reads as none once its page is freed. A page of the
// document is freed when it is deleted (or replaced) and when the document
// is closed or loaded again, while destinations, actions and annotations
// that found it may live on: they keep this handle, never the bare
// pointer, so they cannot read a freed page nor take a new page made at
// the same address for the old one.

#include <memory>

class TqzPDPage;

class TqzPDPageHandle {
public:
    TqzPDPageHandle() = default;
    explicit TqzPDPageHandle(TqzPDPage* APage);

    // The page while it lives, else nullptr.
    TqzPDPage* Get() const {
        const std::shared_ptr<TqzPDPage* const> life = FLife.lock();
        return life ? *life : nullptr;
    }
    void Reset() { FLife.reset(); }

private:
    std::weak_ptr<TqzPDPage* const> FLife;
};
