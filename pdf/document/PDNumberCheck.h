#pragma once
// The one check of the numbers a caller hands the document model's public
// setters before they go into the file: a size, position, width or time
// that is not finite, or so large that its written form is no longer a
// number every reader takes for the same value, is refused with ExBadNumber
// and nothing is changed; a colour component is kept within 0..1.
//
// The bounds: a page is at most 14,400 units wide in every reader, and the
// writer prints reals in fixed notation with 15 significant digits, so a
// coordinate up to a million units leaves ample room around any page while
// it still prints as a short number that reads back unchanged (qpdf, our
// reader and the 32-bit readers alike).

#include "EVarnello.h"
#include "PDColorValue.h"

#include <string_view>

class TqzPDRect;

ORIVANT_DECLARE_EXCEPTION(ExBadNumber, EVarnello, "Bad number");

namespace PDNumberCheck {

// Largest magnitude of a position or size, in PDF units.
inline constexpr double kMaxCoordinate = 1e6;
// Longest time, in seconds (more than eleven days).
inline constexpr double kMaxSeconds = 1e6;

// A position or size: finite, magnitude at most kMaxCoordinate.
double Coordinate(double AValue, std::string_view AWhat);
// All four numbers of a rectangle as positions.
const TqzPDRect& Rect(const TqzPDRect& ARect, std::string_view AWhat);
// A width or length that cannot be negative: finite, 0..kMaxCoordinate.
double Width(double AValue, std::string_view AWhat);
// A time: finite, 0..kMaxSeconds.
double Seconds(double AValue, std::string_view AWhat);
// A colour: every component finite (else refused), then clamped to 0..1.
TqzPDColorValue Color(const TqzPDColorValue& AColor, std::string_view AWhat);
// A fraction such as an opacity: finite (else refused), clamped to 0..1.
double Fraction(double AValue, std::string_view AWhat);

}  // namespace PDNumberCheck
