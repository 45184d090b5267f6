/*
 * Converts raw image samples, one byte each, to colours through tables filled once in the
 * constructor. An indexed space is tabled in its base space and a separation in its alternate, so
 * one sample yields several components; other spaces get one decode table per component. FillColor
 * reads these tables for the gray, RGB and CMYK conversions, and RowToRGB uses shortcuts that
 * BuildCaches derives from them, so BuildCaches has to run after the tables are complete. RowToRGB
 * is const but updates the colour cache, so one map must not convert rows on two threads at once.
 */
#include "PDImageColorMap.h"

#include "PDArray.h"
#include "PDFunction.h"
#include "PDICCBasedColorSpace.h"
#include "PDIndexedColorSpace.h"
#include "PDNumber.h"
#include "PDSeparationColorSpace.h"
#include "PDValues.h"

#include <algorithm>

namespace {
// Samples are bytes, so tables never need more than 256 entries.
int32_t TableBits(int32_t ABits) { return ABits <= 0 ? 1 : ABits > 8 ? 8 : ABits; }
}  // namespace

TqzPDImageColorMap::TqzPDImageColorMap(int32_t aBits, TqzPDBaseObject* aDecodeArray,
                                       TqzPDColorSpace* aColorSpace)
    : FBits(aBits == -1 ? 1 : aBits), FColorSpace(aColorSpace) {
    const int32_t bits = TableBits(FBits);
    const double maxPixel = double((1 << bits) - 1);
    // Held to 1 to 32 because LookUp knows 32 component tables.
    const int32_t spaceComps = aColorSpace ? std::clamp(aColorSpace->GetNoOfComps(), 1, 32) : 1;

    if (!aDecodeArray || aDecodeArray->IsNull()) {
        FNComps = spaceComps;
        if (aColorSpace) {
            aColorSpace->GetDefaultRanges(FDecodeLow, FDecodeRange, maxPixel);
        } else {
            FDecodeLow[0] = 0;
            FDecodeRange[0] = 1;
        }
    } else if (auto* arr = PDAs<TqzPDArray>(aDecodeArray)) {
        FNComps = arr->GetLength() / 2;
        // A /Decode array needs one low/high pair per component, so a three-component space takes
        // 6 numbers.
        if (FNComps != spaceComps) {
            FOk = false;
            FNComps = 0;  // no tables: every pixel maps as all zero
            return;
        }
        for (int32_t i = 0; i < FNComps; ++i) {
            double lo = 0, hi = 0;
            PDNumberValue(arr->Get(2 * i), lo);
            PDNumberValue(arr->Get(2 * i + 1), hi);
            // Stored as start and span, so sample s decodes to low + s * span / maxPixel. A 1-bit
            // [1 0] has span -1, which turns sample 0 into 1 and sample 1 into 0.
            FDecodeLow[i] = lo;
            FDecodeRange[i] = hi - lo;
        }
    } else {
        FOk = false;
        FNComps = 0;
    }

    const int32_t entries = 1 << bits;
    if (auto* indexed = dynamic_cast<TqzPDIndexedColorSpace*>(aColorSpace)) {
        // A refused space (no base, or a hival outside 0 ... 255 and so no
        // table) maps no sample: its pixels are black.
        FColorSpace2 = indexed->Usable() ? indexed->GetBase() : nullptr;
        if (FColorSpace2) {
            FNComps2 = std::clamp(FColorSpace2->GetNoOfComps(), 1, 32);
            TqzImageDecodeArray low2{}, range2{};
            const int32_t hival = indexed->GetIndexHigh();
            FColorSpace2->GetDefaultRanges(low2, range2, hival);
            const std::string& lookup = indexed->GetLookup();
            for (int32_t k = 0; k < FNComps2; ++k) {
                FLookUp[k].resize(entries);
                for (int32_t i = 0; i < entries; ++i) {
                    // Decodes the sample to a palette index; the added 0.5 makes the later
                    // truncation round. With 4 bits and a /Decode of [0 15], sample 7 gives 7.5
                    // and so index 7; where hival is 5 the clamp brings it to 5.
                    double x = i * FDecodeRange[0] / maxPixel + FDecodeLow[0] + 0.5;
                    int64_t index = std::clamp<double>(x, 0, hival);
                    // Palette entries lie packed one after another: with three components,
                    // component 1 of entry 5 is byte 16. A palette string that is too short reads
                    // as 0.
                    size_t pos = size_t(index) * FNComps2 + k;
                    uint8_t byte = pos < lookup.size() ? uint8_t(lookup[pos]) : 0;
                    FLookUp[k][i] = FixedFromDouble(byte / 255.0 * range2[k] + low2[k]);
                }
            }
        }
    } else if (auto* sep = dynamic_cast<TqzPDSeparationColorSpace*>(aColorSpace)) {
        FColorSpace2 = sep->GetAlt();
        if (FColorSpace2) {
            FNComps2 = std::clamp(FColorSpace2->GetNoOfComps(), 1, 32);
            for (int32_t k = 0; k < FNComps2; ++k) FLookUp[k].assign(entries, 0);
            TqzPDFunction* func = sep->GetFunction();
            // Runs the tint function once for each possible sample value instead of once per
            // pixel: 2 runs at 1 bit, 256 at 8. Without a function the tables keep their zeros.
            for (int32_t i = 0; i < entries && func; ++i) {
                TqzDoubleArray in{}, out{};
                in[0] = i * FDecodeRange[0] / maxPixel + FDecodeLow[0];
                func->Transform(in, out);
                for (int32_t k = 0; k < FNComps2; ++k) FLookUp[k][i] = FixedFromDouble(out[k]);
            }
        }
    } else {
        // Each component is decoded on its own: at 8 bits with a range of 0 to 1, sample 51
        // becomes 0.2.
        for (int32_t c = 0; c < FNComps; ++c) {
            FLookUp[c].resize(entries);
            for (int32_t i = 0; i < entries; ++i)
                FLookUp[c][i] = FixedFromDouble(i * FDecodeRange[c] / maxPixel + FDecodeLow[c]);
        }
    }
    BuildCaches();
}

