// The player's own window (no host panel) on SDL's dummy video driver: kept
// from one playback to the next unless the software renderer was asked for
// or the window was closed, made full screen on request, refused with a
// clear error when there is no display, opened at the size of the picture
// as shown (a turned one too); two players each get exactly their own
// window's events and SDL's queue does not fill; no application handler
// runs under SDL's video lock; the hints SDL needs come back with every
// start of SDL; and what the player tells of SDL's video and render drivers.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "FFVideoCalls.h"
#include "LogCapture.h"
#include "SDL2Stubs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

const std::filesystem::path& Clip() {
    static const TempDir* dir = new TempDir;
    static const std::filesystem::path clip = [] {
        const auto file = dir->path() / "clip.mp4";
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264",
                                           "-pix_fmt", "yuv420p", "-c:a", "aac", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return file;
    }();
    return clip;
}

class WindowPlayer : public TFFPlayer {
public:
    WindowPlayer() {
        OnFileOpen = [](TCustomPlayer&, std::int64_t, int w, int h, int& sw, int& sh) {
            sw = w;
            sh = h;
        };
        OnOpenFailed = [this](TCustomPlayer&) { ++Failures; };
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psStop) Stopped = true;
        };
    }
    ~WindowPlayer() override { Stop(true); }
    bool Play() {
        opt_default("threads", "1");
        return Open(Clip().string(), nullptr, false);
    }
    // The SDL window id of the own window, 0 without one. The play threads
    // call SDL's video layer meanwhile: so does this, under the same lock.
    Uint32 WindowId() {
        SDL_Window* w = ScreenWindow();
        std::lock_guard video(SDLVideoLock());
        return w ? SDL_GetWindowID(w) : 0;
    }
    Uint32 WindowFlags() {
        SDL_Window* w = ScreenWindow();
        std::lock_guard video(SDLVideoLock());
        return w ? SDL_GetWindowFlags(w) : 0;
    }
    int Failures = 0;
    std::atomic<bool> Stopped{false};  // psStop came (the play thread is through its end)
};

class PlayerWindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        Clip();
    }
    void TearDown() override {
        unsetenv("SDL_RENDER_DRIVER");
        EngineTest::TearDown();
    }
};

// Whether the own window outlives a stop, by the render driver asked for.
struct KeepCase {
    const char* Name;
    const char* RenderDriver;  // nullptr: not set
    bool Kept;
};

std::ostream& operator<<(std::ostream& os, const KeepCase& c) { return os << c.Name; }

class PlayerWindowKeepTest : public PlayerWindowTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(PlayerWindowKeepTest, TheOwnWindowOutlivesAStopUnlessTheSoftwareRendererWasAskedFor) {
    const KeepCase c = GetParam();
    if (c.RenderDriver) setenv("SDL_RENDER_DRIVER", c.RenderDriver, 1);
    WindowPlayer player;
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    const Uint32 first = player.WindowId();
    ASSERT_NE(first, 0u);
    player.Stop(true);
    EXPECT_EQ(player.WindowId(), c.Kept ? first : 0u);

    // The next playback shows in the kept window, or in a new one.
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    const Uint32 second = player.WindowId();
    ASSERT_NE(second, 0u);
    if (c.Kept)
        EXPECT_EQ(second, first);
    else
        EXPECT_NE(second, first);
    player.Stop(true);
}

INSTANTIATE_TEST_SUITE_P(RenderDriver, PlayerWindowKeepTest,
                         ::testing::Values(KeepCase{"Unset", nullptr, true}, KeepCase{"Opengl", "opengl", true},
                                           KeepCase{"Software", "software", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An event handed to SDL as the window system would hand it (the
// renderers' event watch looks the window up in SDL's list meanwhile).
void PushSDLEvent(SDL_Event event) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sdl, nullptr);
    const auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(sdl, "SDL_PushEvent"));
    ASSERT_NE(push, nullptr);
    std::unique_lock video(SDLVideoLock());
    const int pushed = push(&event);
    video.unlock();
    EXPECT_EQ(pushed, 1) << SDL_GetError();
    dlclose(sdl);
}

void PushClose(Uint32 AWindowID) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = AWindowID;
    PushSDLEvent(close);
}

