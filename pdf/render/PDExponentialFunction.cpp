/*
 * Evaluates a one-input power function that blends between two sets of end values. The constructor
 * reads and checks the dictionary and sets FOk only as its last step, so each early return leaves
 * the function invalid. Transform relies on those checks and does not test FOk itself.
 */
#include "PDExponentialFunction.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDNumber.h"

#include <cmath>

namespace {

// Fills AValues from a number array; false for a non-number.
bool ReadNumbers(TqzPDArray* AArray, TqzExpArray& AValues) {
    for (int32_t i = 0; i < AArray->GetLength(); ++i)
        if (!PDNumberValue(AArray->Get(i), AValues[i])) return false;
    return true;
}

}  // namespace

TqzPDExponentialFunction::TqzPDExponentialFunction(TqzPDBaseObject*, TqzPDDictionary* ADict) {
    if (!Init(ADict) || FM != 1) return;
    TqzPDBaseObject* c0 = ADict->LookUp("C0");
    if (c0 && c0->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(c0);
        if (FHasRange && a->GetLength() != FN) return;
        // FC0 has a fixed size, so the length is checked before ReadNumbers writes into it; C1 is
        // covered by having to match FN.
        if (a->GetLength() > kMaxFunctionArgs) return;
        FN = a->GetLength();
        if (!ReadNumbers(a, FC0)) return;
    } else {
        if (FHasRange && FN != 1) return;
        FN = 1;
        FC0[0] = 0;
    }
    TqzPDBaseObject* c1 = ADict->LookUp("C1");
    if (c1 && c1->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(c1);
        if (a->GetLength() != FN) return;
        if (!ReadNumbers(a, FC1)) return;
    } else {
        // The default end value 1 exists for a single output only.
        if (FN != 1) return;
        FC1[0] = 1;
    }
    if (!PDNumberValue(ADict->LookUp("N"), FE)) return;
    FOk = true;
}

std::unique_ptr<TqzPDFunction> TqzPDExponentialFunction::Copy() const {
    return std::make_unique<TqzPDExponentialFunction>();
}

void TqzPDExponentialFunction::Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) {
    const double x = ClampNumber(AInput[0], FDomain[0][0], FDomain[0][1]);
    // A negative base with a fractional exponent has no real power: taken as 0.
    double p = std::pow(x, FE);
    // This also catches zero raised to a negative exponent, which is infinite; the outputs then
    // equal C0 before the range clamp.
    if (!std::isfinite(p)) p = 0;
    for (int32_t j = 0; j < FN; ++j) {
        // With C0 0.2, C1 1, x 0.5 and exponent 2, p is 0.25 and v is 0.4.
        double v = FC0[j] + p * (FC1[j] - FC0[j]);
        if (FHasRange) v = ClampNumber(v, FRange[j][0], FRange[j][1]);
        AOutput[j] = v;
    }
}
