/*
 * Makes colour-space objects from PDF names and arrays and holds the defaults that spaces share.
 * MakeColorSpace limits the nesting and decides whether the page build's kept space can serve;
 * BuildColorSpace does the actual making, trying the device names before the other families. The
 * tag name is put on last, on the object handed to the caller, so a kept space is not tied to one
 * resource name.
 */
#include "PDColorSpace.h"

#include "PDArray.h"
#include "PDCalGrayColorSpace.h"
#include "PDCalRGBColorSpace.h"
#include "PDDeviceCMYKColorSpace.h"
#include "PDDeviceGrayColorSpace.h"
#include "PDDeviceNColorSpace.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDICCBasedColorSpace.h"
#include "PDIndexedColorSpace.h"
#include "PDLabColorSpace.h"
#include "PDName.h"
#include "PDPageBuild.h"
#include "PDPatternColorSpace.h"
#include "PDSeparationColorSpace.h"

// Leaves the colour as the caller passed it; a freshly made TqzColor is all zeros.
void TqzPDColorSpace::GetDefaultColor(TqzColor&) const {}

void TqzPDColorSpace::GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                                       double) const {
    // Each component maps onto 0 to 1. The second bound keeps a component count above the array
    // size from writing past its end.
    const int32_t n = GetNoOfComps();
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(DecodeLow.size()); ++i) {
        DecodeLow[i] = 0;
        DecodeRange[i] = 1.0;
    }
}

void BlackGray(int32_t& GrayColor) { GrayColor = 0; }
void BlackRGB(TqzRGB& RGBColor) { RGBColor = {0, 0, 0}; }
// Black is K alone, with no coloured ink.
void BlackCMYK(TqzCMYK& CMYKColor) { CMYKColor = {0, 0, 0, kFixedOne}; }

namespace {

std::unique_ptr<TqzPDColorSpace> MakeDeviceSpace(std::string_view AName) {
    if (AName == "DeviceGray" || AName == "G") return std::make_unique<TqzPDDeviceGrayColorSpace>();
    if (AName == "DeviceRGB" || AName == "RGB") return std::make_unique<TqzPDDeviceRGBColorSpace>();
    if (AName == "DeviceCMYK" || AName == "CMYK") return std::make_unique<TqzPDDeviceCMYKColorSpace>();
    return nullptr;
}

// The caller must have checked that AName is a name object, since the cast does not.
std::unique_ptr<TqzPDColorSpace> MakeDeviceSpace(TqzPDBaseObject* AName) {
    return MakeDeviceSpace(std::string_view(static_cast<TqzPDName*>(AName)->GetValue()));
}

// The spaces of the array families other than the device ones.
std::unique_ptr<TqzPDColorSpace> MakeFamilySpace(TqzPDBaseObject* AFamily, TqzPDBaseObject* AArray, int ADepth) {
    if (AFamily->IsName("CalRGB")) return std::make_unique<TqzPDCalRGBColorSpace>(AArray);
    if (AFamily->IsName("CalGray")) return std::make_unique<TqzPDCalGrayColorSpace>(AArray);
    if (AFamily->IsName("Lab")) return std::make_unique<TqzPDLabColorSpace>(AArray);
    if (AFamily->IsName("ICCBased")) return std::make_unique<TqzPDICCBasedColorSpace>(AArray);
    if (AFamily->IsName("Indexed") || AFamily->IsName("I"))
        return std::make_unique<TqzPDIndexedColorSpace>(AArray, ADepth);
    if (AFamily->IsName("Separation")) return std::make_unique<TqzPDSeparationColorSpace>(AArray, ADepth);
    if (AFamily->IsName("DeviceN")) return std::make_unique<TqzPDDeviceNColorSpace>(AArray, ADepth);
    if (AFamily->IsName("Pattern")) return std::make_unique<TqzPDPatternColorSpace>(AArray, ADepth);
    return nullptr;
}

}  // namespace

std::unique_ptr<TqzPDColorSpace> TqzPDColorSpace::MakeColorSpace(TqzPDBaseObject* ABaseObject,
                                                                 std::string_view ATagName, int ADepth) {
    // Depths 0 to 4 pass and 5 is refused, which bounds the recursion when an array leads back to
    // itself through its base or alternate.
    if (!ABaseObject || ADepth > kMaxNesting) return nullptr;
    // A space of an indirect object is built once a page build and copied
    // for each use (a form's resources are read anew at every Do, an image
    // or a shading at every use); copies share the tint transform.
    TqzPDPageBuild* build = ADepth == 0 && !ABaseObject->IsDirect() ? TqzPDPageBuild::Current() : nullptr;
    // Only a space at depth 0 is kept: one built further in has fewer levels left before the
    // limit, so its result could differ. Direct objects, nested spaces and calls outside a page
    // build are built anew below.
    if (build) {
        const TqzPDPageBuild::TqzKey key{ABaseObject->GetObjNumber(), ABaseObject->GetGenNumber()};
        // The build can give nullptr for an unknown or malformed space; that is passed on to the
        // page build too, and the check after FindColorSpace covers it.
        if (!build->HasColorSpace(key)) build->KeepColorSpace(key, BuildColorSpace(ABaseObject, ADepth));
        const TqzPDColorSpace* kept = build->FindColorSpace(key);
        if (!kept) return nullptr;
        std::unique_ptr<TqzPDColorSpace> copy = kept->Copy();
        // Set on the copy, because the same object can be found under different resource names.
        // The caller owns the copy and may change its tag without touching the kept space.
        copy->FTagName = ATagName;
        return copy;
    }
    std::unique_ptr<TqzPDColorSpace> space = BuildColorSpace(ABaseObject, ADepth);
    if (space) space->FTagName = ATagName;
    return space;
}

// A bare name can give only a device space, since the other families take their parameters from an
// array. An object that is neither a name nor an array gives nullptr.
std::unique_ptr<TqzPDColorSpace> TqzPDColorSpace::BuildColorSpace(TqzPDBaseObject* ABaseObject, int ADepth) {
    std::unique_ptr<TqzPDColorSpace> space;
    if (ABaseObject->IsName()) {
        space = MakeDeviceSpace(ABaseObject);
    } else if (ABaseObject->IsArray()) {
        TqzPDBaseObject* family = static_cast<TqzPDArray*>(ABaseObject)->Get(0);
        if (!family || !family->IsName()) return nullptr;
        // A device family may also be written as an array, such as [/DeviceRGB].
        space = MakeDeviceSpace(family);
        if (!space) space = MakeFamilySpace(family, ABaseObject, ADepth);
    }
    return space;
}

std::unique_ptr<TqzPDColorSpace> TqzPDColorSpace::MakeColorSpace(std::string_view ColorSpaceName) {
    return MakeDeviceSpace(ColorSpaceName);
}

// ADepth is the depth of the inner space, so a space asking for its base passes one more than its
// own.
std::unique_ptr<TqzPDColorSpace> MakeUnderlyingColorSpace(TqzPDBaseObject* ABaseObject, int ADepth) {
    auto space = TqzPDColorSpace::MakeColorSpace(ABaseObject, {}, ADepth);
    if (!space) return nullptr;
    // The check comes after the space is made, so it goes by the actual kind, whether the object
    // was a name or an array. A refused space is freed on return.
    switch (space->GetMode()) {
    case csIndexed:
    case csPattern:
    case csSeparation:
    case csDeviceN:
        return nullptr;
    default:
        return space;
    }
}
