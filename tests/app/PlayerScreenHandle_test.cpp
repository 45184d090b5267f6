// The engine's player moved between host panels while it plays: the
// picture follows the new panel at its size, nothing as the host gives the
// player's own window, and a panel again takes that window away.
#include "AppTestSupport.h"
#include "FFLoad.h"
#include "FFPlay.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace orivant::app {
namespace {

using orivant::test::TempDir;

bool RunUntil(const std::function<bool()>& APredicate, double ASeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ASeconds);
    while (!APredicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Pixels of the picture brighter than dark grey.
int Lit(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 60) ++n;
    return n;
}

struct Player : media::TFFPlayer {
    ~Player() override { Stop(true); }
};

TEST(PlayerScreenHandleTest, ThePictureFollowsTheHostChangedWhilePlaying) {
    if (!orivant::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const auto clip = dir.path() / "clip.mp4";
    const auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "libx264",
                                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                          clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(media::FFLoader().Load(media::RequiredLibraries)) << media::FFLoader().LastErrMsg();

    QWidget first, second;
    first.resize(320, 240);
    second.resize(200, 100);
    first.show();
    second.show();
    auto player_ = std::make_unique<Player>();
    Player& player = *player_;
    player.opt_default("threads", "1");
    EXPECT_EQ(player.ScreenHandle(), nullptr);
    ASSERT_TRUE(player.Open(clip.string(), &first, false)) << player.LastErrMsg();
    EXPECT_EQ(player.ScreenHandle(), &first);
    ASSERT_TRUE(RunUntil([&] { return player.FramesShown() >= 3; }));
    EXPECT_EQ(player.ScreenPicture().size(), QSize(320, 240));

    // To another panel, asked through the playback core: the picture is
    // drawn there at its size.
    static_cast<media::TFFBasePlayer&>(player).SetScreenHandle(&second);
    EXPECT_EQ(player.ScreenHandle(), &second);
    int shown = player.FramesShown();
    ASSERT_TRUE(RunUntil([&] { return player.FramesShown() > shown + 3; }));
    ASSERT_TRUE(RunUntil([&] { return player.ScreenPicture().size() == QSize(200, 100); }));
    const media::TDisplayRect rect = player.DisplayRect();
    EXPECT_LE(rect.x + rect.w, 200);
    EXPECT_EQ(rect.h, 100);  // 4:3 letterboxed into 2:1
    EXPECT_GT(Lit(player.ScreenPicture()), 200 * 100 / 4);
    EXPECT_EQ(player.ScreenWindow(), nullptr);

    // To nothing: the player's own window takes the picture.
    player.SetScreenHandle(nullptr);
    EXPECT_EQ(player.ScreenHandle(), nullptr);
    shown = player.FramesShown();
    ASSERT_TRUE(RunUntil([&] { return player.FramesShown() > shown + 3; }));
    EXPECT_NE(player.ScreenWindow(), nullptr);
    EXPECT_TRUE(player.Opened());

    // And back to a panel: the own window goes.
    player.SetScreenHandle(&first);
    EXPECT_EQ(player.ScreenWindow(), nullptr);
    shown = player.FramesShown();
    ASSERT_TRUE(RunUntil([&] { return player.FramesShown() > shown + 3; }));
    EXPECT_EQ(player.ScreenPicture().size(), QSize(320, 240));
    EXPECT_TRUE(player.Opened());

    // Stopped, a new host is only kept for the next open.
    player.Stop(true);
    player.SetScreenHandle(&second);
    EXPECT_EQ(player.ScreenHandle(), &second);
    EXPECT_FALSE(player.Opened());
    player_.reset();
    media::FFLoader().Unload(media::AllLibraries);
}

// The application deletes the panel a stopped playback was shown on and
// opens the next one into a new panel (which may sit at the old one's
// address): the picture is painted on the new panel, and nothing touches
// the old one.
TEST(PlayerScreenHandleTest, ADeletedHostIsLeftAloneAndTheNextPanelShowsThePicture) {
    if (!orivant::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const auto clip = dir.path() / "clip.mp4";
    const auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=25:duration=8", "-c:v", "libx264", "-preset",
                                          "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(media::FFLoader().Load(media::RequiredLibraries)) << media::FFLoader().LastErrMsg();
    {
        Player player;
        player.opt_default("threads", "1");
        auto panel = std::make_unique<QWidget>();
        panel->resize(320, 240);
        panel->show();
        ASSERT_TRUE(player.Open(clip.string(), panel.get(), false)) << player.LastErrMsg();
        ASSERT_TRUE(RunUntil([&] { return player.FramesShown() >= 3; }));
        player.Stop(true);
        panel.reset();
        panel = std::make_unique<QWidget>();
        panel->resize(320, 240);
        panel->show();
        player.opt_default("threads", "1");
        ASSERT_TRUE(player.Open(clip.string(), panel.get(), false)) << player.LastErrMsg();
        EXPECT_EQ(player.ScreenHandle(), panel.get());
        ASSERT_TRUE(RunUntil([&] { return player.FramesShown() >= 3; }));
        // What the new panel paints is the picture.
        EXPECT_TRUE(RunUntil([&] { return Lit(panel->grab().toImage()) > 320 * 240 / 4; }));
        player.Stop(true);
        // Deleted while the player still has its screen on it.
        panel.reset();
        player.SetScreenHandle(nullptr);
        EXPECT_EQ(player.ScreenHandle(), nullptr);
    }
    media::FFLoader().Unload(media::AllLibraries);
}

}  // namespace
}  // namespace orivant::app
