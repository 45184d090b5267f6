// The player component end to end: events and their order, what the
// picture shows against ffmpeg's own conversion of the same frame, pause,
// open failures, stopping while the application's source hangs, and many
// open and stop cycles in a row.

#include "FFPlay.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "EventPump.h"
#include "FFClock.h"
#include "FFLoad.h"
#include "HookFixture.h"
#include "MainThread.h"
#include "MemoryFixture.h"
#include "Watchdog.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

// The clips the tests below share. The paths lie under dir, so dir has to exist as long as they
// are used. The two byte strings are whole file contents, for tests that feed the player from
// memory through a ByteSource.
struct Clips {
    TempDir dir;
    std::filesystem::path av;     // 2 s, 320x240 at 30 pictures a second, with sound
    std::filesystem::path longer; // 6 s, the same
    std::filesystem::path sound;  // 2 s of sound alone
    std::string avBytes, longerBytes;
};

// The length comes as text because it is pasted into both generator descriptions, which keeps
// picture and sound equally long. With -g 15 a key picture comes at least every 15 pictures, half
// a second at 30 a second. If ffmpeg fails the test is marked failed, but the path is still
// returned: an ASSERT cannot be used in a function that returns a value.
std::filesystem::path MakeAV(const std::filesystem::path& file, const char* seconds) {
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=size=320x240:rate=30:duration=") + seconds, "-f", "lavfi",
                                       "-i", std::string("sine=frequency=440:sample_rate=44100:duration=") + seconds,
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// The encoding runs once per process, on the first call, inside the initialiser of a
// function-local static. The object is deliberately left undeleted, so its destructor does not run
// at exit and the references handed out stay valid for every test.
Clips& SharedClips() {
    static Clips* clips = [] {
        auto* c = new Clips;
        c->av = MakeAV(c->dir.path() / "av.mp4", "2");
        c->longer = MakeAV(c->dir.path() / "longer.mp4", "6");
        c->sound = c->dir.path() / "sound.m4a";
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac",
                                           c->sound.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        c->avBytes = orivant::test::readFile(c->av);
        c->longerBytes = orivant::test::readFile(c->longer);
        return c;
    }();
    return *clips;
}

// Gives the container's duration in microseconds, the unit of the player's open and position
// events, so the two can be compared exactly: an output of 2.000000 becomes 2000000. Rounding
// rather than truncating keeps a value such as 1.999999999 from losing a microsecond. Output that
// is not a number makes stod throw.
std::int64_t ProbeDuration(const std::filesystem::path& file) {
    const auto r = orivant::test::run(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::llround(std::stod(r.out) * 1000000);
}

// -count_frames makes ffprobe decode the stream and count what comes out, instead of trusting a
// number in the file's header. For the 2 s clip at 30 pictures a second that is 60.
int ProbeFrameCount(const std::filesystem::path& file) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
                                       "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::stoi(r.out);
}

// Value depends on What: the duration for "open", the pts for "pos", the TPlayState for "state"
// and 0 for "failed". OnMain is filled in by Note, whatever the caller put there.
struct Event {
    std::string What;  // "open", "pos", "state", "failed"
    std::int64_t Value = 0;
    bool OnMain = false;
};

// The player as a test drives it: one decoding thread per stream (the
// codecs' own worker threads hand buffers over in ways the thread checker
// cannot follow), every event written down with the thread it came on.
class TestPlayer : public TFFPlayer {
public:
    // The handlers are set here, before any clip can be opened, so the first event of a playback
    // is already recorded. They capture this, which ties them to the object's lifetime.
    TestPlayer() {
        OnFileOpen = [this](TCustomPlayer&, std::int64_t d, int w, int h, int& sw, int& sh) {
            Note({"open", d});
            FrameW = w;
            FrameH = h;
            // With no size wanted, sw and sh keep the values the player passed in. A test that
            // wants its own size must set both fields, as only the width is looked at here.
            if (WantScreenW > 0) {
                sw = WantScreenW;
                sh = WantScreenH;
            }
        };
        OnPosition = [this](TCustomPlayer&, std::int64_t pts) { Note({"pos", pts}); };
        OnState = [this](TCustomPlayer&, TPlayState s) { Note({"state", s}); };
        OnOpenFailed = [this](TCustomPlayer&) { Note({"failed", 0}); };
    }
    // The stop has to happen in this destructor and not be left to the base class: once this body
    // ends, FEvents and FLock are destroyed and AudioHook no longer reaches this class, while a
    // running playback could still call the handlers.
    ~TestPlayer() override { Stop(true); }

    // The thread option is set again before each open. With wait the result tells whether the clip
    // opened; without it, true means only that the attempt began, and a failure arrives later as a
    // "failed" event.
    bool OpenClip(const std::string& url, bool paused = false, bool wait = true) {
        FOptions.opt_default("threads", "1");
        return wait ? Open(url, nullptr, paused) : TryOpen(url, nullptr, paused);
    }

    // Each block counts once in AudioBlocks, and once more in SoundBlocks if it has a non-zero
    // byte, so blocks of pure silence do not pass for sound. The picture check is made at the
    // first such byte, and the break stops a block from being counted for each of its samples.
    void AudioHook(const std::uint8_t* data, int size, double) override {
        AudioBlocks.fetch_add(1);
        for (int i = 0; i < size; ++i)
            if (data[i]) {
                SoundBlocks.fetch_add(1);
                if (FramesShown() == 0) SoundBeforePicture.fetch_add(1);
                break;
            }
    }

    // Returns a copy, so a test can walk the list without holding the lock while further events
    // are added.
    std::vector<Event> Events() {
        std::lock_guard guard(FLock);
        return FEvents;
    }
    // A negative value matches every event of that kind. Count("state") therefore counts all state
    // changes, Count("state", psEnd) just the ends.
    int Count(const std::string& what, std::int64_t value = -1) {
        std::lock_guard guard(FLock);
        int n = 0;
        for (const auto& e : FEvents)
            if (e.What == what && (value < 0 || e.Value == value)) ++n;
        return n;
    }
    void ClearEvents() {
        std::lock_guard guard(FLock);
        FEvents.clear();
    }

    int WantScreenW = 0, WantScreenH = 0;
    int FrameW = 0, FrameH = 0;
    std::atomic<int> AudioBlocks{0};
    std::atomic<int> SoundBlocks{0};
    std::atomic<int> SoundBeforePicture{0};  // blocks of sound played while no picture was up

private:
    // The thread is looked up here, on the thread that raised the event; looked up later by the
    // test it would always be the test's own.
    void Note(Event e) {
        e.OnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard guard(FLock);
        FEvents.push_back(e);
    }
    std::mutex FLock;  // guards FEvents
    std::vector<Event> FEvents;
};

class PlayerTest : public EngineTest {
protected:
    // The tools are asked for before SharedClips, which runs ffmpeg on its first call. Making the
    // clips here also keeps the encoding time out of the test bodies and their waits.
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ORIVANT_REQUIRE_TOOL("ffprobe");
        SharedClips();
        RegisterMemoryProtocol();
    }
};

