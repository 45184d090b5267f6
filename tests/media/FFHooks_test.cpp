// The application's hooks into playback, the picture on display and the
// mapping from panel to picture coordinates, on short generated clips.

#include "HookFixture.h"

#include <QPainter>

#include <mutex>
#include <tuple>

namespace orivant::media::test {
namespace {
// The hooks only record what they are given. The checks wait until the clip has ended and
// Stop(true) has returned, so the lists are read back whole and in the order the calls were made.
TEST_F(HookTest, AudioAndFrameHooksSeeEveryBufferAndPictureOffTheMainThread) {
    HookPlayer player;
    std::mutex lock;  // guards the lists below
    struct Audio {
        std::int64_t pts;
        int size, rate, channels;
        bool sound, onMain;
    };
    struct Frame {
        std::int64_t pts;
        int w, h;
        AVPixelFormat fmt;
        bool planes, onMain;
    };
    std::vector<Audio> audio;
    std::vector<Frame> frames;
    player.Fframedrop = 0;  // every picture reaches the queue
    player.FAudioHook = true;
    player.FFrameHook = true;
    player.OnAudioHook = [&](TCustomPlayer&, std::int64_t pts, const std::uint8_t* data, int size, int rate, int ch) {
        bool sound = false;
        // One non-zero byte is enough to prove sound, so the scan stops there; a silent buffer is
        // read to its end. The scan runs before the lock is taken, which keeps the locked part
        // short.
        for (int i = 0; i < size && !sound; ++i) sound = data[i] != 0;
        std::lock_guard guard(lock);
        audio.push_back({pts, size, rate, ch, sound, OnMainThread()});
    };
    player.OnFrameHook = [&](TCustomPlayer&, const TPicture& p, AVPixelFormat fmt, int w, int h, std::int64_t pts) {
        // Rows may be padded, so the strides are checked as minimums: at 320 wide, 320 bytes for
        // the first plane and 160 for the second. The fourth plane must be empty because YUV420P
        // has three.
        const bool planes = p.data[0] && p.data[1] && p.data[2] && p.linesize[0] >= w && p.linesize[1] >= w / 2 &&
                            !p.data[3] && !p.linesize[3];
        std::lock_guard guard(lock);
        frames.push_back({pts, w, h, fmt, planes, OnMainThread()});
    };
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    player.Stop(true);

    std::lock_guard guard(lock);
    // ASSERT rather than EXPECT: with a wrong count the loop below would only repeat the same
    // failure picture by picture.
    ASSERT_EQ(frames.size(), 25u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // Picture times start at 0 and rise by 40000, so the last of the 25, at index 24, is due
        // at 960000.
        EXPECT_EQ(frames[i].pts, std::int64_t(i) * 40000);
        EXPECT_EQ(frames[i].w, 320);
        EXPECT_EQ(frames[i].h, 240);
        EXPECT_EQ(frames[i].fmt, AV_PIX_FMT_YUV420P);
        EXPECT_TRUE(frames[i].planes);
        EXPECT_FALSE(frames[i].onMain);
    }
    ASSERT_FALSE(audio.empty());
    bool anySound = false;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(audio[i].size, 0);
        EXPECT_GT(audio[i].rate, 0);
        EXPECT_TRUE(audio[i].channels == 1 || audio[i].channels == 2) << audio[i].channels;
        EXPECT_EQ(audio[i].size % (2 * audio[i].channels), 0);  // whole 16-bit sample frames
        // The window is wider than the pictures' own span of 0 to 960000, since sound may start a
        // little before the first picture and end a little after the last.
        EXPECT_GE(audio[i].pts, -30000);
        EXPECT_LE(audio[i].pts, 1100000);
        // The first buffer has nothing before it to compare with. From the second on, times must
        // strictly rise, so a buffer delivered twice with the same time fails too.
        if (i > 0) {
            EXPECT_GT(audio[i].pts, audio[i - 1].pts);
        }
        EXPECT_FALSE(audio[i].onMain);
        // A single buffer may be silent; the clip passes if at least one of them carried sound.
        anySound = anySound || audio[i].sound;
    }
    EXPECT_TRUE(anySound);
}

// The handlers are set but FAudioHook, FFrameHook and FVideoHook stay at their defaults, so this
// also pins those defaults to off: a handler alone must not bring a call.
TEST_F(HookTest, HooksStaySilentWhileSwitchedOff) {
    HookPlayer player;
    std::atomic<int> calls{0};
    // The generic parameter pack fits whatever signature a hook has, so the same counting body
    // serves for the three of them. The counter is atomic because hooks can run on the player's
    // threads.
    player.OnAudioHook = [&](auto&&...) { calls.fetch_add(1); };
    player.OnFrameHook = [&](auto&&...) { calls.fetch_add(1); };
    player.OnVideoHook = [&](auto&&...) { calls.fetch_add(1); };
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    player.Stop(true);
    EXPECT_EQ(calls.load(), 0);
}

// Drawing on the given image and assigning a new one to the reference are both ways to change the
// picture, and update decides whether the change is used. In the declining case the hook still
// paints, so red on the screen would show that its refusal was ignored.
TEST_F(HookTest, WhatTheVideoHookDrawsIsShownUnlessItDeclinesTheUpdate) {
    struct Case {
        const char* name;
        bool update;
        bool replace;  // hands back a new image instead of drawing on the given one
    };
    const std::vector<Case> cases = {{"draws", true, false}, {"replaces", true, true}, {"declines", false, false}};
    // Four bytes a pixel, 307200 in all. The image made from this string below wraps its bytes
    // without copying them, so the string has to outlive the loop.
    const std::string ref = FirstPictureBGRA(Clips().av, 320, 240);
    ASSERT_EQ(ref.size(), 320u * 240 * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookPlayer player;
        std::atomic<int> calls{0};
        // Starting at -1 tells a hook that was not called from one whose first picture has time 0.
        std::atomic<std::int64_t> firstPTS{-1};
        player.FVideoHook = true;
        player.OnVideoHook = [&](TCustomPlayer&, QImage& bitmap, std::int64_t pts, bool& update) {
            // fetch_add returns the count before the addition, so the time is stored on the first
            // call alone and later pictures leave it as it is.
            if (calls.fetch_add(1) == 0) firstPTS = pts;
            EXPECT_EQ(bitmap.width(), 320);
            EXPECT_EQ(bitmap.height(), 240);
            EXPECT_FALSE(OnMainThread());
            if (c.replace) {
                QImage red(320, 240, QImage::Format_ARGB32);
                red.fill(Qt::red);
                bitmap = red;
            } else {
                // The painter lives in this block so that it has finished with the bitmap before
                // the hook returns and the player goes on to use the image.
                QPainter painter(&bitmap);
                painter.fillRect(0, 0, 160, 240, Qt::red);
            }
            update = c.update;
        };
        ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
        EXPECT_GE(calls.load(), 1);
        EXPECT_EQ(firstPTS.load(), 0);
        const QImage shown = player.ScreenPicture();
        ASSERT_EQ(shown.size(), QSize(320, 240));
        // Each half is either the hook's red (which survives the round trip
        // through the decoder's YUV closely) or the decoded picture.
        const QImage refImage(reinterpret_cast<const uchar*>(ref.data()), 320, 240, QImage::Format_RGB32);
        // "draws" gives a red left half and a decoded right half, "replaces" gives red on both
        // sides, and "declines" gives the decoded picture on both.
        const bool leftRed = c.update, rightRed = c.update && c.replace;
        for (auto [x0, red] : {std::pair{0, leftRed}, std::pair{160, rightRed}}) {
            SCOPED_TRACE(x0);
            if (red) {
                // The grid starts 4 pixels inside the half and its last column is 148 pixels in,
                // which keeps it off the edge between the halves, where the halved colour
                // resolution of YUV420 blends the two sides.
                for (int y = 4; y < 240; y += 16)
                    for (int x = x0 + 4; x < x0 + 160; x += 16) {
                        const QColor p = shown.pixelColor(x, y);
                        ASSERT_TRUE(p.red() > 200 && p.green() < 60 && p.blue() < 60)
                            << x << "," << y << " " << p.name().toStdString();
                    }
            } else {
                // A row of the cut-out is 160 * 4 = 640 bytes, and a 32-bit QImage has no padding
                // between rows, so its bytes can be taken as one block. The temporary copy lives
                // until the string has been built from it.
                const std::string half =
                    std::string(reinterpret_cast<const char*>(refImage.copy(x0, 0, 160, 240).constBits()), 160 * 240 * 4);
                EXPECT_GE(PSNR(shown, half, x0, 0, 160, 240), 35.0);
            }
        }
    }
}

// 64x48, red on the left and blue on the right: saturated colours, so that
// a picture whose red and blue trade places shows it.
const std::filesystem::path& RedBlueClip() {
    // A function-local static is initialised once, so ffmpeg runs for the first caller and later
    // calls reuse the file. If ffmpeg fails, the failure is recorded in the test that asked first.
    static const std::filesystem::path clip = [] {
        const auto file = Clips().dir.path() / "red-blue.mp4";
        const auto r = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "color=red:size=64x48:rate=25:duration=1,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return file;
    }();
    return clip;
}

// Other stands for any mixed or middling colour, so that a washed-out pixel does not pass as one
// of the three.
enum class Hue { Red, Green, Blue, Other };

// Loose enough for 8-bit pictures, which keep two bits of blue and are
// dithered.
Hue HueOf(QRgb p) {
    // The gap between the two limits is deliberate slack: a channel at 120 is neither strong nor
    // weak, which makes the pixel Other.
    auto strong = [](int v) { return v > 150; };
    auto weak = [](int v) { return v < 80; };
    if (strong(qRed(p)) && weak(qGreen(p)) && weak(qBlue(p))) return Hue::Red;
    if (weak(qRed(p)) && strong(qGreen(p)) && weak(qBlue(p))) return Hue::Green;
    if (weak(qRed(p)) && weak(qGreen(p)) && strong(qBlue(p))) return Hue::Blue;
    return Hue::Other;
}

// At every depth the handler gets the picture at that depth with its
// colours where they are, and what it draws is what is shown.
TEST_F(HookTest, VideoHookWorksAtEveryDepth) {
    // Bits is what the player is asked for and Depth is what QImage reports. They differ for 15
    // bits, where a pixel still occupies 16.
    const struct {
        int Bits, Depth;
    } depths[] = {{32, 32}, {24, 24}, {16, 16}, {15, 16}, {8, 8}};
    for (const auto& [bits, depth] : depths) {
        SCOPED_TRACE(bits);
        // Made before the player: its decoding thread runs the hook until
        // the player stops.
        std::mutex lock;  // guards the picture below
        QImage given;
        HookPlayer player;
        player.WantW = 64;
        player.WantH = 48;
        player.SetVideoHookBitsPixel(bits);
        player.FVideoHook = true;
        player.OnVideoHook = [&](TCustomPlayer&, QImage& bitmap, std::int64_t, bool& update) {
            {
                std::lock_guard guard(lock);
                // Keeps the first picture only, as a deep copy made before the painting below, so
                // that green does not get into it.
                if (given.isNull()) given = bitmap.copy();
            }
            // An indexed picture takes no painter: draw on a copy and hand
            // that back instead.
            QImage drawn = bitmap.format() == QImage::Format_Indexed8 ? bitmap.convertToFormat(QImage::Format_RGB32)
                                                                       : QImage();
            {
                // The painter's block closes before the image is handed back, because an image
                // should not be reassigned while a painter is active on it.
                QPainter painter(drawn.isNull() ? &bitmap : &drawn);
                painter.fillRect(0, 0, 64, 24, Qt::green);
            }
            if (!drawn.isNull()) bitmap = drawn;
            update = true;
        };
        ASSERT_TRUE(player.OpenClip(RedBlueClip().string(), true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
        {
            // The hook may still be running on the decoding thread, so the kept picture is read
            // under the same lock it is written under.
            std::lock_guard guard(lock);
            ASSERT_FALSE(given.isNull());
            EXPECT_EQ(given.size(), QSize(64, 48));
            EXPECT_EQ(given.depth(), depth);
            // The clip changes colour at x = 32, so x = 8 must be red and x = 56 blue. Here (8, 8)
            // is still red, while on the screen below the hook has made it green.
            EXPECT_EQ(HueOf(given.pixel(8, 8)), Hue::Red) << QColor(given.pixel(8, 8)).name().toStdString();
            EXPECT_EQ(HueOf(given.pixel(56, 40)), Hue::Blue) << QColor(given.pixel(56, 40)).name().toStdString();
        }
        const QImage shown = player.ScreenPicture();
        ASSERT_EQ(shown.size(), QSize(64, 48));
        // The hook painted rows 0 to 23, so the points at y = 8 are green and those at y = 40 keep
        // the clip's red and blue. Together they show both that the drawing arrived and that the
        // channels kept their places.
        for (auto [x, y, hue] : {std::tuple{8, 8, Hue::Green}, std::tuple{56, 8, Hue::Green},
                                 std::tuple{8, 40, Hue::Red}, std::tuple{56, 40, Hue::Blue}}) {
            const QColor p = shown.pixelColor(x, y);
            EXPECT_EQ(HueOf(p.rgb()), hue) << x << "," << y << " " << p.name().toStdString();
        }
    }
}

TEST_F(HookTest, CurrentFrameIsThePictureOnDisplayWithItsTime) {
    HookPlayer closed;
    // Any value other than -1 would do: it shows that CurrentFrame sets the time itself when there
    // is no picture.
    std::int64_t pts = 99;
    EXPECT_TRUE(closed.CurrentFrame(pts).isNull());
    EXPECT_EQ(pts, -1);

    HookPlayer player;
    player.WantW = 400;  // letterboxed: the snapshot is still at the picture's own size
    player.WantH = 400;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    const QImage frame = player.CurrentFrame(pts);
    EXPECT_EQ(pts, 0);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // The reference holds BGRA bytes, which is how Format_RGB32 lies in memory on a little-endian
    // machine, so the snapshot is converted to that format first.
    EXPECT_GE(PSNR(frame.convertToFormat(QImage::Format_RGB32), FirstPictureBGRA(Clips().av, 320, 240), 0, 0, 320,
                   240),
              35.0);

    // Stepped on, the snapshot follows the picture.
    player.StepToNextFrame();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 2; }));
    // The count of shown pictures says nothing about the time of the snapshot, so this polls until
    // the time is that of the second picture, 40000. The returned image is not needed here.
    ASSERT_TRUE(PumpUntil([&] {
        player.CurrentFrame(pts);
        return pts == 40000;
    }));
    player.Stop(true);
    EXPECT_TRUE(player.CurrentFrame(pts).isNull());
    EXPECT_EQ(pts, -1);
}

