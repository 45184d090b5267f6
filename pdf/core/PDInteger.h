#pragma once
#include "PDBaseObject.h"

class TqzPDInteger : public TqzPDBaseObject {
public:
    TqzPDInteger(int32_t AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}
    explicit TqzPDInteger(int32_t AValue) : FValue(AValue) {}

    bool IsInteger() const override { return true; }
    TqzPDObjectPtr Clone() override {
        return std::make_unique<TqzPDInteger>(FValue, FObjNumber, GetGenNumber());
    }
    void Assign(TqzPDBaseObject* ASourceObj) override {
        AssignNumbers(ASourceObj);
        if (auto* i = dynamic_cast<TqzPDInteger*>(ASourceObj)) FValue = i->FValue;
    }

    int32_t GetValue() const { return FValue; }
    // Does not mark the object changed.
    void SetValue(int32_t Value) { FValue = Value; }

private:
    int32_t FValue;
};
