// Opening one stream's decoding when the decoder cannot be set up: the
// stream stays closed and its codec context is freed exactly once.

#include "FFReadThread.h"
#include "SDL2Stubs.h"

#include "ClipFixture.h"
#include "PipelineFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <set>
#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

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

// Keeps the SDL audio devices that are open while a test runs, passing
// each call on to SDL.
class DeviceRecorder {
public:
    DeviceRecorder() : FOpen(SDL_OpenAudioDevice), FClose(SDL_CloseAudioDevice) {
        FSavedOpen = FOpen;
        FSavedClose = FClose;
        Open.clear();
        SDL_OpenAudioDevice = [](const char* d, int c, const SDL_AudioSpec* w, SDL_AudioSpec* h, int a) {
            const SDL_AudioDeviceID id = FSavedOpen(d, c, w, h, a);
            if (id) Open.insert(id);
            return id;
        };
        SDL_CloseAudioDevice = [](SDL_AudioDeviceID id) {
            Open.erase(id);
            FSavedClose(id);
        };
    }
    ~DeviceRecorder() {
        SDL_OpenAudioDevice = FOpen;
        SDL_CloseAudioDevice = FClose;
    }
    DeviceRecorder(const DeviceRecorder&) = delete;
    DeviceRecorder& operator=(const DeviceRecorder&) = delete;

    static inline std::set<SDL_AudioDeviceID> Open;

private:
    static inline decltype(SDL_OpenAudioDevice) FSavedOpen = nullptr;
    static inline decltype(SDL_CloseAudioDevice) FSavedClose = nullptr;
    decltype(SDL_OpenAudioDevice) FOpen;
    decltype(SDL_CloseAudioDevice) FClose;
};

struct StreamCase {
    const char* Name;
    AVMediaType Type;
};

std::ostream& operator<<(std::ostream& os, const StreamCase& c) { return os << c.Name; }

class StreamComponentTest : public EngineTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(GetSDLLoader().Init(this, "dummy", "dummy")) << GetSDLLoader().LastErrMsg();
    }
    void TearDown() override {
        GetSDLLoader().Quit(this);
        EngineTest::TearDown();
    }

    std::atomic<int>& streamOf(TVideoState& is) const {
        return GetParam().Type == AVMEDIA_TYPE_AUDIO ? is.audio_stream : is.video_stream;
    }
    AVStream* stOf(TVideoState& is) const {
        return GetParam().Type == AVMEDIA_TYPE_AUDIO ? is.audio_st.load() : is.video_st.load();
    }
    TDecoder& decoderOf(TVideoState& is) const {
        return GetParam().Type == AVMEDIA_TYPE_AUDIO ? is.auddec : is.viddec;
    }
};

// The failed stream counts as closed, holds no device, and the player's
// own teardown of the state (which closes every open stream) goes through.
TEST_P(StreamComponentTest, DecoderWithoutPacketLeavesTheStreamClosed) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const std::string clip = MakeClip(dir.path(), ClipKinds()[2], "0.2").string();  // Matroska, mp2 sound
    ASSERT_FALSE(::testing::Test::HasFailure());

    DeviceRecorder devices;
    TFFBasePlayer player;
    {
        Pipeline p(player);
        ASSERT_TRUE(p.Open(clip));
        const int index = av_find_best_stream(p.is.ic, GetParam().Type, -1, -1, nullptr, 0);
        ASSERT_GE(index, 0);
        int ret = 0;
        {
            FailingPacketAlloc failing;
            ret = stream_component_open(&player, &p.is, index);
        }
        EXPECT_EQ(ret, AVERROR(ENOMEM));
        EXPECT_EQ(streamOf(p.is), -1);
        EXPECT_EQ(stOf(p.is), nullptr);
        // The context went with the failed open; the decoder keeps nothing
        // of it to free again.
        EXPECT_EQ(decoderOf(p.is).avctx, nullptr);
        EXPECT_EQ(decoderOf(p.is).decoder_tid, nullptr);
        EXPECT_EQ(player.FAudioDeviceID, 0u);
        EXPECT_TRUE(DeviceRecorder::Open.empty()) << "the device opened for the stream stays open";

        stream_close(&player, &p.is);
    }

    // The same stream opens once packets can be had again, and closes.
    Pipeline p(player);
    ASSERT_TRUE(p.Open(clip));
    const int index = av_find_best_stream(p.is.ic, GetParam().Type, -1, -1, nullptr, 0);
    ASSERT_EQ(stream_component_open(&player, &p.is, index), 0);
    EXPECT_EQ(streamOf(p.is), index);
    EXPECT_NE(decoderOf(p.is).avctx, nullptr);
    stream_close(&player, &p.is);
    EXPECT_EQ(streamOf(p.is), -1);
    EXPECT_EQ(decoderOf(p.is).avctx, nullptr);
    EXPECT_TRUE(DeviceRecorder::Open.empty());
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamComponentTest,
                         ::testing::Values(StreamCase{"Video", AVMEDIA_TYPE_VIDEO},
                                           StreamCase{"Audio", AVMEDIA_TYPE_AUDIO}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orivant::media::test
