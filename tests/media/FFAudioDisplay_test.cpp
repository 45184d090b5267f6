// The sound drawn as waves on the panel when there is no picture to show.

#include "HookFixture.h"

namespace orivant::media::test {
namespace {

struct SoundClip {
    orivant::test::TempDir dir;
    std::filesystem::path file;  // 2 s of a 440 Hz tone, left channel loud, right one silent
};

const SoundClip& Sound() {
    static SoundClip* clip = [] {
        auto* c = new SoundClip;
        c->file = c->dir.path() / "tone.m4a";
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=2", "-af",
                                           "pan=stereo|c0=c0|c1=0*c0", "-c:a", "aac", c->file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return c;
    }();
    return *clip;
}

// Rows of the panel holding white pixels (the wave) and fully blue rows.
struct Drawn {
    int top = -1, bottom = -1;  // first and last row with white
    std::vector<int> blueRows;
};

Drawn Inspect(const QImage& picture) {
    Drawn d;
    for (int y = 0; y < picture.height(); ++y) {
        bool white = false, allBlue = true;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            white = white || (p & 0xffffff) == 0xffffff;
            allBlue = allBlue && (p & 0xffffff) == 0x0000ff;
        }
        if (white) {
            if (d.top < 0) d.top = y;
            d.bottom = y;
        }
        if (allBlue) d.blueRows.push_back(y);
    }
    return d;
}

TEST_F(HookTest, SoundWithoutPictureIsDrawnAsWavesInItsChannelsBand) {
    Sound();
    struct Case {
        const char* name;
        TShowMode mode;
        bool waves;
    };
    const std::vector<Case> cases = {{"default", smDefault, true}, {"waves", smWaves, true}, {"none", smNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookPlayer player;
        player.FShowMode = c.mode;
        player.WantW = 200;
        player.WantH = 200;
        ASSERT_TRUE(player.OpenClip(Sound().file.string(), false)) << player.LastErrMsg();
        Drawn d;
        const bool drawn = PumpUntil(
            [&] {
                d = Inspect(player.ScreenPicture());
                return d.top >= 0 || player.Ended;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(drawn);
        player.Stop(true);
        if (!c.waves) {
            EXPECT_EQ(d.top, -1);
            continue;
        }
        const QImage picture = player.ScreenPicture();
        // Two channels: the loud left one fills the upper band, split from
        // the silent right one by a blue line; all of it on the panel.
        ASSERT_GE(d.top, 0);
        EXPECT_LT(d.bottom, picture.height() / 2);
        EXPECT_EQ(d.blueRows, std::vector<int>{picture.height() / 2});
    }
}

}  // namespace
}  // namespace orivant::media::test
