#include "PDICCBasedColorSpace.h"

#include "PDArray.h"
#include "PDDeviceCMYKColorSpace.h"
#include "PDDeviceGrayColorSpace.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDictionary.h"
#include "PDNumber.h"
#include "PDStream.h"

TqzPDICCBasedColorSpace::TqzPDICCBasedColorSpace(TqzPDBaseObject* ABaseObject) : TqzPDColorSpace(ABaseObject) {
    if (!ABaseObject || !ABaseObject->IsArray()) return;
    TqzPDBaseObject* profile = static_cast<TqzPDArray*>(ABaseObject)->Get(1);
    if (!profile || !profile->IsStream()) return;
    FICCProfileStream = profile;
    TqzPDDictionary* dict = static_cast<TqzPDStream*>(profile)->GetDict();
    if (!dict) return;
    if (TqzPDBaseObject* n = dict->LookUp("N")) {
        if (!n->IsNumber()) return;
        int32_t count = 0;
        PDIntegerValue(n, count);  // a real counts as 0
        // Held to 0 ... 32, so -3 becomes 0 and 40 becomes 32.
        FNoOfComps = count < 0 ? 0 : count > 32 ? 32 : count;
    }
    TqzPDBaseObject* alt = dict->LookUp("Alternate");
    if (alt && alt->IsName("DeviceRGB"))
        FAlt = std::make_unique<TqzPDDeviceRGBColorSpace>();
    else if (alt && alt->IsName("DeviceGray"))
        FAlt = std::make_unique<TqzPDDeviceGrayColorSpace>();
    else if (alt && alt->IsName("DeviceCMYK"))
        FAlt = std::make_unique<TqzPDDeviceCMYKColorSpace>();
    // Reached when /Alternate is missing or is not one of the three device names, an array for
    // instance. A count such as 2 has no device space to match, so FAlt stays empty.
    if (!FAlt) {
        switch (FNoOfComps) {
        case 1: FAlt = std::make_unique<TqzPDDeviceGrayColorSpace>(); break;
        case 3: FAlt = std::make_unique<TqzPDDeviceRGBColorSpace>(); break;
        case 4: FAlt = std::make_unique<TqzPDDeviceCMYKColorSpace>(); break;
        default: return;
        }
    }
    TqzPDBaseObject* range = dict->LookUp("Range");
    // The array must have exactly two numbers per component, 6 for three components; any other
    // length gives 0 ... 1 throughout.
    if (range && range->IsArray() && static_cast<TqzPDArray*>(range)->GetLength() == 2 * FNoOfComps) {
        auto* a = static_cast<TqzPDArray*>(range);
        // Only four components have a stored range.
        for (int32_t i = 0; i < FNoOfComps && i < 4; ++i) {
            int32_t lo = 0, hi = 0;
            PDIntegerValue(a->Get(2 * i), lo);  // anything but an integer counts as 0
            PDIntegerValue(a->Get(2 * i + 1), hi);
            FRangeMin[i] = lo;
            FRangeMax[i] = hi;
        }
    } else {
        FRangeMin = {0, 0, 0, 0};
        FRangeMax = {1, 1, 1, 1};
    }
}

void TqzPDICCBasedColorSpace::GetDefaultColor(TqzColor& Color) const {
    for (int32_t i = 0; i < FNoOfComps; ++i) {
        double v = 0;
        // The value nearest to 0 within the range: -128 ... 127 gives 0, 10 ... 50 gives 10 and
        // -50 ... -10 gives -10. Components past the fourth have no range and start at 0.
        if (i < 4) v = FRangeMin[i] > 0 ? FRangeMin[i] : FRangeMax[i] < 0 ? FRangeMax[i] : 0;
        Color.Comps[i] = FixedFromDouble(v);
    }
}

void TqzPDICCBasedColorSpace::GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                                               double MaxImgPixel) const {
    if (FAlt)
        FAlt->GetDefaultRanges(DecodeLow, DecodeRange, MaxImgPixel);
    else
        TqzPDColorSpace::GetDefaultRanges(DecodeLow, DecodeRange, MaxImgPixel);
}

void TqzPDICCBasedColorSpace::GetGray(TqzColor Color, int32_t& GrayColor) const {
    if (FAlt)
        FAlt->GetGray(Color, GrayColor);
    else
        BlackGray(GrayColor);
}

void TqzPDICCBasedColorSpace::GetRGB(TqzColor Color, TqzRGB& RGBColor) const {
    if (FAlt)
        FAlt->GetRGB(Color, RGBColor);
    else
        BlackRGB(RGBColor);
}

void TqzPDICCBasedColorSpace::GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const {
    if (FAlt)
        FAlt->GetCMYK(Color, CMYKColor);
    else
        BlackCMYK(CMYKColor);
}

std::unique_ptr<TqzPDColorSpace> TqzPDICCBasedColorSpace::Copy() const {
    // FAlt is solely owned and cannot be shared, so the constructor makes the copy its own from
    // the same base object; the ranges are then carried over as they stand now.
    auto copy = std::make_unique<TqzPDICCBasedColorSpace>(FBaseObject);
    copy->FRangeMin = FRangeMin;
    copy->FRangeMax = FRangeMax;
    return copy;
}
