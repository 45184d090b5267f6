// The media libraries and SDL are the process's: another component (a
// second player, a frame decoder) that unloads them or ends SDL while a
// player plays is refused with the reason, or the player plays on to its end.

#include "FFFrameDecoder.h"
#include "HookFixture.h"
#include "Watchdog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

struct EndCall {
    const char* Name;
    std::function<void(TCustomPlayer& other)> Call;
};

class LibraryUsersTest : public HookTest, public ::testing::WithParamInterface<EndCall> {};

TEST_P(LibraryUsersTest, AnEndingCallOfAnotherComponentLeavesAPlayingPlayerWhole) {
    Watchdog dog(60s, std::string(GetParam().Name) + " hung");
    HookPlayer a, b;
    ASSERT_TRUE(b.InitSDL());
    ASSERT_TRUE(a.OpenClip(Clips().av.string(), false)) << a.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return a.FramesShown() > 0; }, 20s));
    b.SetLastErrMsg("");
    GetParam().Call(b);
    const bool refused = !b.LastErrMsg().empty() || !b.Decoder().LastErrMsg().empty();
    if (!refused) {
        EXPECT_TRUE(PumpUntil([&] { return a.Ended.load(); }, 20s)) << "A did not play to its end";
    }
    a.Stop(true);
    // Once A has stopped, nothing stands in the way.
    b.SetLastErrMsg("");
    GetParam().Call(b);
    EXPECT_EQ(b.LastErrMsg(), "");
    if (!FFLoader().Loaded(RequiredLibraries)) {
        ASSERT_TRUE(a.LoadAVLib(""));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LibraryUsers, LibraryUsersTest,
    ::testing::Values(EndCall{"OtherPlayerUnloadAVLib", [](TCustomPlayer& b) { b.UnloadAVLib(); }},
                      EndCall{"OtherPlayerQuitSDL", [](TCustomPlayer& b) { b.QuitSDL(); }},
                      EndCall{"DecoderUnloadAVLib", [](TCustomPlayer& b) { b.Decoder().UnloadAVLib(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The player's own open still under way when its UnloadAVLib gives up
// waiting for it (a file-open handler on the read thread that takes longer
// than the bounded wait): refused, never done under the open.
TEST_F(HookTest, UnloadAVLibWhileTheOpensHandlerRunsLongIsRefused) {
    Watchdog dog(90s, "hung");
    HookPlayer a;
    a.FTriggerEventInMainThread = false;
    std::atomic<bool> inHandler{false}, handlerDone{false};
    a.OnFileOpen = [&](TCustomPlayer&, std::int64_t, int, int, int&, int&) {
        inHandler = true;
        std::this_thread::sleep_for(12s);  // longer than the stop waits for an open
        handlerDone = true;
    };
    a.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(a.TryOpen(Clips().av.string(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return inHandler.load(); }, 20s));
    a.SetLastErrMsg("");
    a.UnloadAVLib();
    const std::string error = a.LastErrMsg();
    PumpUntil([&] { return handlerDone.load(); }, 20s);
    PumpFor(500ms);
    if (error.empty()) {
        EXPECT_FALSE(a.Opened()) << "unloaded, and the open then played on";
    }
    a.Stop(true);
    if (!FFLoader().Loaded(RequiredLibraries)) {
        ASSERT_TRUE(a.LoadAVLib(""));
    }
}

}  // namespace
}  // namespace orivant::media::test
