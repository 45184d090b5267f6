#pragma once
// The per-file state of the media engine, shared by every thread of one
// open file. Fields that more than one thread writes or reads without a
// lock are atomic.

#include "FFClock.h"
#include "FFDecoder.h"
#include "FFFrameQueue.h"
#include "FFHeaders.h"
#include "FFPacketQueue.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orivant::media {

class TFFBasePlayer;

enum Tav_sync_type : int { stAudio, stVideo, stExternal };
enum TShowMode : int { smDefault, smVideo, smWaves, smRDFT, smNone };

inline constexpr int SAMPLE_ARRAY_SIZE = 8 * 65536;

struct TAudioParams {
    int freq = 0;
    int channels = 0;
    std::int64_t channel_layout = 0;  // bit mask; 0 = unknown
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    int frame_size = 0;
    int bytes_per_sec = 0;
};

struct TVideoState {
    TVideoState() = default;
    TVideoState(const TVideoState&) = delete;
    TVideoState& operator=(const TVideoState&) = delete;

    SDL_Thread* read_tid = nullptr;
    // Set by the read thread as the last thing it does: a close on the main
    // thread runs hand-overs until then (the read thread may be waiting for
    // one of them, a stream's event).
    std::atomic<bool> read_thread_done{false};
    const AVInputFormat* iformat = nullptr;  // forced input format, or nil
    std::atomic<int> abort_request{0};
    std::atomic<int> force_refresh{0};
    std::atomic<int> paused{0};
    int last_paused = 0;  // the pause state the read thread last gave the demuxer
    std::atomic<int> queue_attachments_req{0};
    // A pending seek: seek_flags, seek_pos and seek_rel are written before
    // seek_req is set and read by the read thread after it saw it set.
    std::atomic<int> seek_req{0};
    int seek_flags = 0;
    std::int64_t seek_pos = 0;
    std::int64_t seek_rel = 0;
    std::atomic<int> step{0};
    std::atomic<int> read_pause_return{0};  // written by the read thread, read by pause and resume
    AVFormatContext* ic = nullptr;
    int realtime = 0;
    // This open's read-ahead: 1 reads without the queue limits. Decided at
    // the open from the player's option (a real-time input reads ahead
    // unless the option says otherwise); the option itself is left as set,
    // so that the next input starts from it again.
    int infinite_buffer = 0;

    TClock audclk, vidclk, extclk;
    TFrameQueue pictq, subpq, sampq;
    TDecoder auddec, viddec, subdec;

    // The open streams' indexes and streams: switched by SwitchStream on
    // another thread while the read, play and decoder threads read them.
    std::atomic<int> audio_stream{-1};
    std::atomic<Tav_sync_type> av_sync_type{stAudio};
    double audio_clock = NAN;
    int audio_clock_serial = -1;
    double audio_diff_cum = 0;
    double audio_diff_avg_coef = 0;
    double audio_diff_threshold = 0;
    int audio_diff_avg_count = 0;
    std::atomic<AVStream*> audio_st{nullptr};  // see audio_stream
    TPacketQueue audioq;
    int audio_hw_buf_size = 0;
    // Device buffers of sound not yet heard when the callback starts, the
    // one it fills included: 2 where the device plays one while the next
    // is filled, 1 where it consumes each buffer as it is handed over.
    int audio_hw_buf_count = 2;
    // The bytes being played: the frame's own data, audio_buf1 or audio_buf2.
    const std::uint8_t* audio_buf = nullptr;
    std::uint8_t* audio_buf1 = nullptr;  // av_fast_malloc'ed resampler output
    std::uint8_t* audio_buf2 = nullptr;  // av_fast_malloc'ed SoundTouch output
    unsigned audio_buf_size = 0;
    unsigned audio_buf1_size = 0;
    unsigned audio_buf2_size = 0;
    int audio_buf_index = 0;
    std::atomic<int> audio_write_buf_size{0};  // audio callback; read by the wave display
    std::atomic<int> audio_last_result{0};  // result of the last audio_decode_frame
    TAudioParams audio_src, audio_filter_src, audio_tgt;
    SwrContext* swr_ctx = nullptr;

    std::atomic<int> frame_drops_early{0};
    std::atomic<int> frame_drops_late{0};
    // Read by the play and audio threads, switched by SetShowMode.
    std::atomic<TShowMode> show_mode{smVideo};
    std::vector<std::int16_t> sample_array = std::vector<std::int16_t>(SAMPLE_ARRAY_SIZE);
    int sample_array_index = 0;
    // Guards sample_array and sample_array_index: the audio callback writes
    // them, the play thread draws the wave display from them.
    std::mutex sample_lock;
    int last_i_start = 0;       // play thread: where the last wave started
    double last_vis_time = 0;   // play thread: when the last wave was drawn
    // Play thread: the spectrum display's transform of 2^rdft_bits samples,
    // its work buffer and the column it draws next.
    struct TRDFTEnd {
        void operator()(RDFTContext* c) const;
    };
    std::unique_ptr<RDFTContext, TRDFTEnd> rdft;
    int rdft_bits = 0;
    std::vector<float> rdft_data;
    int xpos = 0;

