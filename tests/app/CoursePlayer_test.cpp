// The program's course player over the real engine: a video opened into a
// panel is painted there, follows the panel's size with the letterbox, and
// reports its events on the main thread.

#include "CoursePlayer.h"

#include "MemoryProtocol.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace orivant::app::test {
namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool Dark(QRgb c) { return qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20; }

TEST(CoursePlayerEngine, PlaysIntoThePanelAndFollowsItsSize) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    orivant::test::TempDir dir;
    const auto clip = dir.path() / "clip.mp4";
    // A picture with no black in it, so that bars and picture tell apart.
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "color=c=0xC04080:size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto player = CreateCoursePlayer();
    ASSERT_TRUE(player->LoadAVLib("")) << player->LastErrMsg();
    ASSERT_TRUE(player->InitSDL()) << player->LastErrMsg();
    media::RegisterMemoryProtocol();
    bool opened = false, openedOnMain = false;
    int positions = 0;
    player->OnFileOpen = [&] {
        opened = true;
        openedOnMain = QThread::currentThread() == qApp->thread();
    };
    player->OnPosition = [&](std::int64_t) { ++positions; };

    QWidget panel;
    panel.resize(320, 240);
    panel.show();
    ASSERT_TRUE(player->TryOpen(clip.string(), &panel)) << player->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return opened && positions > 3; }));
    EXPECT_TRUE(openedOnMain);
    EXPECT_EQ(player->Duration(), 3000000);
    {
        const QImage shown = panel.grab().toImage();
        const QRgb c = shown.pixel(160, 120);
        EXPECT_NEAR(qRed(c), 0xC0, 6);
        EXPECT_NEAR(qGreen(c), 0x40, 6);
        EXPECT_NEAR(qBlue(c), 0x80, 6);
    }

    // A square panel: bars above and below a 400 x 300 picture.
    panel.resize(400, 400);
    ASSERT_TRUE(PumpUntil([&] {
        const QImage shown = panel.grab().toImage();
        return shown.width() == 400 && Dark(shown.pixel(200, 20)) && !Dark(shown.pixel(200, 200)) &&
               Dark(shown.pixel(200, 380));
    }));
    player->Stop();
    EXPECT_EQ(player->CurrentPTS(), NoPlayTime);
    EXPECT_EQ(player->Duration(), NoPlayTime);
}

}  // namespace
}  // namespace orivant::app::test
