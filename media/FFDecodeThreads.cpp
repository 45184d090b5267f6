/*
 * Runs the player's decoding loops: frames come from decoder_decode_frame, pass through an FFmpeg
 * filter graph unless filtering is disabled, and end in the picture or sample queue. Each loop
 * rebuilds its graph when the incoming format changes, and holds FilterLock while it configures
 * the graph, passes frames through it or frees it. Packet serials tie frames to a generation, so
 * output made stale by a seek is abandoned early. An abort, or a failure to filter or queue, ends
 * a loop, which then frees its graph and frame.
 */
#include "FFDecodeThreads.h"

#include "FFBasePlay.h"
#include "FFClock.h"
#include "FFFilters.h"
#include "FFLoad.h"
#include "FFSync.h"
#include "FFUtils.h"
#include "FFVideoState.h"

#include <cmath>
#include <mutex>

namespace orivant::media {

namespace {

const char* nameOrNone(const char* name) { return name ? name : "none"; }

// Zero stands for a layout without a plain channel mask; layoutName then goes by the channel
// count.
std::int64_t layoutMask(const AVFrame* frame) {
    return frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<std::int64_t>(frame->ch_layout.u.mask) : 0;
}

std::string layoutName(std::int64_t mask, int channels) {
    AVChannelLayout layout{};
    if (mask)
        av_channel_layout_from_mask(&layout, static_cast<std::uint64_t>(mask));
    else
        av_channel_layout_default(&layout, channels);
    char buf[128] = {};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    av_channel_layout_uninit(&layout);
    return buf;
}

// True means the formats differ. S16 against S16P is a difference with two channels but not with
// one.
bool cmp_audio_fmts(AVSampleFormat fmt1, int channel_count1, AVSampleFormat fmt2, int channel_count2) {
    // For one channel the planar and packed forms hold the same bytes.
    if (channel_count1 == 1 && channel_count2 == 1)
        return av_get_packed_sample_fmt(fmt1) != av_get_packed_sample_fmt(fmt2);
    return channel_count1 != channel_count2 || fmt1 != fmt2;
}

// What happens after each decoded picture (of packets of generation
// serial): seek and open-paused bookkeeping.
void afterPicture(TFFBasePlayer* player, TVideoState* is, int serial) {
    {
        // Only a picture of the place the last seek went to ends it: one
        // decoded while the seek waits for the read thread, or from
        // packets the seek flushed, came from the old place (and a flush
        // mark left from the seek before may have been taken meanwhile).
        // Seeking is over before a waiting seek is let go.
        std::lock_guard guard(player->FSeekStateLock);
        const bool current = serial == is->videoq.serial;
        if (current && is->seek_done && is->seek_flushed) {
            is->seek_done = 0;
            is->seek_paused = 2;
        }
        // Not tied to seek_done: in plain playback too, each current picture sets the event as
        // long as no seek request is waiting.
        if (current && !is->seek_req) {
            player->FSeeking = false;
            player->FPictEvent.SetEvent();
        }
    }
    // Counts pictures once it is nonzero: from 1, the first picture reports the pause and makes it
    // 2, the next makes it 3 silently. At 0 nothing happens.
    if (is->open_paused) {
        if (is->open_paused == 1) player->ReportPlayState(psPause);
        is->open_paused.fetch_add(1);
    }
}

}  // namespace

int video_thread(void* arg) {
    auto* is = static_cast<TVideoState*>(arg);
    is->Owner->VideoThread(is);
    return 0;
}

int audio_thread(void* arg) {
    auto* is = static_cast<TVideoState*>(arg);
    return is->Owner->AudioThread(is);
}

int subtitle_thread(void* arg) {
    auto* is = static_cast<TVideoState*>(arg);
    is->Owner->SubtitleThread(is);
    return 0;
}

// A picture dropped here returns 0, so VideoThread asks again without calling afterPicture, and
// the drop does not end a seek.
int get_video_frame(TVideoState* is, AVFrame* frame, TFFBasePlayer* player) {
    const int got_picture = decoder_decode_frame(&is->viddec, frame, nullptr, is, player);
    if (got_picture < 0) return -1;
    if (got_picture == 0) return 0;

    double dpts = NAN;
    if (frame->pts != AV_NOPTS_VALUE) dpts = av_q2d(is->video_st.load()->time_base) * frame->pts;
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->ic, is->video_st, frame);
    is->viddec_width = frame->width;
    is->viddec_height = frame->height;

    // A positive Fframedrop allows drops whatever the master clock, a negative one only while
    // video is not the master and step is not set, and 0 allows none.
    const bool earlyDrop = player->Fframedrop > 0 ||
                           (player->Fframedrop && get_master_sync_type(is) != stVideo && !is->step);
    if (earlyDrop && frame->pts != AV_NOPTS_VALUE) {
        const double diff = dpts - get_master_clock(is);
        // Drops a picture that is already late: with dpts 10.00, master clock 10.05 and filter
        // delay 0.01, diff is -0.05 and the sum -0.06 is below 0. Gaps of AV_NOSYNC_THRESHOLD or
        // more are left alone. The clock must be of the picture's own serial, and packets must
        // still be queued, so that the last picture at hand is kept.
        if (!std::isnan(diff) && std::fabs(diff) < AV_NOSYNC_THRESHOLD && diff - is->frame_last_filter_delay < 0 &&
            is->viddec.pkt_serial == is->vidclk.serial && is->videoq.nb_packets) {
            is->frame_drops_early.fetch_add(1);
            av_frame_unref(frame);
            return 0;
        }
    }
    return 1;
}

