#pragma once
// Turns unpacked image samples (one byte each, see TqzPDImageStream) into
// colours: /Decode and the colour space are folded into one table per
// component, from sample value to 16.16 component, built once per image.
// Indexed images map through their base space, Separation images through
// their alternate space with the tint transform applied at build time.
//
// RowToRGB converts whole rows through caches (one packed colour per sample
// value for single-sample pixels, byte tables per component for DeviceRGB
// and ICC-based RGB) that give exactly what GetRGB gives pixel by pixel.

#include "PDBaseObject.h"
#include "PDColor.h"
#include "PDColorSpace.h"
#include "qzObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TqzPDImageColorMap : public TqzObject {
public:
    // aBits: bits per sample (-1 counts as 1; 16-bit samples arrive as their
    // high byte and are mapped as 8-bit ones). aDecodeArray and aColorSpace
    // may be nullptr; neither is owned.
    TqzPDImageColorMap(int32_t aBits, TqzPDBaseObject* aDecodeArray, TqzPDColorSpace* aColorSpace);

    // A new map equal to this one: the same tables and caches, over the
    // same colour spaces (still not owned, so it must not outlive them).
    std::unique_ptr<TqzPDImageColorMap> Copy() const { return std::make_unique<TqzPDImageColorMap>(*this); }

    // The colour of the pixel whose samples start at X[CurrentIndex].
    void GetGray(std::span<const uint8_t> X, int32_t CurrentIndex, int32_t& Gray) const;
    void GetRGB(std::span<const uint8_t> X, int32_t CurrentIndex, TqzRGB& RGB) const;
    void GetCMYK(std::span<const uint8_t> X, int32_t CurrentIndex, TqzCMYK& CMYK) const;
    // The decoded colour of the pixel at X[0], computed without the tables.
    void GetColor(std::span<const uint8_t> X, TqzColor& Color) const;

    // AWidth pixels of an unpacked row as R, G, B bytes (3 per pixel).
    void RowToRGB(std::span<const uint8_t> ARow, int32_t AWidth, uint8_t* AOut) const;

    TqzPDColorSpace* GetColorSpace() const { return FColorSpace; }
    int32_t GetNumberOfBits() const { return FBits; }
    int32_t GetNumberOfPixelComps() const { return FNComps; }
    double GetDecodeLow(int32_t I) const { return FDecodeLow.at(size_t(I)); }
    double GetDecodeHigh(int32_t I) const {
        return FDecodeLow.at(size_t(I)) + FDecodeRange.at(size_t(I));
    }
    bool IsOk() const { return FOk; }
    // The table entry of component AComp for sample value ASample (0 outside the tables).
    int32_t LookUp(int32_t AComp, int32_t ASample) const;

private:
    void FillColor(std::span<const uint8_t> X, int32_t CurrentIndex, TqzColor& Color,
                   TqzPDColorSpace*& ASpace) const;
    void BuildCaches();

    int32_t FBits;
    TqzPDColorSpace* FColorSpace;
    TqzPDColorSpace* FColorSpace2 = nullptr;
    std::array<std::vector<int32_t>, 32> FLookUp;
    int32_t FNComps = 0;
    int32_t FNComps2 = 0;
    TqzImageDecodeArray FDecodeLow{};
    TqzImageDecodeArray FDecodeRange{};
    bool FOk = true;

    // Row caches.
    enum { kGeneric, kPerSample, kPerComponent } FRowMode = kGeneric;
    std::vector<uint8_t> FSampleRGB;                     // 3 bytes per sample value
    std::array<std::array<uint8_t, 256>, 3> FCompByte{};  // RGB through DeviceRGB
    // Colours of several samples whose conversion runs a tint transform
    // (DeviceN): images repeat their colours, so each distinct pixel is
    // converted once. Keyed by the pixel's sample bytes; starts over when
    // full. A map (and its copies) is used by one thread at a time, so the
    // cache needs no lock.
    struct PixelKey {
        std::array<uint8_t, 32> Bytes{};
        bool operator==(const PixelKey&) const = default;
    };
    struct PixelHash {
        size_t operator()(const PixelKey& K) const;
    };
    static constexpr size_t kMaxCachedColors = size_t(1) << 16;
    bool FCacheColors = false;
    mutable std::unordered_map<PixelKey, uint32_t, PixelHash> FColorCache;
};
