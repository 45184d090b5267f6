// An open asked for while another open of the same player runs on the same
// thread: queued work that the running open lets run (two courses handed
// over back to back), or the first input's own open handler, which the
// engine runs on the main thread while that open waits. The player plays
// the last file asked for, every call returns, and Stop ends it.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "MemoryFixture.h"
#include "MemoryProtocol.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

std::string MakeClipBytes(const TempDir& dir, const char* name, const char* size) {
    const auto file = dir.path() / name;
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=rate=25:duration=4:size=") + size, "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return orivant::test::readFile(file);
}

// Where the second open is asked for.
enum class Arrival {
    Queued,         // queued before the first open: its first message pump runs it
    QueuedPlaying,  // the same while a third file plays: the first open's stop runs it
    InOpenHandler,  // from the first input's open handler, once that open is under way
};

struct NestedCase {
    bool OuterWaits;  // the first open is Open (else TryOpen)
    bool InnerWaits;  // the second open is Open (else TryOpen)
    Arrival Where;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << (c.OuterWaits ? "Open" : "TryOpen") << " runs " << (c.InnerWaits ? "Open" : "TryOpen")
        << (c.Where == Arrival::Queued          ? " queued"
            : c.Where == Arrival::QueuedPlaying ? " queued while playing"
                                                : " from the open handler");
}

class OpenInsideOpenTest : public EngineTest, public ::testing::WithParamInterface<NestedCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        RegisterMemoryProtocol();
    }
};

TEST_P(OpenInsideOpenTest, TheLastFileAskedForPlaysAndStopReturns) {
    const NestedCase c = GetParam();
    TempDir dir;
    // Told apart by their picture sizes. Served through the memory protocol
    // as the program serves its courses: every read of the engine waits for
    // the main thread.
    ByteSource playing(MakeClipBytes(dir, "playing.mp4", "96x64"));
    ByteSource first(MakeClipBytes(dir, "first.mp4", "160x120"));
    ByteSource second(MakeClipBytes(dir, "second.mp4", "320x240"));

    // Before the player, so that it also guards the player's end.
    Watchdog dog(60s, "an open asked for inside another open hung");
    struct Player : TFFPlayer {
        ~Player() override { Stop(true); }
    } player;
    player.FOptions.opt_default("threads", "1");
    std::atomic<int> fileOpens{0};
    player.OnFileOpen = [&](TCustomPlayer&, std::int64_t, int, int, int&, int&) { ++fileOpens; };

    std::atomic<bool> innerReturned{false}, innerResult{false};
    auto inner = [&] {
        innerResult = c.InnerWaits ? player.Open(second.url(), nullptr, false)
                                   : player.TryOpen(second.url(), nullptr, false);
        innerReturned = true;
    };
    if (c.Where == Arrival::QueuedPlaying) {
        ASSERT_TRUE(player.Open(playing.url(), nullptr, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() > 2; }, 20s));
    }
    if (c.Where == Arrival::InOpenHandler) {
        first.adapter.SetOnOpen([&](TCustomEventStream&, void*, const std::string&, int) {
            if (!innerReturned) inner();
            return true;
        });
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), inner, Qt::QueuedConnection);
    }

    const bool outer = c.OuterWaits ? player.Open(first.url(), nullptr, false)
                                    : player.TryOpen(first.url(), nullptr, false);
    ASSERT_TRUE(PumpUntil([&] { return innerReturned.load(); }, 20s)) << "the second open never ran";
    EXPECT_TRUE(outer) << player.LastErrMsg();
    EXPECT_TRUE(innerResult.load()) << player.LastErrMsg();

    // The second file plays: its pictures, at its size, come on.
    ASSERT_TRUE(PumpUntil([&] { return player.FileName() == second.url() && player.FramesShown() > 3; }, 20s))
        << player.LastErrMsg();
    EXPECT_EQ(player.FrameWidth(), 320);
    EXPECT_EQ(player.FrameHeight(), 240);
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown + 3; }, 20s)) << "the second file stands still";
    // The first file was opened only where its open was under way before the
    // second was asked for.
    const bool firstOpened = !first.events().empty();
    EXPECT_EQ(firstOpened, c.Where == Arrival::InOpenHandler);

    player.Stop(true);
    EXPECT_FALSE(player.Opened());
    PumpFor(100ms);
    EXPECT_EQ(player.FileName(), second.url());
    EXPECT_EQ(fileOpens.load(), (c.Where == Arrival::QueuedPlaying ? 1 : 0) + (firstOpened ? 1 : 0) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OpenInsideOpenTest,
    ::testing::Values(NestedCase{false, false, Arrival::Queued}, NestedCase{false, true, Arrival::Queued},
                      NestedCase{true, false, Arrival::Queued}, NestedCase{true, true, Arrival::Queued},
                      NestedCase{false, false, Arrival::QueuedPlaying}, NestedCase{true, true, Arrival::QueuedPlaying},
                      NestedCase{true, false, Arrival::InOpenHandler}, NestedCase{true, true, Arrival::InOpenHandler}),
    [](const auto& info) {
        const NestedCase& c = info.param;
        std::string name = std::string(c.OuterWaits ? "Open" : "TryOpen") + "Runs" + (c.InnerWaits ? "Open" : "TryOpen");
        switch (c.Where) {
            case Arrival::Queued: return name + "Queued";
            case Arrival::QueuedPlaying: return name + "QueuedWhilePlaying";
            default: return name + "FromOpenHandler";
        }
    });

}  // namespace
}  // namespace orivant::media::test
