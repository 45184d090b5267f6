// The player while the main thread waits inside it: the application's
// events still reach the main thread, a stop asked from a message the
// waiting open lets run ends that open, and an open asked from the handler
// of an open under way on another thread plays.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "MemoryFixture.h"
#include "MemoryProtocol.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

std::filesystem::path MakeClip(const TempDir& dir, const char* name, const char* size) {
    const auto file = dir.path() / name;
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=rate=25:duration=3:size=") + size, "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

std::string MakeClipBytes(const TempDir& dir, const char* name, const char* size) {
    return orivant::test::readFile(MakeClip(dir, name, size));
}

// Writes down the handler and whether it ran on the main thread.
class NotingPlayer : public TFFPlayer {
public:
    NotingPlayer() {
        FOptions.opt_default("threads", "1");
        OnPosition = [this](TCustomPlayer&, std::int64_t) { Note("position"); };
        OnState = [this](TCustomPlayer&, TPlayState s) { Note("state " + std::to_string(s)); };
        OnOpenFailed = [this](TCustomPlayer&) { Note("failed"); };
    }
    ~NotingPlayer() override { Stop(true); }
    struct Seen {
        std::string What;
        bool OnMain;
    };
    std::vector<Seen> Events() {
        std::lock_guard guard(FLock);
        return FEvents;
    }
    int Count(const std::string& what) {
        std::lock_guard guard(FLock);
        int n = 0;
        for (const auto& e : FEvents) n += e.What == what;
        return n;
    }

private:
    void Note(std::string what) {
        const bool main = OnMainThread();
        std::lock_guard guard(FLock);
        FEvents.push_back({std::move(what), main});
    }
    std::mutex FLock;  // guards FEvents
    std::vector<Seen> FEvents;
};

class CallsWhileWaitingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        RegisterMemoryProtocol();
    }
};

// The application's handlers touch its widgets: position, state and failed
// opens reach the main thread also when they are raised while it waits
// inside the player (a stop waits for the last state, an open for the last
// failed open to be through).
TEST_F(CallsWhileWaitingTest, PositionStateAndFailedOpenReachTheMainThreadWhileItWaitsInsideThePlayer) {
    TempDir dir;
    const std::string clip = MakeClip(dir, "clip.mp4", "160x120").string();
    Watchdog dog(60s, "an event raised while the main thread waited inside the player hung");
    NotingPlayer player;
    player.FPositionInterval = 0;  // a position at every picture: some come while the stop waits
    ASSERT_TRUE(player.Open(clip, nullptr)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Count("position") > 2; }));
    // The last state comes while the stop waits.
    player.Stop(true);
    EXPECT_FALSE(player.Opened());
    EXPECT_EQ(player.Count("state " + std::to_string(psStop)), 1);
    // A failed open whose handler comes while the next open waits for it
    // to be through.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(player.TryOpen((dir.path() / "missing.mp4").string(), nullptr));
        ASSERT_TRUE(player.Open(clip, nullptr)) << player.LastErrMsg();
        player.Stop(true);
    }
    PumpUntil([&] { return player.Count("failed") == 3; }, 10s);
    EXPECT_EQ(player.Count("failed"), 3);
    for (const auto& e : player.Events()) EXPECT_TRUE(e.OnMain) << e.What;
}

