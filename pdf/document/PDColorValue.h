#pragma once
// A colour as the document model hands it around: the colour space and up
// to four components (unused ones 0).

#include <array>
#include <cstdint>

enum class TqzPDColorSpaceType : uint8_t { csNone, csDeviceGray, csDeviceRGB, csDeviceCMYK };

struct TqzPDColorValue {
    TqzPDColorSpaceType ColorSpace = TqzPDColorSpaceType::csNone;
    std::array<double, 4> Value{};
};
