#include "PDIndexedColorSpace.h"

#include "PDArray.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "PDString.h"
#include "qzCommon.h"

#include <algorithm>
#include <exception>

TqzPDIndexedColorSpace::TqzPDIndexedColorSpace(TqzPDBaseObject* ABaseObject, int ADepth)
    : TqzPDColorSpace(ABaseObject) {
    if (!ABaseObject || !ABaseObject->IsArray()) return;
    auto* array = static_cast<TqzPDArray*>(ABaseObject);
    if (array->GetLength() != 4) return;
    // Any space but Indexed and Pattern may be the base: a palette of spot
    // colours (Separation, DeviceN) is as valid as one of device colours.
    FBase = TqzPDColorSpace::MakeColorSpace(array->Get(1), {}, ADepth + 1);
    if (FBase && (FBase->GetMode() == csIndexed || FBase->GetMode() == csPattern)) FBase.reset();
    if (!FBase) return;
    if (!PDIntegerValue(array->Get(2), FIndexHigh)) return;
    if (FIndexHigh < 0 || FIndexHigh > 255) return;
    const size_t needed = static_cast<size_t>(FBase->GetNoOfComps()) * static_cast<size_t>(FIndexHigh + 1);
    FLookup.assign(needed, '\0');
    TqzPDBaseObject* table = array->Get(3);
    if (!table) return;
    if (table->IsStream()) {
        auto* stream = static_cast<TqzPDStream*>(table);
        try {
            stream->Reset();
            for (size_t i = 0; i < needed; ++i) {
                const int c = stream->GetChar();
                if (c < 0) break;
                FLookup[i] = static_cast<char>(c);
            }
            stream->Close();
        } catch (const std::exception&) {
            // What was read stays; the rest of the table is 0.
        }
    } else if (table->IsString()) {
        auto* str = static_cast<TqzPDString*>(table);
        FIndexArray = str->GetString();
        // A table shorter than needed keeps the entries it has, the rest 0.
        if (str->IsHexString()) {
            // A missing last digit is 0, as in any hex string. (The text
            // decoders of the core are not used: a table starting FE FF is
            // colours, not UTF-16.)
            std::string digits = FIndexArray;
            if (digits.size() % 2) digits.push_back('0');
            const size_t present = std::min(needed, digits.size() / 2);
            for (size_t i = 0; i < present; ++i) {
                uint8_t b = 0;
                HexPairToByte(std::string_view(digits).substr(2 * i, 2), b);  // a bad pair gives 0
                FLookup[i] = static_cast<char>(b);
            }
        } else {
            FLookup.replace(0, std::min(needed, FIndexArray.size()), FIndexArray, 0, needed);
        }
    }
}

void TqzPDIndexedColorSpace::GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                                               double MaxImgPixel) const {
    DecodeLow[0] = 0;
    DecodeRange[0] = MaxImgPixel;
}

void TqzPDIndexedColorSpace::MapColorToBase(const TqzColor& Color, TqzColor& BaseColor) const {
    if (!Usable()) return;
    const int32_t n = FBase->GetNoOfComps();
    TqzImageDecodeArray low{}, range{};
    FBase->GetDefaultRanges(low, range, FIndexHigh);
    int64_t index = static_cast<int64_t>(FixedToDouble(Color.Comps[0]) + 0.5);
    if (index < 0) index = 0;
    if (index > FIndexHigh) index = FIndexHigh;
    for (int32_t j = 0; j < n; ++j) {
        const size_t pos = static_cast<size_t>(index * n + j);
        const uint8_t byte = pos < FLookup.size() ? static_cast<uint8_t>(FLookup[pos]) : 0;
        BaseColor.Comps[j] = FixedFromDouble(low[j] + (byte / 255.0) * range[j]);
    }
}

void TqzPDIndexedColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    if (!Usable()) return BlackGray(GrayColor);
    TqzColor base;
    MapColorToBase(Color, base);
    FBase->GetGray(base, GrayColor);
}

void TqzPDIndexedColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    if (!Usable()) return BlackRGB(RGBColor);
    TqzColor base;
    MapColorToBase(Color, base);
    FBase->GetRGB(base, RGBColor);
}

void TqzPDIndexedColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    if (!Usable()) return BlackCMYK(CMYKColor);
    TqzColor base;
    MapColorToBase(Color, base);
    FBase->GetCMYK(base, CMYKColor);
}

TqzPDIndexedColorSpace::TqzPDIndexedColorSpace(const TqzPDIndexedColorSpace& AOther)
    : TqzPDColorSpace(AOther.FBaseObject), FBase(AOther.FBase ? AOther.FBase->Copy() : nullptr),
      FIndexHigh(AOther.FIndexHigh), FLookup(AOther.FLookup), FIndexArray(AOther.FIndexArray) {}

// Copied member by member: the table is not read from its stream again.
std::unique_ptr<TqzPDColorSpace> TqzPDIndexedColorSpace::Copy() const {
    return std::unique_ptr<TqzPDColorSpace>(new TqzPDIndexedColorSpace(*this));
}