// The parameter picks the input: true plays the clip from memory through a ByteSource, false opens
// the file itself. The expectations are the same for both.
class PlayerRoadTest : public PlayerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerRoadTest, PlaysToTheEndWithItsEventsInOrder) {
    const bool memory = GetParam();
    const Clips& clips = SharedClips();
    // Declared before the player and so destroyed after it: the player's destructor stops the
    // playback while the source still exists. The file run leaves it unused.
    ByteSource source(clips.avBytes);
    TestPlayer player;
    ASSERT_TRUE(player.OpenClip(memory ? source.url() : clips.av.string())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psEnd) > 0; }));
    const int shownAtEnd = player.FramesShown();
    const int droppedAtEnd = player.FramesDropped();
    player.Stop(true);
    ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psStop) > 0; }));
    // Gives late or repeated events time to arrive before the list is copied. Without this wait,
    // the checks for exactly one end and one stop, and for the stop being last, could pass too
    // early.
    PumpFor(200ms);

    const auto events = player.Events();
    ASSERT_FALSE(events.empty());
    // The file-open event comes from starting playback, before its states.
    EXPECT_EQ(events.front().What, "open");
    EXPECT_EQ(events.front().Value, ProbeDuration(clips.av));
    const auto firstState = std::find_if(events.begin(), events.end(), [](auto& e) { return e.What == "state"; });
    ASSERT_NE(firstState, events.end());
    EXPECT_EQ(firstState->Value, psPlay);

    std::vector<std::int64_t> positions;
    bool endSeen = false;
    for (const auto& e : events) {
        if (e.What == "pos") {
            EXPECT_FALSE(endSeen) << "position after the end";
            positions.push_back(e.Value);
        }
        if (e.What == "state" && e.Value == psEnd) endSeen = true;
        // The psStop event is exempt, so this test makes no demand on the thread it comes on.
        // Every other event must have come on the main thread.
        if (e.What != "state" || e.Value != psStop) {
            EXPECT_TRUE(e.OnMain) << e.What << " " << e.Value;
        }
    }
    ASSERT_GE(positions.size(), 10u);
    // The last one is the end's own report, which may come within one
    // device buffer of the last regular one.
    for (std::size_t i = 1; i < positions.size(); ++i) {
        // Regular reports must lie more than 30 ms apart; pictures 33333 microseconds apart pass.
        // The absolute value makes this a check of spacing, not of direction. Only the final pair
        // is held to not going back, and may be equal.
        if (i + 1 < positions.size())
            EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 30000) << "#" << i;
        else
            EXPECT_GE(positions[i], positions[i - 1]) << "#" << i;
        EXPECT_GE(positions[i], 0);
    }
    // The last of 60 pictures starts at about 1966667, short of the clip's end, so a report taken
    // from the last picture would not be enough: the final position has to be the full duration.
    EXPECT_EQ(positions.back(), ProbeDuration(clips.av));
    EXPECT_EQ(player.Count("state", psEnd), 1);
    EXPECT_EQ(player.Count("state", psStop), 1);
    EXPECT_EQ(events.back().What, "state");
    EXPECT_EQ(events.back().Value, psStop);
    // Every picture was either shown or dropped.
    EXPECT_EQ(shownAtEnd + droppedAtEnd, ProbeFrameCount(clips.av));
    EXPECT_GT(player.SoundBlocks.load(), 0);
    EXPECT_FALSE(player.Opened());
}

