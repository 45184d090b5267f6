// The decoded frames the player lends the application: the frame on display
// (CurrentAVFrame), a copy that outlives the playback and holds ffmpeg's own
// decoded picture, and the frame the hooks run for (HookingAVFrame).

#include "HookFixture.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace orivant::media::test {
namespace {

// ffmpeg's own first picture of the file: its luma plane, as decoded.
std::string FirstPictureLuma(const std::filesystem::path& file, int w, int h) {
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-pix_fmt",
                                       "yuv420p", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.size(), static_cast<std::size_t>(w) * h * 3 / 2);
    return r.out.substr(0, static_cast<std::size_t>(w) * h);
}

bool LumaMatches(const AVFrame* f, const std::string& luma) {
    if (luma.size() != static_cast<std::size_t>(f->width) * f->height) return false;
    for (int y = 0; y < f->height; ++y)
        if (std::memcmp(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], luma.data() + y * f->width,
                        static_cast<std::size_t>(f->width)) != 0)
            return false;
    return true;
}

TEST_F(HookTest, CurrentAVFrameIsACopyOfTheDecodedPictureOnDisplay) {
    HookPlayer player;
    EXPECT_EQ(player.CurrentAVFrame(), nullptr);  // nothing open
    // Paused at the first picture.
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1 && player.CurrentAVFrame() != nullptr; }));
    TCustomPlayer::TAVFramePtr frame = player.CurrentAVFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    const std::string luma = FirstPictureLuma(Clips().av, 320, 240);
    EXPECT_TRUE(LumaMatches(frame.get(), luma)) << "not ffmpeg's first picture";

    // Each call gives its own frame over the same pictures.
    TCustomPlayer::TAVFramePtr again = player.CurrentAVFrame();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), frame.get());
    EXPECT_EQ(again->data[0], frame->data[0]);

    // The copy outlives the playback; the player has none after it.
    player.Stop(true);
    EXPECT_EQ(player.CurrentAVFrame(), nullptr);
    EXPECT_TRUE(LumaMatches(frame.get(), luma));
}

TEST_F(HookTest, HookingAVFrameIsTheFrameTheHooksRunFor) {
    HookPlayer player;
    EXPECT_EQ(player.HookingAVFrame(), nullptr);
    std::atomic<int> seen{0}, mismatched{0};
    player.FFrameHook = true;
    player.OnFrameHook = [&](TCustomPlayer& p, const TPicture& picture, AVPixelFormat fmt, int w, int h,
                             std::int64_t) {
        const AVFrame* f = p.HookingAVFrame();
        if (!f || f->data[0] != picture.data[0] || f->linesize[0] != picture.linesize[0] || f->width != w ||
            f->height != h || f->format != fmt)
            mismatched.fetch_add(1);
        seen.fetch_add(1);
    };
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return seen >= 10; }));
    EXPECT_EQ(mismatched.load(), 0);
    player.Stop(true);
    EXPECT_EQ(player.HookingAVFrame(), nullptr);
}

TEST_F(HookTest, UnloadingTheLibrariesAfterAPictureLeavesThePlayerNothingToFreeInThem) {
    auto player = std::make_unique<HookPlayer>();
    ASSERT_TRUE(player->OpenClip(Clips().av.string(), true)) << player->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player->CurrentAVFrame() != nullptr; }));
    player->UnloadAVLib();
    EXPECT_FALSE(player->Opened());
    EXPECT_EQ(player->CurrentAVFrame(), nullptr);
    player.reset();  // nothing left to free in the unloaded libraries
}

}  // namespace
}  // namespace orivant::media::test
