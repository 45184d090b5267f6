#pragma once
// Exponential interpolation (type 2): one input x, outputs C0 + x^N·(C1 − C0).

#include "PDFunction.h"

using TqzExpArray = std::array<double, kMaxFunctionArgs>;

class TqzPDExponentialFunction : public TqzPDFunction {
public:
    // An empty function that is not valid.
    TqzPDExponentialFunction() = default;
    TqzPDExponentialFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict);

    std::unique_ptr<TqzPDFunction> Copy() const override;
    TqzFunctionType GetType() const override { return ftExponential; }
    void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    const TqzExpArray& GetC0() const { return FC0; }
    const TqzExpArray& GetC1() const { return FC1; }
    double GetE() const { return FE; }

private:
    TqzExpArray FC0{};
    TqzExpArray FC1{};
    double FE = 0;
    bool FOk = false;
};
