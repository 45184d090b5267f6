// The player's settings that act on a running playback and what it tells
// about itself: the frame decoder it lends the playing file to (against
// ffmpeg's own pictures of that file), a forced input format, the start
// position set while playing, the picture flip, the wave display's
// colours, the queue sizes, rebuilding the screen, and the libraries.

#include "FFPlay.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "EventPump.h"
#include "FFFrameDecoder.h"
#include "FFLoad.h"
#include "FrameHashes.h"
#include "LogCapture.h"
#include "SDL2Stubs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

std::filesystem::path RunFfmpeg(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ffmpeg", "-v", "error", "-y"});
    const auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return argv.back();
}

const TempDir& ClipDir() {
    static const TempDir* dir = new TempDir;
    return *dir;
}

// 5 s, 320x240 at 30 pictures a second, stereo sound.
const std::filesystem::path& AvClip() {
    static const std::filesystem::path clip = RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=5", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=5", "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g",
         "15", "-c:a", "aac", (ClipDir().path() / "av.mp4").string()});
    return clip;
}

// 1 s of MPEG-TS behind a WAV header, named .mp4: probing takes it for a
// WAV file of noise; only a demuxer told it is TS finds the pictures.
const std::filesystem::path& TsClip() {
    static const std::filesystem::path clip = [] {
        const auto ts = RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg2video",
                                   "-c:a", "mp2", "-f", "mpegts", (ClipDir().path() / "plain.ts").string()});
        std::ifstream in(ts, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto le32 = [](std::uint32_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 24)};
        };
        auto le16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
        const auto size = static_cast<std::uint32_t>(body.size());
        // PCM, mono, 8000 Hz, 16 bits.
        const std::string header = "RIFF" + le32(36 + size) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                                   le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(size);
        const auto path = ClipDir().path() / "ts-inside.mp4";
        std::ofstream out(path, std::ios::binary);
        out << header << body;
        return path;
    }();
    return clip;
}

// 3 s, 64x48: white top rows, then a red band, over black.
const std::filesystem::path& BandClip() {
    static const std::filesystem::path clip = RunFfmpeg(
        {"-f", "lavfi", "-i",
         "color=black:size=64x48:rate=30:duration=3,drawbox=x=0:y=0:w=64:h=12:color=white:t=fill,"
         "drawbox=x=0:y=18:w=64:h=12:color=red:t=fill",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264", "-pix_fmt",
         "yuv420p", "-c:a", "aac", (ClipDir().path() / "band.mp4").string()});
    return clip;
}

// The player as these tests drive it: its picture at the video's own size,
// one decoding thread per stream.
class PropertyPlayer : public TFFPlayer {
public:
    PropertyPlayer() {
        OnFileOpen = [](TCustomPlayer&, std::int64_t, int w, int h, int& sw, int& sh) {
            sw = w > 0 ? w : 320;
            sh = h > 0 ? h : 240;
        };
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psEnd) Ended = true;
        };
    }
    ~PropertyPlayer() override { Stop(true); }
    bool Play(const std::filesystem::path& file, bool paused = false) {
        opt_default("threads", "1");
        return Open(file.string(), nullptr, paused);
    }
    bool Ended = false;
};

class PlayerPropertyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ORIVANT_REQUIRE_TOOL("ffprobe");
    }
};

std::string Probe(const std::filesystem::path& file, const char* entry) { return ProbeEntry(file, entry); }

