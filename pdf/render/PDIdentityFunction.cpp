/*
 * Copies the input array whole to the output; the 0 to 1 domain set on construction is not applied
 * as a clamp.
 */
#include "PDIdentityFunction.h"

TqzPDIdentityFunction::TqzPDIdentityFunction() {
    FM = kMaxFunctionArgs;
    FN = kMaxFunctionArgs;
    for (auto& d : FDomain) d = {0.0, 1.0};
}

std::unique_ptr<TqzPDFunction> TqzPDIdentityFunction::Copy() const {
    return std::make_unique<TqzPDIdentityFunction>();
}

void TqzPDIdentityFunction::Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) { AOutput = AInput; }