void TFFBasePlayer::VideoThread(TVideoState* is) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    // tb and frame_rate start as the stream's values and later take the filter sink's; the lambdas
    // below capture them by reference and follow.
    AVRational tb = is->video_st.load()->time_base;
    AVRational frame_rate = av_guess_frame_rate(is->ic, is->video_st, nullptr);
    // Values no real picture has (-1 is already AV_PIX_FMT_NONE, hence -2), so the first picture
    // configures the graph without logging a change.
    int last_w = 0, last_h = 0, last_format = -2, last_serial = -1;
    std::string last_vfilters;
    int last_tgt_fmt = FFrameTgtFmt;
    AVFilterGraph* graph = FDisableVideoFilter ? nullptr : avfilter_graph_alloc();

    auto frameDuration = [&] {
        // The rate is inverted into seconds per picture: 25/1 gives 0.04. An unknown rate gives 0.
        return frame_rate.num && frame_rate.den ? av_q2d(AVRational{frame_rate.den, frame_rate.num}) : 0.0;
    };
    auto framePts = [&] { return frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb); };

    for (;;) {
        int ret = get_video_frame(is, frame, this);
        if (ret < 0) {
            Log(llError, "Error: get_video_frame() return %d", ret);
            break;
        }
        if (!ret) continue;

        if (FDisableVideoFilter) {
            ret = QueuePicture(is, frame, framePts(), frameDuration(), frame->pkt_pos, is->viddec.pkt_serial);
            av_frame_unref(frame);
            if (ret < 0) break;
            afterPicture(this, is, is->viddec.pkt_serial);
            continue;
        }

        if (!graph) break;
        const int serial = is->viddec.pkt_serial;
        // The graph is bound to the size, format and filter text it was configured with. A new
        // serial alone rebuilds it only when FResetFilterAfterSeeking is set.
        if (FReconfigureVideoFilters || last_w != frame->width || last_h != frame->height ||
            last_format != frame->format || (last_serial != serial && FResetFilterAfterSeeking) ||
            last_vfilters != Fvfilters || last_tgt_fmt != FFrameTgtFmt) {
            std::lock_guard filterLock(is->FilterLock);
            // Cleared before the graph is freed and set again only after configuring, so a holder
            // of FilterLock finds null or a usable graph.
            is->FilterGraph = nullptr;
            if (!(last_format == -2 && last_serial == -1))
                Log(llInfo, "Video frame changed from size:%dx%d format:%s serial:%d to size:%dx%d format:%s serial:%d",
                    last_w, last_h, nameOrNone(av_get_pix_fmt_name(static_cast<AVPixelFormat>(last_format))),
                    last_serial, frame->width, frame->height,
                    nameOrNone(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))), serial);
            avfilter_graph_free(&graph);
            graph = avfilter_graph_alloc();
            if (!graph) break;
            if ((ret = configure_video_filters(this, graph, is, Fvfilters, frame)) < 0) {
                PostQuitEvent(is);
                Log(llError, "%s", AVErrorToStr("configure_video_filters() failed", ret).c_str());
                break;
            }
            is->FilterGraph = graph;
            last_w = frame->width;
            last_h = frame->height;
            last_format = frame->format;
            last_serial = serial;
            last_vfilters = Fvfilters;
            last_tgt_fmt = FFrameTgtFmt;
            frame_rate = av_buffersink_get_frame_rate(is->out_video_filter);
            FReconfigureVideoFilters = false;
        }

        {
            std::lock_guard filterLock(is->FilterLock);
            // The source takes over the frame's reference and leaves it blank, so the same AVFrame
            // can receive the sink's output.
            if (av_buffersrc_add_frame(is->in_video_filter, frame) < 0) break;
        }
        ret = 0;
        while (ret >= 0) {
            is->frame_last_returned_time = av_gettime_relative() / 1000000.0;
            {
                std::lock_guard filterLock(is->FilterLock);
                ret = av_buffersink_get_frame_flags(is->out_video_filter, frame, 0);
            }
            // Usually AVERROR(EAGAIN): the sink wants more input. Resetting ret to 0 keeps the
            // thread running, so after this loop only a failed QueuePicture ends it.
            if (ret < 0) {
                if (ret == AVERROR_EOF) is->viddec.finished = is->viddec.pkt_serial.load();
                ret = 0;
                break;
            }
            // Time spent reading the sink, which get_video_frame counts as filter delay when it
            // judges lateness. More than a second is discarded as 0.
            double delay = av_gettime_relative() / 1000000.0 - is->frame_last_returned_time;
            if (std::fabs(delay) > 1.0) delay = 0.0;
            is->frame_last_filter_delay = delay;
            tb = av_buffersink_get_time_base(is->out_video_filter);
            ret = QueuePicture(is, frame, framePts(), frameDuration(), frame->pkt_pos, is->viddec.pkt_serial);
            av_frame_unref(frame);
            if (is->videoq.serial != is->viddec.pkt_serial) break;
        }
        if (ret < 0) break;
        afterPicture(this, is, is->viddec.pkt_serial);
    }
    {
        std::lock_guard filterLock(is->FilterLock);
        is->FilterGraph = nullptr;
        avfilter_graph_free(&graph);
    }
    av_frame_free(&frame);
}

