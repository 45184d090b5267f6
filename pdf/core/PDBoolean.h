/*
 * Holds a true or false value that can be copied with its object numbers or overwritten in place.
 */
#pragma once
#include "PDBaseObject.h"

class TqzPDBoolean : public TqzPDBaseObject {
public:
    TqzPDBoolean(bool AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}
    explicit TqzPDBoolean(bool AValue) : FValue(AValue) {}

    bool IsBoolean() const override { return true; }
    TqzPDObjectPtr Clone() override {
        // GetGenNumber returns kDirect for a direct object, where the raw field would give 65535
        // and make the clone's generation look real.
        return std::make_unique<TqzPDBoolean>(FValue, FObjNumber, GetGenNumber());
    }
    // A boolean takes only the value.
    void Assign(TqzPDBaseObject* ASourceObj) override {
        // Null or another kind leaves the value as it was.
        if (auto* b = dynamic_cast<TqzPDBoolean*>(ASourceObj)) FValue = b->FValue;
    }

    bool GetValue() const { return FValue; }
    void SetBool(bool Value) { FValue = Value; }

private:
    bool FValue;
};
