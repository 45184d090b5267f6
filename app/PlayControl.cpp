/*
 * Plain calculations on microsecond times, with no state between calls. Unknown times and lengths
 * are dealt with first, then values are clamped, and products too large for 64 bits go through
 * 128-bit integers.
 */
#include "PlayControl.h"

#include "CoursePlayer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace orivant::app {

namespace {

constexpr std::int64_t Second = 1000000;

// The upper bound is raised to at least 0, because std::clamp is undefined when its bounds are
// reversed.
std::int64_t Clamp(std::int64_t APTS, std::int64_t ADuration) {
    return std::clamp<std::int64_t>(APTS, 0, std::max<std::int64_t>(ADuration, 0));
}

}  // namespace

std::string FormatPlayTime(std::int64_t APTS) {
    if (APTS == NoPlayTime) return "N/A";
    const std::int64_t t = std::max<std::int64_t>(APTS, 0);
    // 59,995,000 plus 5,000 gives 60 whole seconds. Near the top of the range the addition would
    // overflow, so it is left out.
    const std::int64_t s = t > std::numeric_limits<std::int64_t>::max() - 5000 ? t / Second : (t + 5000) / Second;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

bool HasKnownDuration(std::int64_t ADuration) { return ADuration != NoPlayTime && ADuration > 0; }

int ProgressPosition(std::int64_t APTS, std::int64_t ADuration) {
    if (!HasKnownDuration(ADuration) || APTS == NoPlayTime) return 0;
    // ProgressMax times a clamped time stays far inside 128 bits.
    const auto wide = static_cast<__int128>(ProgressMax) * Clamp(APTS, ADuration) / ADuration;
    // The clamped time is at most the duration, so the quotient is at most ProgressMax and fits an
    // int.
    return static_cast<int>(wide);
}

std::int64_t TimeAtPixel(std::int64_t AX, std::int64_t AWidth, std::int64_t ADuration) {
    if (!HasKnownDuration(ADuration) || AWidth <= 0) return 0;
    const std::int64_t x = std::clamp<std::int64_t>(AX, 0, AWidth);
    // Pixel 50 of 200 in a 60 s course gives 15 s.
    return static_cast<std::int64_t>(static_cast<__int128>(ADuration) * x / AWidth);
}

std::int64_t SkipTarget(std::int64_t APTS, std::int64_t ASeconds, std::int64_t ADuration) {
    if (!HasKnownDuration(ADuration)) return 0;
    const __int128 target = static_cast<__int128>(APTS == NoPlayTime ? 0 : APTS) +
                            static_cast<__int128>(ASeconds) * Second;
    return static_cast<std::int64_t>(std::clamp<__int128>(target, 0, ADuration));
}

double SpeedOfStep(int AStep) {
    if (AStep > 0) return 1.0 + 15.0 * AStep / 100.0;
    // Step 8 gives 2.2, step -16 gives 0.85.
    if (AStep < 0) return 1.0 + 15.0 * AStep / 1600.0;
    return 1.0;
}

}  // namespace orivant::app
