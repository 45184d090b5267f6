#pragma once
// The arithmetic behind the playback controls: time texts, the progress
// bar's position, skip targets and the speed menu's steps. Times are
// microseconds; every result stays within the media.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orivant::app {

// The progress bar's range is 0 to this.
inline constexpr int ProgressMax = 2147483647;

// "hh:mm:ss" of a time rounded at 5 ms before the whole second (59.995 s
// shows "00:01:00", 59.994 s "00:00:59"); "N/A" for NoPlayTime. Negative
// times show as zero.
std::string FormatPlayTime(std::int64_t APTS);

// True when the media has a length the bar can show.
bool HasKnownDuration(std::int64_t ADuration);

// The bar position of a time, clamped to the media; 0 without a known length.
int ProgressPosition(std::int64_t APTS, std::int64_t ADuration);

// The time at pixel AX of a bar AWidth pixels wide, clamped to the media.
std::int64_t TimeAtPixel(std::int64_t AX, std::int64_t AWidth, std::int64_t ADuration);

// APTS moved by ASeconds (negative: back), clamped to [0, ADuration].
std::int64_t SkipTarget(std::int64_t APTS, std::int64_t ASeconds, std::int64_t ADuration);

// The playback speed of a speed step: 1 + 15·n/100 above zero, 1 + 15·n/1600
// below; 1.0 at zero.
double SpeedOfStep(int AStep);

struct TSpeedItem {
    std::string_view Caption;
    int Step;
};

// The speed menu, "Speed0" to "Speed10"; the last is the normal speed.
inline constexpr std::array<TSpeedItem, 11> SpeedItems{{
    {"10 X", 20}, {"9 X", 18}, {"8 X", 16}, {"7 X", 14}, {"6 X", 12}, {"5 X", 10},
    {"4 X", 8},   {"3 X", 6},  {"2 X", 4},  {"1 X", 2},  {"Normal", 0},
}};
inline constexpr int NormalSpeedIndex = 10;

}  // namespace orivant::app
