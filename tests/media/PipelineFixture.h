/*
 * Decodes a file through the player's queue, clock and decoder functions, which all work on one
 * shared TVideoState. A test opens the file, starts the streams it wants and then the reader:
 * packets go into the packet queues, the decoder threads take them out and put frames into the
 * frame queues. Streams must be started before the reader, because it sorts packets by the stream
 * indexes stored at that point. Close, also run by the destructor, stops the threads and the
 * device before it frees what they use.
 */
#pragma once
// A file's decoding pipeline run the way the player will run it, with a
// small read loop of the test's own in place of the read thread: packet
// queues, decoder threads with their filter graphs, frame queues, and
// optionally the SDL audio device.

#include "EngineFixture.h"
#include "FFAudio.h"
#include "FFBasePlay.h"
#include "FFDecodeThreads.h"
#include "FFLoad.h"
#include "FFVideoState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace orivant::media::test {

class Pipeline {
public:
    explicit Pipeline(TFFBasePlayer& player) : FPlayer(player) {
        is.Owner = &player;
        EXPECT_EQ(packet_queue_init(&is.videoq, &player), 0);
        EXPECT_EQ(packet_queue_init(&is.audioq, &player), 0);
        EXPECT_EQ(packet_queue_init(&is.subtitleq, &player), 0);
        EXPECT_EQ(frame_queue_init(&is.pictq, &is.videoq, 3, 1, &player), 0);
        EXPECT_EQ(frame_queue_init(&is.sampq, &is.audioq, 9, 1, &player), 0);
        EXPECT_EQ(frame_queue_init(&is.subpq, &is.subtitleq, 16, 0, &player), 0);
        // The video and audio clocks watch the serial of their packet queue through the pointer;
        // the external clock belongs to no queue.
        init_clock(&is.vidclk, &is.videoq.serial);
        init_clock(&is.audclk, &is.audioq.serial);
        init_clock(&is.extclk, nullptr);
        is.continue_read_thread = SDL_CreateCond();
    }

    ~Pipeline() { Close(); }

    // If only the second step fails, the input stays open in the state and Close releases it.
    bool Open(const std::string& file) {
        if (avformat_open_input(&is.ic, file.c_str(), nullptr, nullptr) < 0) return false;
        return avformat_find_stream_info(is.ic, nullptr) >= 0;
    }

    // Opens the best stream of the type and starts its decoder thread. With
    // a device, audio goes to SDL's audio device (opened for the stream's
    // own rate and channels); without, the device parameters are `target`.
    bool StartStream(AVMediaType type, bool device = false, const TAudioParams* target = nullptr) {
        const int index = av_find_best_stream(is.ic, type, -1, -1, nullptr, 0);
        if (index < 0) return false;
        AVStream* st = is.ic->streams[index];
        AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
        if (avcodec_parameters_to_context(avctx, st->codecpar) < 0) return false;
        avctx->pkt_timebase = st->time_base;
        const AVCodec* codec = avcodec_find_decoder(avctx->codec_id);
        if (!codec || avcodec_open2(avctx, codec, nullptr) < 0) {
            avcodec_free_context(&avctx);
            return false;
        }
        if (type == AVMEDIA_TYPE_VIDEO) {
            is.video_stream = index;
            is.video_st = st;
            EXPECT_EQ(decoder_init(&is.viddec, avctx, &is.videoq, is.continue_read_thread), 0);
            return decoder_start(&FPlayer, &is.viddec, video_thread, &is) == 0;
        }
        // Everything that is not video is treated as audio from here on.
        is.audio_stream = index;
        is.audio_st = st;
        if (device) {
            const int size = audio_open(&FPlayer, &is, 0, avctx->ch_layout.nb_channels, avctx->sample_rate,
                                        &is.audio_tgt);
            if (size < 0) return false;
            is.audio_hw_buf_size = size;
        } else {
            // Without a device the target must not be null. The buffer size stands in for a device
            // of 2048 sample frames: 8192 bytes at 4 bytes a frame.
            is.audio_tgt = *target;
            is.audio_hw_buf_size = 2048 * target->frame_size;
        }
        is.audio_src = is.audio_tgt;
        is.audio_buf_size = 0;
        is.audio_buf_index = 0;
        // About 0.794, the factor that brings a weight down to 0.01 after 20 steps.
        is.audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
        is.audio_diff_avg_count = 0;
        // The length of one buffer in seconds: 8192 bytes at 192000 bytes per second give about
        // 0.043.
        is.audio_diff_threshold = static_cast<double>(is.audio_hw_buf_size) / is.audio_tgt.bytes_per_sec;
        EXPECT_EQ(decoder_init(&is.auddec, avctx, &is.audioq, is.continue_read_thread), 0);
        if (decoder_start(&FPlayer, &is.auddec, audio_thread, &is) != 0) return false;
        // SDL opens a device paused, so its callback starts only now, with the decoder thread
        // already running.
        if (device) SDL_PauseAudioDevice(FPlayer.FAudioDeviceID, 0);
        return true;
    }