TEST_F(PlayerPropertyTest, TheLentDecoderViewsThePlayingFileAndDecodesItOnceLoaded) {
    const auto& file = AvClip();
    PropertyPlayer player;
    ASSERT_TRUE(player.Play(file)) << player.LastErrMsg();
    TFFDecoder& decoder = player.Decoder();
    // While playing it views the player's own demuxer context...
    EXPECT_EQ(decoder.FileHandle(), player.FAVFormatContext.load());
    EXPECT_EQ(decoder.FormatName(), Probe(file, "format=format_name"));
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_EQ(decoder.AudioStreamCount(), 1);
    // ...and does not decode from it: the player reads it.
    try {
        decoder.Decode(-1);
        ADD_FAILURE() << "decoded from the player's context";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
    }

    // Loaded by the application, it decodes the file the player plays, the
    // same pictures ffmpeg makes of it, while the playback goes on.
    ASSERT_TRUE(decoder.LoadFile(file.string())) << decoder.LastErrMsg();
    const auto reference = PeerFrameHashes(file);
    ASSERT_GE(reference.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        ASSERT_TRUE(decoder.Decode(-1)) << "picture " << i << ": " << decoder.LastErrMsg();
        EXPECT_EQ(PictureHash(decoder), reference[i]) << "picture " << i;
    }
    EXPECT_TRUE(player.Opened());
    player.Stop(true);
    // A file the application loaded stays when the playback ends.
    EXPECT_NE(decoder.FileHandle(), nullptr);

    // The next playback lends its context again, and its end takes it back.
    ASSERT_TRUE(player.Play(file)) << player.LastErrMsg();
    EXPECT_EQ(player.Decoder().FileHandle(), player.FAVFormatContext.load());
    player.Stop(true);
    EXPECT_EQ(player.Decoder().FileHandle(), nullptr);
}

TEST_F(PlayerPropertyTest, ForceFormatOpensByNameAndRefusesNamesThatDoNotFit) {
    PropertyPlayer player;
    try {
        player.SetForceFormat("no-such-format");
        ADD_FAILURE() << "an unknown format was taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown input format: no-such-format");
    }
    EXPECT_EQ(player.ForceFormat(), "");

    // Probed, the file is a WAV file without pictures.
    ASSERT_TRUE(player.Play(TsClip())) << player.LastErrMsg();
    EXPECT_STREQ(player.FAVFormatContext.load()->iformat->name, "wav");
    player.Stop(true);

    // Told it is TS, the player opens it as TS, with its pictures, and plays
    // it to its end.
    player.Ended = false;
    player.SetForceFormat("mpegts");
    EXPECT_EQ(player.ForceFormat(), "mpegts");
    ASSERT_TRUE(player.Play(TsClip())) << player.LastErrMsg();
    EXPECT_STREQ(player.FAVFormatContext.load()->iformat->name, "mpegts");
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 3; }));
    EXPECT_TRUE(PumpUntil([&] { return player.Ended; }));
    player.Stop(true);
    // The choice holds for one playback.
    EXPECT_EQ(player.ForceFormat(), "");

    // A format the file is not in: the open fails with a reason, and the
    // player opens the next file as usual.
    player.SetForceFormat("wav");
    EXPECT_FALSE(player.Play(AvClip()));
    EXPECT_FALSE(player.LastErrMsg().empty());
    EXPECT_FALSE(player.Opened());
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > 3; }));
}

TEST_F(PlayerPropertyTest, StartTimeSetWhilePlayingLandsThere) {
    PropertyPlayer player;
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.LastShownPTS() > 1500000; }));
    // Back from past 1.5 s: playing on never gets there by itself.
    player.SetStartTime(500000);
    EXPECT_EQ(player.StartTime(), 500000);
    ASSERT_TRUE(PumpUntil([&] { return player.LastShownPTS() < 1000000; }));
    // The first picture shown there is the one at 0.5 s, not a later one.
    EXPECT_GE(player.LastShownPTS(), 450000);
    EXPECT_LT(player.LastShownPTS(), 700000);
    // Setting the same time again does not seek.
    ASSERT_TRUE(PumpUntil([&] { return player.LastShownPTS() > 1000000; }));
    player.SetStartTime(500000);
    PumpFor(300ms);
    EXPECT_GT(player.LastShownPTS(), 1000000);
}

// Mean brightness of a picture row.
int RowLevel(const QImage& picture, int y) {
    int sum = 0;
    for (int x = 0; x < picture.width(); ++x) sum += qGray(picture.pixel(x, y));
    return sum / std::max(1, picture.width());
}

