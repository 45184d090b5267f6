// Opening one stream's decoding when the decoder cannot be set up: the
// stream stays closed and its codec context is freed exactly once.

#include "FFReadThread.h"

#include "ClipFixture.h"
#include "PipelineFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

class StreamComponentTest : public EngineTest {};

// Stands in for the library's packet allocation while a test runs.
class FailingPacketAlloc {
public:
    FailingPacketAlloc() : FSaved(av_packet_alloc) {
        av_packet_alloc = [] { return static_cast<AVPacket*>(nullptr); };
    }
    ~FailingPacketAlloc() { av_packet_alloc = FSaved; }
    FailingPacketAlloc(const FailingPacketAlloc&) = delete;
    FailingPacketAlloc& operator=(const FailingPacketAlloc&) = delete;

private:
    decltype(av_packet_alloc) FSaved;
};

TEST_F(StreamComponentTest, DecoderWithoutPacketLeavesTheStreamClosed) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const std::string clip = MakeVideoOnlyClip(dir.path()).string();
    ASSERT_FALSE(::testing::Test::HasFailure());

    TFFBasePlayer player;
    Pipeline p(player);
    ASSERT_TRUE(p.Open(clip));
    const int index = av_find_best_stream(p.is.ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    int ret = 0;
    {
        FailingPacketAlloc failing;
        ret = stream_component_open(&player, &p.is, index);
    }
    EXPECT_EQ(ret, AVERROR(ENOMEM));
    // The context went with the failed open; the decoder keeps nothing of
    // it to free again.
    EXPECT_EQ(p.is.viddec.avctx, nullptr);
    EXPECT_EQ(p.is.viddec.decoder_tid, nullptr);

    // The same stream opens once packets can be had again.
    ASSERT_EQ(stream_component_open(&player, &p.is, index), 0);
    EXPECT_NE(p.is.viddec.avctx, nullptr);
    stream_component_close(&player, &p.is, index);
    EXPECT_EQ(p.is.viddec.avctx, nullptr);
}

}  // namespace
}  // namespace orivant::media::test
