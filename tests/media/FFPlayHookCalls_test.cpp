// Public calls from inside the handlers the playback threads raise: the
// picture about to be drawn (play thread), the video hook (video decoding
// thread) and the audio hook (the audio device's thread). Each call returns,
// and what it asked for happens.

#include "HookFixture.h"
#include "Watchdog.h"

#include <QImage>

#include <atomic>
#include <ostream>
#include <string>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

enum class Handler { Render, VideoHook, AudioHook };

struct CallCase {
    const char* Name;
    // Run once from inside the handler.
    std::function<void(TCustomPlayer&)> Call;
    // What the call asked for, once it has taken effect.
    std::function<bool(TCustomPlayer&)> Done;
};

const std::vector<CallCase>& Calls() {
    static const std::vector<CallCase> calls = {
        {"StopAndWait", [](TCustomPlayer& p) { p.Stop(true); },
         [](TCustomPlayer& p) { return !p.Opened() && p.PlayState() == psStop; }},
        {"Pause", [](TCustomPlayer& p) { p.Pause(); },
         [](TCustomPlayer& p) { return p.Paused() && p.PlayState() == psPause; }},
        {"SeekAndWait", [](TCustomPlayer& p) { p.Seek(std::int64_t{1500000}, {}, true); },
         [](TCustomPlayer& p) { return p.LastShownPTS() >= 1500000; }},
        {"SetPlaybackSpeed", [](TCustomPlayer& p) { p.SetPlaybackSpeed(1.5); },
         [](TCustomPlayer& p) { return p.PlaybackSpeed() == 1.5; }},
        // Getters and setters that take the locks of the screen and of the
        // hook's picture.
        {"ScreenAndHookSettings",
         [](TCustomPlayer& p) {
             (void)p.ScreenPicture();
             (void)p.ScreenWindow();
             p.RecreateScreen();
             p.SetVideoHookBitsPixel(p.VideoHookBitsPixel());
             std::int64_t pts = 0;
             (void)p.CurrentFrame(pts);
             (void)p.DisplayRect();
         },
         [](TCustomPlayer& p) { return p.FramesShown() > 0; }},
    };
    return calls;
}

// Three seconds, so that a seek or a pause lands inside the playback.
const std::filesystem::path& ThreeSeconds() {
    static orivant::test::TempDir* dir = new orivant::test::TempDir;
    static const std::filesystem::path clip = [] {
        const auto file = dir->path() / "clip.mp4";
        const auto made = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f",
             "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return file;
    }();
    return clip;
}

struct HookCallCase {
    Handler Where;
    std::size_t Call;
};

std::string NameOf(const HookCallCase& c) {
    const char* where = c.Where == Handler::Render ? "Render" : c.Where == Handler::VideoHook ? "VideoHook" : "AudioHook";
    return std::string(where) + "_" + Calls()[c.Call].Name;
}

void PrintTo(const HookCallCase& c, std::ostream* os) { *os << NameOf(c); }

class HookCallTest : public HookTest, public ::testing::WithParamInterface<HookCallCase> {};

TEST_P(HookCallTest, ACallFromInsideTheHandlerReturnsAndTakesEffect) {
    const HookCallCase& c = GetParam();
    const CallCase& call = Calls()[c.Call];
    const auto& clip = ThreeSeconds();

    // Before the player, so that it also guards the player's end.
    Watchdog dog(60s, "a call from inside " + NameOf(c) + " did not return");
    HookPlayer player;
    std::atomic<bool> called{false}, returned{false};
    auto once = [&](TCustomPlayer& p) {
        if (called.exchange(true)) return;
        call.Call(p);
        returned = true;
    };
    switch (c.Where) {
        case Handler::Render:
            player.OnVideoRender = [&](TCustomPlayer& p) { once(p); };
            break;
        case Handler::VideoHook:
            player.FVideoHook = true;
            player.OnVideoHook = [&](TCustomPlayer& p, QImage&, std::int64_t, bool&) { once(p); };
            break;
        case Handler::AudioHook:
            player.FAudioHook = true;
            player.OnAudioHook = [&](TCustomPlayer& p, std::int64_t, const std::uint8_t*, int, int, int) { once(p); };
            break;
    }
    ASSERT_TRUE(player.OpenClip(clip.string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); })) << "the call never returned";
    EXPECT_TRUE(PumpUntil([&] { return call.Done(player); }))
        << player.LastErrMsg() << " (paused " << player.Paused() << ", state " << int(player.PlayState()) << ")";
    // The playback still answers: it stops when asked, from here.
    player.Stop(true);
    EXPECT_FALSE(player.Opened());
}

// The handler of the picture about to be drawn sees it placed and counted
// but not yet on the screen, may look at the screen itself, and the picture
// is drawn once it returns.
TEST_F(HookTest, TheRenderHandlerRunsBeforeThePictureIsDrawnAndThePictureFollows) {
    Watchdog dog(60s, "the render handler's look at the screen did not return");
    HookPlayer player;
    // Written by the first call (on the play thread) before it sets seen.
    std::atomic<bool> seen{false};
    int shownAtFirst = -1;
    bool screenEmptyAtFirst = false;
    TDisplayRect rectAtFirst;
    player.OnVideoRender = [&](TCustomPlayer& p) {
        if (seen) return;
        shownAtFirst = p.FramesShown();
        screenEmptyAtFirst = p.ScreenPicture().isNull();
        rectAtFirst = p.DisplayRect();
        seen = true;
    };
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return seen.load(); }));
    EXPECT_EQ(shownAtFirst, 1);
    EXPECT_TRUE(screenEmptyAtFirst);
    EXPECT_EQ(rectAtFirst.w, 320);
    EXPECT_EQ(rectAtFirst.h, 240);
    const std::string ref = FirstPictureBGRA(Clips().av, 320, 240);
    ASSERT_EQ(ref.size(), 320u * 240 * 4);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QImage shown = player.ScreenPicture();
            return shown.size() == QSize(320, 240) && PSNR(shown, ref, 0, 0, 320, 240) >= 35.0;
        },
        20s));
    player.Stop(true);
}

std::vector<HookCallCase> AllCases() {
    std::vector<HookCallCase> cases;
    for (const Handler h : {Handler::Render, Handler::VideoHook, Handler::AudioHook})
        for (std::size_t i = 0; i < Calls().size(); ++i) cases.push_back({h, i});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Handlers, HookCallTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace orivant::media::test
