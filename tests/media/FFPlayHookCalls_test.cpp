// Public calls from inside the handlers the playback threads raise: the
// picture about to be drawn (play thread), the video hook (video decoding
// thread) and the audio hook (the audio device's thread). Each call returns,
// and what it asked for happens.

#include "HookFixture.h"
#include "MainThread.h"
#include "SDL2Stubs.h"
#include "Watchdog.h"

#include <QImage>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

enum class Handler { Render, VideoHook, AudioHook };

const std::filesystem::path& ThreeSeconds();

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
        // The clip's second picture and second sound (streams 1 and 3): the
        // switch closes the decoder, or the audio device, whose thread may be
        // the one that raised the handler.
        {"SetVideoStreamIndex",
         [](TCustomPlayer& p) {
             EXPECT_EQ(p.VideoStreamIndex(), 0);
             EXPECT_TRUE(p.SetVideoStreamIndex(1)) << p.LastErrMsg();
         },
         [](TCustomPlayer& p) { return p.VideoStreamIndex() == 1; }},
        {"SetAudioStreamIndex",
         [](TCustomPlayer& p) {
             EXPECT_EQ(p.AudioStreamIndex(), 2);
             EXPECT_TRUE(p.SetAudioStreamIndex(3)) << p.LastErrMsg();
         },
         [](TCustomPlayer& p) { return p.AudioStreamIndex() == 3; }},
        // Switched there and back before the first switch is done: the last
        // index asked for is the one that plays. The sound's switch, asked
        // for last, is done after the picture's two.
        {"SwitchThereAndBack",
         [](TCustomPlayer& p) {
             EXPECT_TRUE(p.SetVideoStreamIndex(1)) << p.LastErrMsg();
             EXPECT_TRUE(p.SetVideoStreamIndex(0)) << p.LastErrMsg();
             EXPECT_TRUE(p.SetAudioStreamIndex(3)) << p.LastErrMsg();
         },
         [](TCustomPlayer& p) { return p.AudioStreamIndex() == 3 && p.VideoStreamIndex() == 0; }},
        // SDL and the libraries cannot end under the thread that raised the
        // handler, whose stop cannot be waited for there: the call is
        // refused, and the playback plays on through them.
        {"QuitSDL",
         [](TCustomPlayer& p) {
             p.QuitSDL();
             EXPECT_NE(p.LastErrMsg().find("QuitSDL cannot be called"), std::string::npos) << p.LastErrMsg();
         },
         [](TCustomPlayer& p) { return p.Opened() && p.SDLWasInit() && p.FramesShown() > 3; }},
        {"UnloadAVLib",
         [](TCustomPlayer& p) {
             p.UnloadAVLib();
             EXPECT_NE(p.LastErrMsg().find("UnloadAVLib cannot be called"), std::string::npos) << p.LastErrMsg();
         },
         [](TCustomPlayer& p) { return p.Opened() && p.AVLibLoaded() && p.FramesShown() > 3; }},
        // Another file in place of the playback that raised the handler.
        {"Open", [](TCustomPlayer& p) { p.Open(Clips().av.string(), nullptr); },
         [](TCustomPlayer& p) { return p.FileName() == Clips().av.string() && p.Opened() && p.FramesShown() > 0; }},
        {"TryOpen", [](TCustomPlayer& p) { p.TryOpen(Clips().av.string(), nullptr); },
         [](TCustomPlayer& p) { return p.FileName() == Clips().av.string() && p.Opened() && p.FramesShown() > 0; }},
    };
    return calls;
}

