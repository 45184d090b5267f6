#pragma once
// What the JBIG2 decoder raises on data it cannot decode, and the limits
// that keep a hostile image harmless. A failure inside one segment ends the
// image with what was composed before it; it never reaches the reader of
// the filter stream.

#include "EVarnello.h"

#include <algorithm>
#include <cstdint>

class TqzJBIG2Exception : public EVarnello {
public:
    explicit TqzJBIG2Exception(const std::string& AMessage) : EVarnello(AMessage) {}
};

namespace jbig2 {

// Every bitmap the decoder makes (page, region, symbol, pattern) stays below
// this many pixels.
inline constexpr int64_t MaxPixels = int64_t(1) << 28;
// Symbols one dictionary or text region may hold; far above real scans, low
// enough that the symbol ID contexts stay small.
inline constexpr int64_t MaxSymbols = int64_t(1) << 20;
// Work allowed for one image, counted in decoded pixels plus a few units
// for every decoded value: a base, so much per byte of coded data and so
// much per pixel of the page, up to a cap. A file whose counts promise more
// is cut off when this runs out, instead of decoding made-up data for
// minutes (the arithmetic decoder never runs dry: past its data it reads 1
// bits forever).
inline constexpr int64_t WorkBase = int64_t(1) << 20;
inline constexpr int64_t WorkPerDataByte = 256;
inline constexpr int64_t WorkPerPagePixel = 8;
inline constexpr int64_t WorkBudget = int64_t(1) << 31;
// Decisions an arithmetic decoder takes on its own once it is fed bytes its
// data does not hold: a few rows of a large region, a whole small one
// (encoders may drop the end of their data when the decoder's made-up bytes
// decode the same), and more for longer data. Beyond that it draws on the
// image's allowance for made-up decisions (TqzJBIG2Budget::AllowMadeUp),
// one page's worth: other readers decode a region short of data to its
// last row, so a region as large as the page is drawn whole, but a file of
// many such regions does not decode made-up bits many times over.
inline constexpr int64_t PastEndDecisions = int64_t(1) << 20;
inline constexpr int64_t PastEndDecisionsPerByte = 64;

class TqzJBIG2Budget {
public:
    TqzJBIG2Budget() = default;
    // The allowance for AData bytes of coded data (data and globals).
    explicit TqzJBIG2Budget(int64_t ADataBytes) : FLeft(0) { Allow(WorkBase + ADataBytes * WorkPerDataByte); }
    // Adds to the allowance, never above the cap.
    void Allow(int64_t AUnits) {
        FLeft = std::min(FLeft + std::max<int64_t>(AUnits, 0), WorkBudget);
    }
    void Charge(int64_t AUnits) {
        FLeft -= AUnits < 0 ? 0 : AUnits;
        if (FLeft < 0) throw TqzJBIG2Exception("JBIG2 image needs too much work");
    }
    int64_t Left() const { return FLeft; }

    // Adds to the decisions on made-up data the image's decoders may take
    // beyond their own (see PastEndDecisions).
    void AllowMadeUp(int64_t ADecisions) { FMadeUpLeft += std::max<int64_t>(ADecisions, 0); }
    // Takes up to ADecisions of that allowance; what it could give (0 when
    // it is spent).
    int64_t DrawMadeUp(int64_t ADecisions) {
        const int64_t got = std::clamp<int64_t>(ADecisions, 0, FMadeUpLeft);
        FMadeUpLeft -= got;
        return got;
    }
    int64_t MadeUpLeft() const { return FMadeUpLeft; }

    // Bounds the nesting of segments that decode the segments they refer
    // to (refinements of refinements, dictionaries importing from
    // dictionaries); each level holds one of these while it decodes.
    class Nesting {
    public:
        explicit Nesting(TqzJBIG2Budget& ABudget) : FBudget(ABudget) {
            if (++FBudget.FDepth > MaxNesting) {
                --FBudget.FDepth;
                throw TqzJBIG2Exception("JBIG2 segments nest too deep");
            }
        }
        ~Nesting() { --FBudget.FDepth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        TqzJBIG2Budget& FBudget;
    };

private:
    static constexpr int MaxNesting = 64;
    int64_t FLeft = WorkBudget;
    int64_t FMadeUpLeft = 0;
    int FDepth = 0;
};

}  // namespace jbig2