TEST_F(PlayerPropertyTest, VerticalFlipTurnsTheRunningPictureUpsideDown) {
    PropertyPlayer player;
    ASSERT_TRUE(player.Play(BandClip())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    QImage picture = player.ScreenPicture();
    ASSERT_EQ(picture.height(), 48);
    EXPECT_GT(RowLevel(picture, 0), 200);
    EXPECT_LT(RowLevel(picture, 47), 40);

    player.SetVerticalFlip(true);
    EXPECT_TRUE(player.VerticalFlip());
    ASSERT_TRUE(PumpUntil([&] {
        const QImage p = player.ScreenPicture();
        return !p.isNull() && RowLevel(p, 47) > 200;
    }));
    picture = player.ScreenPicture();
    EXPECT_LT(RowLevel(picture, 0), 40);
    EXPECT_GT(RowLevel(picture, 47), 200);
}

TEST_F(PlayerPropertyTest, QueueSizesRiseWhilePlayingAndAreGoneAfterStop) {
    PropertyPlayer player;
    const auto sizes = [&] {
        return std::vector<int>{player.QueueSize(), player.AudioQueueSize(), player.VideoQueueSize(),
                                player.SubtitleQueueuSize()};
    };
    EXPECT_EQ(sizes(), (std::vector<int>{-1, -1, -1, -1}));
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return player.AudioQueueSize() > 0 && player.VideoQueueSize() > 0; }));
    EXPECT_GT(player.QueueSize(), 0);
    EXPECT_EQ(player.SubtitleQueueuSize(), 0);
    player.Stop(true);
    EXPECT_EQ(sizes(), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(PlayerPropertyTest, WavesAreDrawnInTheirColoursAndTheDisplayCyclesBack) {
    PropertyPlayer player;
    player.SetWaveColor(0, 255, 0);
    player.SetLineColor(255, 0, 0);
    EXPECT_EQ(player.WaveColor(), 0x00ff00u);
    EXPECT_EQ(player.LineColor(), 0x0000ffu);
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    player.ToggleAudioDisplay();  // picture -> waves
    const auto has = [&](QRgb colour) {
        const QImage p = player.ScreenPicture();
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) == colour) return true;
        return false;
    };
    // A stereo wave in green over both bands, a red line between them.
    EXPECT_TRUE(PumpUntil([&] { return has(qRgb(0, 255, 0)) && has(qRgb(255, 0, 0)); }));
    player.ToggleAudioDisplay();  // waves -> spectrum
    player.ToggleAudioDisplay();  // spectrum -> picture
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown + 2; }));
}

TEST_F(PlayerPropertyTest, RecreateScreenMakesWindowAndRendererAnewAndKeepsThePictureGoing) {
    LogCapture log;
    const auto renderers = [&] {
        std::lock_guard guard(log.lock);
        return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
            return l.find("Current render driver: ") != std::string::npos;
        });
    };
    PropertyPlayer player;
    player.RecreateScreen();  // nothing shown: nothing to do
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 3; }));
    const auto made = renderers();
    EXPECT_EQ(made, 1);
    SDL_Window* window = player.ScreenWindow();
    ASSERT_NE(window, nullptr);
    const Uint32 id = SDL_GetWindowID(window);

    player.RecreateScreen();
    ASSERT_TRUE(PumpUntil([&] { return renderers() == made + 1; }));
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown + 3; }));
    EXPECT_EQ(player.ScreenPicture().width(), 320);
    // A new own window, not only a new renderer.
    EXPECT_NE(SDL_GetWindowID(player.ScreenWindow()), id);
    EXPECT_EQ(renderers(), made + 1);
    player.Stop(true);
    player.RecreateScreen();
}

TEST_F(PlayerPropertyTest, LibrariesAndSdlAreToldAndLetGo) {
    PropertyPlayer player;
    ASSERT_TRUE(player.LoadAVLib(""));
    ASSERT_TRUE(player.InitSDL()) << player.LastErrMsg();
    const auto drivers = player.AudioDrivers();
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), player.AudioDriver()), drivers.end()) << player.AudioDriver();
    EXPECT_EQ(player.AudioDevices(), GetSDLLoader().AudioDevices());
    player.QuitSDL();
    EXPECT_FALSE(player.SDLWasInit());
    player.UnloadAVLib();
    EXPECT_FALSE(player.AVLibLoaded());
    EXPECT_FALSE(player.Play(AvClip()));
    EXPECT_EQ(player.LastErrMsg(), "FFmpeg libraries not loaded.");
}