// Three seconds, so that a seek or a pause lands inside the playback; two
// pictures (streams 0 and 1, the first played) and two sounds (2 and 3, the
// first played) to switch between.
const std::filesystem::path& ThreeSeconds() {
    static orivant::test::TempDir* dir = new orivant::test::TempDir;
    static const std::filesystem::path clip = [] {
        const auto file = dir->path() / "clip.mp4";
        const auto made = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f",
             "lavfi", "-i", "testsrc=size=80x60:rate=25:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=880:sample_rate=44100:duration=3", "-map", "0", "-map", "1", "-map", "2", "-map", "3",
             "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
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

// Holds the main thread, from the input's stream probe (whose handler it
// runs) until ARelease is set, so that a decoding handler always comes
// before the open takes the input. AHeld tells that the hold was reached.
void HoldTheOpenerUntil(HookPlayer& APlayer, const std::atomic<bool>& ARelease, std::atomic<bool>& AHeld) {
    APlayer.FOnBeforeFindStreamInfo = [&ARelease, &AHeld](TFFBasePlayer&, AVFormatContext*) {
        if (!OnMainThread()) return;
        AHeld = true;
        // Handed over from another thread, the hold runs on the main thread
        // right after this handler, before the waiting open looks at the
        // input again.
        std::thread([&ARelease] {
            platform::PostToMainThread([&ARelease] {
                const auto end = std::chrono::steady_clock::now() + 20s;
                while (!ARelease && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
            });
        }).join();
    };
}

// A stop from a handler of the decoding thread, which starts with the
// input, while the open on the main thread has not yet taken the opened
// input: the open goes through as for a stop just after it, and the stop
// ends the playback, which is not left playing with nothing read. The main
// thread is held from the input's stream probe (whose handler it runs)
// until the handler has stopped, so the stop always comes before the open
// takes the input.
TEST_F(HookTest, AStopFromADecodingHandlerBeforeTheOpenTakesTheInputEndsThePlayback) {
    for (const bool frameHook : {false, true}) {
        SCOPED_TRACE(frameHook ? "from the frame hook" : "from the video hook");
        Watchdog dog(90s, "a stop from a decoding handler while the input opened hung");
        HookPlayer player;
        std::atomic<bool> called{false}, stopped{false}, openerHeld{false}, notYetOpened{false};
        auto stop = [&](TCustomPlayer& p) {
            if (called.exchange(true)) return;
            notYetOpened = !p.Opened();
            p.Stop(true);
            stopped = true;
        };
        if (frameHook) {
            player.FFrameHook = true;
            player.OnFrameHook = [&](TCustomPlayer& p, auto&&...) { stop(p); };
        } else {
            player.FVideoHook = true;
            player.OnVideoHook = [&](TCustomPlayer& p, QImage&, std::int64_t, bool&) { stop(p); };
        }
        HoldTheOpenerUntil(player, stopped, openerHeld);
        EXPECT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
        EXPECT_TRUE(openerHeld.load());
        EXPECT_TRUE(stopped.load());
        EXPECT_TRUE(notYetOpened.load());
        EXPECT_TRUE(PumpUntil([&] { return !player.Opened() && player.PlayState() == psStop; }))
            << "the stopped playback goes on";
        // The player still opens and stops.
        player.FOnBeforeFindStreamInfo = nullptr;
        player.FVideoHook = player.FFrameHook = false;
        ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
        EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
}

// A stream switch from the video hook's handler while the open has not yet
// taken the input (held there as above): the handler sees the streams its
// playback has open, the switch is taken, and the playback plays the stream
// asked for once it starts.
TEST_F(HookTest, AStreamSwitchFromADecodingHandlerBeforeTheOpenTakesTheInputIsDone) {
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "the sound's stream" : "the picture's stream");
        Watchdog dog(90s, "a stream switch from a decoding handler while the input opened hung");
        HookPlayer player;
        std::atomic<bool> called{false}, switched{false}, openerHeld{false}, notYetOpened{false};
        std::atomic<int> seen{-2};
        player.FVideoHook = true;
        player.OnVideoHook = [&](TCustomPlayer& p, QImage&, std::int64_t, bool&) {
            if (called.exchange(true)) return;
            notYetOpened = !p.Opened();
            seen = audio ? p.AudioStreamIndex() : p.VideoStreamIndex();
            EXPECT_TRUE(audio ? p.SetAudioStreamIndex(3) : p.SetVideoStreamIndex(1)) << p.LastErrMsg();
            switched = true;
        };
        HoldTheOpenerUntil(player, switched, openerHeld);
        ASSERT_TRUE(player.OpenClip(ThreeSeconds().string(), false)) << player.LastErrMsg();
        EXPECT_TRUE(openerHeld.load());
        EXPECT_TRUE(switched.load());
        EXPECT_TRUE(notYetOpened.load());
        EXPECT_EQ(seen.load(), audio ? 2 : 0);
        const auto playing = [&] { return audio ? player.AudioStreamIndex() : player.VideoStreamIndex(); };
        EXPECT_TRUE(PumpUntil([&] { return playing() == (audio ? 3 : 1); })) << player.LastErrMsg();
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
}

// An open asked for from a decoding handler is run later, by a thread of
// the player's own; what the application asks for on its own thread after
// that open was asked for comes after it: a stop leaves nothing playing, an
// open plays its own file. The handler is held until the application has
// asked (a waiting call lets it go from its wait), so that the open it asked
// for still waits for the playback to end.
TEST_F(HookTest, WhatTheApplicationAsksForAfterAnOpenFromAHandlerWins) {
    enum class Then { Stop, StopAndWait, Open };
    const std::string handlers = Clips().av.string();
    const std::string own = ThreeSeconds().string();
    for (const Then then : {Then::Stop, Then::StopAndWait, Then::Open}) {
        SCOPED_TRACE(then == Then::Stop ? "Stop(false)" : then == Then::StopAndWait ? "Stop(true)" : "Open");
        Watchdog dog(90s, "an open from a handler, followed by the application's call, hung");
        HookPlayer player;
        std::atomic<bool> asked{false}, release{false};
        player.FVideoHook = true;
        player.OnVideoHook = [&](TCustomPlayer& p, QImage&, std::int64_t, bool&) {
            if (asked.exchange(true)) return;
            EXPECT_TRUE(p.TryOpen(handlers, nullptr));
            const auto end = std::chrono::steady_clock::now() + 20s;
            while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        };
        ASSERT_TRUE(player.OpenClip(own, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));
        if (then == Then::Stop) {
            player.Stop(false);
            release = true;
        } else {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { release = true; }, Qt::QueuedConnection);
            if (then == Then::Open)
                EXPECT_TRUE(player.OpenClip(own, false)) << player.LastErrMsg();
            else
                player.Stop(true);
        }
        EXPECT_FALSE(PumpUntil([&] { return player.FileName() == handlers; }, 5s))
            << "the open asked for from the handler played after the application's call";
        if (then == Then::Open) {
            EXPECT_TRUE(player.Opened());
            EXPECT_EQ(player.FileName(), own);
            EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
        } else {
            EXPECT_FALSE(player.Opened());
        }
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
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

// SDL ended from the position or state handler, run on the player's event
// thread or handed to the main thread: the stop is waited for there (the
// play thread ends first, the event thread that waits for the handler is
// left to end after it), SDL ends, and the player starts it again for the
// next file.
TEST_F(HookTest, QuitSdlFromAnEventHandlerEndsThePlaybackFirst) {
    for (const bool mainThread : {true, false}) {
        for (const bool position : {true, false}) {
            SCOPED_TRACE(std::string(position ? "OnPosition" : "OnState psPlay") +
                         (mainThread ? " on the main thread" : " on the event thread"));
            Watchdog dog(60s, "QuitSDL from an event handler did not return");
            HookPlayer player;
            player.FTriggerEventInMainThread = mainThread;
            std::atomic<bool> called{false}, returned{false}, quit{false};
            auto once = [&](TCustomPlayer& p) {
                if (called.exchange(true)) return;
                p.QuitSDL();
                quit = !p.Opened() && !SDLLoaderIfCreated()->ClientCount();
                returned = true;
            };
            if (position)
                player.OnPosition = [&](TCustomPlayer& p, std::int64_t) { once(p); };
            else
                player.OnState = [&](TCustomPlayer& p, TPlayState s) {
                    if (s == psPlay) once(p);
                };
            ASSERT_TRUE(player.OpenClip(ThreeSeconds().string(), false)) << player.LastErrMsg();
            ASSERT_TRUE(PumpUntil([&] { return returned.load(); })) << "the call never returned";
            EXPECT_TRUE(quit.load()) << "SDL still runs, or the playback";
            EXPECT_FALSE(player.SDLWasInit());
            // Time for a play thread left running to reach SDL. The handlers
            // stay as they are (once is spent): the event thread left to end
            // by itself still reads them.
            PumpFor(300ms);
            ASSERT_TRUE(player.OpenClip(ThreeSeconds().string(), false)) << player.LastErrMsg();
            EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 3; }));
            player.Stop(true);
            EXPECT_FALSE(player.Opened());
        }
    }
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
