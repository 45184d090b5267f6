/*
 * Turns a colour of up to 32 named components into gray, RGB or CMYK by way of an alternate colour
 * space. The constructor reads the names, the alternate and the function in that order, and stops
 * at the first part that does not fit. Each conversion then maps the colour through AltColor and
 * lets the alternate finish, or gives black when the alternate or the function is absent.
 */
#include "PDDeviceNColorSpace.h"

#include "PDArray.h"
#include "PDName.h"

TqzPDDeviceNColorSpace::TqzPDDeviceNColorSpace(TqzPDBaseObject* ABaseObject, int ADepth)
    : TqzPDColorSpace(ABaseObject) {
    if (!ABaseObject || !ABaseObject->IsArray()) return;
    auto* array = static_cast<TqzPDArray*>(ABaseObject);
    if (array->GetLength() != 4 && array->GetLength() != 5) return;
    TqzPDBaseObject* names = array->Get(1);
    if (!names || !names->IsArray()) return;
    auto* nameArray = static_cast<TqzPDArray*>(names);
    FNoOfComps = nameArray->GetLength() > 32 ? 32 : nameArray->GetLength();
    for (int32_t i = 0; i < FNoOfComps; ++i) {
        TqzPDBaseObject* n = nameArray->Get(i);
        // The component count is already set, so a space with a bad name still reports it but
        // converts to black.
        if (!n || !n->IsName()) return;
        FNames[i] = static_cast<TqzPDName*>(n)->GetValue();
    }
    FAlt = MakeUnderlyingColorSpace(array->Get(2), ADepth + 1);
    if (!FAlt) return;
    FIsNonMarking = true;
    // One name other than None clears the flag: None with Cyan gives false, None with None gives
    // true.
    for (int32_t i = 0; i < FNoOfComps; ++i) FIsNonMarking = FIsNonMarking && FNames[i] == "None";
    FFunc = TqzPDFunction::UseFunction(array->Get(3));
    if (!FFunc) FAlt.reset();
}

void TqzPDDeviceNColorSpace::GetDefaultColor(TqzColor& Color) const {
    // Every colorant starts at full tint, not at zero.
    for (int32_t i = 0; i < FNoOfComps; ++i) Color.Comps[i] = kFixedOne;
}

std::string TqzPDDeviceNColorSpace::GetColorantName(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= FNoOfComps) return {};
    return FNames[AIndex];
}

// Callers must check FAlt and FFunc first, as both are dereferenced here. The function takes one
// input per colorant, and the alternate's own count decides how many outputs are kept.
TqzColor TqzPDDeviceNColorSpace::AltColor(const TqzColor& AColor) const {
    TqzDoubleArray in{}, out{};
    for (int32_t i = 0; i < FNoOfComps; ++i) in[i] = FixedToDouble(AColor.Comps[i]);
    FFunc->Transform(in, out);
    TqzColor alt;
    for (int32_t j = 0; j < FAlt->GetNoOfComps(); ++j) alt.Comps[j] = FixedFromDouble(out[j]);
    return alt;
}

void TqzPDDeviceNColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    if (!FAlt || !FFunc) return BlackGray(GrayColor);
    FAlt->GetGray(AltColor(Color), GrayColor);
}

void TqzPDDeviceNColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    if (!FAlt || !FFunc) return BlackRGB(RGBColor);
    FAlt->GetRGB(AltColor(Color), RGBColor);
}

void TqzPDDeviceNColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    if (!FAlt || !FFunc) return BlackCMYK(CMYKColor);
    FAlt->GetCMYK(AltColor(Color), CMYKColor);
}

TqzPDDeviceNColorSpace::TqzPDDeviceNColorSpace(const TqzPDDeviceNColorSpace& AOther)
    : TqzPDColorSpace(AOther.FBaseObject), FNoOfComps(AOther.FNoOfComps), FNames(AOther.FNames),
      FAlt(AOther.FAlt ? AOther.FAlt->Copy() : nullptr), FFunc(AOther.FFunc), FIsNonMarking(AOther.FIsNonMarking) {}

// Copies are made for every nested run (each form drawn, each Type 3
// glyph run): they share the tint transform rather than read it again.
std::unique_ptr<TqzPDColorSpace> TqzPDDeviceNColorSpace::Copy() const {
    return std::unique_ptr<TqzPDColorSpace>(new TqzPDDeviceNColorSpace(*this));
}
