// The player's position events at the start of playback: when the pictures
// come late (as on a busy machine), the sound's clock runs ahead of the
// first pictures, and handing the position over to the video clock must
// not make it go back.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

std::filesystem::path ThreeSecondClip() {
    static orivant::test::TempDir* dir = new orivant::test::TempDir;
    static const std::filesystem::path file = [] {
        const std::filesystem::path f = dir->path() / "three.mp4";
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "libx264",
                                           "-pix_fmt", "yuv420p", "-c:a", "aac", f.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return f;
    }();
    return file;
}

class PositionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ThreeSecondClip();
    }
};

TEST_F(PositionTest, FirstPositionsRiseWhileTheSecondPictureComesLate) {
    TFFPlayer player;
    std::mutex lock;  // guards positions
    std::vector<std::int64_t> positions;
    std::atomic<std::int64_t> highest{-1};
    std::atomic<bool> ended{false};
    std::atomic<int> pictures{0};
    std::atomic<bool> heldLongEnough{false};
    player.OnPosition = [&](TCustomPlayer&, std::int64_t pts) {
        std::lock_guard guard(lock);
        positions.push_back(pts);
        if (pts > highest) highest = pts;
    };
    player.OnState = [&](TCustomPlayer&, TPlayState s) {
        if (s == psEnd) ended = true;
    };
    // The second picture is held back on its decoding thread until the
    // sound, which starts with the first picture, has carried the position
    // well past it: the order a loaded machine produces by chance.
    player.Fframedrop = 0;
    player.FFrameHook = true;
    player.OnFrameHook = [&](TCustomPlayer&, const TPicture&, AVPixelFormat, int, int, std::int64_t) {
        if (pictures.fetch_add(1) != 1) return;
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (highest < 300000 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        heldLongEnough = highest >= 300000;
    };
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(ThreeSecondClip().string(), nullptr, false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    player.Stop(true);
    PumpFor(100ms);

    ASSERT_TRUE(heldLongEnough) << "the sound never carried the position past the held picture";
    std::lock_guard guard(lock);
    ASSERT_GE(positions.size(), 10u);
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << "#" << i;
    EXPECT_GT(positions.back(), 2900000);  // the end of the 3 s clip
}

}  // namespace
}  // namespace orivant::media::test