INSTANTIATE_TEST_SUITE_P(Input, PlayerRoadTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST_F(PlayerTest, PictureMatchesFfmpegsOwnConversionInsideTheLetterbox) {
    struct Case {
        const char* name;
        int screenW, screenH;
        // The expected place follows from the smaller of the two scale factors, centred. For
        // 400x400 the factors are 1.25 and 1.67, so the picture is 400x300 with (400 - 300) / 2 =
        // 50 above it. For 480x240 they are 1.5 and 1, giving 320x240 with 80 on the left.
        TDisplayRect rect;
    };
    // A 4:3 picture: the same size, a square panel (bars above and below)
    // and a wide one (bars left and right).
    const std::vector<Case> cases = {
        {"native", 320, 240, {0, 0, 320, 240}},
        {"square", 400, 400, {0, 50, 400, 300}},
        {"wide", 480, 240, {80, 0, 320, 240}},
    };
    const Clips& clips = SharedClips();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPlayer player;
        // The size must be set before opening, because the file-open handler passes it on to the
        // player.
        player.WantScreenW = c.screenW;
        player.WantScreenH = c.screenH;
        // Opened paused, the first picture is shown once and stays.
        ASSERT_TRUE(player.OpenClip(clips.av.string(), true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
        // At 30 pictures a second about three more would fall due in this time, so a count still
        // at 1 shows that the paused player does not go on.
        PumpFor(100ms);
        EXPECT_EQ(player.FramesShown(), 1);
        const QImage picture = player.ScreenPicture();
        ASSERT_EQ(picture.width(), c.screenW);
        ASSERT_EQ(picture.height(), c.screenH);
        const TDisplayRect r = player.DisplayRect();
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.w, c.rect.w);
        EXPECT_EQ(r.h, c.rect.h);

        // ffmpeg makes the reference from the same first picture, scaled to the rectangle the
        // player reported and without bars. Raw bgra has four bytes a pixel and no header.
        const auto ref = orivant::test::run(
            {"ffmpeg", "-v", "error", "-i", clips.av.string(), "-frames:v", "1", "-vf",
             "scale=" + std::to_string(r.w) + ":" + std::to_string(r.h), "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        // Fatal, because the comparison reads the buffer by the rectangle's size: 320x240 needs
        // 307200 bytes.
        ASSERT_EQ(ref.out.size(), std::size_t(4 * r.w * r.h));
        // The offsets leave the bars out of the comparison. A threshold in decibels is used
        // instead of equality, as two scalers and colour conversions need not agree to the last
        // bit.
        EXPECT_GE(PSNR(picture, ref.out, r.x, r.y, r.w, r.h), 35.0);
        // The bars keep the back colour.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{c.screenW - 1, c.screenH - 1}})
            if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) {
                // The native case has no bars, so neither corner gets here. In the square case
                // both do: row 0 is above 50, and row 399 is below the last picture row, 349.
                EXPECT_EQ(picture.pixel(x, y), 0xff000000u);
            }
    }
}

TEST_F(PlayerTest, PauseHoldsPictureClockAndSoundUntilResume) {
    const Clips& clips = SharedClips();
    TestPlayer player;
    // The 6 s clip leaves room for the half second before the pause and the resume after it,
    // without the end of the clip getting in the way.
    ASSERT_TRUE(player.OpenClip(clips.longer.string())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 500000; }));
    player.Pause();
    ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psPause) == 1; }));
    PumpFor(150ms);  // what was in the device drains
    // These readings must come after the drain above; taken at once, sound already handed to the
    // device could raise the count and look like playing on.
    const int frames = player.FramesShown();
    const std::int64_t shown = player.LastShownPTS();
    const std::int64_t clock = player.CurrentPTS();
    const int sound = player.SoundBlocks;
    // Long enough for some 30 pictures to fall due, so a clock that still ran would show.
    PumpFor(1000ms);
    EXPECT_EQ(player.FramesShown(), frames) << "a new picture while paused";
    EXPECT_EQ(player.LastShownPTS(), shown);
    EXPECT_EQ(player.CurrentPTS(), clock) << "the position moved while paused";
    EXPECT_EQ(player.SoundBlocks.load(), sound) << "sound played while paused";
    EXPECT_TRUE(player.Paused());

    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() > frames; }));
    // Playing goes on with the picture after the one that stood.
    const std::int64_t next = player.LastShownPTS();
    EXPECT_GT(next, shown);
    // One picture lasts about 33333 microseconds. Allowing two leaves room for one picture
    // dropped, or already replaced by the next, before the loop looked; a jump over the second
    // spent paused would far exceed it.
    EXPECT_LE(next - shown, 2 * 33334);
    EXPECT_TRUE(PumpUntil([&] { return player.Count("state", psResume) == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return player.SoundBlocks > sound; }));
}

