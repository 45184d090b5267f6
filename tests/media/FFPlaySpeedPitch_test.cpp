// Speed and pitch at the player's edge: values SoundTouch cannot work with
// are refused with the player's error and leave the playback as it was;
// values inside its range reach a running playback, whose sound goes on
// and which stops when asked.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

// 4 s, 160x120, stereo sound.
const std::filesystem::path& SoundClip() {
    static const TempDir* dir = new TempDir;
    static const std::filesystem::path clip = [] {
        const auto file = dir->path() / "av.mp4";
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-c:v",
                                           "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return file;
    }();
    return clip;
}

class SoundPlayer : public TFFPlayer {
public:
    SoundPlayer() {
        OnFileOpen = [](TCustomPlayer&, std::int64_t, int w, int h, int& sw, int& sh) {
            sw = w;
            sh = h;
        };
    }
    ~SoundPlayer() override { Stop(true); }
    void AudioHook(const std::uint8_t*, int, double) override { Blocks.fetch_add(1); }
    std::atomic<int> Blocks{0};
};

class SpeedPitchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        FFLoader().Load(libSoundTouch);
        if (!soundtouch_createInstance) GTEST_SKIP() << "SoundTouch missing";
        SoundClip();
    }
};

struct Setting {
    const char* what;
    bool pitch;  // else the speed
    double value;
    bool accepted;
};

TEST_F(SpeedPitchTest, ValuesSoundTouchCannotTakeAreRefusedAndThePlaybackStops) {
    const double inf = std::numeric_limits<double>::infinity();
    const Setting cases[] = {
        {"pitch 0", true, 0, false},
        {"pitch -1", true, -1, false},
        {"pitch 1e30", true, 1e30, false},
        {"pitch NaN", true, std::nan(""), false},
        {"pitch infinite", true, inf, false},
        {"pitch 1.5", true, 1.5, true},
        {"speed 0.0001", false, 0.0001, false},
        {"speed 1e30", false, 1e30, false},
        {"speed infinite", false, inf, false},
        {"speed 0", false, 0, false},
        {"speed 1.5", false, 1.5, true},
        {"speed 0.001", false, 0.001, true},
    };
    for (const Setting& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog dog(60s, std::string("a playback with ") + c.what + " did not stop");
        SoundPlayer player;
        player.opt_default("threads", "1");
        ASSERT_TRUE(player.Open(SoundClip().string(), nullptr, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.Blocks > 0; }));
        // The shell plays other speeds on the external clock, where the
        // speed is SoundTouch's tempo.
        player.SetSyncType(stExternal);
        player.SetLastErrMsg("");
        if (c.pitch)
            player.SetAudioPitch(static_cast<float>(c.value));
        else
            player.SetPlaybackSpeed(c.value);
        if (c.accepted) {
            EXPECT_EQ(player.LastErrMsg(), "");
            if (c.pitch)
                EXPECT_EQ(player.FAudioPitch, static_cast<float>(c.value));
            else
                EXPECT_EQ(player.PlaybackSpeed(), c.value);
        } else {
            EXPECT_NE(player.LastErrMsg(), "");
            EXPECT_EQ(player.FAudioPitch, 1.0f);
            EXPECT_EQ(player.PlaybackSpeed(), 1.0);
        }
        // The sound goes on after the change (at a thousandth of the speed
        // one block of the file lasts for minutes).
        if (c.value >= 1) {
            const int blocks = player.Blocks;
            EXPECT_TRUE(PumpUntil([&] { return player.Blocks > blocks + 5; }));
        } else {
            PumpFor(300ms);
            EXPECT_TRUE(player.Opened());
        }
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
}


struct Combination {
    const char* what;
    double speed;
    float pitch;
    bool accepted;  // both values reach the playback
};

// SoundTouch stretches by the speed over the pitch: values that pass each on
// their own are refused together where that stretch is out of range, and
// every playback stops when asked, however slow its sound is stretched.
TEST_F(SpeedPitchTest, SpeedAndPitchTogetherKeepStopPrompt) {
    const Combination cases[] = {
        {"speed 0.001", 0.001, 1.0f, true},
        {"speed 0.001, pitch 32", 0.001, 32.0f, false},
        {"speed 100, pitch 1/32", 100.0, 1.0f / 32, false},
        {"speed 1.5, pitch 1.5", 1.5, 1.5f, true},
        {"speed 0.01, pitch 2", 0.01, 2.0f, true},
    };
    for (const Combination& c : cases) {
        SCOPED_TRACE(c.what);
        SoundPlayer player;
        player.opt_default("threads", "1");
        ASSERT_TRUE(player.Open(SoundClip().string(), nullptr, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.Blocks > 0; }));
        player.SetSyncType(stExternal);
        player.SetLastErrMsg("");
        player.SetPlaybackSpeed(c.speed);
        EXPECT_EQ(player.LastErrMsg(), "");
        EXPECT_EQ(player.PlaybackSpeed(), c.speed);
        player.SetAudioPitch(c.pitch);
        if (c.accepted) {
            EXPECT_EQ(player.LastErrMsg(), "");
            EXPECT_EQ(player.FAudioPitch, c.pitch);
        } else {
            EXPECT_NE(player.LastErrMsg(), "");
            EXPECT_EQ(player.FAudioPitch, 1.0f);
        }
        PumpFor(1500ms);
        EXPECT_TRUE(player.Opened());
        {
            // A stop held inside the time-stretcher ends the test program.
            Watchdog dog(20s, std::string("a playback with ") + c.what + " did not stop within 20 s");
            player.Stop(true);
        }
        EXPECT_FALSE(player.Opened());
    }
}

}  // namespace
}  // namespace orivant::media::test
