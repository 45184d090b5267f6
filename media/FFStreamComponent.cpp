/*
 * Opens and closes the decoder of a single stream, and computes where a picture goes on the
 * screen. Opening builds a codec context, picks a decoder and applies the options, then hands the
 * context to the decoder of the stream's type and starts its thread; audio first sets up its
 * output format and device. Closing stops that decoder, frees what belongs to it and marks the
 * stream as discarded. Both work on one set of fields per type in TVideoState, so one audio, one
 * video and one subtitle stream can be open at a time.
 */
#include "FFReadThread.h"

#include "FFAudio.h"
#include "FFBasePlay.h"
#include "FFDecodeThreads.h"
#include "FFFilters.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFVideoState.h"
#include "SDL2Stubs.h"

#include <cmath>
#include <mutex>

namespace orivant::media {

namespace {

// Adapts the player's member function to the plain function decoder_start takes. is->Owner must be
// set before the thread starts.
int subtitle_thread_entry(void* arg) {
    auto* is = static_cast<TVideoState*>(arg);
    is->Owner->SubtitleThread(is);
    return 0;
}

// SDL's audio device list and state are shared by every player.
struct SDLLoaderLock {
    SDLLoaderLock() { GetSDLLoader().Lock(); }
    ~SDLLoaderLock() { GetSDLLoader().Unlock(); }
    // A copy would unlock a second time when it is destroyed.
    SDLLoaderLock(const SDLLoaderLock&) = delete;
    SDLLoaderLock& operator=(const SDLLoaderLock&) = delete;
};

// Seconds per frame, or 0 when no rate is known. The average rate wins if it is set: 25/1 gives
// 0.04. Next comes the codec's rate, but only if it equals the base rate times ticks_per_frame;
// otherwise the difference is logged and the base rate is used.
double FrameDelayOf(TFFBasePlayer* player, AVStream* st, AVCodecContext* avctx, int index) {
    if (st->avg_frame_rate.num && st->avg_frame_rate.den) return av_q2d(av_inv_q(st->avg_frame_rate));
    const AVRational codecRate = avctx->framerate;
    const AVRational baseRate = st->r_frame_rate;
    if (codecRate.num && codecRate.den) {
        if (baseRate.num && av_q2d(codecRate) == av_q2d(baseRate) * avctx->ticks_per_frame)
            return av_q2d(av_inv_q(codecRate));
        player->Log(llInfo,
                    "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                    index, av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(baseRate), baseRate.num,
                    baseRate.den);
    }
    return baseRate.num && baseRate.den ? av_q2d(av_inv_q(baseRate)) : 0;
}

}  // namespace

// Until decoder_init succeeds this function owns avctx, and errors leave through fail. Afterwards
// the decoder owns it and the stream's index is set, so a failing decoder_start returns directly
// and stream_component_close can do the cleaning up.
int stream_component_open(TFFBasePlayer* player, TVideoState* is, int stream_index) {
    AVFormatContext* ic = is->ic;
    // The negative test comes first, since the cast would turn -1 into a huge index.
    if (stream_index < 0 || static_cast<unsigned>(stream_index) >= ic->nb_streams) return -1;
    AVStream* st = ic->streams[stream_index];

    AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
    if (!avctx) return AVERROR(ENOMEM);
    AVDictionary* opts = nullptr;
    // Captures by reference, so it frees whatever avctx and opts hold at the time of the call.
    // Both free functions accept a null pointer, which lets the success path use it too.
    auto fail = [&](int ret) {
        avcodec_free_context(&avctx);
        av_dict_free(&opts);
        return ret;
    };

    int ret = avcodec_parameters_to_context(avctx, st->codecpar);
    if (ret < 0) return fail(ret);
    // The codec parameters do not carry the time base, so it is set separately for the decoder to
    // interpret packet timestamps.
    avctx->pkt_timebase = st->time_base;

    if (avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        const AVCodecDescriptor* desc = avcodec_descriptor_get(avctx->codec_id);
        if (!desc || !(desc->props & AV_CODEC_PROP_BITMAP_SUB))
            player->Log(llError, "Only bitmap based subtitles supported.");
    }

    const AVCodec* codec = avcodec_find_decoder(avctx->codec_id);
    const std::string* forcedName = nullptr;
    // The last_ fields are set before the decoder is known to open, so they name the stream last
    // tried, even if it failed.
    switch (avctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            is->last_audio_stream = stream_index;
            forcedName = &player->Faudio_codec_name;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->last_subtitle_stream = stream_index;
            forcedName = &player->Fsubtitle_codec_name;
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->last_video_stream = stream_index;
            forcedName = &player->Fvideo_codec_name;
            break;
        default:
            break;
    }
    // A name chosen by the user replaces the default decoder entirely; if it is unknown, opening
    // fails rather than falling back.
    if (forcedName && !forcedName->empty()) codec = avcodec_find_decoder_by_name(forcedName->c_str());
    if (!codec) {
        if (forcedName && !forcedName->empty())
            player->Log(llError, "No codec could be found with name \"%s\"", forcedName->c_str());
        else
            player->Log(llError, "No codec could be found with id %d", static_cast<int>(avctx->codec_id));
        return fail(AVERROR(EINVAL));
    }

    // A decoder found by name may have another ID than the stream, and avcodec_open2 refuses a
    // context whose ID differs from its codec's.
    avctx->codec_id = codec->id;
    int stream_lowres = player->Flowres;
    // Too high a value is lowered to the decoder's limit: 3 with a max_lowres of 0 becomes 0, and
    // then no lowres option is set below.
    if (stream_lowres > codec->max_lowres) {
        player->Log(llWarning, "The maximum value for lowres supported by the decoder is %d", codec->max_lowres);
        stream_lowres = codec->max_lowres;
    }
    avctx->lowres = stream_lowres;
    if (player->Ffast) avctx->flags2 |= AV_CODEC_FLAG2_FAST;

    // An exception must not leave this function, or avctx would leak; it becomes an ordinary error
    // code.
    try {
        opts = filter_codec_opts(player->FOptions.codec_opts(), avctx->codec_id, ic, st, codec);
    } catch (const std::exception& e) {
        player->Log(llError, e.what());
        return fail(AVERROR(EINVAL));
    }
    // Only a default: a thread count given in the codec options stays.
    if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
    if (stream_lowres) av_dict_set_int(&opts, "lowres", stream_lowres, 0);
    // FFmpeg 5.1 decoders always give reference-counted frames; the old
    // "refcounted_frames" option no longer exists and would be left over.
    if ((ret = avcodec_open2(avctx, codec, &opts)) < 0) {
        player->Log(llError, "avcodec_open2() failed.");
        return fail(ret);
    }
    // avcodec_open2 removes the options it used, so an entry still present is one nobody
    // recognised. The first of these makes the opening fail.
    if (const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        player->Log(llError, "Option %s not found.", t->key);
        return fail(AVERROR_OPTION_NOT_FOUND);
    }
    av_dict_free(&opts);

    is->eof = 0;
    // Undoes the AVDISCARD_ALL that stream_component_close sets, so that the demuxer delivers this
    // stream's packets again.
    st->discard = AVDISCARD_DEFAULT;
    switch (avctx->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            is->viddec_width = avctx->width;
            is->viddec_height = avctx->height;
            is->frame_delay = FrameDelayOf(player, st, avctx, stream_index);
            // The stream counts as open only once its decoder holds a queue:
            // closing it aborts that queue.
            if ((ret = decoder_init(&is->viddec, avctx, &is->videoq, is->continue_read_thread)) < 0)
                return fail(ret);
            // From here fail must not free the context, so the local pointer is cleared.
            avctx = nullptr;  // the decoder owns it now
            is->video_stream = stream_index;
            is->video_st = st;
            if ((ret = decoder_start(player, &is->viddec, video_thread, is)) < 0) return ret;
            is->queue_attachments_req = 1;
            break;

        case AVMEDIA_TYPE_AUDIO: {
            // Stays 0 when the layout is not in native order, as only that order is described by a
            // channel mask; the channel count then has to suffice.
            std::int64_t channel_layout = 0;
            int nb_channels = 0;
            int sample_rate = 0;
            // Without filters the device is asked for the decoder's own format. With them, the
            // graph is built first and the format is read from its sink, since the filters may
            // change rate and channels.
            if (player->FDisableAudioFilter) {
                sample_rate = avctx->sample_rate;
                nb_channels = avctx->ch_layout.nb_channels;
                if (avctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
                    channel_layout = static_cast<std::int64_t>(avctx->ch_layout.u.mask);
            } else {
                is->audio_filter_src.freq = avctx->sample_rate;
                is->audio_filter_src.channels = avctx->ch_layout.nb_channels;
                is->audio_filter_src.channel_layout = avctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                                          ? static_cast<std::int64_t>(avctx->ch_layout.u.mask)
                                                          : 0;
                is->audio_filter_src.fmt = avctx->sample_fmt;
                if ((ret = configure_audio_filters(player, is, player->Fafilters, false)) < 0) return fail(ret);
                AVFilterContext* sink = is->out_audio_filter;
                sample_rate = av_buffersink_get_sample_rate(sink);
                AVChannelLayout layout{};
                if ((ret = av_buffersink_get_ch_layout(sink, &layout)) < 0) return fail(ret);
                nb_channels = layout.nb_channels;
                if (layout.order == AV_CHANNEL_ORDER_NATIVE) channel_layout = static_cast<std::int64_t>(layout.u.mask);
                av_channel_layout_uninit(&layout);
            }
            {
                // The lock covers only the opening of the device and is let go before the result
                // is examined.
                SDLLoaderLock lock;
                ret = audio_open(player, is, channel_layout, nb_channels, sample_rate, &is->audio_tgt);
            }
            if (ret < 0) return fail(ret);
            // On success audio_open returns the device buffer's size in bytes, not 0.
            is->audio_hw_buf_size = ret;
            // The source format starts out equal to the target.
            is->audio_src = is->audio_tgt;
            is->audio_buf_size = 0;
            is->audio_buf_index = 0;
            // About 0.794, the factor whose 20th power is 0.01.
            is->audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
            is->audio_diff_avg_count = 0;
            // The length of one device buffer in seconds: 8192 bytes at 192000 bytes per second
            // give about 0.043.
            is->audio_diff_threshold =
                static_cast<double>(is->audio_hw_buf_size) / is->audio_tgt.bytes_per_sec;
            if ((ret = decoder_init(&is->auddec, avctx, &is->audioq, is->continue_read_thread)) < 0) {
                // The stream stays closed, so nothing else would close the
                // device just opened for it.
                {
                    SDLLoaderLock lock;
                    SDL_CloseAudioDevice(player->FAudioDeviceID);
                }
                player->FAudioDeviceID = 0;
                return fail(ret);
            }
            avctx = nullptr;
            is->audio_stream = stream_index;
            is->audio_st = st;
            // In microseconds, or -1 when unknown. A duration of 480000 in units of 1/48000 s
            // becomes 10000000.
            is->AudioDuration =
                st->duration != AV_NOPTS_VALUE ? av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q) : -1;
            // Applies to formats that restrict seeking and have no read_seek function. start_time
            // is counted in the stream's time base, so the two values have to be set together.
            if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
                !ic->iformat->read_seek) {
                is->auddec.start_pts = st->start_time;
                is->auddec.start_pts_tb = st->time_base;
            }
            // The device stays paused until every stream is open: the player
            // decides then when the sound may start (StartAudioOutput).
            if ((ret = decoder_start(player, &is->auddec, audio_thread, is)) < 0) return ret;
            break;
        }

        case AVMEDIA_TYPE_SUBTITLE:
            if ((ret = decoder_init(&is->subdec, avctx, &is->subtitleq, is->continue_read_thread)) < 0)
                return fail(ret);
            avctx = nullptr;
            is->subtitle_stream = stream_index;
            is->subtitle_st = st;
            if ((ret = decoder_start(player, &is->subdec, subtitle_thread_entry, is)) < 0) return ret;
            break;

        default:
            break;
    }
    // Not a failure: for the three types above avctx is already null and nothing is freed. For
    // another type no decoder took the context, so it is released here and 0 is returned.
    return fail(0);
}