TEST_F(PlayerTest, OpenFailuresAreReportedOnceOnTheMainThread) {
    const Clips& clips = SharedClips();
    struct Case {
        const char* name;
        bool wait;
        std::function<std::string(ByteSource&)> url;
    };
    const std::vector<Case> cases = {
        {"missing file, waited", true, [&](ByteSource&) { return (clips.dir.path() / "missing.mp4").string(); }},
        {"missing file, not waited", false, [&](ByteSource&) { return (clips.dir.path() / "missing.mp4").string(); }},
        {"source refuses", false,
         [](ByteSource& s) {
             s.acceptOpen = false;
             return s.url();
         }},
        {"not media", false, [](ByteSource& s) { return s.url(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These bytes matter to the last two cases: one source refuses to be opened, the other
        // opens but holds nothing a demuxer recognises. The cases with a path ignore it.
        ByteSource source(std::string(4096, 'x'));
        TestPlayer player;
        const std::string url = c.url(source);
        const bool started = player.OpenClip(url, false, c.wait);
        // The waited open reports the failure by its result. The other one returns true even for a
        // file that does not exist, since the failure is found only afterwards.
        EXPECT_EQ(started, !c.wait);
        ASSERT_TRUE(PumpUntil([&] { return player.Count("failed") > 0; }));
        // A second report of the same failure would arrive in this time and break the count of
        // one.
        PumpFor(100ms);
        EXPECT_EQ(player.Count("failed"), 1);
        EXPECT_EQ(player.Count("open"), 0);
        for (const auto& e : player.Events()) EXPECT_TRUE(e.OnMain);
        EXPECT_FALSE(player.LastErrMsg().empty());
        EXPECT_FALSE(player.Opened());
        EXPECT_FALSE(player.TryingOpen());
    }
}

TEST_F(PlayerTest, StopReturnsWhileTheApplicationsSourceHangs) {
    const Clips& clips = SharedClips();
    for (const bool onMainThread : {false, true}) {
        SCOPED_TRACE(onMainThread ? "source on the main thread" : "source on the read thread");
        ByteSource source(clips.longerBytes);
        // With true, the source's handlers run on the main thread, the very one that later blocks
        // in Stop. A stop that simply waited for a pending read would then wait for itself.
        source.adapter.SetTriggerEventInMainThread(onMainThread);
        TestPlayer player;
        ASSERT_TRUE(player.OpenClip(source.url())) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
        source.stallAt = 0;  // from now on every read asks to be asked again
        // Gives the playback time to run into the stalled reads, so that the stop meets a hanging
        // source and not one still delivering.
        PumpFor(300ms);
        player.Stop(true);
        EXPECT_FALSE(player.Opened());
        ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psStop) == 1; }));
    }
}

