// Every public call of the player that acts on a playback, made from inside
// every handler the player raises (the open, a failed open, the stream probe,
// position, state, the end, the stop, the picture, video, frame and audio
// hooks), with the handlers on the main thread and on the player's own
// threads, under a waiting and a non-waiting open. Each call returns, and
// either does its work or is refused with the player's error; the player
// then still opens, plays and stops.

#include "HookFixture.h"
#include "Watchdog.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

// Puts every call in the table of Calls() inside one chosen handler, once per Context, and checks
// how the player comes out of it. For each entry the test thread publishes the call under a mutex,
// sets the one-shot flag armed and opens a file; the handler then runs fire, which makes the call,
// stores the player's error text and sets returned. The test thread pumps until it sees returned,
// and asks the entry's Done only if no error was stored. A waiting stop and a reset of libraries,
// speed and volume close each round, because one player serves the whole table.
enum class Handler {
    FileOpen,
    OpenFailed,
    BeforeFindStreamInfo,
    Position,
    StatePlay,
    StateEnd,
    StateStop,
    Render,
    VideoHook,
    FrameHook,
    AudioHook,
};

// The names end up in gtest parameter names, so each must be unique and hold only letters, digits
// and underscores.
const char* NameOf(Handler h) {
    switch (h) {
        case Handler::FileOpen: return "FileOpen";
        case Handler::OpenFailed: return "OpenFailed";
        case Handler::BeforeFindStreamInfo: return "BeforeFindStreamInfo";
        case Handler::Position: return "Position";
        case Handler::StatePlay: return "StatePlay";
        case Handler::StateEnd: return "StateEnd";
        case Handler::StateStop: return "StateStop";
        case Handler::Render: return "Render";
        case Handler::VideoHook: return "VideoHook";
        case Handler::FrameHook: return "FrameHook";
        case Handler::AudioHook: return "AudioHook";
    }
    // No enumerator above gets here. A new one needs its own case, since "?" is not valid in a
    // gtest parameter name.
    return "?";
}

// Short clips, so that the end comes soon: the one played, and the one
// the handler's open asks for.
struct Inputs {
    orivant::test::TempDir dir;
    std::filesystem::path played, other, broken;
};

