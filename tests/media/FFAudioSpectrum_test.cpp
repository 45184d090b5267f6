// The sound drawn as its spectrum, and the display switched while a file plays.

#include "HookFixture.h"

namespace orivant::media::test {
namespace {

constexpr int kTone = 3000;  // Hz
constexpr int kSide = 200;   // the panel is kSide x kSide

struct ToneClip {
    orivant::test::TempDir dir;
    std::filesystem::path file;  // 3 s of a steady tone on the left channel, the right one silent
};

const ToneClip& Tone() {
    static ToneClip* clip = [] {
        auto* c = new ToneClip;
        c->file = c->dir.path() / "tone.m4a";
        const auto r = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=" + std::to_string(kTone) + ":sample_rate=44100:duration=3", "-af",
             "pan=stereo|c0=c0|c1=0*c0", "-c:a", "aac", c->file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return c;
    }();
    return *clip;
}

// What the panel shows, reduced to the things the displays differ in.
struct Panel {
    int white = 0;      // pure white pixels: the wave display
    int coloured = 0;   // other non-black pixels
    std::vector<long> red, green;  // per row, summed over the columns
};

Panel Inspect(const QImage& picture) {
    Panel p;
    p.red.assign(picture.height(), 0);
    p.green.assign(picture.height(), 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y) & 0xffffff;
            if (c == 0xffffff)
                ++p.white;
            else if (c != 0 && c != 0x0000ff)  // blue is the line between wave bands
                ++p.coloured;
            p.red[y] += qRed(c);
            p.green[y] += qGreen(c);
        }
    return p;
}

class SpectrumTest : public HookTest {
protected:
    void SetUp() override {
        HookTest::SetUp();
        Tone();
    }
};

TEST_F(SpectrumTest, ToneShowsAsOneBrightRowAtItsFrequencyInTheLeftChannelsColour) {
    HookPlayer player;
    player.FShowMode = smRDFT;
    player.WantW = kSide;
    player.WantH = kSide;
    ASSERT_TRUE(player.OpenClip(Tone().file.string(), false)) << player.LastErrMsg();
    // Let a good number of the tone's columns pile up. The first columns can
    // hold only the coder's start-up noise, dim and spread over every row,
    // and on a loaded machine they may be all that is drawn when the panel
    // is first looked at: wait until a row is bright over several columns.
    Panel p;
    const bool drawn = PumpUntil(
        [&] {
            p = Inspect(player.ScreenPicture());
            return (p.coloured > 20 * 5 && *std::max_element(p.red.begin(), p.red.end()) > 8 * 255) ||
                   player.Ended;
        },
        std::chrono::seconds(20));
    player.Stop(true);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(p.white, 0);
    const auto peak = std::max_element(p.red.begin(), p.red.end()) - p.red.begin();
    // 2^b >= 2 x height samples give height frequency rows of rate / 2^b,
    // the lowest at the bottom. The output runs at the file's rate or at
    // 48 kHz, whichever the device took.
    int bits = 1;
    while ((1 << bits) < 2 * kSide) ++bits;
    bool near = false;
    for (const int rate : {44100, 48000}) {
        const int row = kSide - 1 - static_cast<int>(std::lround(double(kTone) * (1 << bits) / rate));
        near = near || std::abs(int(peak) - row) <= 2;
    }
    EXPECT_TRUE(near) << "brightest row " << peak;
    // The tone stands far above the rows away from it, and only the left
    // channel (red) carries it.
    EXPECT_GT(p.red[peak], 8 * p.red[std::max<long>(0, peak - 40)]);
    EXPECT_GT(p.red[peak], 8 * p.green[peak] + 1);
}

TEST_F(SpectrumTest, ShowModeSwitchedWhilePlayingChangesThePanel) {
    HookPlayer player;
    player.FShowMode = smWaves;
    player.WantW = kSide;
    player.WantH = kSide;
    ASSERT_TRUE(player.OpenClip(Tone().file.string(), false)) << player.LastErrMsg();
    struct Step {
        const char* name;
        TShowMode mode;
        std::function<bool(const Panel&)> shows;
    };
    const auto waves = [](const Panel& p) { return p.white > 0 && p.coloured == 0; };
    const std::vector<Step> steps = {
        {"waves", smWaves, waves},
        {"spectrum", smRDFT, [](const Panel& p) { return p.white == 0 && p.coloured > 0; }},
        {"none", smNone, [](const Panel& p) { return p.white == 0 && p.coloured == 0; }},
        {"default without a picture", smDefault, waves},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        player.SetShowMode(s.mode);
        Panel p;
        const bool shown = PumpUntil(
            [&] {
                p = Inspect(player.ScreenPicture());
                return s.shows(p) || player.Ended;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(shown && !player.Ended) << "white " << p.white << " coloured " << p.coloured;
    }
    player.Stop(true);
}

}  // namespace
}  // namespace orivant::media::test