// The fields to clean up are chosen by the stream's type alone, so stream_index must be the stream
// that is open for that type. An index out of range, such as the -1 of a closed stream, or a
// missing input does nothing.
void stream_component_close(TFFBasePlayer* player, TVideoState* is, int stream_index) {
    AVFormatContext* ic = is->ic;
    if (!ic || stream_index < 0 || static_cast<unsigned>(stream_index) >= ic->nb_streams) return;
    AVCodecParameters* codecpar = ic->streams[stream_index]->codecpar;

    switch (codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            decoder_abort(&is->auddec, &is->sampq);
            // The device is closed before the buffers, resampler and soundtouch instance are
            // freed, because SDL's callback may run until then. Setting the ID to 0 keeps a later
            // close from closing it twice.
            if (player->FAudioDeviceID) SDL_CloseAudioDevice(player->FAudioDeviceID);
            player->FAudioDeviceID = 0;
            decoder_destroy(&is->auddec);
            av_freep(&is->audio_buf1);
            av_freep(&is->audio_buf2);
            is->audio_buf1_size = is->audio_buf2_size = 0;
            swr_free(&is->swr_ctx);
            // Only cleared, not freed: the buffers released here are audio_buf1 and audio_buf2.
            is->audio_buf = nullptr;
            if (is->soundtouch) soundtouch_destroyInstance(is->soundtouch);
            is->soundtouch = nullptr;
            break;
        case AVMEDIA_TYPE_VIDEO:
            decoder_abort(&is->viddec, &is->pictq);
            decoder_destroy(&is->viddec);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            decoder_abort(&is->subdec, &is->subpq);
            decoder_destroy(&is->subdec);
            break;
        default:
            break;
    }

    // Tells the demuxer to drop this stream's packets from now on. The stream's pointer and index
    // are reset last, after its decoder is gone.
    ic->streams[stream_index]->discard = AVDISCARD_ALL;
    switch (codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            is->audio_st = nullptr;
            is->audio_stream = -1;
            is->AudioDuration = -1;
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->video_st = nullptr;
            is->video_stream = -1;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->subtitle_st = nullptr;
            is->subtitle_stream = -1;
            break;
        default:
            break;
    }
}

