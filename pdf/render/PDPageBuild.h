#pragma once
// What one build of a page makes once and shares among all its uses: the
// functions and colour spaces of indirect objects. A form drawn twenty
// times, an image or a shading drawn again, a state copied into every
// nested run: each finds what the first use built instead of reading a
// tint transform's millions of samples again.
//
// A build is in force on the thread that opened its Scope until that Scope
// ends; a Scope opened inside it joins it. Outside any Scope every use
// builds its own, as it always did.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class TqzPDColorSpace;
class TqzPDFunction;

class TqzPDPageBuild {
public:
    // Sample bytes of the functions one build keeps, at most: past it a
    // function serves the use that built it and goes with it, so a page
    // naming many huge functions holds no more of them at once than it did.
    static constexpr uint64_t kMaxKeptSampleBytes = uint64_t(192) << 20;

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<TqzPDPageBuild> FOwn;  // nullptr when joining a build already in force
    };

    // The build in force on this thread, or nullptr.
    static TqzPDPageBuild* Current();

    // An object by number and generation.
    using TqzKey = std::pair<uint32_t, uint32_t>;

    // The function kept for an indirect object (nullptr inside for one that
    // did not build); nullptr when none is kept.
    const std::shared_ptr<TqzPDFunction>* FindFunction(TqzKey AKey) const;
    // Keeps AFunction for AKey when the bytes kept stay within the bound.
    void KeepFunction(TqzKey AKey, const std::shared_ptr<TqzPDFunction>& AFunction);

    // The colour space kept for an indirect object, of which each use takes
    // a copy (copies share the tint transform); nullptr when none is kept.
    const TqzPDColorSpace* FindColorSpace(TqzKey AKey) const;
    bool HasColorSpace(TqzKey AKey) const { return FColorSpaces.contains(AKey); }
    // Keeps ASpace (nullptr too: an object that is no colour space stays so).
    void KeepColorSpace(TqzKey AKey, std::unique_ptr<TqzPDColorSpace> ASpace);

    // Functions and colour spaces this build made, for those who check that
    // each object is built once.
    int64_t GetFunctionsBuilt() const { return FFunctionsBuilt; }
    int64_t GetColorSpacesBuilt() const { return FColorSpacesBuilt; }
    void CountFunctionBuilt() { ++FFunctionsBuilt; }

    ~TqzPDPageBuild();

private:
    TqzPDPageBuild();

    std::map<TqzKey, std::shared_ptr<TqzPDFunction>> FFunctions;
    std::map<TqzKey, std::unique_ptr<TqzPDColorSpace>> FColorSpaces;
    uint64_t FKeptSampleBytes = 0;
    int64_t FFunctionsBuilt = 0;
    int64_t FColorSpacesBuilt = 0;
};