bool QueueAudioFrame(TVideoState* is, AVFrame* frame, AVRational tb) {
    TFFFrame* af = frame_queue_peek_writable(&is->sampq);
    if (!af) return false;
    // Timing is read before av_frame_move_ref blanks the frame. For the duration, 1024 samples at
    // 48000 Hz give about 0.0213 seconds.
    af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb);
    af->pos = frame->pkt_pos;
    af->serial = is->auddec.pkt_serial;
    af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
    av_frame_move_ref(af->frame, frame);
    frame_queue_push(&is->sampq);
    return true;
}

int TFFBasePlayer::AudioThread(TVideoState* is) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return AVERROR(ENOMEM);
    int last_serial = -1;
    int ret = 0;
    do {
        const int got_frame = decoder_decode_frame(&is->auddec, frame, nullptr, is, this);
        if (got_frame < 0) {
            ret = got_frame;
            break;
        }
        // In a do-while, continue still tests the condition; ret holds 0 or an earlier result that
        // already let the loop go on.
        if (!got_frame) continue;
        // The decoder has already rescaled audio pts to units of one sample; filtered frames use
        // the sink's time base instead.
        AVRational tb{1, frame->sample_rate};

        if (FDisableAudioFilter) {
            if (!QueueAudioFrame(is, frame, tb)) break;
            continue;
        }

        const int channels = frame->ch_layout.nb_channels;
        const std::int64_t dec_channel_layout = layoutMask(frame);
        const auto fmt = static_cast<AVSampleFormat>(frame->format);
        const int serial = is->auddec.pkt_serial;
        const bool reconfigure =
            cmp_audio_fmts(is->audio_filter_src.fmt, is->audio_filter_src.channels, fmt, channels) ||
            is->audio_filter_src.channel_layout != dec_channel_layout ||
            is->audio_filter_src.freq != frame->sample_rate || (serial != last_serial && FResetFilterAfterSeeking);
        if (reconfigure) {
            // A reference to the stored parameters, so the log must come before they are
            // overwritten.
            const TAudioParams& old = is->audio_filter_src;
            Log(llDebug,
                "Audio frame changed from rate:%d ch:%d fmt:%s layout:%s serial:%d to rate:%d ch:%d fmt:%s "
                "layout:%s serial:%d",
                old.freq, old.channels, nameOrNone(av_get_sample_fmt_name(old.fmt)),
                layoutName(old.channel_layout, old.channels).c_str(), last_serial, frame->sample_rate, channels,
                nameOrNone(av_get_sample_fmt_name(fmt)), layoutName(dec_channel_layout, channels).c_str(), serial);
            is->audio_filter_src.fmt = fmt;
            is->audio_filter_src.channels = channels;
            is->audio_filter_src.channel_layout = dec_channel_layout;
            is->audio_filter_src.freq = frame->sample_rate;
            last_serial = serial;
            std::lock_guard filterLock(is->FilterLock);
            if ((ret = configure_audio_filters(this, is, Fafilters, true)) < 0) break;
        }

        {
            std::lock_guard filterLock(is->FilterLock);
            if ((ret = av_buffersrc_add_frame(is->in_audio_filter, frame)) < 0) break;
        }
        bool aborted = false;
        // Locks for one read at a time, so FilterLock is free again while the frame is being
        // queued.
        auto pull = [&] {
            std::lock_guard filterLock(is->FilterLock);
            return av_buffersink_get_frame_flags(is->out_audio_filter, frame, 0);
        };
        while ((ret = pull()) >= 0) {
            tb = av_buffersink_get_time_base(is->out_audio_filter);
            if (!QueueAudioFrame(is, frame, tb)) {
                // ret still holds the successful read and would keep the outer loop running, hence
                // the flag.
                aborted = true;
                break;
            }
            if (is->audioq.serial != is->auddec.pkt_serial) break;
        }
        if (aborted) break;
        // The end is recorded for this serial only. The loop goes on after it, as after EAGAIN,
        // since a seek can bring new packets.
        if (ret == AVERROR_EOF) is->auddec.finished = is->auddec.pkt_serial.load();
    } while (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF);
    {
        std::lock_guard filterLock(is->FilterLock);
        avfilter_graph_free(&is->agraph);
    }
    av_frame_free(&frame);
    return ret;
}

}  // namespace orivant::media
