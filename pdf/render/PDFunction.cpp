/*
 * Builds PDF function objects from their file objects and reads the domain and range pairs they
 * have in common. UseFunction starts a build and goes through SharedFunction, which reuses a
 * function already made for the same indirect object; what is not found there goes to
 * MakeFunction, which picks the class by /FunctionType and drops a result that is not IsOk.
 * Stitching functions receive the same TqzBuild, so one count and one map cover the whole tree.
 */
#include "PDFunction.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDExponentialFunction.h"
#include "PDIdentityFunction.h"
#include "PDNumber.h"
#include "PDPageBuild.h"
#include "PDPostScriptFunction.h"
#include "PDSampledFunction.h"
#include "PDStitchingFunction.h"
#include "PDStream.h"

void TqzPDFunction::Transform(TqzDoubleArray, TqzDoubleArray&) {}

namespace {

// Reads the number pairs of an array into APairs; ACount gets the number of
// whole pairs (an odd last element is ignored). False for more than 32 pairs
// or an element that is not a number.
bool ReadPairs(TqzPDArray* AArray, std::array<std::array<double, 2>, kMaxFunctionArgs>& APairs,
               int32_t& ACount) {
    const int32_t pairs = AArray->GetLength() / 2;
    if (pairs > kMaxFunctionArgs) return false;
    for (int32_t i = 0; i < pairs; ++i) {
        double lo = 0, hi = 0;
        if (!PDNumberValue(AArray->Get(2 * i), lo) || !PDNumberValue(AArray->Get(2 * i + 1), hi)) return false;
        APairs[i] = {lo, hi};
    }
    // Written only on success: after a failure the caller's count is unchanged, though APairs may
    // already hold the first pairs.
    ACount = pairs;
    return true;
}

}  // namespace

bool TqzPDFunction::Init(TqzPDDictionary* ADict) {
    if (!ADict) return false;
    TqzPDBaseObject* domain = ADict->LookUp("Domain");
    if (!domain || !domain->IsArray()) return false;
    if (!ReadPairs(static_cast<TqzPDArray*>(domain), FDomain, FM)) return false;
    FHasRange = false;
    FN = 0;
    TqzPDBaseObject* range = ADict->LookUp("Range");
    // A /Range that is no array counts as missing; FN then stays 0 here, so GetOutputSize gives 0
    // unless the derived class sets it.
    if (!range || !range->IsArray()) return true;
    FHasRange = true;
    return ReadPairs(static_cast<TqzPDArray*>(range), FRange, FN);
}

std::unique_ptr<TqzPDFunction> TqzPDFunction::MakeFunction(TqzPDBaseObject* AFuncObj, int ADepth) {
    TqzBuild build;
    return MakeFunction(AFuncObj, ADepth, build);
}

std::shared_ptr<TqzPDFunction> TqzPDFunction::SharedFunction(TqzPDBaseObject* AFuncObj, int ADepth,
                                                             TqzBuild& ABuild) {
    if (!AFuncObj) return nullptr;
    // A direct object has no object number of its own to serve as a key, so it is built anew at
    // each place that lists it.
    if (AFuncObj->IsDirect()) return MakeFunction(AFuncObj, ADepth, ABuild);
    const std::pair<uint32_t, uint32_t> key{AFuncObj->GetObjNumber(), AFuncObj->GetGenNumber()};
    TqzPDPageBuild* page = TqzPDPageBuild::Current();
    // A function the page build kept costs nothing of ABuild's count. The kept pointer may be
    // null, which stands for a build that failed earlier.
    if (page)
        if (const auto* kept = page->FindFunction(key)) return *kept;
    if (const auto found = ABuild.Made.find(key); found != ABuild.Made.end()) return found->second;
    std::shared_ptr<TqzPDFunction> made = MakeFunction(AFuncObj, ADepth, ABuild);
    // A failed build is remembered too: it would fail the same way again.
    ABuild.Made.emplace(key, made);
    if (page) page->KeepFunction(key, made);
    return made;
}

std::shared_ptr<TqzPDFunction> TqzPDFunction::UseFunction(TqzPDBaseObject* AFuncObj) {
    TqzBuild build;
    return SharedFunction(AFuncObj, 0, build);
}

std::unique_ptr<TqzPDFunction> TqzPDFunction::MakeFunction(TqzPDBaseObject* AFuncObj, int ADepth,
                                                           TqzBuild& ABuild) {
    // Depth 8 still builds and depth 9 does not; this ends a chain that leads back to itself,
    // since SharedFunction enters a function in the map only once it is finished.
    if (!AFuncObj || ADepth > kMaxNesting || ABuild.Count >= kMaxBuilt) return nullptr;
    // Counted before the object is examined, so failed attempts use up the limit too.
    ++ABuild.Count;
    if (TqzPDPageBuild* page = TqzPDPageBuild::Current()) page->CountFunctionBuilt();
    TqzPDDictionary* dict = nullptr;
    if (AFuncObj->IsStream())
        dict = static_cast<TqzPDStream*>(AFuncObj)->GetDict();
    else if (AFuncObj->IsDict())
        dict = static_cast<TqzPDDictionary*>(AFuncObj);
    else if (AFuncObj->IsName("Identity"))
        return std::make_unique<TqzPDIdentityFunction>();
    if (!dict) return nullptr;
    int32_t type = -1;
    if (!PDIntegerValue(dict->LookUp("FunctionType"), type)) return nullptr;
    std::unique_ptr<TqzPDFunction> func;
    switch (type) {
    case 0:
        func = std::make_unique<TqzPDSampledFunction>(AFuncObj, dict);
        break;
    case 2:
        func = std::make_unique<TqzPDExponentialFunction>(AFuncObj, dict);
        break;
    case 3:
        func = std::make_unique<TqzPDStitchingFunction>(AFuncObj, dict, ADepth, ABuild);
        break;
    case 4:
        func = std::make_unique<TqzPDPostScriptFunction>(AFuncObj, dict);
        break;
    default:
        return nullptr;
    }
    // A constructor cannot return failure, so IsOk is asked before the function is handed out.
    if (!func->IsOk()) return nullptr;
    return func;
}