// Built on the first call and shared by all the tests of the process. The object is never deleted,
// so the reference stays good for player threads that read the paths late.
const Inputs& Files() {
    static Inputs* inputs = [] {
        auto* in = new Inputs;
        // Each clip has 0.6 s at 25 pictures a second, so 15 pictures, with a stereo tone beside
        // them for the audio hook.
        auto make = [&](const char* name, const char* size) {
            const auto file = in->dir.path() / name;
            const auto r = orivant::test::run(
                {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                 std::string("testsrc2=rate=25:duration=0.6:size=") + size, "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=44100:duration=0.6", "-ac", "2", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", "-c:a", "aac", file.string()});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return file;
        };
        in->played = make("played.mp4", "96x64");
        in->other = make("other.mp4", "128x96");
        in->broken = in->dir.path() / "broken.mp4";
        // 4096 equal bytes with no container header, so that the open fails and OnOpenFailed is
        // raised.
        orivant::test::writeFile(in->broken, std::string(4096, 'x'));
        return in;
    }();
    return *inputs;
}

// Call runs on whichever thread raised the handler. Done is polled from the test thread, possibly
// many times, so it must only read the player's state.
struct CallCase {
    const char* Name;
    std::function<void(TCustomPlayer&)> Call;
    // The call's work, once done (looked at after the handler returned).
    std::function<bool(TCustomPlayer&)> Done;
};

// An open still under way counts as not stopped, even though nothing is opened yet.
bool Stopped(TCustomPlayer& p) { return !p.Opened() && !p.TryingOpen() && p.PlayState() == psStop; }
// The state told is the state the player is in.
bool Agrees(TCustomPlayer& p) { return !p.Opened() || p.Paused() == (p.PlayState() == psPause); }

// The test keeps pointers to these entries while handlers run, so the table is static and never
// changes. The Done of Open and TryOpen compares the file name, which tells the handler's file
// from the one the test opened. Those of Pause and PauseAndResume also accept a closed player, as
// the handler may run when the playback is already over.
const std::vector<CallCase>& Calls() {
    static const std::vector<CallCase> calls = {
        {"Open", [](TCustomPlayer& p) { p.Open(Files().other.string(), nullptr); },
         [](TCustomPlayer& p) { return p.FileName() == Files().other.string() && p.Opened() && p.FramesShown() > 0; }},
        {"TryOpen", [](TCustomPlayer& p) { p.TryOpen(Files().other.string(), nullptr); },
         [](TCustomPlayer& p) { return p.FileName() == Files().other.string() && p.Opened() && p.FramesShown() > 0; }},
        {"Stop", [](TCustomPlayer& p) { p.Stop(false); }, Stopped},
        {"StopAndWait", [](TCustomPlayer& p) { p.Stop(true); }, Stopped},
        {"Seek", [](TCustomPlayer& p) { p.Seek(std::int64_t{300000}, {}, false); },
         [](TCustomPlayer& p) { return !p.FSeeking; }},
        {"SeekAndWait", [](TCustomPlayer& p) { p.Seek(std::int64_t{300000}, {}, true); },
         [](TCustomPlayer& p) { return !p.FSeeking; }},
        {"SeekByAndWait", [](TCustomPlayer& p) { p.Seek(0.1, {}, true); },
         [](TCustomPlayer& p) { return !p.FSeeking; }},
        {"Pause", [](TCustomPlayer& p) { p.Pause(); },
         [](TCustomPlayer& p) { return !p.Opened() || (p.Paused() && p.PlayState() == psPause); }},
        {"PauseAndResume",
         [](TCustomPlayer& p) {
             p.Pause();
             p.Resume();
         },
         [](TCustomPlayer& p) { return !p.Opened() || !p.Paused(); }},
        {"PlaybackSpeed", [](TCustomPlayer& p) { p.SetPlaybackSpeed(1.5); },
         [](TCustomPlayer& p) { return p.PlaybackSpeed() == 1.5; }},
        {"AudioVolume", [](TCustomPlayer& p) { p.SetAudioVolume(64); },
         [](TCustomPlayer& p) { return p.FAudioVolume == 64; }},
        {"QuitSDL", [](TCustomPlayer& p) { p.QuitSDL(); },
         [](TCustomPlayer& p) { return !p.SDLWasInit() && !p.Opened(); }},
        {"UnloadAVLib", [](TCustomPlayer& p) { p.UnloadAVLib(); },
         [](TCustomPlayer&) { return !FFLoader().Loaded(RequiredLibraries); }},
    };
    return calls;
}

struct Context {
    Handler Where;
    bool MainThread;  // TriggerEventInMainThread
    bool Wait;        // the player's file is opened by Open (else TryOpen)
};

// For example, {FileOpen, true, false} gives "FileOpen_MainThread_TryOpen".
std::string NameOf(const Context& c) {
    return std::string(NameOf(c.Where)) + (c.MainThread ? "_MainThread" : "_OwnThread") +
           (c.Wait ? "_Open" : "_TryOpen");
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Context.
void PrintTo(const Context& c, std::ostream* os) { *os << NameOf(c); }

class HandlerCallTest : public HookTest, public ::testing::WithParamInterface<Context> {
protected:
    // The clips are made here, so that the ffmpeg runs count neither against the watchdogs of the
    // test nor happen inside a handler.
    void SetUp() override {
        HookTest::SetUp();
        Files();
    }
};

TEST_P(HandlerCallTest, EachCallFromInsideTheHandlerReturnsAndIsDoneOrRefused) {
    const Context c = GetParam();
    // Before the player, so that it also guards the player's end.
    Watchdog dog(600s, "the calls from inside " + NameOf(c) + " hung");
    HookPlayer player;
    player.FTriggerEventInMainThread = c.MainThread;

    std::atomic<bool> armed{false}, returned{false};
    std::mutex lock;  // guards call and error
    const CallCase* call = nullptr;
    std::string error;
    auto fire = [&](TCustomPlayer& p) {
        // The exchange lets one handler run per round act, however often and on whichever threads
        // it is raised. It also stops recursion: an Open made inside OnFileOpen raises OnFileOpen
        // again, and that one returns here.
        if (!armed.exchange(false)) return;
        const CallCase* now;
        {
            // Only the pointer is read under the lock. The call itself may block for long and must
            // not hold it.
            std::lock_guard guard(lock);
            now = call;
        }
        // Any text found after the call is read as a refusal, so a message left from before has to
        // go first.
        p.SetLastErrMsg("");
        now->Call(p);
        {
            std::lock_guard guard(lock);
            error = p.LastErrMsg();
        }
        // Set last, so that whoever sees it true finds the error text already stored.
        returned = true;
    };
    // The handlers stay for the player's life: a thread left to end after
    // a stop may still raise one (armed tells whether it acts).
    switch (c.Where) {
        case Handler::FileOpen:
            player.OnFileOpen = [&](TCustomPlayer& p, std::int64_t, int, int, int&, int&) { fire(p); };
            break;
        case Handler::OpenFailed:
            player.OnOpenFailed = [&](TCustomPlayer& p) { fire(p); };
            break;
        case Handler::BeforeFindStreamInfo:
            // This event hands over the base class, while fire needs a TCustomPlayer, hence the
            // captured player.
            player.FOnBeforeFindStreamInfo = [&](TFFBasePlayer&, AVFormatContext*) { fire(player); };
            break;
        case Handler::Position:
            player.OnPosition = [&](TCustomPlayer& p, std::int64_t) { fire(p); };
            break;
        case Handler::StatePlay:
        case Handler::StateEnd:
        case Handler::StateStop: {
            const TPlayState trigger =
                c.Where == Handler::StatePlay ? psPlay : c.Where == Handler::StateEnd ? psEnd : psStop;
            // trigger is copied because it ends with this block, while the handler stays on.
            player.OnState = [&, trigger](TCustomPlayer& p, TPlayState s) {
                if (s == trigger) fire(p);
            };
            break;
        }
        case Handler::Render:
            player.OnVideoRender = [&](TCustomPlayer& p) { fire(p); };
            break;
        case Handler::VideoHook:
            player.FVideoHook = true;
            player.OnVideoHook = [&](TCustomPlayer& p, QImage&, std::int64_t, bool&) { fire(p); };
            break;
        case Handler::FrameHook:
            player.FFrameHook = true;
            player.OnFrameHook = [&](TCustomPlayer& p, auto&&...) { fire(p); };
            break;
        case Handler::AudioHook:
            player.FAudioHook = true;
            player.OnAudioHook = [&](TCustomPlayer& p, std::int64_t, const std::uint8_t*, int, int, int) { fire(p); };
            break;
    }
    const std::string input = (c.Where == Handler::OpenFailed ? Files().broken : Files().played).string();

    for (const CallCase& each : Calls()) {
        SCOPED_TRACE(std::string("call ") + each.Name);
        // Names the single call that hangs, which the outer watchdog cannot. Outside StateStop the
        // two waits below add up to 30 + 20 = 50 s, so a slow call fails with its own message
        // before these 60 s are over.
        Watchdog callDog(60s, std::string(each.Name) + " from inside " + NameOf(c) + " hung");
        {
            std::lock_guard guard(lock);
            call = &each;
            error.clear();
        }
        // Cleared before armed is set. The other way round, a handler that ran in between would
        // have its signal wiped and the wait below would time out.
        returned = false;
        armed = true;
        player.FOptions.opt_default("threads", "1");
        // The result is not checked: the broken file is meant to fail, and a call such as Stop
        // from inside the handler can end a good open.
        if (c.Wait)
            player.Open(input, nullptr);
        else
            player.TryOpen(input, nullptr);
        if (c.Where == Handler::StateStop) {
            // Waits for a playback to stop, or for the handler to have run already, in which case
            // a picture may never come.
            ASSERT_TRUE(PumpUntil([&] { return !armed || player.FramesShown() > 0; }, 20s)) << player.LastErrMsg();
            player.Stop(false);
        }
        // An assertion that ends the test, because the next round would reset error and returned
        // while this call is still running.
        ASSERT_TRUE(PumpUntil([&] { return returned.load(); }, 30s)) << "the handler or the call never returned";
        std::string refused;
        {
            std::lock_guard guard(lock);
            refused = error;
        }
        // Done, or refused with the reason.
        if (refused.empty()) {
            // Polled, since calls such as TryOpen and Stop(false) may return before their work is
            // finished.
            EXPECT_TRUE(PumpUntil([&] { return each.Done(player); }, 20s))
                << "not done: " << player.LastErrMsg() << " (opened " << player.Opened() << ", paused "
                << player.Paused() << ", state " << int(player.PlayState()) << ")";
        }
        EXPECT_TRUE(Agrees(player)) << "paused " << player.Paused() << ", state " << int(player.PlayState());
        // Back to the start for the next call.
        armed = false;
        player.Stop(true);
        EXPECT_TRUE(Stopped(player)) << "opened " << player.Opened() << ", opening " << player.TryingOpen()
                                     << ", state " << int(player.PlayState());
        // The UnloadAVLib round leaves no libraries behind, and the following opens need them.
        if (!FFLoader().Loaded(RequiredLibraries)) {
            ASSERT_TRUE(player.LoadAVLib(""));
        }
        // Keeps the values set by the PlaybackSpeed and AudioVolume rounds, 1.5 and 64, out of the
        // rounds that follow.
        player.SetPlaybackSpeed(1.0);
        player.SetAudioVolume(128);
    }
    // The player still plays.
    ASSERT_TRUE(player.Open(Files().played.string(), nullptr)) << player.LastErrMsg();
    // The handler is still attached here, but armed is false, so this playback runs undisturbed.
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 0; }));
    player.Stop(true);
    EXPECT_TRUE(Stopped(player));
}

// Gives 3 x 2 x 2 = 12 contexts for the handlers raised during an open, 4 x 2 = 8 for position and
// state, and 4 for the hooks: 24 in all. Only the first group varies the kind of open, as its
// handlers run while that open is still in progress.
std::vector<Context> AllContexts() {
    std::vector<Context> all;
    for (const Handler h : {Handler::FileOpen, Handler::OpenFailed, Handler::BeforeFindStreamInfo})
        for (const bool main : {true, false})
            for (const bool wait : {true, false}) all.push_back({h, main, wait});
    for (const Handler h : {Handler::Position, Handler::StatePlay, Handler::StateEnd, Handler::StateStop})
        for (const bool main : {true, false}) all.push_back({h, main, false});
    // Raised on the playback's own threads whatever the switch says.
    for (const Handler h : {Handler::Render, Handler::VideoHook, Handler::FrameHook, Handler::AudioHook})
        all.push_back({h, true, false});
    return all;
}

// gtest expands the list when it registers the tests, before any SetUp, so AllContexts must not
// depend on the fixture.
INSTANTIATE_TEST_SUITE_P(Handlers, HandlerCallTest, ::testing::ValuesIn(AllContexts()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace orivant::media::test