    // Reads the whole file into the queues on a thread of its own, then
    // marks each queue at end of file once its decoder has drained it.
    void StartReading() {
        FReader = std::thread([this] {
            AVPacket* pkt = av_packet_alloc();
            while (!is.abort_request) {
                // Holds the reader back while more than 100 packets wait in both queues together,
                // so a long file is not loaded whole.
                if (is.videoq.nb_packets + is.audioq.nb_packets > 100) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                if (av_read_frame(is.ic, pkt) < 0) break;
                if (pkt->stream_index == is.video_stream)
                    packet_queue_put(&is.videoq, pkt);
                else if (pkt->stream_index == is.audio_stream)
                    packet_queue_put(&is.audioq, pkt);
                else
                    av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
            // A null packet after the last real one makes the decoder give out the frames it still
            // holds.
            if (is.video_stream >= 0) packet_queue_put_nullpacket(&is.videoq, is.video_stream);
            if (is.audio_stream >= 0) packet_queue_put_nullpacket(&is.audioq, is.audio_stream);
            is.eof = 1;
            // An empty queue alone is not enough, as the decoder may still be working on the last
            // packet; it must also have finished the queue's current serial.
            auto drained = [](TDecoder& d, TPacketQueue& q) { return !q.nb_packets && d.finished == q.serial; };
            // A stream that was not started counts as done, otherwise the loop would wait for a
            // decoder that does not exist.
            bool videoDone = is.video_stream < 0, audioDone = is.audio_stream < 0;
            while (!is.abort_request && !(videoDone && audioDone)) {
                if (!videoDone && drained(is.viddec, is.videoq)) {
                    // Set before the signal, so that a thread woken by it already sees the end of
                    // file.
                    is.videoq.eof = 1;
                    frame_queue_signal(&is.pictq);
                    videoDone = true;
                }
                if (!audioDone && drained(is.auddec, is.audioq)) {
                    is.audioq.eof = 1;
                    frame_queue_signal(&is.sampq);
                    audioDone = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    // Plays until the audio callback has met the end of the file.
    void WaitForAudioEnd() {
        // Has no time limit: it needs a running reader and an audio device whose callback keeps
        // asking for data.
        while (!(is.audioq.eof && is.audio_last_result == AVERROR_EOF))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One more device buffer, so that the last block reaches the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    void Close() {
        if (FClosed) return;
        FClosed = true;
        // Must come before the join, since the reader leaves its loops early only on this flag.
        is.abort_request = 1;
        if (FReader.joinable()) FReader.join();
        // The device goes first, because its callback uses the decoder's frames and the buffers
        // freed below.
        if (FPlayer.FAudioDeviceID) {
            SDL_CloseAudioDevice(FPlayer.FAudioDeviceID);
            FPlayer.FAudioDeviceID = 0;
        }
        // The queue pointer is set only for a decoder that was initialised, so streams never
        // started are skipped.
        if (is.auddec.queue) decoder_abort(&is.auddec, &is.sampq);
        if (is.viddec.queue) decoder_abort(&is.viddec, &is.pictq);
        decoder_destroy(&is.auddec);
        decoder_destroy(&is.viddec);
        swr_free(&is.swr_ctx);
        av_freep(&is.audio_buf1);
        av_freep(&is.audio_buf2);
        if (is.soundtouch) soundtouch_destroyInstance(is.soundtouch);
        is.soundtouch = nullptr;
        frame_queue_destroy(&is.pictq);
        frame_queue_destroy(&is.sampq);
        frame_queue_destroy(&is.subpq);
        packet_queue_destroy(&is.videoq);
        packet_queue_destroy(&is.audioq);
        packet_queue_destroy(&is.subtitleq);
        avformat_close_input(&is.ic);
        if (is.continue_read_thread) SDL_DestroyCond(is.continue_read_thread);
        is.continue_read_thread = nullptr;
    }

    TVideoState is;

private:
    TFFBasePlayer& FPlayer;
    std::thread FReader;
    bool FClosed = false;
};

// Two channels of 2 bytes make a frame of 4 bytes; a rate of 48000 gives 192000 bytes per second.
inline TAudioParams StereoS16(int rate) {
    TAudioParams p;
    p.freq = rate;
    p.channels = 2;
    p.channel_layout = AV_CH_LAYOUT_STEREO;
    p.fmt = AV_SAMPLE_FMT_S16;
    p.frame_size = 4;
    p.bytes_per_sec = 4 * rate;
    return p;
}

}  // namespace orivant::media::test
