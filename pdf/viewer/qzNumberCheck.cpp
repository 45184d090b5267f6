/*
 * Returns a number unchanged when it is finite and within both bounds, ends included, so setters
 * can check and assign in one step; otherwise throws.
 */
#include "qzNumberCheck.h"

#include <charconv>
#include <cmath>
#include <string>

double CheckedNumber(std::string_view AWhat, double AValue, double AMin, double AMax) {
    if (std::isfinite(AValue) && AValue >= AMin && AValue <= AMax) return AValue;
    // The number as given, shortest form, whatever the locale.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, AValue);
    const std::string shown = ec == std::errc() ? std::string(buf, end) : std::string("?");
    throw EInvalidNumber("Invalid " + std::string(AWhat) + " (" + shown + ")");
}