// The application's stream handlers touch its widgets: each of their events
// reaches the main thread, also the ones raised while the main thread waits
// inside the player (the close, raised by the stop it waits for).
TEST_F(PlayerTest, StreamEventsReachTheMainThreadAlsoWhileItWaitsInsideThePlayer) {
    const Clips& clips = SharedClips();
    ByteSource source(clips.longerBytes);
    // The lock and the list are declared before the player, so they outlive it and a close raised
    // by its destructor still has somewhere to be noted.
    std::mutex lock;  // guards seen
    std::vector<std::pair<std::string, std::thread::id>> seen;
    auto note = [&](const char* what) {
        std::lock_guard guard(lock);
        seen.emplace_back(what, std::this_thread::get_id());
    };
    source.adapter.SetOnOpen([&](TCustomEventStream&, void*, const std::string&, int) {
        note("open");
        return true;
    });
    source.adapter.SetOnClose([&](TCustomEventStream&) { note("close"); });
    // The source's own read handler is copied before it is replaced. The wrapper holds that copy
    // by value and forwards to it, so the clip's bytes still reach the player.
    const TStreamReadEvent read = source.adapter.OnRead();
    source.adapter.SetOnRead([&, read](TCustomEventStream& s, std::span<std::byte> b) {
        note("read");
        return read(s, b);
    });
    TestPlayer player;
    ASSERT_TRUE(player.OpenClip(source.url())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
    player.Stop(true);
    EXPECT_FALSE(player.Opened());

    // No events are pumped after the stop, so the close must already have been noted when Stop
    // returned. The guard is declared after the player and is released before the player's
    // destructor runs, whose handlers may need the lock.
    std::lock_guard guard(lock);
    int opens = 0, closes = 0;
    for (const auto& [what, thread] : seen) {
        EXPECT_EQ(thread, std::this_thread::get_id()) << what;
        opens += what == "open";
        closes += what == "close";
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(PlayerTest, MissingAudioDeviceFallsBackToTheDefault) {
    const Clips& clips = SharedClips();
    TestPlayer player;
    player.FAudioDevice = "Orivant test device that is not there";
    ASSERT_TRUE(player.OpenClip(clips.av.string())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.SoundBlocks > 0; }));
    // The player has to replace the name it could not find, not just play through another device.
    // The check waits for sound, when the choice of device has been made.
    EXPECT_NE(player.FAudioDevice, "Orivant test device that is not there");
}

TEST_F(PlayerTest, SoundStartsWithTheFirstPictureOrAtOnceWithoutOne) {
    const Clips& clips = SharedClips();
    struct Case {
        const char* what;
        std::filesystem::path file;
        TShowMode mode;
        bool waitsForPicture;
    } cases[] = {
        {"pictures and sound", clips.av, smDefault, true},
        {"sound alone", clips.sound, smDefault, false},
        {"pictures and sound, shown as waves", clips.av, smWaves, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlayer player;
        player.FShowMode = c.mode;
        // The application takes its time over the file-open event: sound
        // started meanwhile would play over an empty screen.
        auto note = player.OnFileOpen;
        // The recording handler is copied first, since this assignment replaces it, and is called
        // before the delay. Events and screen size thus work as usual and only the return to the
        // player is late.
        player.OnFileOpen = [note](TCustomPlayer& p, std::int64_t d, int w, int h, int& sw, int& sh) {
            note(p, d, w, h, sw, sh);
            std::this_thread::sleep_for(300ms);
        };
        ASSERT_TRUE(player.OpenClip(c.file.string())) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.SoundBlocks > 0; })) << "the sound never started";
        // In the other two cases the test asks only that sound starts: there is no picture to wait
        // for, or the waves are shown instead.
        if (c.waitsForPicture) {
            EXPECT_EQ(player.SoundBeforePicture.load(), 0);
            EXPECT_GT(player.FramesShown(), 0);
        }
        player.Stop(true);
    }
}

