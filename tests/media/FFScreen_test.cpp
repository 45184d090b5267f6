// The player's own window, on a real X server (Xvfb, started for this test
// alone): given no host panel, the player opens an SDL window with its
// title, shows the moving picture in it as the X server sees it, and takes
// the window away when freed while it is open.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

// An Xvfb server for one test, on a display number the server picks and
// locks itself (-displayfd) and tells on its output once it takes clients.
// Looking for a free number here and starting the server on it raced with
// the other tests of this file starting side by side: two could pick one
// number, the second server fail on the lock, and that test talk to the
// first test's server, which went away when the first test ended.
class XServer {
public:
    XServer() {
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!FProcess.waitForStarted(5000)) return;
        QByteArray said;
        // Generous: a sanitizer build on a loaded machine starts slowly.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!said.contains('\n') && std::chrono::steady_clock::now() < deadline &&
               FProcess.state() == QProcess::Running) {
            FProcess.waitForReadyRead(500);
            said += FProcess.readAllStandardOutput();
        }
        bool ok = false;
        const int n = said.trimmed().toInt(&ok);
        if (ok && n >= 0) FDisplay = ":" + std::to_string(n);
    }
    ~XServer() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    const std::string& Display() const { return FDisplay; }

private:
    QProcess FProcess;
    std::string FDisplay;
};

struct WindowPlace {
    bool Found = false;
    int X = 0, Y = 0, W = 0, H = 0;
};

// Where the X server has a window of that name.
WindowPlace FindWindow(const std::string& display, const std::string& name) {
    const auto r = orivant::test::run({"xwininfo", "-display", display, "-name", name});
    WindowPlace place;
    if (r.exitCode != 0) return place;
    auto field = [&](const char* label) {
        std::smatch m;
        const std::regex re(std::string(label) + R"(:\s+(-?\d+))");
        return std::regex_search(r.out, m, re) ? std::stoi(m[1]) : -1;
    };
    place.X = field("Absolute upper-left X");
    place.Y = field("Absolute upper-left Y");
    place.W = field("Width");
    place.H = field("Height");
    place.Found = place.W > 0 && place.H > 0;
    return place;
}

// The window's pixels as the X server shows them (BGRA).
std::string Grab(const std::string& display, const WindowPlace& p) {
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-f", "x11grab", "-video_size",
                                       std::to_string(p.W) + "x" + std::to_string(p.H), "-i",
                                       display + "+" + std::to_string(p.X) + "," + std::to_string(p.Y), "-frames:v",
                                       "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

class OwnWindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("Xvfb");
        ORIVANT_REQUIRE_TOOL("xwininfo");
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        // The GL driver that SDL's renderer loads is let go when SDL quits;
        // kept mapped, the leak checker can name it, and the leaks inside
        // it are suppressed by name (tests/support/TestEnvironment.cpp.in).
        for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
    void TearDown() override {
        EngineTest::TearDown();  // SDL goes before its X server
        unsetenv("DISPLAY");
    }
};

TEST_F(OwnWindowTest, WithoutAHostTheTitledWindowShowsTheMovingPictureUntilThePlayerGoes) {
    TempDir dir;
    const auto clip = dir.path() / "moving.mp4";
    const auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=30:duration=8", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "libx264",
                                          "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    XServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);

    const std::string title = "Orivant own window test";
    // Stopped by its own destructor, as the application's player is, so
    // that the play thread is through before the player's parts go.
    struct OwnWindowPlayer : TFFPlayer {
        ~OwnWindowPlayer() override { Stop(true); }
    };
    auto player = std::make_unique<OwnWindowPlayer>();
    player->FVideoDriver = "x11";
    player->SetWindowTitle(title);
    player->OnFileOpen = [](TCustomPlayer&, std::int64_t, int w, int h, int& sw, int& sh) {
        sw = w;
        sh = h;
    };
    player->FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player->Open(clip.string(), nullptr, false)) << player->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player->FramesShown() >= 5; }));

    WindowPlace place;
    ASSERT_TRUE(PumpUntil([&] { return (place = FindWindow(server.Display(), title)).Found; }, 10s));
    EXPECT_EQ(place.W, 320);
    EXPECT_EQ(place.H, 240);
    ASSERT_NE(player->ScreenWindow(), nullptr);

    // What the X server shows is the picture, and it moves.
    const std::string first = Grab(server.Display(), place);
    ASSERT_EQ(first.size(), std::size_t(4 * 320 * 240));
    std::string second;
    EXPECT_TRUE(PumpUntil([&] {
        PumpFor(200ms);
        second = Grab(server.Display(), place);
        return second.size() == first.size() && second != first;
    }, 20s));
    int lit = 0;
    for (std::size_t i = 0; i < second.size(); i += 4)
        if (static_cast<unsigned char>(second[i + 1]) > 60) ++lit;
    EXPECT_GT(lit, 320 * 240 / 4) << "the window shows no picture";

    // Freed while its window is open: the window goes, nothing hangs.
    player.reset();
    EXPECT_FALSE(FindWindow(server.Display(), title).Found);
}

// Asked for full screen, the own window is made full screen at the size of
// the X server's screen (800x600), not at the picture's.
TEST_F(OwnWindowTest, FullScreenWindowCoversTheScreen) {
    TempDir dir;
    const auto clip = dir.path() / "small.mp4";
    const auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=160x120:rate=25:duration=4", "-c:v", "libx264", "-pix_fmt",
                                          "yuv420p", clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    XServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);

    const std::string title = "Orivant full screen test";
    struct OwnWindowPlayer : TFFPlayer {
        ~OwnWindowPlayer() override { Stop(true); }
    };
    auto player = std::make_unique<OwnWindowPlayer>();
    player->FVideoDriver = "x11";
    player->SetWindowTitle(title);
    player->set_is_full_screen(true);
    player->OnFileOpen = [](TCustomPlayer&, std::int64_t, int w, int h, int& sw, int& sh) {
        sw = w;
        sh = h;
    };
    player->FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player->Open(clip.string(), nullptr, false)) << player->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player->FramesShown() >= 2; }));
    ASSERT_NE(player->ScreenWindow(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(player->ScreenWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    // SDL sizes it to the display; the X window itself takes that size only
    // from a window manager, which this bare server does not run.
    int w = 0, h = 0;
    SDL_GetWindowSize(player->ScreenWindow(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(FindWindow(server.Display(), title).Found);

    // The window kept through a stop takes the mode asked for the next
    // playback, both ways.
    SDL_Window* const kept = player->ScreenWindow();
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen again" : "windowed");
        player->Stop(true);
        ASSERT_EQ(player->ScreenWindow(), kept);
        player->set_is_full_screen(full);
        ASSERT_TRUE(player->Open(clip.string(), nullptr, false)) << player->LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player->FramesShown() >= 2; }));
        EXPECT_EQ(player->ScreenWindow(), kept);
        EXPECT_EQ((SDL_GetWindowFlags(kept) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, full);
    }
    player.reset();
}

}  // namespace
}  // namespace orivant::media::test
