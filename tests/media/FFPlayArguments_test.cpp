// Numbers at the player's public edge: a seek or an aspect ratio with no
// meaning (NaN, an infinity, a huge or negative value) is refused with the
// player's error and changes nothing; sound values go through. The position
// read at the end of playback stays at the file's duration.

#include "HookFixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

struct ArgumentCase {
    const char* Name;
    std::function<void(TCustomPlayer&)> Call;
    bool Refused;
};

TEST_F(HookTest, SeeksAndAspectRatiosWithNoMeaningAreRefused) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float finf = std::numeric_limits<float>::infinity();
    HookPlayer player;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    const std::int64_t duration = player.Duration();
    ASSERT_GT(duration, 900000);

    const std::vector<ArgumentCase> cases = {
        {"aspect NaN", [](TCustomPlayer& p) { p.SetAspectRatio(std::nanf("")); }, true},
        {"aspect infinite", [&](TCustomPlayer& p) { p.SetAspectRatio(finf); }, true},
        {"aspect minus infinite", [&](TCustomPlayer& p) { p.SetAspectRatio(-finf); }, true},
        {"aspect huge", [](TCustomPlayer& p) { p.SetAspectRatio(1e30f); }, true},
        {"aspect tiny", [](TCustomPlayer& p) { p.SetAspectRatio(1e-30f); }, true},
        {"seek by NaN", [](TCustomPlayer& p) { p.Seek(std::nan(""), {}, false); }, true},
        {"seek by infinity", [&](TCustomPlayer& p) { p.Seek(inf, {}, false); }, true},
        {"seek by a huge amount", [](TCustomPlayer& p) { p.Seek(1e300, {}, false); }, true},
        {"seek by a huge number of bytes", [](TCustomPlayer& p) { p.Seek(-1e300, {sfByte}, false); }, true},
        {"seek to the largest time", [](TCustomPlayer& p) { p.Seek(INT64_MAX, {}, false); }, true},
        {"seek to the largest byte", [](TCustomPlayer& p) { p.Seek(INT64_MAX, {sfByte}, false); }, true},
        {"seek before the start", [](TCustomPlayer& p) { p.Seek(std::int64_t{-1}, {}, false); }, true},
        {"seek past the end", [&](TCustomPlayer& p) { p.Seek(duration + 1, {}, false); }, true},
        // Sound values (after the refused ones: no seek is under way while
        // those are checked).
        {"aspect 16:9", [](TCustomPlayer& p) { p.SetAspectRatio(16.0f / 9); }, false},
        {"aspect of the screen", [](TCustomPlayer& p) { p.SetAspectRatio(-1); }, false},
        {"aspect of the picture", [](TCustomPlayer& p) { p.SetAspectRatio(0); }, false},
        {"seek by half a second", [](TCustomPlayer& p) { p.Seek(0.5, {}, false); }, false},
        {"seek to the middle", [](TCustomPlayer& p) { p.Seek(std::int64_t{500000}, {}, false); }, false},
        {"seek to the end", [&](TCustomPlayer& p) { p.Seek(duration, {}, false); }, false},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        player.SetLastErrMsg("");
        const float aspect = player.AspectRatio();
        c.Call(player);
        if (c.Refused) {
            EXPECT_EQ(player.LastErrMsg().rfind("Invalid ", 0), 0u) << player.LastErrMsg();
            EXPECT_FALSE(player.FSeeking);
            EXPECT_EQ(player.AspectRatio(), aspect);
        } else {
            EXPECT_EQ(player.LastErrMsg(), "");
        }
    }
    EXPECT_EQ(player.AspectRatio(), 0.0f);
    EXPECT_TRUE(player.Opened());
}

// The clocks run on after the last picture; the position read from the
// player does not.
TEST_F(HookTest, ThePositionStaysAtTheDurationAfterTheEnd) {
    HookPlayer player;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
    const std::int64_t duration = player.Duration();
    ASSERT_GT(duration, 900000);
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    PumpFor(600ms);
    EXPECT_EQ(player.CurrentPTS(), duration);
}

}  // namespace
}  // namespace orivant::media::test
