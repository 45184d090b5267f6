/*
 * Keeps one build per thread in a thread-local pointer that the outermost Scope sets and clears,
 * and looks up functions and colour spaces by object key in its maps.
 */
#include "PDPageBuild.h"

#include "PDColorSpace.h"
#include "PDFunction.h"
#include "PDSampledFunction.h"

namespace {
// The build in force on this thread: each thread renders its own pages.
thread_local TqzPDPageBuild* tCurrent = nullptr;
}  // namespace

// Defined here, where the kept classes are complete, since destroying the colour space map needs
// their destructors.
TqzPDPageBuild::TqzPDPageBuild() = default;
TqzPDPageBuild::~TqzPDPageBuild() = default;

TqzPDPageBuild::Scope::Scope() {
    if (tCurrent) return;
    FOwn.reset(new TqzPDPageBuild());
    tCurrent = FOwn.get();
}

TqzPDPageBuild::Scope::~Scope() {
    if (FOwn) tCurrent = nullptr;
}

TqzPDPageBuild* TqzPDPageBuild::Current() { return tCurrent; }

const std::shared_ptr<TqzPDFunction>* TqzPDPageBuild::FindFunction(TqzKey AKey) const {
    const auto found = FFunctions.find(AKey);
    return found == FFunctions.end() ? nullptr : &found->second;
}

void TqzPDPageBuild::KeepFunction(TqzKey AKey, const std::shared_ptr<TqzPDFunction>& AFunction) {
    uint64_t bytes = 0;
    if (const auto* sampled = dynamic_cast<const TqzPDSampledFunction*>(AFunction.get()))
        bytes = sampled->GetSamples().size() * sizeof(double);
    // Only sampled functions count: with 8-byte doubles, 25,165,824 samples fill the 192 MiB
    // exactly and are kept, one more is not.
    if (FKeptSampleBytes + bytes > kMaxKeptSampleBytes) return;
    FKeptSampleBytes += bytes;
    FFunctions.emplace(AKey, AFunction);
}

const TqzPDColorSpace* TqzPDPageBuild::FindColorSpace(TqzKey AKey) const {
    const auto found = FColorSpaces.find(AKey);
    // Also nullptr for a key kept with nullptr; HasColorSpace tells the two apart.
    return found == FColorSpaces.end() ? nullptr : found->second.get();
}

void TqzPDPageBuild::KeepColorSpace(TqzKey AKey, std::unique_ptr<TqzPDColorSpace> ASpace) {
    ++FColorSpacesBuilt;
    FColorSpaces.emplace(AKey, std::move(ASpace));
}
