// Calls into the player from inside its own event handlers: a handler of
// OnState or OnOpenFailed that opens the next file and waits for it (as a
// play list does) gets it playing, whichever state it handles, and the
// events of the new playback follow those of the old one.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

std::filesystem::path MakeClip(const TempDir& dir, const char* name, const char* seconds) {
    const auto file = dir.path() / name;
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=size=160x120:rate=25:duration=") + seconds, "-f",
                                       "lavfi", "-i",
                                       std::string("sine=frequency=440:sample_rate=44100:duration=") + seconds,
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// The state whose handler opens the next file, and whether the handlers
// run on the main thread or on the player's event thread itself.
struct HandlerCase {
    TPlayState Trigger;
    bool InMainThread;
};

void PrintTo(const HandlerCase& c, std::ostream* os) {
    *os << "state " << c.Trigger << (c.InMainThread ? ", main thread" : ", event thread");
}

class PlayerHandlerTest : public EngineTest, public ::testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
    }
};

// The state whose handler opens the next file: the first one of a
// playback, its end, and after a stop.
TEST_P(PlayerHandlerTest, OpenFromInsideAStateHandlerPlaysTheNextFile) {
    const TPlayState trigger = GetParam().Trigger;
    TempDir dir;
    const auto first = MakeClip(dir, "first.mp4", "1");
    const auto second = MakeClip(dir, "second.mp4", "3");

    struct Player : TFFPlayer {
        ~Player() override { Stop(true); }
    } player;
    std::mutex lock;  // guards states
    std::vector<TPlayState> states;
    std::atomic<bool> opened{false}, returned{false}, result{false};
    player.FTriggerEventInMainThread = GetParam().InMainThread;
    player.OnState = [&](TCustomPlayer& p, TPlayState s) {
        {
            std::lock_guard guard(lock);
            states.push_back(s);
        }
        if (s != trigger || opened) return;
        opened = true;
        result = p.Open(second.string(), nullptr, false);
        returned = true;
    };
    player.FOptions.opt_default("threads", "1");

    Watchdog dog(30s, "Open from inside an OnState handler did not return");
    ASSERT_TRUE(player.Open(first.string(), nullptr, false)) << player.LastErrMsg();
    if (trigger == psStop) {
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() > 2; }));
        player.Stop(false);
    }
    ASSERT_TRUE(PumpUntil([&] { return opened.load(); }));
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    ASSERT_TRUE(result.load()) << player.LastErrMsg();
    EXPECT_EQ(player.FileName(), second.string());
    // The second file plays: pictures of it are shown and its own psPlay
    // comes after everything of the first playback.
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown + 3; }));
    EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard guard(lock);
        return !states.empty() && states.back() == psPlay && states.size() >= 2;
    }));
    player.Stop(true);
    PumpFor(100ms);
    std::lock_guard guard(lock);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), psPlay);
    EXPECT_EQ(states.back(), psStop);
}

INSTANTIATE_TEST_SUITE_P(State, PlayerHandlerTest,
                         ::testing::Values(HandlerCase{psPlay, true}, HandlerCase{psEnd, true},
                                           HandlerCase{psStop, true}, HandlerCase{psPlay, false},
                                           HandlerCase{psEnd, false}, HandlerCase{psStop, false}),
                         [](const auto& info) {
                             std::string name;
                             switch (info.param.Trigger) {
                                 case psPlay: name = "Play"; break;
                                 case psEnd: name = "End"; break;
                                 default: name = "Stop"; break;
                             }
                             return name + (info.param.InMainThread ? "InMainThread" : "InEventThread");
                         });


// A handler of OnFileOpen that pauses the new playback: the states told
// are the states the player is in, psPause and nothing after it, and the
// player says paused both ways.
class PauseInFileOpenTest : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
    }
};

TEST_P(PauseInFileOpenTest, StatesAfterAPauseInsideOnFileOpenSayPaused) {
    TempDir dir;
    const auto clip = MakeClip(dir, "clip.mp4", "2");
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "Open" : "TryOpen");
        struct Player : TFFPlayer {
            ~Player() override { Stop(true); }
        } player;
        std::mutex lock;  // guards states
        std::vector<TPlayState> states;
        player.FTriggerEventInMainThread = GetParam();
        player.OnFileOpen = [](TCustomPlayer& p, std::int64_t, int, int, int&, int&) { p.Pause(); };
        player.OnState = [&](TCustomPlayer&, TPlayState s) {
            std::lock_guard guard(lock);
            states.push_back(s);
        };
        player.FOptions.opt_default("threads", "1");
        Watchdog dog(30s, "a pause inside OnFileOpen");
        ASSERT_TRUE(wait ? player.Open(clip.string(), nullptr, false) : player.TryOpen(clip.string(), nullptr, false))
            << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard guard(lock);
            return !states.empty();
        }));
        PumpFor(300ms);
        EXPECT_TRUE(player.Paused());
        EXPECT_EQ(player.PlayState(), psPause);
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(states, std::vector<TPlayState>{psPause});
        }
        player.Resume();
        EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 3; }));
        EXPECT_EQ(player.PlayState(), psResume);
        player.Stop(true);
    }
}

INSTANTIATE_TEST_SUITE_P(Thread, PauseInFileOpenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMainThread" : "InEventThread"; });

// A handler of OnOpenFailed that opens the next file (a play list moving on
// past a broken course, or the shell taking a course handed over while its
// "cannot be used" box shows): the open returns and the good file plays,
// whether the handler waits for the open or not, and whichever thread it
// runs on.
class OpenInFailHandlerTest : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
    }
};

TEST_P(OpenInFailHandlerTest, AnOpenFromInsideOnOpenFailedPlaysTheGoodFile) {
    TempDir dir;
    const auto good = MakeClip(dir, "good.mp4", "3");
    const auto broken = dir.path() / "broken.mp4";
    orivant::test::writeFile(broken, std::string(4096, 'x'));
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "Open in the handler" : "TryOpen in the handler");
        // Before the player, so that it also guards the player's end.
        Watchdog dog(30s, "an open from inside OnOpenFailed did not return");
        struct Player : TFFPlayer {
            ~Player() override { Stop(true); }
        } player;
        std::mutex lock;  // guards states
        std::vector<TPlayState> states;
        std::atomic<int> failures{0};
        std::atomic<bool> returned{false}, result{false};
        player.FTriggerEventInMainThread = GetParam();
        player.OnOpenFailed = [&](TCustomPlayer& p) {
            if (failures++ > 0) return;
            result = wait ? p.Open(good.string(), nullptr, false) : p.TryOpen(good.string(), nullptr, false);
            returned = true;
        };
        player.OnState = [&](TCustomPlayer&, TPlayState s) {
            std::lock_guard guard(lock);
            states.push_back(s);
        };
        player.FOptions.opt_default("threads", "1");
        ASSERT_TRUE(player.TryOpen(broken.string(), nullptr, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return returned.load(); }, 10s)) << "the open in the handler never returned";
        ASSERT_TRUE(result.load()) << player.LastErrMsg();
        EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 3; }, 10s));
        EXPECT_EQ(player.FileName(), good.string());
        EXPECT_EQ(failures.load(), 1);
        EXPECT_TRUE(PumpUntil([&] {
            std::lock_guard guard(lock);
            return !states.empty() && states.front() == psPlay;
        }, 10s));
        player.Stop(true);
        PumpFor(100ms);
        std::lock_guard guard(lock);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), psStop);
    }
}

INSTANTIATE_TEST_SUITE_P(Thread, OpenInFailHandlerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMainThread" : "InFailThread"; });

}  // namespace
}  // namespace orivant::media::test