    std::atomic<int> subtitle_stream{-1};  // see audio_stream
    std::atomic<AVStream*> subtitle_st{nullptr};
    TPacketQueue subtitleq;

    std::atomic<double> frame_timer{0};
    // The video serial whose frame timer was lined up with the master clock
    // (align_frame_timer); -1 before the first.
    int frame_timer_aligned_serial = -1;
    std::atomic<double> frame_last_returned_time{0};
    std::atomic<double> frame_last_filter_delay{0};
    std::atomic<int> video_stream{-1};  // see audio_stream
    std::atomic<AVStream*> video_st{nullptr};
    TPacketQueue videoq;
    double max_frame_duration = 3600;
    std::atomic<int> eof{0};

    std::string filename;  // the URL, whole
    int width = 0, height = 0, xleft = 0, ytop = 0;

    AVFilterContext* in_video_filter = nullptr;
    AVFilterContext* out_video_filter = nullptr;
    AVFilterContext* in_audio_filter = nullptr;
    AVFilterContext* out_audio_filter = nullptr;
    AVFilterGraph* agraph = nullptr;
    AVFilterGraph* FilterGraph = nullptr;
    // The scaler's and the resampler's options ("key=value:...") as the
    // file's graphs take them, kept when the file is opened: the player's
    // own store starts afresh once playback begins.
    bool filter_opts_kept = false;
    std::string sws_opts;
    std::string swr_opts;
    // Guards agraph and FilterGraph (and running them) against filter
    // commands sent from the application's thread.
    std::mutex FilterLock;

    int last_video_stream = -1, last_audio_stream = -1, last_subtitle_stream = -1;
    SDL_cond* continue_read_thread = nullptr;

    TFFBasePlayer* Owner = nullptr;
    // 0 opening, 1 opened, -1 failed (clean-up running), -2 failure reported.
    std::atomic<int> FileOpened{0};
    // Microseconds; AV_NOPTS_VALUE / -1 when the input does not give them.
    std::int64_t StartTime = AV_NOPTS_VALUE;
    std::int64_t FileDuration = -1;
    // Written when the sound's stream opens or closes (a switch, the close)
    // while the picture's decoder reads it for the position at its end.
    std::atomic<std::int64_t> AudioDuration{-1};
    bool IsImage2 = false;
    bool IsDevice = false;
    int IOEOFLog = 0;  // "reach end of file" logged
    int IOERRLog = 0;  // a read error logged
    std::atomic<int> EndEventDone{0};
    std::atomic<int> Reading{0};  // 1 while av_read_frame runs
    std::atomic<int> open_paused{0};
    std::atomic<int> seek_paused{0};
    std::atomic<int> seek_done{0};
    std::atomic<int> seek_flushed{0};
    std::atomic<int> flush_req{0};
    std::atomic<int> audio_frame_available{0};
    double frame_delay = 0;
    std::atomic<int> pictq_total_size{0};
    std::atomic<Tav_sync_type> master_sync_type{stAudio};
    std::atomic<bool> av_sync_type_ok{false};
    HANDLE soundtouch = nullptr;
    int st_channels = 0;
    int st_sample_rate = 0;
    double st_tempo = 1.0;
    // Audio callback: media seconds SoundTouch has taken in and not given
    // out yet (its latency and unprocessed input), the generation of the
    // samples it holds, and media seconds per second of the bytes in
    // audio_buf (the tempo they were stretched by).
    double st_held = 0;
    // Seconds by which the sound SoundTouch gives out leads the count of
    // st_held (negative: lags); 0 while the sound does not go through it.
    double st_lead = 0;
    int st_serial = -1;
    double audio_buf_tempo = 1.0;
    // The generation for which the external clock was last set from the
    // sound (audio callback).
    int extclk_aligned_serial = -1;
    // Set by the audio callback when it set the external clock back to the
    // sound: the play thread lines the pictures up with it once more.
    std::atomic<int> frame_timer_realign{0};
    std::atomic<float> audio_pitch{1.0f};
    float st_pitch = 1.0f;
    std::atomic<int> viddec_width{0};
    std::atomic<int> viddec_height{0};
    int wait_for_stream_opened = 0;
    int open_in_caller_thread = 0;
};

}  // namespace orivant::media
