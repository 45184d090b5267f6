// The player's own seeks and the opens that run on the caller's thread:
// relative seeks by time and by bytes (with the fixed amount a file without
// a bit rate moves by), the absolute seek measured from the file's start,
// the waiting form, and waits that must end when the playback ends first.
// Pictures land where ffprobe puts the frames of the same file.

#include "FFPlay.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "MemoryFixture.h"
#include "SDL2Stubs.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

const TempDir& ClipDir() {
    static const TempDir* dir = new TempDir;
    return *dir;
}

std::filesystem::path Ffmpeg(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ffmpeg", "-v", "error", "-y"});
    const auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return argv.back();
}

// 6 s at 25 pictures a second, every picture a key frame, with sound: a
// seek lands on the very picture asked for.
const std::filesystem::path& KeyClip() {
    static const std::filesystem::path clip =
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=6", "-c:v", "libx264", "-g", "1", "-pix_fmt",
                "yuv420p", "-c:a", "aac", (ClipDir().path() / "keys.mp4").string()});
    return clip;
}

// MPEG-TS, whose time stamps start after 0 (ffprobe tells where).
const std::filesystem::path& TsClip() {
    static const std::filesystem::path clip =
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=5", "-c:v", "mpeg2video", "-g", "1",
                "-f", "mpegts", (ClipDir().path() / "late.ts").string()});
    return clip;
}

// A raw MPEG-4 stream: no bit rate, no duration, average rate 0/0.
const std::filesystem::path& RawClip() {
    static const std::filesystem::path clip =
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-c:v", "mpeg4", "-b:v", "2M",
                "-f", "m4v", (ClipDir().path() / "raw.m4v").string()});
    return clip;
}

std::string Probe(const std::filesystem::path& file, const char* entry) { return ProbeEntry(file, entry); }

class SeekPlayer : public TFFPlayer {
public:
    SeekPlayer() {
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psStop) Stopped = true;
        };
    }
    ~SeekPlayer() override { Stop(true); }
    bool Play(const std::string& url, bool paused) {
        opt_default("threads", "1");
        return Open(url, nullptr, paused);
    }
    // The time of the picture on display, from the file's start.
    std::int64_t Shown() const { return LastShownPTS(); }
    std::atomic<bool> Stopped{false};
};

class PlayerSeekTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ORIVANT_REQUIRE_TOOL("ffprobe");
        RegisterMemoryProtocol();
    }
};

// Where the picture is once a few more have been shown after a seek.
std::int64_t ShownAfterSeek(SeekPlayer& player) {
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown + 1; }));
    return player.Shown();
}

TEST_F(PlayerSeekTest, RelativeSeeksByTimeMoveThatManySecondsFromThePicture) {
    SeekPlayer player;
    ASSERT_TRUE(player.Play(KeyClip().string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 5; }));
    // From the video clock, in both directions; a few pictures pass while
    // the new place is found and shown.
    for (const double delta : {2.5, -2.0, 1.0}) {
        SCOPED_TRACE(delta);
        const std::int64_t from = player.Shown();
        player.Seek(delta, {}, true);
        const std::int64_t to = ShownAfterSeek(player);
        EXPECT_GE(to, from + std::llround(delta * 1000000) - 40000);
        EXPECT_LE(to, from + std::llround(delta * 1000000) + 400000);
    }
}

// A step forward from the first seconds of a file whose only key frame is
// its first picture: no key frame lies ahead. The step lands on the key
// frame before its target and the rest of the file plays to its last
// picture, whichever container holds it.
TEST_F(PlayerSeekTest, AStepForwardWithNoKeyFrameAheadPlaysOnToTheEnd) {
    for (const char* container : {"mp4", "matroska", "avi"}) {
        SCOPED_TRACE(container);
        const auto clip = Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-c:v", "libx264",
                                  "-x264-params", "keyint=1000:scenecut=0", "-pix_fmt", "yuv420p", "-f", container,
                                  (ClipDir().path() / (std::string("onekey.") + container)).string()});
        // The last picture's time, as ffprobe reads it.
        const auto last = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "frame=best_effort_timestamp_time", "-of", "csv=p=0", clip.string()});
        ASSERT_EQ(last.exitCode, 0) << last.err;
        double lastTime = -1;
        for (const char* p = last.out.c_str(); *p;) {
            char* end = nullptr;
            const double t = std::strtod(p, &end);
            if (end != p) lastTime = std::max(lastTime, t);
            p = end != p ? end : p + 1;
        }
        const std::int64_t lastPTS = std::llround(lastTime * 1000000);
        ASSERT_GT(lastPTS, 3000000);
        // One key frame in the file: its first picture.
        const auto flags = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "packet=flags", "-of", "csv=p=0", clip.string()});
        ASSERT_EQ(flags.exitCode, 0) << flags.err;
        ASSERT_EQ(flags.out.substr(0, 1), "K");
        ASSERT_EQ(std::count(flags.out.begin(), flags.out.end(), 'K'), 1);

        SeekPlayer player;
        // A picture that comes late is shown, not dropped: on a slow or
        // loaded machine the last one could otherwise be dropped for lateness.
        player.Fframedrop = 0;
        std::atomic<bool> ended{false};
        player.OnState = [&](TCustomPlayer&, TPlayState s) {
            if (s == psEnd) ended = true;
        };
        ASSERT_TRUE(player.Play(clip.string(), false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
        ASSERT_LT(player.Shown(), 1000000);
        player.Seek(2.0, {}, true);
        ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
        // The end is told once the last picture is decoded; on a slow
        // machine it may still be on its way to the screen then.
        EXPECT_TRUE(PumpUntil([&] { return player.Shown() == lastPTS; }))
            << "last shown " << player.Shown() << ", last in the file " << lastPTS;
    }
}

