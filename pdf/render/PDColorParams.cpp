/*
 * Fetches colour-space parameters from PDF objects, checking the type of each object before
 * casting it, so that malformed input ends in a default, zeros or nullptr.
 */
#include "PDColorParams.h"

#include "PDArray.h"
#include "PDNumber.h"

template <size_t N>
std::array<double, N> ReadNumberArray(TqzPDDictionary* ADict, std::string_view AKey,
                                      const std::array<double, N>& ADefault) {
    TqzPDBaseObject* value = ADict->LookUp(AKey);
    if (!value) return ADefault;
    std::array<double, N> out{};
    if (!value->IsArray()) return out;
    auto* a = static_cast<TqzPDArray*>(value);
    // A wrong length drops the whole array: four numbers where three are wanted give three zeros,
    // not the first three.
    if (a->GetLength() != static_cast<int32_t>(N)) return out;
    for (size_t i = 0; i < N; ++i) {
        double v = 0;
        if (PDNumberValue(a->Get(static_cast<int32_t>(i)), v)) out[i] = v;
    }
    return out;
}

// The template body is visible only here, so another length needs its own line here as well as in
// the header, or linking fails.
template std::array<double, 3> ReadNumberArray<3>(TqzPDDictionary*, std::string_view, const std::array<double, 3>&);
template std::array<double, 4> ReadNumberArray<4>(TqzPDDictionary*, std::string_view, const std::array<double, 4>&);
template std::array<double, 9> ReadNumberArray<9>(TqzPDDictionary*, std::string_view, const std::array<double, 9>&);

TqzPDDictionary* ColorSpaceParamDict(TqzPDBaseObject* ABaseObject) {
    if (!ABaseObject || !ABaseObject->IsArray()) return nullptr;
    TqzPDBaseObject* d = static_cast<TqzPDArray*>(ABaseObject)->Get(1);
    return d && d->IsDict() ? static_cast<TqzPDDictionary*>(d) : nullptr;
}
