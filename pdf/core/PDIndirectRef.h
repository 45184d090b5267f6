#pragma once
// A reference "N G R": the referenced object's numbers are this object's own.
#include "PDBaseObject.h"

class TqzPDIndirectRef : public TqzPDBaseObject {
public:
    TqzPDIndirectRef(uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber) {}

    bool IsIndirectRef() const override { return true; }
    TqzPDObjectPtr Clone() override {
        return std::make_unique<TqzPDIndirectRef>(FObjNumber, GetGenNumber());
    }
};