int QueuedSDLEvents() {
    std::lock_guard video(SDLVideoLock());
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Each play thread pumps SDL's one queue for its own window: the close of
// one window must reach its player whichever thread takes it off, and the
// events no player asks for (input above all) must not pile up.
TEST_F(PlayerWindowTest, TwoOwnWindowsEachEndByTheirOwnCloseAndNothingPilesUp) {
    // Under the thread checker each round takes minutes: two rounds still
    // close each of the two windows first once.
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 2;
#else
    constexpr int kRounds = 6;
#endif
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        WindowPlayer first, second;
        ASSERT_TRUE(first.Play()) << first.LastErrMsg();
        ASSERT_TRUE(second.Play()) << second.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return first.FramesShown() >= 3 && second.FramesShown() >= 3; }));
        const Uint32 firstId = first.WindowId(), secondId = second.WindowId();
        ASSERT_NE(firstId, secondId);
        for (int i = 0; i < 500; ++i) {
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = i % 2 ? firstId : secondId;
            motion.motion.x = i % 100;
            PushSDLEvent(motion);
        }
        PushClose(round % 2 ? firstId : secondId);
        WindowPlayer& closed = round % 2 ? first : second;
        WindowPlayer& other = round % 2 ? second : first;
        EXPECT_TRUE(PumpUntil([&] { return closed.Stopped.load(); }, 20s));
        EXPECT_EQ(closed.WindowId(), 0u);
        // The other one is still open (its clip may have played out under a
        // slow checker), and whoever pumped left SDL's queue empty.
        EXPECT_FALSE(other.Stopped);
        EXPECT_TRUE(other.Opened());
        EXPECT_TRUE(PumpUntil([&] { return QueuedSDLEvents() == 0; }, 10s)) << QueuedSDLEvents();
        PushClose(other.WindowId());
        EXPECT_TRUE(PumpUntil([&] { return other.Stopped.load(); }, 20s));
    }
}

// The application's handlers raised while an own window is drawn (the
// picture about to be drawn, and the log lines of making the renderer and
// textures, here in synchronous mode on the play thread) run
// without SDL's video lock: a handler that waits for the main thread, or
// makes SDL calls of its own, cannot block every other player's window.
TEST_F(PlayerWindowTest, NoApplicationHandlerRunsUnderSdlsVideoLock) {
    LogCapture log;
    std::atomic<int> renders{0}, logLines{0}, underLock{0};
    // Other threads (a decoder reading a hint) hold the lock for a moment
    // only: still held after two seconds, it is held by this very thread.
    auto check = [&](std::atomic<int>& count) {
        ++count;
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (!SDLVideoLock().try_lock()) {
            if (std::chrono::steady_clock::now() > end) {
                ++underLock;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        SDLVideoLock().unlock();
    };
    // The lines logged while the window, its renderer and textures are
    // made (other threads' lines may wait for the lock, rightly).
    GetFFLogger().SetOnLog([&](const TFFBaseComponent*, int, TLogLevel, const std::string& line) {
        if (line.find("Current render driver") != std::string::npos ||
            line.find("texture with") != std::string::npos)
            check(logLines);
    });
    WindowPlayer player;
    player.OnVideoRender = [&](TCustomPlayer&) { check(renders); };
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    player.Stop(true);
    EXPECT_GE(renders, 3);
    EXPECT_GT(logLines, 0);
    EXPECT_EQ(underLock, 0);
}

// SDL ends while a file plays: the playback ends first (its play thread
// draws through SDL, its audio device plays through it), so nothing calls
// SDL after its end, and the next start plays again.
TEST_F(PlayerWindowTest, QuitSdlWhilePlayingStopsThePlaybackFirst) {
    WindowPlayer player;
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    player.QuitSDL();
    EXPECT_TRUE(player.Stopped) << "SDL ended under a running playback";
    EXPECT_FALSE(player.Opened());
    EXPECT_FALSE(player.SDLWasInit());
    EXPECT_EQ(player.ScreenWindow(), nullptr);
    // Time for a play thread left running to reach SDL.
    PumpFor(300ms);

    ASSERT_TRUE(player.InitSDL()) << player.LastErrMsg();
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 300000; }));
    player.Stop(true);
}

