// The arithmetic behind the playback controls: time texts, bar positions
// and skip targets stay within the media for any time the player reports.
#include "CoursePlayer.h"
#include "PlayControl.h"

#include <gtest/gtest.h>

#include <limits>

namespace orivant::app {
namespace {

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();

// The time is rounded by adding 5'000 microseconds before whole seconds are cut off: 994'999
// becomes 999'999 and stays at 0 seconds, while 995'000 becomes 1'000'000 and shows 1.
TEST(PlayControl, TimeTextRoundsFiveMillisecondsBeforeTheSecond) {
    const struct {
        std::int64_t pts;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},           {994'999, "00:00:00"},        {995'000, "00:00:01"},
        {59'994'000, "00:00:59"},  {59'994'999, "00:00:59"},     {59'995'000, "00:01:00"},
        {59'999'000, "00:01:00"},  {3'599'995'000, "01:00:00"},  {36'000'000'000, "10:00:00"},
        {-1'000'000, "00:00:00"},  {NoPlayTime, "N/A"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPlayTime(c.pts), c.text) << c.pts;
    // The largest time must not wrap around to a negative one.
    EXPECT_EQ(FormatPlayTime(Max64).find('-'), std::string::npos) << FormatPlayTime(Max64);
}

TEST(PlayControl, BarPositionIsClampedAndNeedsAKnownLength) {
    const std::int64_t minute = 60'000'000;
    EXPECT_EQ(ProgressPosition(0, minute), 0);
    EXPECT_EQ(ProgressPosition(minute / 2, minute), ProgressMax / 2);
    EXPECT_EQ(ProgressPosition(minute, minute), ProgressMax);
    EXPECT_EQ(ProgressPosition(minute * 5, minute), ProgressMax);
    EXPECT_EQ(ProgressPosition(-5, minute), 0);
    EXPECT_EQ(ProgressPosition(Max64, Max64), ProgressMax);
    // Max64 is odd, so Max64 / 2 lies just under half. Multiplying by the bar's range in 64 bits
    // would overflow, and cutting the quotient off could give one step too few.
    EXPECT_EQ(ProgressPosition(Max64 / 2, Max64), ProgressMax / 2);
    // A clip shorter than a second still moves the bar.
    EXPECT_EQ(ProgressPosition(250'000, 500'000), ProgressMax / 2);
    // Zero, the no-time mark and a negative length all count as unknown. The answer is then 0,
    // with no division by the length.
    for (std::int64_t unknown : {std::int64_t(0), NoPlayTime, std::int64_t(-7)}) {
        EXPECT_FALSE(HasKnownDuration(unknown));
        EXPECT_EQ(ProgressPosition(1'000'000, unknown), 0);
        EXPECT_EQ(TimeAtPixel(10, 100, unknown), 0);
        EXPECT_EQ(SkipTarget(1'000'000, 10, unknown), 0);
    }
    EXPECT_EQ(ProgressPosition(NoPlayTime, minute), 0);
}

TEST(PlayControl, SeekTargetsStayInsideTheMedia) {
    const std::int64_t minute = 60'000'000;
    EXPECT_EQ(TimeAtPixel(50, 100, minute), minute / 2);
    EXPECT_EQ(TimeAtPixel(-3, 100, minute), 0);
    EXPECT_EQ(TimeAtPixel(130, 100, minute), minute);
    EXPECT_EQ(TimeAtPixel(5, 0, minute), 0);
    // Pixel times length is far beyond 64 bits here, yet the right edge must still give exactly
    // the end.
    EXPECT_EQ(TimeAtPixel(1 << 30, 1 << 30, Max64), Max64);

    EXPECT_EQ(SkipTarget(10'000'000, 30, minute), 40'000'000);
    EXPECT_EQ(SkipTarget(50'000'000, 30, minute), minute);
    EXPECT_EQ(SkipTarget(5'000'000, -10, minute), 0);
    // An unknown current time counts as the start, so 10 seconds on is 10'000'000.
    EXPECT_EQ(SkipTarget(NoPlayTime, 10, minute), 10'000'000);
    // A step whose microseconds pass 32 bits.
    EXPECT_EQ(SkipTarget(0, 3000, 4'000'000'000), 3'000'000'000);
    // Five microseconds are left before the largest value, so the limit has to hold without the
    // plain sum overflowing.
    EXPECT_EQ(SkipTarget(Max64 - 5, 100, Max64), Max64);
}

TEST(PlayControl, SpeedMenuStepsGiveTheListedSpeeds) {
    const double speeds[] = {4.0, 3.7, 3.4, 3.1, 2.8, 2.5, 2.2, 1.9, 1.6, 1.3, 1.0};
    // The list above is read with the menu's index, so it needs an entry for each menu item, in
    // menu order.
    for (std::size_t i = 0; i < SpeedItems.size(); ++i)
        EXPECT_NEAR(SpeedOfStep(SpeedItems[i].Step), speeds[i], 1e-12) << SpeedItems[i].Caption;
    EXPECT_NEAR(SpeedOfStep(-1), 0.990625, 1e-12);
    EXPECT_EQ(SpeedItems[NormalSpeedIndex].Caption, "Normal");
}

}  // namespace
}  // namespace orivant::app
