#pragma once
// The one check of numbers a caller hands to the component's setters
// (lengths, positions, widths, zooms): one that is not finite, or lies
// outside what a page and its readers can take, raises EInvalidNumber
// before anything is written, so no saved object carries a number a reader
// cannot read (1e20 written out has 21 digits, past every reader's
// integers).

#include "qzPDFUtils.h"

#include <string_view>

class EInvalidNumber : public EPDFException {
public:
    using EPDFException::EPDFException;
};

// Positions and lengths, in whatever unit they are given: a million units
// is past any page (ISO 32000-1, Annex C: 14,400 points at most).
inline constexpr double kMaxNumberCoordinate = 1.0e6;
// A destination's zoom factor as written (0: the zoom stays).
inline constexpr double kMaxNumberZoom = 1.0e6;

// AValue when it is finite and within [AMin, AMax]; else raises
// EInvalidNumber "Invalid <AWhat> (<value>)".
double CheckedNumber(std::string_view AWhat, double AValue, double AMin, double AMax);
// A position: within +-kMaxNumberCoordinate.
inline double CheckedCoordinate(std::string_view AWhat, double AValue) {
    return CheckedNumber(AWhat, AValue, -kMaxNumberCoordinate, kMaxNumberCoordinate);
}
// A width: 0 to kMaxNumberCoordinate.
inline double CheckedWidth(std::string_view AWhat, double AValue) {
    return CheckedNumber(AWhat, AValue, 0, kMaxNumberCoordinate);
}
