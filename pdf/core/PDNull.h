/*
 * Represents the PDF null as an object that carries only its numbers and answers true to IsNull.
 */
#pragma once
#include "PDBaseObject.h"

class TqzPDNull : public TqzPDBaseObject {
public:
    TqzPDNull(uint32_t AObjNumber, uint32_t AGenNumber) : TqzPDBaseObject(AObjNumber, AGenNumber) {}
    TqzPDNull() = default;

    bool IsNull() const override { return true; }
    // Always a new direct null.
    TqzPDObjectPtr Clone() override { return std::make_unique<TqzPDNull>(); }
};