// A stop asked for by a message that a waiting open lets run ends that
// open there: the stop does not wait for the open below it, which cannot end
// before the stop returns, and nothing plays. The message is the input's own
// open handler (which runs on the main thread while the open waits for it),
// or one queued before the open, which its first wait runs.
TEST_F(CallsWhileWaitingTest, AStopFromInsideAWaitingOpenEndsThatOpen) {
    TempDir dir;
    const std::string bytes = MakeClipBytes(dir, "clip.mp4", "160x120");
    for (const bool fromOpenHandler : {true, false}) {
        SCOPED_TRACE(fromOpenHandler ? "from the input's open handler" : "queued before the open");
        Watchdog dog(60s, "a stop from inside a waiting open hung");
        ByteSource clip(bytes);
        NotingPlayer player;
        std::atomic<bool> stopped{false};
        auto stop = [&] {
            // The stop has nothing to wait for: the open it ends is below it.
            Watchdog quick(5s, "a stop from inside a waiting open waited for that open");
            player.Stop(true);
            stopped = true;
        };
        if (fromOpenHandler) {
            clip.adapter.SetOnOpen([&](TCustomEventStream&, void*, const std::string&, int) {
                if (!stopped) stop();
                return true;
            });
        } else {
            QMetaObject::invokeMethod(QCoreApplication::instance(), stop, Qt::QueuedConnection);
        }
        const bool opened = player.Open(clip.url(), nullptr);
        EXPECT_TRUE(stopped.load());
        EXPECT_FALSE(opened);
        EXPECT_FALSE(player.Opened());
        EXPECT_FALSE(player.TryingOpen());
        PumpFor(200ms);
        EXPECT_FALSE(player.Opened());
        EXPECT_EQ(player.PlayState(), psStop);
        EXPECT_EQ(player.Count("state " + std::to_string(psPlay)), 0);
        // The player still opens and stops.
        ByteSource again(bytes);
        ASSERT_TRUE(player.Open(again.url(), nullptr)) << player.LastErrMsg();
        EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
}

// An open asked for from the file-open handler of an open that runs on the
// read thread (TryOpen), which the main thread handles: it is played once
// the open under way is through, instead of being refused after waiting
// for that open, which waits for the handler.
TEST_F(CallsWhileWaitingTest, AnOpenFromTheHandlerOfAnOpenUnderWayElsewherePlays) {
    TempDir dir;
    const std::string firstBytes = MakeClipBytes(dir, "first.mp4", "160x120");
    const std::string secondBytes = MakeClipBytes(dir, "second.mp4", "320x240");
    for (const bool innerWaits : {false, true}) {
        SCOPED_TRACE(innerWaits ? "Open" : "TryOpen");
        ByteSource first(firstBytes), second(secondBytes);
        Watchdog dog(60s, "an open from the handler of an open under way hung");
        NotingPlayer player;
        std::atomic<int> opens{0};
        std::atomic<bool> returned{false}, result{false};
        player.OnFileOpen = [&](TCustomPlayer& p, std::int64_t, int, int, int&, int&) {
            if (opens++ > 0) return;
            result = innerWaits ? p.Open(second.url(), nullptr) : p.TryOpen(second.url(), nullptr);
            returned = true;
        };
        ASSERT_TRUE(player.TryOpen(first.url(), nullptr)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return returned.load(); }, 20s));
        EXPECT_TRUE(result.load()) << player.LastErrMsg();
        EXPECT_TRUE(PumpUntil([&] { return player.FileName() == second.url() && player.FramesShown() > 0; }, 20s))
            << player.LastErrMsg();
        EXPECT_EQ(player.FrameWidth(), 320);
        EXPECT_EQ(opens.load(), 2);
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
    }
}

// A waiting stop asked for on the main thread while the file-open event of
// an open on the read thread waits for the main thread (not from inside its
// handler): the stop waits for that open, whose event runs meanwhile, and
// ends the playback; after it returns no event of that playback comes.
TEST_F(CallsWhileWaitingTest, AStopWhileTheFileOpenEventWaitsForTheMainThreadEndsThePlayback) {
    TempDir dir;
    const std::string clip = MakeClip(dir, "clip.mp4", "160x120").string();
    Watchdog dog(60s, "a stop while the file-open event waited hung");
    NotingPlayer player;
    std::atomic<int> fileOpens{0};
    player.OnFileOpen = [&](TCustomPlayer&, std::int64_t, int, int, int&, int&) { ++fileOpens; };
    ASSERT_TRUE(player.TryOpen(clip, nullptr)) << player.LastErrMsg();
    // Without running the main thread's queue: the read thread publishes
    // the playback and then waits for the main thread with its event.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!player.Opened() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(player.Opened());
    std::this_thread::sleep_for(100ms);
    player.Stop(true);
    const int opensAtStop = fileOpens;
    const int stopsAtStop = player.Count("state " + std::to_string(psStop));
    EXPECT_FALSE(player.Opened());
    PumpFor(500ms);
    EXPECT_EQ(fileOpens.load(), opensAtStop) << "the file-open event came after the stop returned";
    EXPECT_EQ(stopsAtStop, 1) << "the stop returned before the playback's last state";
    EXPECT_FALSE(player.Opened());
}

}  // namespace
}  // namespace orivant::media::test