// Gives 0 for a component or sample outside the tables, including tables that were left empty, so
// callers need no check of their own.
int32_t TqzPDImageColorMap::LookUp(int32_t AComp, int32_t ASample) const {
    if (AComp < 0 || AComp >= 32) return 0;
    const auto& t = FLookUp[size_t(AComp)];
    return ASample >= 0 && size_t(ASample) < t.size() ? t[size_t(ASample)] : 0;
}

// Also reports the space the components are in: the base or alternate when one sample was
// expanded, else the image's own. CurrentIndex is the position of the pixel's first sample, and
// samples past the end of the row count as 0.
void TqzPDImageColorMap::FillColor(std::span<const uint8_t> X, int32_t CurrentIndex,
                                   TqzColor& Color, TqzPDColorSpace*& ASpace) const {
    auto sample = [&](int32_t i) -> int32_t {
        return i >= 0 && size_t(i) < X.size() ? X[size_t(i)] : 0;
    };
    if (FColorSpace2) {
        const int32_t s = sample(CurrentIndex);
        for (int32_t k = 0; k < FNComps2; ++k) Color.Comps[k] = LookUp(k, s);
        ASpace = FColorSpace2;
        return;
    }
    for (int32_t c = 0; c < FNComps; ++c) Color.Comps[c] = LookUp(c, sample(CurrentIndex + c));
    ASpace = FColorSpace;
}

void TqzPDImageColorMap::GetGray(std::span<const uint8_t> X, int32_t CurrentIndex,
                                 int32_t& Gray) const {
    TqzColor c;
    TqzPDColorSpace* space = nullptr;
    FillColor(X, CurrentIndex, c, space);
    // Without a colour space, as for a stencil, the decoded sample itself is the gray level.
    if (space)
        space->GetGray(c, Gray);
    else
        Gray = c.Comps[0];
}

void TqzPDImageColorMap::GetRGB(std::span<const uint8_t> X, int32_t CurrentIndex,
                                TqzRGB& RGB) const {
    TqzColor c;
    TqzPDColorSpace* space = nullptr;
    FillColor(X, CurrentIndex, c, space);
    // Without a space the caller's RGB is left as it was.
    if (space) space->GetRGB(c, RGB);
}

void TqzPDImageColorMap::GetCMYK(std::span<const uint8_t> X, int32_t CurrentIndex,
                                 TqzCMYK& CMYK) const {
    TqzColor c;
    TqzPDColorSpace* space = nullptr;
    FillColor(X, CurrentIndex, c, space);
    if (space) space->GetCMYK(c, CMYK);
}

// Decodes one pixel but stays in the image's own space, so for an indexed image the result is the
// palette index, not a colour. It computes directly rather than from the tables, which hold base
// or alternate components in such cases. Values are 16.16 fixed point, and 32768 or more would not
// fit, hence the saturation.
void TqzPDImageColorMap::GetColor(std::span<const uint8_t> X, TqzColor& Color) const {
    const double maxPixel = double((1 << TableBits(FBits)) - 1);
    for (int32_t i = 0; i < FNComps && size_t(i) < X.size(); ++i)
        Color.Comps[i] = SaturateToInt32((X[size_t(i)] * FDecodeRange[i] / maxPixel + FDecodeLow[i]) *
                                         65536.0);
}

namespace {
// A space whose colours convert to RGB exactly as DeviceRGB's do: DeviceRGB
// itself, or an ICC-based space of three components drawn through DeviceRGB.
bool ConvertsAsDeviceRGB(TqzPDColorSpace* ASpace) {
    if (!ASpace) return false;
    if (ASpace->GetMode() == csDeviceRGB) return true;
    auto* icc = dynamic_cast<TqzPDICCBasedColorSpace*>(ASpace);
    // The component count is the profile's own and may differ from the alternate's, so both are
    // tested.
    return icc && icc->GetNoOfComps() == 3 && icc->GetAlt() && icc->GetAlt()->GetMode() == csDeviceRGB;
}
}  // namespace

