#pragma once
#include "PDBaseObject.h"

#include <concepts>
#include <cstdint>

// An integer as the file wrote it, kept in 64 bits: offsets and lengths past
// 2 GB, and any value a save writes back, keep their value.
class TqzPDInteger : public TqzPDBaseObject {
public:
    // An unsigned value of 32 bits or fewer is a 32-bit word (flags, /P) and
    // keeps the signed 32-bit meaning it always had; any other integer keeps
    // its value.
    template <std::integral T>
    TqzPDInteger(T AValue, uint32_t AObjNumber, uint32_t AGenNumber)
        : TqzPDBaseObject(AObjNumber, AGenNumber), FValue(FromWord(AValue)) {}
    template <std::integral T>
    explicit TqzPDInteger(T AValue) : FValue(FromWord(AValue)) {}

    bool IsInteger() const override { return true; }
    TqzPDObjectPtr Clone() override {
        return std::make_unique<TqzPDInteger>(FValue, FObjNumber, GetGenNumber());
    }
    void Assign(TqzPDBaseObject* ASourceObj) override {
        AssignNumbers(ASourceObj);
        if (auto* i = dynamic_cast<TqzPDInteger*>(ASourceObj)) FValue = i->FValue;
    }

    // The low 32 bits as a signed number: what callers that read 32-bit
    // fields (flags, counts, /P) always had.
    int32_t GetValue() const { return static_cast<int32_t>(static_cast<uint32_t>(FValue)); }
    // The whole value.
    int64_t GetValue64() const { return FValue; }
    // Does not mark the object changed.
    template <std::integral T>
    void SetValue(T Value) { FValue = FromWord(Value); }

private:
    template <std::integral T>
    static int64_t FromWord(T AValue) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) <= 4 && !std::is_same_v<T, bool>)
            return static_cast<int32_t>(static_cast<uint32_t>(AValue));
        else
            return static_cast<int64_t>(AValue);
    }

    int64_t FValue;
};
