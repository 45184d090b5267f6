#pragma once
// A reference "N G R": the referenced object's numbers are this object's own.
#include "PDBaseObject.h"
#include "PDObjectWriter.h"

class TqzPDIndirectRef : public TqzPDBaseObject {
public:
    TqzPDIndirectRef(uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber) {}

    bool IsIndirectRef() const override { return true; }
    TqzPDObjectPtr Clone() override {
        return std::make_unique<TqzPDIndirectRef>(FObjNumber, GetGenNumber());
    }
    // Points at the number the save gives the referenced object.
    void WriteBody(TqzPDObjectWriter& AWriter) override { AWriter.WriteReference(*this); }
};