TEST_F(HookTest, DisplayToActualRectMapsPanelToPictureCoordinates) {
    HookPlayer closed;
    // Without a picture there is nothing to map onto, and the answer is an empty rectangle.
    EXPECT_EQ(closed.DisplayToActualRect({10, 10, 100, 100}), TRect{});

    // A 320x240 picture on a 400x400 panel sits at (0, 50), 400x300.
    HookPlayer player;
    player.WantW = 400;
    player.WantH = 400;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    struct Case {
        const char* name;
        TRect panel, picture;
    };
    // The scale is 400 / 320 = 1.25 and the bars are 50 high. For "inside", x = 100 gives 100 /
    // 1.25 = 80 and y = 100 gives (100 - 50) / 1.25 = 40. Results are clamped to the picture: in
    // the bottom bar y = 360 would give 248 and becomes 240, as does y = 390, which leaves a
    // rectangle of no height.
    const std::vector<Case> cases = {
        {"whole panel", {0, 0, 400, 400}, {0, 0, 320, 240}},
        {"inside", {100, 100, 300, 200}, {80, 40, 240, 120}},
        {"corners swapped", {300, 200, 100, 100}, {80, 40, 240, 120}},
        {"over the top bar", {0, 0, 200, 125}, {0, 0, 160, 60}},
        {"in the bottom bar", {10, 360, 50, 390}, {8, 240, 40, 240}},
        {"far outside", {-1000, -1000, 5000, 5000}, {0, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect r = player.DisplayToActualRect(c.panel);
        EXPECT_EQ(r.Left, c.picture.Left);
        EXPECT_EQ(r.Top, c.picture.Top);
        EXPECT_EQ(r.Right, c.picture.Right);
        EXPECT_EQ(r.Bottom, c.picture.Bottom);
    }
}

}  // namespace
}  // namespace orivant::media::test
