#pragma once
// Stitching (type 3): one input, split into sub-domains by /Bounds, each
// served by its own one-input function after re-encoding through /Encode.

#include "PDFunction.h"

#include <vector>

class TqzPDStitchingFunction : public TqzPDFunction {
public:
    // An empty function that is not valid.
    TqzPDStitchingFunction() = default;
    // ADepth counts the stitching functions around this one; the
    // sub-functions are built one level deeper.
    TqzPDStitchingFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict, int ADepth = 0);
    // The same within a build: a function listed more than once is shared.
    TqzPDStitchingFunction(TqzPDBaseObject* AFuncObj, TqzPDDictionary* ADict, int ADepth, TqzBuild& ABuild);

    std::unique_ptr<TqzPDFunction> Copy() const override;
    TqzFunctionType GetType() const override { return ftStitching; }
    // Writes the chosen sub-function's outputs; this function's /Range is not applied.
    void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    int32_t GetNoOfFunctions() const { return FK; }
    TqzPDFunction* GetFunc(int32_t Index) const;
    // The domain minimum, the inner bounds, the domain maximum.
    const std::vector<double>& GetBounds() const { return FBounds; }
    const std::vector<double>& GetEncode() const { return FEncode; }
    const std::vector<double>& GetScale() const { return FScale; }

private:
    // Shared: one object listed several times (here or further down) is one function.
    std::vector<std::shared_ptr<TqzPDFunction>> FFuncs;
    int32_t FK = 0;
    std::vector<double> FBounds;
    std::vector<double> FEncode;
    std::vector<double> FScale;
    bool FOk = false;
};
