/*
 * Holds one floating-point PDF number as a numbered or direct object, with copying by Clone and
 * Assign.
 */
#pragma once
#include "PDBaseObject.h"

class TqzPDReal : public TqzPDBaseObject {
public:
    TqzPDReal(double AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}
    explicit TqzPDReal(double AValue) : FValue(AValue) {}

    bool IsReal() const override { return true; }
    TqzPDObjectPtr Clone() override {
        return std::make_unique<TqzPDReal>(FValue, FObjNumber, GetGenNumber());
    }
    void Assign(TqzPDBaseObject* ASourceObj) override {
        AssignNumbers(ASourceObj);
        // A null source or one of another kind fails the cast and leaves FValue as it was; an
        // integer is not converted here.
        if (auto* r = dynamic_cast<TqzPDReal*>(ASourceObj)) FValue = r->FValue;
    }

    double GetValue() const { return FValue; }
    // Does not mark the object changed.
    void SetValue(double Value) { FValue = Value; }

private:
    double FValue;
};