TEST_F(PlayerSeekTest, AnAbsoluteSeekCountsFromTheFilesStartTime) {
    const double start = std::stod(Probe(TsClip(), "format=start_time"));
    ASSERT_GT(start, 0.5);  // counted from 0, the targets below would land elsewhere
    SeekPlayer player;
    ASSERT_TRUE(player.Play(TsClip().string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    for (const std::int64_t target : {std::int64_t{3000000}, std::int64_t{1000000}}) {
        SCOPED_TRACE(target);
        player.Seek(target, {}, true);
        const std::int64_t to = ShownAfterSeek(player);
        EXPECT_GE(to, target - 80000);
        EXPECT_LE(to, target + 400000);
    }
}

TEST_F(PlayerSeekTest, TheWaitingSeekReturnsOnceThePictureThereIsDecoded) {
    SeekPlayer player;
    ASSERT_TRUE(player.Play(KeyClip().string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    // Without waiting the seek is still under way when the call returns.
    player.Seek(std::int64_t{4000000}, {}, false);
    EXPECT_TRUE(player.FSeeking);
    ASSERT_TRUE(PumpUntil([&] { return !player.FSeeking; }));
    // Waiting, it is done: the picture of the new place is decoded.
    player.Seek(std::int64_t{1000000}, {}, true);
    EXPECT_FALSE(player.FSeeking);
    const std::int64_t to = ShownAfterSeek(player);
    EXPECT_GE(to, 1000000 - 40000);
    EXPECT_LE(to, 1000000 + 400000);
    // No time: nothing is asked.
    player.Seek(AV_NOPTS_VALUE, {}, true);
    EXPECT_FALSE(player.FSeeking);
}

// Once the file has played to its end, its decoders wait on empty queues
// and take a seek's flush the moment it is made: the seek back still counts
// as done once its first picture is decoded, and the pictures from there
// are shown, not dropped one after another as if the seek never ended.
// (Rare: seen about once in a hundred runs on a loaded machine.)
TEST_F(PlayerSeekTest, ASeekAfterTheEndPlaysOnFromThere) {
    SeekPlayer player;
    std::atomic<bool> ended{false};
    player.OnState = [&](TCustomPlayer&, TPlayState s) {
        if (s == psEnd) ended = true;
    };
    ASSERT_TRUE(player.Play(KeyClip().string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    player.Seek(std::int64_t{5800000}, {}, false);
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    PumpFor(300ms);
    player.Seek(std::int64_t{1000000}, {}, true);
    const std::int64_t to = ShownAfterSeek(player);
    EXPECT_GE(to, 1000000 - 40000);
    EXPECT_LE(to, 1000000 + 400000);
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() >= shown + 10; }));
}

TEST_F(PlayerSeekTest, ARelativeSeekByBytesWithoutABitRateMoves180000BytesPerUnit) {
    ASSERT_EQ(Probe(RawClip(), "format=bit_rate"), "N/A");
    ByteSource source(orivant::test::readFile(RawClip()));
    source.adapter.SetTriggerEventInMainThread(false);
    SeekPlayer player;
    ASSERT_TRUE(player.Play(source.url(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1 && player.CurrentPos() >= 0; }));
    for (const double delta : {1.0, 2.5}) {
        SCOPED_TRACE(delta);
        PumpFor(50ms);
        const std::int64_t from = player.CurrentPos();
        source.clearEvents();
        player.Seek(delta, {sfByte}, true);
        const std::string wanted = "seek " + std::to_string(from + std::llround(delta * 180000)) + " 0";
        const auto events = source.events();
        EXPECT_NE(std::find(events.begin(), events.end(), wanted), events.end()) << "no " << wanted;
        ASSERT_TRUE(PumpUntil([&] { return player.CurrentPos() > from; }));
    }
}

// Both forms of TryOpen's sibling: the file opened on the caller's thread,
// OnFileOpen raised there, its handler calling back into the player.
TEST_F(PlayerSeekTest, AnOpenOnTheCallersThreadRaisesFileOpenWithNoLockHeldAndReturns) {
    const std::int64_t duration = std::llround(std::stod(Probe(KeyClip(), "format=duration")) * 1000000);
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "Open" : "TryOpen");
        Watchdog dog(60s, "an open on the caller's thread did not return");
        SeekPlayer player;
        player.FOpenInCallerThread = true;
        std::int64_t seen = -2;
        int opened = 0;
        player.OnFileOpen = [&](TCustomPlayer& sender, std::int64_t, int, int, int&, int&) {
            ++opened;
            seen = sender.Duration();
            sender.Pause();
        };
        player.opt_default("threads", "1");
        const bool started = wait ? player.Open(KeyClip().string(), nullptr, false)
                                  : player.TryOpen(KeyClip().string(), nullptr, false);
        ASSERT_TRUE(started) << player.LastErrMsg();
        // Raised on this thread before the call returned.
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(seen, duration);
        // Paused before its first picture, it stays paused and open.
        EXPECT_TRUE(PumpUntil([&] { return player.Opened() && player.Paused(); }));
        player.Stop(true);
        EXPECT_TRUE(player.Stopped);
    }
}

// Serves a file on the read thread; once held, the next read blocks until
// it is let go.
class HeldSource {
public:
    explicit HeldSource(std::string bytes) : FData(std::move(bytes)) {
        adapter.SetTriggerEventInMainThread(false);
        adapter.SetOnOpen([](TCustomEventStream&, void*, const std::string&, int) { return true; });
        adapter.SetOnRead([this](TCustomEventStream&, std::span<std::byte> buf) {
            if (Hold) {
                Held = true;
                while (!LetGo) std::this_thread::sleep_for(2ms);
                return 0;
            }
            const std::size_t n = std::min(buf.size(), FData.size() - std::min(FData.size(), FPos));
            std::memcpy(buf.data(), FData.data() + FPos, n);
            FPos += n;
            return static_cast<int>(n);
        });
        adapter.SetOnSeek([this](TCustomEventStream&, std::int64_t offset, TSeekOrigin origin) {
            const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : FData.size();
            if (base + offset < 0) return std::int64_t{-1};
            FPos = static_cast<std::size_t>(base + offset);
            return static_cast<std::int64_t>(FPos);
        });
    }
    std::string url() { return MemoryURL(adapter.Stream()); }

    TMemoryAccessAdapter adapter;
    std::atomic<bool> Hold{false}, Held{false}, LetGo{false};

private:
    std::string FData;
    std::size_t FPos = 0;  // read thread
};

// How the playback ends while a waiting seek has no picture yet.
enum class Ending { StopFromAnotherThread, OwnWindowClosed };

void PrintTo(Ending e, std::ostream* os) {
    *os << (e == Ending::StopFromAnotherThread ? "stop from another thread" : "own window closed");
}

class SeekWaitTest : public PlayerSeekTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SeekWaitTest, AWaitingSeekReturnsWhenThePlaybackEndsFirst) {
    Watchdog dog(90s, "a waiting seek outlived its playback");
    HeldSource source(orivant::test::readFile(KeyClip()));
    SeekPlayer player;
    ASSERT_TRUE(player.Play(source.url(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2 && player.ScreenWindow(); }));
    // The source stops answering: no picture of the new place can come.
    source.Hold = true;
    ASSERT_TRUE(PumpUntil([&] { return source.Held.load(); }));
    std::thread ender([&] {
        while (!player.FSeeking) std::this_thread::sleep_for(1ms);
        if (GetParam() == Ending::StopFromAnotherThread) {
            player.Stop(false);
            return;
        }
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(player.ScreenWindow());
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        const auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(sdl, "SDL_PushEvent"));
        push(&close);
        dlclose(sdl);
    });
    player.Seek(std::int64_t{5000000}, {}, true);
    ender.join();
    source.LetGo = true;
    EXPECT_TRUE(PumpUntil([&] { return player.Stopped.load(); }));
    EXPECT_FALSE(player.Opened());
}

INSTANTIATE_TEST_SUITE_P(Ending, SeekWaitTest,
                         ::testing::Values(Ending::StopFromAnotherThread, Ending::OwnWindowClosed),
                         [](const auto& info) {
                             return info.param == Ending::StopFromAnotherThread ? "StopFromAnotherThread"
                                                                                : "OwnWindowClosed";
                         });

}  // namespace
}  // namespace orivant::media::test
