// A play list: the player's stop handler opens the next file. A waiting stop
// of such a player, and its deletion (its window closed), return: the next
// file plays, or everything is stopped; the player's end opens nothing more.

#include "HookFixture.h"
#include "Watchdog.h"

#include <atomic>
#include <chrono>
#include <string>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

struct PlayListCase {
    const char* Name;
    bool MainThread;  // TriggerEventInMainThread
};

class PlayListTest : public HookTest, public ::testing::WithParamInterface<PlayListCase> {};

TEST_P(PlayListTest, AWaitingStopReturnsWithTheNextFilePlayingOrAllStopped) {
    Watchdog dog(60s, "Stop(true) of a player whose stop handler opens the next file hung");
    HookPlayer p;
    p.FTriggerEventInMainThread = GetParam().MainThread;
    std::atomic<int> opens{0};
    std::atomic<bool> listing{true};
    p.OnState = [&](TCustomPlayer& self, TPlayState s) {
        if (s == psStop && listing && opens++ < 1) self.Open(Clips().av.string(), nullptr);
    };
    ASSERT_TRUE(p.OpenClip(Clips().av.string(), false)) << p.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return p.FramesShown() > 0; }, 20s));
    p.Stop(true);
    listing = false;
    p.Stop(true);
    EXPECT_FALSE(p.Opened());
    EXPECT_FALSE(p.TryingOpen());
    // It still plays.
    ASSERT_TRUE(p.OpenClip(Clips().av.string(), false)) << p.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return p.FramesShown() > 0; }, 20s));
    p.Stop(true);
}

TEST_P(PlayListTest, DeletingThePlayerEndsAnEndlessList) {
    Watchdog dog(60s, "the deletion of a player whose stop handler opens the next file hung");
    auto* p = new HookPlayer;
    p->FTriggerEventInMainThread = GetParam().MainThread;
    std::atomic<bool> gone{false};
    p->OnState = [&](TCustomPlayer& self, TPlayState s) {
        if (s == psStop && !gone) self.Open(Clips().av.string(), nullptr);
    };
    ASSERT_TRUE(p->OpenClip(Clips().av.string(), false)) << p->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return p->FramesShown() > 0; }, 20s));
    delete p;
    gone = true;
    PumpFor(200ms);
}

INSTANTIATE_TEST_SUITE_P(PlayList, PlayListTest,
                         ::testing::Values(PlayListCase{"MainThread", true}, PlayListCase{"EventThread", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orivant::media::test
