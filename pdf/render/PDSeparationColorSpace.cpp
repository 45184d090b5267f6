/*
 * Turns a single tint into RGB, gray or CMYK by way of an alternate colour space. The constructor
 * reads the array and leaves FAlt null when it gives up, so each conversion tests FAlt first and
 * answers black without it. With a tint transform, AltColor runs the tint through it and the
 * alternate converts the outcome.
 */
#include "PDSeparationColorSpace.h"

#include "PDArray.h"
#include "PDName.h"

TqzPDSeparationColorSpace::TqzPDSeparationColorSpace(TqzPDBaseObject* ABaseObject, int ADepth)
    : TqzPDColorSpace(ABaseObject) {
    // An object of another shape stops the setup early: entry 1 must be a name, entry 2 gives the
    // alternate and entry 3 the tint transform.
    if (!ABaseObject || !ABaseObject->IsArray()) return;
    auto* array = static_cast<TqzPDArray*>(ABaseObject);
    if (array->GetLength() != 4) return;
    TqzPDBaseObject* name = array->Get(1);
    if (!name || !name->IsName()) return;
    FName = static_cast<TqzPDName*>(name)->GetValue();
    FAlt = MakeUnderlyingColorSpace(array->Get(2), ADepth + 1);
    if (!FAlt) return;
    FIsNonMarking = FName == "None";
    FFunc = TqzPDFunction::UseFunction(array->Get(3));
}

void TqzPDSeparationColorSpace::GetDefaultColor(TqzColor& Color) const {
    if (!FFunc && FAlt && FAlt->GetMode() == csDeviceCMYK &&
        (FName == "Black" || FName == "Cyan" || FName == "Magenta" || FName == "Yellow")) {
        FAlt->GetDefaultColor(Color);
        return;
    }
    // A Separation space starts at full tint, 1.0 in fixed point, not at 0.
    Color.Comps[0] = kFixedOne;
}

// FAlt must be set here, since it decides how many outputs are taken: an RGB alternate gets out[0]
// to out[2].
TqzColor TqzPDSeparationColorSpace::AltColor(double ATint) const {
    TqzDoubleArray in{}, out{};
    in[0] = ATint;
    if (FFunc) FFunc->Transform(in, out);
    TqzColor alt;
    for (int32_t j = 0; j < FAlt->GetNoOfComps(); ++j) alt.Comps[j] = FixedFromDouble(out[j]);
    return alt;
}

void TqzPDSeparationColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    if (!FAlt) return BlackRGB(RGBColor);
    if (FFunc) return FAlt->GetRGB(AltColor(FixedToDouble(Color.Comps[0])), RGBColor);
    TqzColor alt;
    FAlt->GetDefaultColor(alt);
    if (FName == "Black") alt.Comps[3] = Color.Comps[0];
    FAlt->GetRGB(alt, RGBColor);
}

void TqzPDSeparationColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    if (!FAlt) return BlackGray(GrayColor);
    FAlt->GetGray(AltColor(FixedToDouble(Color.Comps[0])), GrayColor);
}

void TqzPDSeparationColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    if (!FAlt) return BlackCMYK(CMYKColor);
    FAlt->GetCMYK(AltColor(FixedToDouble(Color.Comps[0])), CMYKColor);
}

TqzPDSeparationColorSpace::TqzPDSeparationColorSpace(const TqzPDSeparationColorSpace& AOther)
    : TqzPDColorSpace(AOther.FBaseObject), FName(AOther.FName), FAlt(AOther.FAlt ? AOther.FAlt->Copy() : nullptr),
      FFunc(AOther.FFunc), FIsNonMarking(AOther.FIsNonMarking) {}

// Copies are made for every nested run (each form drawn, each Type 3
// glyph run): they share the tint transform rather than read it again.
std::unique_ptr<TqzPDColorSpace> TqzPDSeparationColorSpace::Copy() const {
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TqzPDColorSpace>(new TqzPDSeparationColorSpace(*this));
}
