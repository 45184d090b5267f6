#pragma once
// A colour space: how many components a colour in it has, its initial
// colour, the default decode ranges of an image in it, and how a colour
// turns into gray, RGB and CMYK. No colour management is done: calibrated
// and ICC-based colours convert by fixed formulas or through their
// alternate device space.
//
// Every conversion writes its whole output, also for a space that could not
// read all its parameters.

#include "PDBaseObject.h"
#include "PDColor.h"
#include "qzObject.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

enum TqzColorSpaceMode {
    csDeviceGray, csCalGray, csDeviceRGB, csCalRGB, csDeviceCMYK, csLab,
    csICCBased, csIndexed, csSeparation, csDeviceN, csPattern
};

// Per component: the low end (DecodeLow) or the width (DecodeRange) of the
// range an image sample maps onto.
using TqzImageDecodeArray = std::array<double, 513>;
// A 3 × 3 matrix in row order.
using TqzMatrix = std::array<double, 9>;

class TqzPDColorSpace : public TqzObject {
public:
    // Spaces inside spaces (a base or alternate) go at most this deep.
    static constexpr int kMaxNesting = 4;

    // The space an object names or describes, or nullptr for names and
    // families it does not know. ATagName is the resource name it was found
    // under. ADepth counts the spaces around this one.
    static std::unique_ptr<TqzPDColorSpace> MakeColorSpace(TqzPDBaseObject* ABaseObject,
                                                           std::string_view ATagName, int ADepth = 0);
    // The device space a colour space name gives by itself ("DeviceGray"
    // or "G", "DeviceRGB" or "RGB", "DeviceCMYK" or "CMYK"), without a tag
    // name; nullptr for any other name (the other families need their
    // parameters).
    static std::unique_ptr<TqzPDColorSpace> MakeColorSpace(std::string_view ColorSpaceName);
    // How many colour space modes (families) there are: csDeviceGray ... csPattern.
    static constexpr int32_t NoOfColorSpaceModes() { return csPattern + 1; }

    virtual void GetDefaultColor(TqzColor& Color) const;
    virtual int32_t GetNoOfComps() const = 0;
    virtual TqzColorSpaceMode GetMode() const = 0;
    virtual void GetDefaultRanges(TqzImageDecodeArray& DecodeLow, TqzImageDecodeArray& DecodeRange,
                                  double MaxImgPixel) const;
    virtual void GetGray(TqzColor Color, int32_t& GrayColor) const = 0;
    virtual void GetRGB(TqzColor Color, TqzRGB& RGBColor) const = 0;
    virtual void GetCMYK(TqzColor Color, TqzCMYK& CMYKColor) const = 0;
    // A new, independent space of the same kind, without a tag name.
    virtual std::unique_ptr<TqzPDColorSpace> Copy() const = 0;

    bool IsName(std::string_view TageName) const { return FTagName == TageName; }
    const std::string& GetTagName() const { return FTagName; }
    void SetTagName(std::string_view Value) { FTagName = Value; }
    // The PDF object the space was read from (not owned), or nullptr.
    TqzPDBaseObject* GetBaseObject() const { return FBaseObject; }

protected:
    // A new space of the object, without a tag name.
    static std::unique_ptr<TqzPDColorSpace> BuildColorSpace(TqzPDBaseObject* ABaseObject, int ADepth);
    explicit TqzPDColorSpace(TqzPDBaseObject* ABaseObject = nullptr) : FBaseObject(ABaseObject) {}

    TqzPDBaseObject* FBaseObject;
    std::string FTagName;
};

// The space made for a base or alternate: nullptr also for the kinds that may
// not serve there (Indexed, Pattern, Separation, DeviceN).
std::unique_ptr<TqzPDColorSpace> MakeUnderlyingColorSpace(TqzPDBaseObject* ABaseObject, int ADepth);

// What a space that lacks the parameters for a conversion gives: black.
void BlackGray(int32_t& GrayColor);
void BlackRGB(TqzRGB& RGBColor);
void BlackCMYK(TqzCMYK& CMYKColor);
