#pragma once
// PDF functions: m input numbers to n output numbers. They serve as tint
// transforms of Separation and DeviceN colour spaces and as the pieces of
// stitching functions. Built once from their dictionary or stream by
// MakeFunction, which hands out only functions that were built completely.

#include "PDBaseObject.h"
#include "qzObject.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

enum TqzFunctionType { ftIdentity, ftSampled, ftExponential, ftStitching, ftPostScript };

// Inputs and outputs of one evaluation: input i in entry i, output j in entry j.
constexpr int kMaxFunctionArgs = 32;
using TqzDoubleArray = std::array<double, kMaxFunctionArgs>;

class TqzPDDictionary;

class TqzPDFunction : public TqzObject {
public:
    // Stitching functions inside stitching functions go at most this deep; a
    // deeper (or self-referencing) chain is not a function.
    static constexpr int kMaxNesting = 8;

    // A function from a function stream or dictionary, or the identity for
    // the name /Identity; nullptr for anything that does not build
    // completely. ADepth counts the stitching functions around this one.
    static std::unique_ptr<TqzPDFunction> MakeFunction(TqzPDBaseObject* AFuncObj, int ADepth = 0);

    // One build of a function and the functions it lists: each indirect
    // object is built once and shared by every place that lists it, and
    // the whole build makes at most kMaxBuilt functions, so a file cannot
    // make a small tree of references unfold into gigabytes.
    static constexpr int32_t kMaxBuilt = 4096;
    struct TqzBuild {
        std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<TqzPDFunction>> Made;  // by number, generation
        int32_t Count = 0;
    };
    // The function of AFuncObj for one use (a tint transform, a shading's
    // function): the one the page build in force (TqzPDPageBuild) already
    // made for the same indirect object, else a new one, which that build
    // then keeps with the functions it lists; nullptr as MakeFunction.
    static std::shared_ptr<TqzPDFunction> UseFunction(TqzPDBaseObject* AFuncObj);
    static std::unique_ptr<TqzPDFunction> MakeFunction(TqzPDBaseObject* AFuncObj, int ADepth, TqzBuild& ABuild);
    // The function of AFuncObj within ABuild: the one already made for the
    // same indirect object, else a new one; nullptr as MakeFunction.
    static std::shared_ptr<TqzPDFunction> SharedFunction(TqzPDBaseObject* AFuncObj, int ADepth, TqzBuild& ABuild);

    // A new object of the same kind; only the identity's copy is usable.
    virtual std::unique_ptr<TqzPDFunction> Copy() const { return nullptr; }
    virtual TqzFunctionType GetType() const { return ftIdentity; }
    // Evaluates; call only on a valid function with its inputs filled in.
    virtual void Transform(TqzDoubleArray AInput, TqzDoubleArray& AOutput);
    virtual bool IsOk() const { return false; }

    int32_t GetInputSize() const { return FM; }
    int32_t GetOutputSize() const { return FN; }
    double GetDomainMin(int32_t Index) const { return FDomain[Index][0]; }
    double GetDomainMax(int32_t Index) const { return FDomain[Index][1]; }
    double GetRangeMin(int32_t Index) const { return FRange[Index][0]; }
    double GetRangeMax(int32_t Index) const { return FRange[Index][1]; }
    bool HasRange() const { return FHasRange; }

protected:
    using TqzPairs = std::array<std::array<double, 2>, kMaxFunctionArgs>;

    // Reads /Domain (required) and /Range (optional); false when either is
    // malformed or has more than 32 pairs.
    bool Init(TqzPDDictionary* ADict);

    int32_t FM = 0;
    int32_t FN = 0;
    TqzPairs FDomain{};
    TqzPairs FRange{};
    bool FHasRange = false;
};
