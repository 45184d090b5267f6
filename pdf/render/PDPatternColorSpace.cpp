/*
 * Represents the pattern colour space with its optional underlying space, which is built once and
 * owned here.
 */
#include "PDPatternColorSpace.h"

#include "PDArray.h"
#include "PDValues.h"

TqzPDPatternColorSpace::TqzPDPatternColorSpace(TqzPDBaseObject* ABaseObject, int ADepth)
    : TqzPDColorSpace(ABaseObject), FDepth(ADepth) {
    auto* array = PDAs<TqzPDArray>(ABaseObject);
    // Without a second element FUnder stays null.
    if (!array || array->GetLength() < 2) return;
    // Any space but another pattern space can lend its colours.
    FUnder = MakeColorSpace(array->Get(1), {}, ADepth + 1);
    if (FUnder && FUnder->GetMode() == csPattern) FUnder.reset();
}

TqzPDPatternColorSpace::~TqzPDPatternColorSpace() = default;

// Copies the underlying space too, since each object owns its own.
TqzPDPatternColorSpace::TqzPDPatternColorSpace(const TqzPDPatternColorSpace& AOther)
    : TqzPDColorSpace(AOther.FBaseObject), FUnder(AOther.FUnder ? AOther.FUnder->Copy() : nullptr),
      FDepth(AOther.FDepth) {}

std::unique_ptr<TqzPDColorSpace> TqzPDPatternColorSpace::Copy() const {
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TqzPDColorSpace>(new TqzPDPatternColorSpace(*this));
}