// Sound whose video has no picture to give it: every video packet dropped,
// or every one damaged past decoding. The sound is held for a first picture
// that never comes; it must still play, and the playback reach its end, as
// ffplay's does. A start time past the last picture must end the same way
// (its seek lands on an earlier key picture, which is then shown late).
TEST_F(PlayerTest, SoundPlaysAndPlaybackEndsWhenNoPictureComes) {
    TempDir dir;
    auto make = [&](const char* name, const char* videoSeconds, const char* soundSeconds,
                    std::vector<std::string> videoFilter) {
        const auto file = dir.path() / name;
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      std::string("testsrc2=size=160x120:rate=25:duration=") + videoSeconds, "-f",
                                      "lavfi", "-i",
                                      std::string("sine=frequency=440:sample_rate=44100:duration=") + soundSeconds,
                                      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
        // The extra arguments go in before the file name because ffmpeg applies options to the
        // next file named; after it they would not affect this output.
        args.insert(args.end(), videoFilter.begin(), videoFilter.end());
        args.push_back(file.string());
        const auto r = orivant::test::run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return file;
    };
    struct Case {
        const char* what;
        std::filesystem::path file;
        // In the last case the pictures end at 1 s and the sound at 2 s, so a start at 1500000
        // leaves about half a second of sound and no picture due.
        std::int64_t startTime;  // microseconds, or none
        bool anyPicture;         // whether a picture may be shown at all
    } cases[] = {
        {"every video packet dropped", make("dropped.mkv", "1", "1", {"-bsf:v", "noise=drop=1"}), AV_NOPTS_VALUE,
         false},
        {"every video packet damaged", make("damaged.mkv", "1", "1", {"-bsf:v", "noise=amount=1"}), AV_NOPTS_VALUE,
         false},
        {"start past the last picture", make("short.mp4", "1", "2", {}), 1500000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is there, as the player will see it.
        const auto probe = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                               "stream=codec_type", "-of", "default=nw=1:nk=1", c.file.string()});
        // Without a video stream the case would be plain sound, which is not held back for a
        // picture, and the test would pass without trying what it is for.
        ASSERT_EQ(probe.out.substr(0, 5), "video");
        // Declared before the player, so it also covers the stop in the player's destructor. The
        // time limits of the waits below cannot end a call that itself hangs.
        Watchdog dog(60s, "a playback with no picture to show");
        TestPlayer player;
        player.SetStartTime(c.startTime);
        ASSERT_TRUE(player.OpenClip(c.file.string())) << player.LastErrMsg();
        EXPECT_TRUE(PumpUntil([&] { return player.Count("state", psEnd) > 0; }, 15s)) << "the playback never ended";
        EXPECT_GT(player.SoundBlocks.load(), 0) << "no sound was played";
        if (!c.anyPicture) {
            EXPECT_EQ(player.FramesShown(), 0);
        }
        player.Stop(true);
        EXPECT_TRUE(PumpUntil([&] { return player.Count("state", psStop) > 0; }, 5s));
    }
}