// Fits the picture into the screen area, centred and with its shape kept. A positive
// aspect_override replaces both the pixel aspect and the picture's own ratio; without one
// pic_height must not be 0. An unset pic_sar counts as square pixels.
TDisplayRect calculate_display_rect(int scr_xleft, int scr_ytop, int scr_width, int scr_height, int pic_width,
                                    int pic_height, AVRational pic_sar, float aspect_override) {
    double aspect_ratio = aspect_override;
    if (aspect_ratio <= 0) {
        aspect_ratio = (pic_sar.num > 0 && pic_sar.den > 0) ? av_q2d(pic_sar) : 1.0;
        aspect_ratio *= static_cast<double>(pic_width) / pic_height;
    }
    std::int64_t height = scr_height;
    // Full height is tried first, and clearing the lowest bit makes the width even. For 1280 x 720
    // on a 1000 x 1000 screen this gives 1776, which is too wide, so the width becomes 1000 and
    // the height 562, placed at y = 219.
    std::int64_t width = static_cast<std::int64_t>(std::floor(height * aspect_ratio)) & ~1;
    if (width > scr_width) {
        width = scr_width;
        height = static_cast<std::int64_t>(std::floor(width / aspect_ratio)) & ~1;
    }
    TDisplayRect r;
    r.x = scr_xleft + static_cast<int>((scr_width - width) / 2);
    r.y = scr_ytop + static_cast<int>((scr_height - height) / 2);
    // Keeps at least one pixel each way, even when the screen area is empty.
    r.w = std::max(static_cast<int>(width), 1);
    r.h = std::max(static_cast<int>(height), 1);
    return r;
}

// The bound of 32767 is so wide that normally the height stays and only the width follows the
// aspect: 720 x 480 with a sar of 2:1 gives 1440 x 480. Both results are rounded down to even
// numbers, and sizes of 0 or less leave the old default in place.
void TFFBasePlayer::SetDefaultWindowSize(int width, int height, AVRational sar) {
    if (width <= 0 || height <= 0) return;
    const TDisplayRect rect = calculate_display_rect(0, 0, 32767, height, width, height, sar);
    Fdefault_width = rect.w & ~1;
    Fdefault_height = rect.h & ~1;
}

}  // namespace orivant::media