// FNV-1a over the whole key, not just the samples in use, so the bytes beyond a pixel's samples
// must be the same for equal pixels.
size_t TqzPDImageColorMap::PixelHash::operator()(const PixelKey& K) const {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : K.Bytes) h = (h ^ b) * 1099511628211ull;
    return static_cast<size_t>(h);
}

void TqzPDImageColorMap::BuildCaches() {
    // Only DeviceN pixels of several components are remembered one by one; with a single component
    // the table below covers them.
    FCacheColors = FColorSpace && FColorSpace->GetMode() == csDeviceN && FNComps > 1;
    if (FColorSpace2 || (FColorSpace && FNComps == 1)) {
        // One sample per pixel: the whole conversion depends on one byte.
        FSampleRGB.assign(256 * 3, 0);
        // Covers all 256 byte values even at narrower widths, so any byte can index the table. At
        // 1 bit, samples 2 to 255 find no table entry and convert as components of 0.
        for (int32_t s = 0; s < 256; ++s) {
            uint8_t x[1] = {uint8_t(s)};
            TqzRGB rgb;
            GetRGB(x, 0, rgb);
            FSampleRGB[s * 3] = FixedToByte(rgb.R);
            FSampleRGB[s * 3 + 1] = FixedToByte(rgb.G);
            FSampleRGB[s * 3 + 2] = FixedToByte(rgb.B);
        }
        FRowMode = kPerSample;
    } else if (FNComps == 3 && ConvertsAsDeviceRGB(FColorSpace)) {
        // DeviceRGB keeps each component apart (clamped), so bytes can be tabled.
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t s = 0; s < 256; ++s) FCompByte[c][s] = FixedToByte(ClampFixed(LookUp(c, s)));
        FRowMode = kPerComponent;
    }
}

void TqzPDImageColorMap::RowToRGB(std::span<const uint8_t> ARow, int32_t AWidth,
                                  uint8_t* AOut) const {
    // The number of samples a pixel takes in the row: one when that sample is expanded into
    // another space.
    const size_t n = FColorSpace2 ? 1 : size_t(std::max(FNComps, 1));
    // Converts only pixels whose samples are all present: 10 bytes at three components give 3
    // pixels.
    const size_t w = std::min<size_t>(size_t(std::max(AWidth, 0)), ARow.size() / n);
    switch (FRowMode) {
    case kPerSample:
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = &FSampleRGB[size_t(ARow[x * n]) * 3];
            AOut[x * 3] = p[0];
            AOut[x * 3 + 1] = p[1];
            AOut[x * 3 + 2] = p[2];
        }
        break;
    case kPerComponent:
        for (size_t x = 0; x < w; ++x) {
            AOut[x * 3] = FCompByte[0][ARow[x * 3]];
            AOut[x * 3 + 1] = FCompByte[1][ARow[x * 3 + 1]];
            AOut[x * 3 + 2] = FCompByte[2][ARow[x * 3 + 2]];
        }
        break;
    default:
        for (size_t x = 0; x < w; ++x) {
            uint32_t* cached = nullptr;
            // A pixel with more samples than the key can hold is converted afresh each time.
            if (FCacheColors && n <= sizeof(PixelKey::Bytes)) {
                PixelKey key;
                std::copy_n(ARow.begin() + x * n, n, key.Bytes.begin());
                // Emptying the full cache bounds its memory. It has to happen before the
                // insertion, since clearing afterwards would destroy the entry that cached points
                // to.
                if (FColorCache.size() >= kMaxCachedColors) FColorCache.clear();
                // A new entry starts as a placeholder 0 and is filled once the pixel is converted
                // below; left unfilled, later pixels with the same samples would come out black.
                const auto [slot, added] = FColorCache.try_emplace(key, 0);
                if (!added) {
                    const uint32_t c = slot->second;
                    AOut[x * 3] = uint8_t(c >> 16);
                    AOut[x * 3 + 1] = uint8_t(c >> 8);
                    AOut[x * 3 + 2] = uint8_t(c);
                    continue;
                }
                cached = &slot->second;
            }
            TqzRGB rgb;
            GetRGB(ARow, int32_t(x * n), rgb);
            AOut[x * 3] = FixedToByte(rgb.R);
            AOut[x * 3 + 1] = FixedToByte(rgb.G);
            AOut[x * 3 + 2] = FixedToByte(rgb.B);
            // Packs the result as red, green, blue from the top, the order the cache hit unpacks:
            // 255, 128, 0 is kept as 0xFF8000.
            if (cached) *cached = uint32_t(AOut[x * 3]) << 16 | uint32_t(AOut[x * 3 + 1]) << 8 | AOut[x * 3 + 2];
        }
        break;
    }
    // Pixels the row had no data for are set to black, so the output is filled over the full
    // width.
    for (size_t x = w; x < size_t(std::max(AWidth, 0)); ++x) AOut[x * 3] = AOut[x * 3 + 1] = AOut[x * 3 + 2] = 0;
}