// SDL forgets every hint when it ends; the next start sets the ones the
// player needs again (scaling filtered), before any player thread runs.
TEST_F(PlayerWindowTest, TheHintsSdlNeedsComeBackWithEveryStart) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        WindowPlayer player;
        ASSERT_TRUE(player.InitSDL()) << player.LastErrMsg();
        const char* quality = SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY);
        EXPECT_STREQ(quality ? quality : "(none)", "linear");
        player.QuitSDL();
    }
}

// A clip recorded on its side (rotate=90): the picture is shown upright, so
// the own window opens at the turned size, as ffprobe reports it turned.
TEST_F(PlayerWindowTest, TheOwnWindowOpensAtTheSizeOfTheTurnedPicture) {
    TempDir dir;
    const auto plain = dir.path() / "plain.mp4";
    const auto clip = dir.path() / "turned.mp4";
    auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=640x360:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt",
                                    "yuv420p", plain.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The tag is written only when the stream is copied.
    made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-c", "copy", "-metadata:s:v:0",
                               "rotate=90", clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto probed = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream_side_data=rotation", "-of", "default=nw=1:nk=1", clip.string()});
    ASSERT_NE(probed.out.find("90"), std::string::npos) << probed.out << probed.err;
    WindowPlayer player;
    player.OnFileOpen = nullptr;  // no size asked for: the window takes the picture's
    player.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(clip.string(), nullptr, false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    EXPECT_EQ(player.FrameWidth(), 360);
    EXPECT_EQ(player.FrameHeight(), 640);
    int w = 0, h = 0;
    SDL_GetWindowSize(player.ScreenWindow(), &w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 640);
    player.Stop(true);
}

TEST_F(PlayerWindowTest, AWindowClosedByTheUserEndsThePlaybackAndGoes) {
    WindowPlayer player;
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    const Uint32 id = player.WindowId();
    ASSERT_NE(id, 0u);
    PushClose(id);
    ASSERT_TRUE(PumpUntil([&] { return player.Stopped.load(); }));
    // The playback's end took the window with it.
    EXPECT_EQ(player.WindowId(), 0u);
}

TEST_F(PlayerWindowTest, FullScreenMakesTheOwnWindowFillTheDesktop) {
    WindowPlayer player;
    EXPECT_FALSE(player.is_full_screen());
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    EXPECT_EQ(player.WindowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    player.Stop(true);

    // Taken when the window is made: a new one for the next playback.
    player.set_is_full_screen(true);
    EXPECT_TRUE(player.is_full_screen());
    player.RecreateScreen();
    ASSERT_TRUE(player.Play()) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    EXPECT_EQ(player.WindowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
    // The window has the desktop's size, not the picture's, and the picture
    // is letterboxed into all of it.
    int w = 0, h = 0;
    SDL_GetWindowSize(player.ScreenWindow(), &w, &h);
    EXPECT_GT(w, 160);
    EXPECT_GT(h, 120);
    EXPECT_TRUE(PumpUntil([&] {
        const QImage p = player.ScreenPicture();
        return p.width() == w && p.height() == h;
    }));
    player.Stop(true);
}

TEST_F(PlayerWindowTest, FullScreenWithoutADisplayIsRefusedWithSdlsReason) {
    const char* display = std::getenv("DISPLAY");
    const std::optional<std::string> saved = display ? std::optional<std::string>(display) : std::nullopt;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    {
        WindowPlayer player;
        player.SetVideoDriver("x11");
        player.set_is_full_screen(true);
        EXPECT_FALSE(player.Play());
        EXPECT_FALSE(player.LastErrMsg().empty());
        EXPECT_FALSE(player.Opened());
        EXPECT_TRUE(PumpUntil([&] { return player.Failures == 1; }));
        EXPECT_EQ(player.ScreenWindow(), nullptr);
    }
    if (saved) setenv("DISPLAY", saved->c_str(), 1);
}

TEST_F(PlayerWindowTest, VideoDriversAreSdlsAndTheCurrentOneIsTheOneInUse) {
    WindowPlayer player;
    ASSERT_TRUE(player.InitSDL()) << player.LastErrMsg();
    std::vector<std::string> sdl;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) sdl.push_back(SDL_GetVideoDriver(i));
    EXPECT_EQ(player.VideoDrivers(), sdl);
    EXPECT_EQ(player.VideoDriver(), SDL_GetCurrentVideoDriver());
    EXPECT_EQ(player.VideoDriver(), "dummy");  // the tests' environment
    player.QuitSDL();
}

TEST_F(PlayerWindowTest, LoadingTheLibrariesLogsEveryDriverSdlOffers) {
    ResetLoader();  // LoadAVLib logs only when it loads
    WindowPlayer player;
    LogCapture log;
    ASSERT_TRUE(player.LoadAVLib("")) << player.LastErrMsg();
    const auto audio = player.AudioDrivers();
    const auto video = player.VideoDrivers();
    ASSERT_FALSE(audio.empty());
    ASSERT_FALSE(video.empty());
    for (std::size_t i = 0; i < audio.size(); ++i)
        EXPECT_TRUE(log.contains("Available audio driver [index " + std::to_string(i) + "]: " + audio[i])) << i;
    for (std::size_t i = 0; i < video.size(); ++i)
        EXPECT_TRUE(log.contains("Available video driver [index " + std::to_string(i) + "]: " + video[i])) << i;
    const int renderers = SDL_GetNumRenderDrivers();
    ASSERT_GT(renderers, 0);
    for (int i = 0; i < renderers; ++i) {
        SDL_RendererInfo info{};
        ASSERT_EQ(SDL_GetRenderDriverInfo(i, &info), 0);
        const std::string line = "Available render driver [index " + std::to_string(i) + "]: " + info.name +
                                 ", flags: " + std::to_string(info.flags) +
                                 ", formats num: " + std::to_string(info.num_texture_formats) +
                                 ", formats: " + std::to_string(info.texture_formats[0]) +
                                 ", width: " + std::to_string(info.max_texture_width) +
                                 ", heigth: " + std::to_string(info.max_texture_height);
        EXPECT_TRUE(log.contains(line)) << line;
    }
    EXPECT_TRUE(log.contains("Available render driver [index " + std::to_string(renderers - 1) + "]: software"));
}

// The variant without pictures tells its audio drivers only.
TEST_F(PlayerWindowTest, TheVariantWithoutPicturesLogsNoVideoOrRenderDriver) {
    ResetLoader();
    WindowPlayer player;
    player.FIsFXP = true;
    LogCapture log;
    ASSERT_TRUE(player.LoadAVLib("")) << player.LastErrMsg();
    ASSERT_FALSE(player.AudioDrivers().empty());
    EXPECT_TRUE(log.contains("Available audio driver [index 0]: " + player.AudioDrivers()[0]));
    EXPECT_FALSE(log.contains("Available video driver"));
    EXPECT_FALSE(log.contains("Available render driver"));
    ASSERT_TRUE(player.InitSDL()) << player.LastErrMsg();
    EXPECT_TRUE(log.contains("Current audio driver: "));
    EXPECT_FALSE(log.contains("Current video driver: "));
    player.QuitSDL();
}

}  // namespace
}  // namespace orivant::media::test
