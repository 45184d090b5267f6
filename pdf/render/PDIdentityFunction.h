#pragma once
// The function named /Identity: every input passes through unchanged.

#include "PDFunction.h"

class TqzPDIdentityFunction : public TqzPDFunction {
public:
    TqzPDIdentityFunction();

    std::unique_ptr<TqzPDFunction> Copy() const override;
    TqzFunctionType GetType() const override { return ftIdentity; }
    void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) override;
    bool IsOk() const override { return true; }
};
