/*
 * Builds a one-input function from several sub-functions listed in a PDF dictionary, then
 * evaluates it by handing each input to one of them. The constructor does the checking and works
 * out one scale per sub-domain in advance. Transform relies on that data without checking it
 * again, so IsOk must be true before it is called.
 */
#include "PDStitchingFunction.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDNumber.h"

TqzPDStitchingFunction::TqzPDStitchingFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict, int ADepth) {
    TqzBuild build;
    *this = TqzPDStitchingFunction(AFuncObj, ADict, ADepth, build);
}

TqzPDStitchingFunction::TqzPDStitchingFunction(TqzPDBaseObject*, TqzPDDictionary* ADict, int ADepth,
                                               TqzBuild& ABuild) {
    if (!Init(ADict) || FM != 1) return;
    TqzPDBaseObject* funcs = ADict->LookUp("Functions");
    if (!funcs || !funcs->IsArray()) return;
    auto* funcArray = static_cast<TqzPDArray*>(funcs);
    const int32_t k = funcArray->GetLength();
    FK = k;
    FFuncs.resize(static_cast<size_t>(k));
    FBounds.assign(static_cast<size_t>(k) + 1, 0.0);
    FEncode.assign(2 * static_cast<size_t>(k), 0.0);
    FScale.assign(static_cast<size_t>(k), 0.0);
    for (int32_t i = 0; i < k; ++i) {
        FFuncs[i] = SharedFunction(funcArray->Get(i), ADepth + 1, ABuild);
        if (!FFuncs[i]) return;
        if (i > 0 && (FFuncs[i]->GetInputSize() != 1 ||
                      FFuncs[i]->GetOutputSize() != FFuncs[0]->GetOutputSize()))
            return;
    }
    TqzPDBaseObject* bounds = ADict->LookUp("Bounds");
    if (!bounds || !bounds->IsArray() || static_cast<TqzPDArray*>(bounds)->GetLength() != k - 1) return;
    auto* boundArray = static_cast<TqzPDArray*>(bounds);
    FBounds[0] = FDomain[0][0];
    for (int32_t i = 0; i + 1 < k; ++i)
        if (!PDNumberValue(boundArray->Get(i), FBounds[i + 1])) return;
    FBounds[k] = FDomain[0][1];
    TqzPDBaseObject* encode = ADict->LookUp("Encode");
    if (!encode || !encode->IsArray() || static_cast<TqzPDArray*>(encode)->GetLength() != 2 * k) return;
    auto* encodeArray = static_cast<TqzPDArray*>(encode);
    for (int32_t i = 0; i < 2 * k; ++i)
        if (!PDNumberValue(encodeArray->Get(i), FEncode[i])) return;
    for (int32_t i = 0; i < k; ++i) {
        const double width = FBounds[i + 1] - FBounds[i];
        // A sub-domain of zero width gets scale 0 instead of a division by zero, so it maps to its
        // first encode value. For bounds 0.5 to 1 and encode 1 to 0, the scale is (0 - 1) / 0.5 =
        // -2.
        FScale[i] = width == 0 ? 0 : (FEncode[2 * i + 1] - FEncode[2 * i]) / width;
    }
    // Reached only once the checks above have passed; an early return leaves FOk false.
    FOk = k > 0;
}

std::unique_ptr<TqzPDFunction> TqzPDStitchingFunction::Copy() const {
    return std::make_unique<TqzPDStitchingFunction>();
}

TqzPDFunction* TqzPDStitchingFunction::GetFunc(int32_t Index) const {
    if (Index < 0 || Index >= FK) return nullptr;
    return FFuncs[Index].get();
}

void TqzPDStitchingFunction::Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) {
    const double x = ClampNumber(AInput[0], FDomain[0][0], FDomain[0][1]);
    // An input equal to an inner bound goes to the sub-domain above it; the domain maximum stays
    // in the last one.
    int32_t i = 0;
    while (i + 1 < FK && FBounds[i + 1] <= x) ++i;
    TqzDoubleArray in{};
    // With the scale of -2 above, x = 0.75 gives (0.75 - 0.5) * -2 + 1 = 0.5.
    in[0] = (x - FBounds[i]) * FScale[i] + FEncode[2 * i];
    FFuncs[i]->Transform(in, AOutput);
}