TEST_F(PlayerTest, AClockReadBeforeTheEndIsNoPositionAfterIt) {
    const Clips& clips = SharedClips();
    TestPlayer player;
    ASSERT_TRUE(player.OpenClip(clips.av.string())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psEnd) > 0; }));
    // Read after the end but before any stop, while the playback's state still exists.
    TVideoState* is = player.FVideoState;
    ASSERT_NE(is, nullptr);
    // A refresh whose clocks still read the last picture's time when the
    // read thread reported the end.
    set_clock(&is->vidclk, 1.9, is->vidclk.serial);
    // Both clocks are set, so it does not matter which one the position is taken from. Each keeps
    // its own serial: under another one the time would count as outdated and be ignored, and the
    // test would prove nothing.
    set_clock(&is->audclk, 1.9, is->audclk.serial);
    player.UpdatePosition(is);
    PumpFor(200ms);
    const auto events = player.Events();
    const auto end = std::find_if(events.begin(), events.end(),
                                  [](const Event& e) { return e.What == "state" && e.Value == psEnd; });
    ASSERT_NE(end, events.end());
    for (auto e = end; e != events.end(); ++e) EXPECT_NE(e->What, "pos") << e->Value;
    // Stays -1 if no position came before the end, which then fails the comparison. A match shows
    // that the full duration was reported before psEnd, not after it.
    std::int64_t lastPosition = -1;
    for (auto e = events.begin(); e != end; ++e)
        if (e->What == "pos") lastPosition = e->Value;
    EXPECT_EQ(lastPosition, ProbeDuration(clips.av));
    player.Stop(true);
}

TEST_F(PlayerTest, HundredOpenAndStopCyclesEndEveryPlayback) {
    const Clips& clips = SharedClips();
    TestPlayer player;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // A new source for each cycle, destroyed at the end of the loop body while the player
        // lives on, so the stop must have ended all use of it by then.
        ByteSource source(clips.avBytes);
        const bool memory = i % 2;
        // Four cycles in a row cover each pairing: file waited, memory waited, file not waited,
        // memory not waited. As 3 and 4 share no factor, twelve cycles also combine each with and
        // without the short run before the stop.
        const bool wait = i % 4 < 2;
        // The counts below are per cycle, and the one player collects events across all of them.
        player.ClearEvents();
        const std::string url = memory ? source.url() : clips.av.string();
        ASSERT_TRUE(player.OpenClip(url, false, wait)) << player.LastErrMsg();
        if (i % 3 == 0) PumpFor(20ms);
        player.Stop(true);
        // An open not waited for may be stopped before playback begins, and then no psStop comes;
        // waiting for that alone would time out.
        ASSERT_TRUE(PumpUntil([&] { return player.Count("state", psStop) + player.Count("failed") > 0; }));
        EXPECT_FALSE(player.Opened());
        // A playback that began ended with psStop, one that did not was a
        // failed (aborted) open: never both, never neither.
        EXPECT_EQ(player.Count("open"), player.Count("state", psStop));
        EXPECT_EQ(player.Count("open") + player.Count("failed"), 1);
    }
}

}  // namespace
}  // namespace orivant::media::test
