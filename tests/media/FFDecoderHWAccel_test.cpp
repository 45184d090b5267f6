// Hardware-accelerated decoding on a machine without the devices: the set-up
// fails with its reason and leaves the codec context decoding in software.

#include "FFDecoderHWAccel.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "FFLoad.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

class HWAccelTest : public EngineTest {};

// Pins the order of the table and its end mark, a null name, which loops over it rely on.
// FindHWAccel returns a pointer into the table itself, so the addresses are compared; a name that
// is not in it gives null.
TEST_F(HWAccelTest, TableHoldsQsvAndCuvidEndedByAnEmptyEntry) {
    EXPECT_STREQ(hwaccels[0].name, "qsv");
    EXPECT_EQ(hwaccels[0].pix_fmt, AV_PIX_FMT_QSV);
    EXPECT_STREQ(hwaccels[1].name, "cuvid");
    EXPECT_EQ(hwaccels[1].pix_fmt, AV_PIX_FMT_CUDA);
    EXPECT_EQ(hwaccels[2].name, nullptr);
    for (const THWAccel* h = hwaccels; h->name; ++h) EXPECT_NE(h->init, nullptr) << h->name;
    EXPECT_EQ(FindHWAccel("cuvid"), &hwaccels[1]);
    EXPECT_EQ(FindHWAccel("no-such-accel"), nullptr);
    EXPECT_EQ(FindHWAccel(""), nullptr);
}

// Each acceleration asked for where its device is missing: the reason is
// logged, nothing of it stays on the context, and the pictures decode.
TEST_F(HWAccelTest, MissingDeviceFallsBackToSoftwareDecoding) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const std::string clip = MakeVideoOnlyClip(dir.path()).string();
    // The helper returns a path and not a status, so a clip that could not be made is noticed
    // through gtest's failure state.
    ASSERT_FALSE(::testing::Test::HasFailure());

    struct Case {
        // Holds only where neither device can be created; the reason is the text each init is
        // expected to log.
        const char* accel;
        const char* reason;
    } cases[] = {{"cuvid", "Error creating a CUDA device"}, {"qsv", "Error creating a QSV device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accel);
        AVFormatContext* ic = nullptr;
        ASSERT_EQ(avformat_open_input(&ic, clip.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
        AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
        ASSERT_GE(avcodec_parameters_to_context(avctx, ic->streams[0]->codecpar), 0);
        THWAccelContext accel;
        accel.hwaccel = FindHWAccel(c.accel);
        ASSERT_NE(accel.hwaccel, nullptr);
        // Set before init, which is given only the codec context and has no other way to this
        // record. The record is a local of the loop body and outlives the context freed at its
        // end.
        avctx->opaque = &accel;
        {
            // The inner scope limits the capture to the init call.
            LogCapture log;
            EXPECT_LT(accel.hwaccel->init(avctx), 0);
            EXPECT_TRUE(log.contains(c.reason));
        }
        EXPECT_EQ(avctx->hw_frames_ctx, nullptr);
        EXPECT_EQ(accel.hw_device_ctx, nullptr);

        // Opens the codec's default decoder on the very context the failed init has worked on.
        ASSERT_EQ(avcodec_open2(avctx, avcodec_find_decoder(avctx->codec_id), nullptr), 0);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int pictures = 0;
        while (av_read_frame(ic, pkt) >= 0) {
            EXPECT_GE(avcodec_send_packet(avctx, pkt), 0);
            av_packet_unref(pkt);
            // Taking out all ready frames after each packet keeps the decoder able to accept the
            // next one.
            while (avcodec_receive_frame(avctx, frame) >= 0) {
                EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
                EXPECT_EQ(frame->hw_frames_ctx, nullptr);
                ++pictures;
                av_frame_unref(frame);
            }
        }
        // A null packet starts draining, which brings out the pictures the decoder still holds
        // back for reordering.
        avcodec_send_packet(avctx, nullptr);
        while (avcodec_receive_frame(avctx, frame) >= 0) {
            ++pictures;
            av_frame_unref(frame);
        }
        EXPECT_EQ(pictures, 5);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        // Called while the context still exists, since it is handed that context.
        hwaccel_uninit(avctx);
        avcodec_free_context(&avctx);
        avformat_close_input(&ic);
    }
}

// A frame that holds no hardware picture cannot be transferred: the step
// says so and leaves the frame as it was.
TEST_F(HWAccelTest, RetrievalOfAFrameWithoutHardwarePictureFailsAndKeepsIt) {
    AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
    THWAccelContext accel;
    accel.hwaccel_output_format = AV_PIX_FMT_YUV420P;
    avctx->opaque = &accel;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    // The time stamp and the buffer address serve as marks: if both are unchanged afterwards, the
    // frame was not replaced by a half-made one.
    frame->pts = 42;
    std::uint8_t* const data = frame->data[0];
    {
        LogCapture log;
        // The frame has ordinary memory behind it and no hardware frames context, so there is
        // nothing to transfer from.
        EXPECT_LT(hwaccel_retrieve_data(avctx, frame), 0);
        EXPECT_TRUE(log.contains("Failed to transfer data to output frame: "));
    }
    EXPECT_EQ(frame->data[0], data);
    EXPECT_EQ(frame->pts, 42);
    av_frame_free(&frame);
    avcodec_free_context(&avctx);
}

}  // namespace
}  // namespace orivant::media::test