TEST_F(PlayerPropertyTest, VideoHookBitsPixelSetsTheDepthOfCurrentFramesPicture) {
    PropertyPlayer player;
    EXPECT_EQ(player.VideoHookBitsPixel(), 32);
    EXPECT_THROW(player.SetVideoHookBitsPixel(7), std::invalid_argument);
    EXPECT_EQ(player.VideoHookBitsPixel(), 32);
    // Paused at the first picture: the same picture at every depth.
    ASSERT_TRUE(player.Play(BandClip(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    std::int64_t pts = -1;
    ASSERT_TRUE(PumpUntil([&] { return !player.CurrentFrame(pts).isNull() && pts >= 0; }));
    EXPECT_EQ(player.CurrentFrame(pts).depth(), 32);
    // 15-bit pixels take 16 bits each, as the bitmap reports them.
    const struct {
        int Bits, Reported, Depth;
    } depths[] = {{24, 24, 24}, {16, 16, 16}, {15, 16, 16}, {8, 8, 8}, {32, 32, 32}};
    for (const auto& [bits, reported, depth] : depths) {
        SCOPED_TRACE(bits);
        player.SetVideoHookBitsPixel(bits);
        EXPECT_EQ(player.VideoHookBitsPixel(), reported);
        const QImage picture = player.CurrentFrame(pts);
        ASSERT_EQ(picture.size(), QSize(64, 48));
        EXPECT_EQ(picture.depth(), depth);
        // White band on top, black below, in every depth.
        EXPECT_GT(RowLevel(picture, 2), 200);
        EXPECT_LT(RowLevel(picture, 40), 40);
        // Grey stays grey and red stays red: no channels swapped.
        const QRgb top = picture.pixel(32, 2);
        EXPECT_LT(std::abs(qRed(top) - qBlue(top)), 24);
        const QRgb band = picture.pixel(32, 24);
        EXPECT_GT(qRed(band), 150) << QColor(band).name().toStdString();
        EXPECT_LT(qGreen(band), 80) << QColor(band).name().toStdString();
        EXPECT_LT(qBlue(band), 80) << QColor(band).name().toStdString();
    }
}

// A user event (0x8000) posted to the play thread reaches DoAllocEvent with
// the open file's state, on the play thread, while the picture goes on.
TEST_F(PlayerPropertyTest, AUserEventReachesDoAllocEventOnThePlayThread) {
    struct AllocPlayer : PropertyPlayer {
        void DoAllocEvent(TVideoState* is) override {
            Seen = is;
            OnPlayThread = is && is == FVideoState.load() && std::this_thread::get_id() != MainThreadId;
            Calls.fetch_add(1);
        }
        std::atomic<TVideoState*> Seen{nullptr};
        std::atomic<bool> OnPlayThread{false};
        std::atomic<int> Calls{0};
        std::thread::id MainThreadId = std::this_thread::get_id();
    } player;
    ASSERT_TRUE(player.Play(AvClip())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    TPlayThreadEvent user;
    user.Kind = FF_ALLOC_EVENT;
    player.EventQueue().Push(user);
    ASSERT_TRUE(PumpUntil([&] { return player.Calls.load() == 1; }));
    EXPECT_NE(player.Seen.load(), nullptr);
    EXPECT_TRUE(player.OnPlayThread);
    const int shown = player.FramesShown();
    EXPECT_TRUE(PumpUntil([&] { return player.FramesShown() > shown; }));
    player.Stop(true);
    EXPECT_EQ(player.Calls.load(), 1);
}

// The switches of a new player that nothing else shows from outside.
TEST_F(PlayerPropertyTest, ANewPlayersSwitchesStartAsDocumented) {
    PropertyPlayer player;
    EXPECT_FALSE(player.FCheckReadPause);
    EXPECT_TRUE(player.FCheckIOEOF);
    EXPECT_TRUE(player.FCheckIOERR);
    EXPECT_TRUE(player.FNegativeOneAsEOF);
    EXPECT_TRUE(player.FUseSoundTouch);
    EXPECT_FALSE(player.FOpenInCallerThread);
    EXPECT_TRUE(player.FTriggerEventInMainThread);
}

}  // namespace
}  // namespace orivant::media::test
