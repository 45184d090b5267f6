#include "FFAudio.h"

#include "FFBasePlay.h"
#include "FFLoad.h"
#include "FFSync.h"
#include "FFVideoState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orivant::media {

namespace {

constexpr int kNextNbChannels[] = {0, 0, 1, 6, 2, 6, 4, 6};
constexpr int kNextSampleRates[] = {0, 44100, 48000, 96000, 192000};
constexpr int SDL_AUDIO_MIN_BUFFER_SIZE = 512;
constexpr int SDL_AUDIO_MAX_CALLBACKS_PER_SEC = 30;

// The native default layout for a channel count as a bit mask (0 when the
// count has none).
std::int64_t defaultLayout(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    const std::int64_t mask =
        layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<std::int64_t>(layout.u.mask) : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

int layoutChannels(std::int64_t mask) { return std::popcount(static_cast<std::uint64_t>(mask)); }

// A layout record for the resampler: the mask, else the default order for
// the channel count.
AVChannelLayout toLayout(std::int64_t mask, int channels) {
    AVChannelLayout layout{};
    if (mask && layoutChannels(mask) == channels)
        av_channel_layout_from_mask(&layout, static_cast<std::uint64_t>(mask));
    else
        av_channel_layout_default(&layout, channels);
    return layout;
}

int floorLog2(unsigned v) { return v ? std::bit_width(v) - 1 : 0; }

bool externalAtOtherSpeed(TVideoState* is) {
    return get_master_sync_type(is) == stExternal && is->extclk.speed != 1.0;
}

}  // namespace

bool SoundTouchUsable(const TFFBasePlayer* player, const TVideoState* is) {
    if (!player->FUseSoundTouch || !soundtouch_createInstance) return false;
    if (SoundTouchVersionId >= 10800) return true;
    return SoundTouchVersionId >= 10000 && (is->audio_tgt.channels == 1 || is->audio_tgt.channels == 2);
}

namespace {

// SoundTouch's setting ids (its C interface leaves them to the C++ header).
constexpr int SETTING_SEQUENCE_MS = 3;
constexpr int SETTING_SEEKWINDOW_MS = 4;
constexpr int SETTING_NOMINAL_INPUT_SEQUENCE = 6;
constexpr int SETTING_NOMINAL_OUTPUT_SEQUENCE = 7;

bool AudioDeviceListed(const std::string& name) {
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* listed = SDL_GetAudioDeviceName(i, 0); listed && name == listed) return true;
    return false;
}

}  // namespace

int audio_open(TFFBasePlayer* player, TVideoState* is, std::int64_t wanted_channel_layout, int wanted_nb_channels,
               int wanted_sample_rate, TAudioParams* audio_hw_params) {
    if (const char* env = SDL_getenv("SDL_AUDIO_CHANNELS")) {
        wanted_nb_channels = std::atoi(env);
        wanted_channel_layout = defaultLayout(wanted_nb_channels);
    }
    if (!wanted_channel_layout || wanted_nb_channels != layoutChannels(wanted_channel_layout)) {
        wanted_channel_layout = defaultLayout(wanted_nb_channels);
        wanted_channel_layout &= ~static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO_DOWNMIX);
    }
    wanted_nb_channels = layoutChannels(wanted_channel_layout);
    if (wanted_sample_rate <= 0 || (wanted_nb_channels & 0xFF) == 0) {
        player->Log(llError, "Invalid sample rate or channel count!");
        return -1;
    }
    int next_sample_rate_idx = static_cast<int>(std::size(kNextSampleRates)) - 1;
    while (next_sample_rate_idx && kNextSampleRates[next_sample_rate_idx] >= wanted_sample_rate)
        next_sample_rate_idx--;

    SDL_AudioSpec wanted_spec{};
    SDL_AudioSpec spec{};
    wanted_spec.channels = static_cast<Uint8>(wanted_nb_channels);
    wanted_spec.freq = wanted_sample_rate;
    wanted_spec.format = AUDIO_S16SYS;
    wanted_spec.silence = 0;
    wanted_spec.samples = static_cast<Uint16>(std::max(
        SDL_AUDIO_MIN_BUFFER_SIZE,
        2 << floorLog2(static_cast<unsigned>(wanted_spec.freq / SDL_AUDIO_MAX_CALLBACKS_PER_SEC))));
    wanted_spec.callback = sdl_audio_callback;
    wanted_spec.userdata = is;

    const char* device = player->FAudioDevice.empty() ? nullptr : player->FAudioDevice.c_str();
    if (device && !AudioDeviceListed(player->FAudioDevice)) {
        // A device saved earlier may be gone (unplugged, renamed): play on
        // the default one rather than not at all.
        player->Log(llWarning, "Audio device \"%s\" not found, using the default device", device);
        player->FAudioDevice.clear();
        device = nullptr;
    }
    SDL_AudioDeviceID id;
    while (!(id = SDL_OpenAudioDevice(device, 0, &wanted_spec, &spec,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE))) {
        player->Log(llWarning, "SDL_OpenAudio (%d channels, %d Hz): %s", wanted_spec.channels, wanted_spec.freq,
                    SDL_GetError());
        wanted_spec.channels = static_cast<Uint8>(kNextNbChannels[std::min(7, static_cast<int>(wanted_spec.channels))]);
        if (!wanted_spec.channels) {
            wanted_spec.freq = kNextSampleRates[next_sample_rate_idx];
            if (next_sample_rate_idx > 0) next_sample_rate_idx--;
            wanted_spec.channels = static_cast<Uint8>(wanted_nb_channels);
            if (!wanted_spec.freq) {
                player->Log(llError, "No more combinations to try, audio open failed");
                return -1;
            }
        }
        wanted_channel_layout = defaultLayout(wanted_spec.channels);
    }
    if (spec.format != AUDIO_S16SYS) {
        player->Log(llError, "SDL advised audio format %d is not supported!", spec.format);
        SDL_CloseAudioDevice(id);
        return -1;
    }
    if (spec.channels != wanted_spec.channels) {
        wanted_channel_layout = defaultLayout(spec.channels);
        if (!wanted_channel_layout) {
            player->Log(llError, "SDL advised channel count %d is not supported!", spec.channels);
            SDL_CloseAudioDevice(id);
            return -1;
        }
    }

    audio_hw_params->fmt = AV_SAMPLE_FMT_S16;
    audio_hw_params->freq = spec.freq;
    audio_hw_params->channel_layout = wanted_channel_layout;
    audio_hw_params->channels = spec.channels;
    audio_hw_params->frame_size =
        av_samples_get_buffer_size(nullptr, audio_hw_params->channels, 1, audio_hw_params->fmt, 1);
    audio_hw_params->bytes_per_sec =
        av_samples_get_buffer_size(nullptr, audio_hw_params->channels, audio_hw_params->freq, audio_hw_params->fmt, 1);
    if (audio_hw_params->bytes_per_sec <= 0 || audio_hw_params->frame_size <= 0) {
        player->Log(llError, "av_samples_get_buffer_size failed");
        SDL_CloseAudioDevice(id);
        return -1;
    }
    if (spec.channels != wanted_nb_channels)
        player->Log(llInfo, "Audio channels changed from %d to %d (SDL advised)", wanted_nb_channels, spec.channels);
    if (spec.freq != wanted_sample_rate)
        player->Log(llInfo, "Audio sample rate changed from %d to %d (SDL advised)", wanted_sample_rate, spec.freq);
    player->FAudioDeviceID = id;
    // SDL's disk and dummy drivers write out (or drop) each buffer as soon
    // as it is filled and then wait for its duration, so no earlier buffer
    // is still playing when the callback runs; real devices play one
    // buffer while the next is filled.
    const char* driver = SDL_GetCurrentAudioDriver();
    is->audio_hw_buf_count =
        driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0) ? 1 : 2;
    if (player->FAudioDevice.empty() && SDL_GetNumAudioDevices(0) > 0) {
        if (const char* name = SDL_GetAudioDeviceName(0, 0)) player->FAudioDevice = name;
    }
    player->Log(llInfo, "Current audio device [SDL audio id %d]: %s", static_cast<int>(id),
                player->FAudioDevice.c_str());
    return static_cast<int>(spec.size);
}

namespace {

// One sample frame through the resampler and SoundTouch. AVERROR(EAGAIN)
// when SoundTouch took the samples in but has nothing ready yet.
int decodeOneFrame(TVideoState* is, double* audio_time, TFFBasePlayer* player) {
    if ((is->paused && is->seek_paused != 1) || is->audioq.abort_request) return -1;
    if (is->audio_tgt.bytes_per_sec <= 0) return -1;
    if (is->seek_paused == 1 && !is->video_st) is->seek_paused = 2;

    TFFFrame* af;
    do {
        while (frame_queue_nb_remaining(&is->sampq) == 0) {
            // Nothing more will come: the readable peek below reports the end.
            if (is->audioq.eof) break;
            const std::int64_t waited = av_gettime_relative() - player->Faudio_callback_time;
            if (waited > 1000000LL * is->audio_hw_buf_size / is->audio_tgt.bytes_per_sec / 2) return -1;
            av_usleep(1000);
        }
        if (!(af = frame_queue_peek_readable(&is->sampq)))
            return is->audioq.abort_request ? -1 : AVERROR_EOF;
        frame_queue_next(&is->sampq);
    } while (af->serial != is->audioq.serial);

    const AVFrame* frame = af->frame;
    const int channels = frame->ch_layout.nb_channels;
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    if (frame->sample_rate <= 0 || channels <= 0 || frame->nb_samples <= 0) return -1;  // nothing playable
    const int data_size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, fmt, 1);
    std::int64_t dec_channel_layout = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE &&
                                              layoutChannels(static_cast<std::int64_t>(frame->ch_layout.u.mask)) ==
                                                  channels
                                          ? static_cast<std::int64_t>(frame->ch_layout.u.mask)
                                          : defaultLayout(channels);

    const bool usable = SoundTouchUsable(player, is);
    int wanted_nb_samples;
    if (externalAtOtherSpeed(is))
        wanted_nb_samples = usable ? frame->nb_samples
                                   : static_cast<int>(std::nearbyint(frame->nb_samples / is->extclk.speed.load()));
    else
        wanted_nb_samples = synchronize_audio(is, frame->nb_samples);

    if (fmt != is->audio_src.fmt || dec_channel_layout != is->audio_src.channel_layout ||
        frame->sample_rate != is->audio_src.freq || (wanted_nb_samples != frame->nb_samples && !is->swr_ctx)) {
        swr_free(&is->swr_ctx);
        AVChannelLayout in = toLayout(dec_channel_layout, channels);
        AVChannelLayout out = toLayout(is->audio_tgt.channel_layout, is->audio_tgt.channels);
        int ret = swr_alloc_set_opts2(&is->swr_ctx, &out, is->audio_tgt.fmt, is->audio_tgt.freq, &in, fmt,
                                      frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (ret < 0 || !is->swr_ctx || swr_init(is->swr_ctx) < 0) {
            player->Log(llError,
                        "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                        "channels!",
                        frame->sample_rate, av_get_sample_fmt_name(fmt), channels, is->audio_tgt.freq,
                        av_get_sample_fmt_name(is->audio_tgt.fmt), is->audio_tgt.channels);
            swr_free(&is->swr_ctx);
            return -1;
        }
        is->audio_src.channel_layout = dec_channel_layout;
        is->audio_src.channels = channels;
        is->audio_src.freq = frame->sample_rate;
        is->audio_src.fmt = fmt;
    }

    int resampled_data_size;
    if (is->swr_ctx) {
        const std::uint8_t** in = const_cast<const std::uint8_t**>(frame->extended_data);
        const std::int64_t out_count64 =
            static_cast<std::int64_t>(wanted_nb_samples) * is->audio_tgt.freq / frame->sample_rate + 256;
        const int out_count = static_cast<int>(std::min<std::int64_t>(out_count64, INT32_MAX / 64));
        const int out_size = av_samples_get_buffer_size(nullptr, is->audio_tgt.channels, out_count, is->audio_tgt.fmt, 0);
        if (out_size < 0) {
            player->Log(llError, "av_samples_get_buffer_size() failed");
            return -1;
        }
        if (wanted_nb_samples != frame->nb_samples) {
            if (swr_set_compensation(is->swr_ctx,
                                     (wanted_nb_samples - frame->nb_samples) * is->audio_tgt.freq / frame->sample_rate,
                                     wanted_nb_samples * is->audio_tgt.freq / frame->sample_rate) < 0) {
                player->Log(llError, "swr_set_compensation() failed");
                return -1;
            }
        }
        av_fast_malloc(&is->audio_buf1, &is->audio_buf1_size, static_cast<std::size_t>(out_size));
        if (!is->audio_buf1) {
            player->Log(llError, "av_fast_malloc() failed");
            return AVERROR(ENOMEM);
        }
        std::uint8_t* out = is->audio_buf1;
        const int len2 = swr_convert(is->swr_ctx, &out, out_count, in, frame->nb_samples);
        if (len2 < 0) {
            player->Log(llError, "swr_convert() failed");
            return -1;
        }
        if (len2 == out_count) {
            player->Log(llWarning, "audio buffer is probably too small");
            if (swr_init(is->swr_ctx) < 0) swr_free(&is->swr_ctx);
        }
        is->audio_buf = is->audio_buf1;
        resampled_data_size = len2 * is->audio_tgt.channels * av_get_bytes_per_sample(is->audio_tgt.fmt);
    } else {
        is->audio_buf = frame->data[0];
        resampled_data_size = data_size;
    }

    const bool atOtherSpeed = externalAtOtherSpeed(is);
    // Samples of an earlier generation (before a seek), or held while the
    // tempo went back to 1, are never played.
    if (is->soundtouch && (af->serial != is->st_serial || !((atOtherSpeed || is->audio_pitch != 1.0f) && usable))) {
        if (is->st_held > 0) soundtouch_clear(is->soundtouch);
        is->st_held = 0;
    }
    is->st_serial = af->serial;
    is->st_lead = 0;
    is->audio_buf_tempo = atOtherSpeed && !usable ? is->extclk.speed.load() : 1.0;
    if ((atOtherSpeed || is->audio_pitch != 1.0f) && usable) {
        if (is->audio_tgt.fmt != AV_SAMPLE_FMT_S16) {
            player->Log(llError, "Invalidate audio format for changing playback speed and/or audio pitch.");
            return -1;
        }
        if (!is->soundtouch) {
            if (!(is->soundtouch = soundtouch_createInstance())) {
                player->Log(llError, "soundtouch_createInstance() failed");
                return AVERROR(ENOMEM);
            }
            // Short sequences, as suit speech: the stretched sound keeps
            // closer to the time it stands for (each sequence plays a stretch
            // of input at its own pace, so a sound is heard up to a sequence
            // early or late), and the time-stretcher holds back less.
            soundtouch_setSetting(is->soundtouch, SETTING_SEQUENCE_MS, 40);
            soundtouch_setSetting(is->soundtouch, SETTING_SEEKWINDOW_MS, 15);
            soundtouch_setChannels(is->soundtouch, static_cast<unsigned>(is->audio_tgt.channels));
            is->st_channels = is->audio_tgt.channels;
            soundtouch_setSampleRate(is->soundtouch, static_cast<unsigned>(is->audio_tgt.freq));
            is->st_sample_rate = is->audio_tgt.freq;
            if (get_master_sync_type(is) == stExternal) {
                is->st_tempo = is->extclk.speed;
                soundtouch_setTempo(is->soundtouch, static_cast<float>(is->st_tempo));
            } else {
                is->st_tempo = 1.0;
            }
            is->st_pitch = is->audio_pitch;
            soundtouch_setPitch(is->soundtouch, is->st_pitch);
        } else {
            if (is->st_channels != is->audio_tgt.channels) {
                is->st_channels = is->audio_tgt.channels;
                soundtouch_setChannels(is->soundtouch, static_cast<unsigned>(is->st_channels));
            }
            if (is->st_sample_rate != is->audio_tgt.freq) {
                is->st_sample_rate = is->audio_tgt.freq;
                soundtouch_setSampleRate(is->soundtouch, static_cast<unsigned>(is->st_sample_rate));
            }
            if (is->st_pitch != is->audio_pitch) {
                is->st_pitch = is->audio_pitch;
                soundtouch_setPitch(is->soundtouch, is->st_pitch);
            }
            const double tempo = get_master_sync_type(is) == stExternal ? is->extclk.speed.load() : 1.0;
            if (is->st_tempo != tempo) {
                is->st_tempo = tempo;
                soundtouch_setTempo(is->soundtouch, static_cast<float>(tempo));
            }
        }
        const int frameBytes = is->st_channels * 2;
        const unsigned fed = static_cast<unsigned>(resampled_data_size / frameBytes);
        // Fed a slice at a time: slowed down far, SoundTouch works out
        // hundreds of output samples for each one taken in, all inside the
        // call, so a whole frame at once keeps the audio callback (and the
        // close of the device that waits for it) for many seconds. A close
        // ends the feeding at the next slice.
        constexpr unsigned SliceFrames = 16;
        const auto* samples = reinterpret_cast<const short*>(is->audio_buf);
        for (unsigned done = 0; done < fed;) {
            if (is->audioq.abort_request) return -1;
            const unsigned slice = std::min(SliceFrames, fed - done);
            soundtouch_putSamples_i16(is->soundtouch, samples + static_cast<std::size_t>(done) * is->st_channels,
                                      slice);
            done += slice;
        }
        is->st_held += static_cast<double>(fed) / is->st_sample_rate;
        // Everything SoundTouch has ready is played now: leaving some behind
        // would let the sound fall further behind the picture block by block.
        const unsigned ready = soundtouch_numSamples(is->soundtouch);
        if (!ready) return AVERROR(EAGAIN);
        av_fast_malloc(&is->audio_buf2, &is->audio_buf2_size, static_cast<std::size_t>(ready) * frameBytes);
        if (!is->audio_buf2) {
            player->Log(llError, "av_fast_malloc() failed");
            return AVERROR(ENOMEM);
        }
        const unsigned received =
            soundtouch_receiveSamples_i16(is->soundtouch, reinterpret_cast<short*>(is->audio_buf2), ready);
        if (!received) return AVERROR(EAGAIN);
        // Each sample given out stands for st_tempo samples taken in.
        is->st_held = std::max(0.0, is->st_held - received * is->st_tempo / is->st_sample_rate);
        is->audio_buf_tempo = is->st_tempo;
        // Where the sounds given out stand against the count above. Slowed
        // down, every stretch of input is played more than once and a sound
        // is heard where it first comes out, up to the surplus of an output
        // sequence over the input it takes ahead of the count; sped up, half
        // that shortfall behind it.
        const int inSeq = soundtouch_getSetting(is->soundtouch, SETTING_NOMINAL_INPUT_SEQUENCE);
        const int outSeq = soundtouch_getSetting(is->soundtouch, SETTING_NOMINAL_OUTPUT_SEQUENCE);
        const double surplus = static_cast<double>(outSeq - inSeq);
        is->st_lead = (surplus > 0 ? surplus : surplus / 2) / is->st_sample_rate;
        resampled_data_size = static_cast<int>(received) * frameBytes;
        is->audio_buf = is->audio_buf2;
    }

    is->audio_clock = std::isnan(af->pts) ? NAN : af->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    is->audio_clock_serial = af->serial;
    is->audio_frame_available = 1;
    if (audio_time) *audio_time = is->audio_clock;
    return resampled_data_size;
}

}  // namespace

int audio_decode_frame(TVideoState* is, double* audio_time, TFFBasePlayer* player) {
    // While SoundTouch gathers enough input for its next output block, feed
    // it the following frames rather than play a gap of silence.
    int ret;
    while ((ret = decodeOneFrame(is, audio_time, player)) == AVERROR(EAGAIN)) {
    }
    return ret;
}

void sdl_audio_callback(void* opaque, Uint8* stream, int len) {
    auto* is = static_cast<TVideoState*>(opaque);
    TFFBasePlayer* player = is->Owner;
    player->Faudio_callback_time = av_gettime_relative();

    while (len > 0) {
        if (is->audio_buf_index >= static_cast<int>(is->audio_buf_size)) {
            double audio_time = NAN;
            const int audio_size = audio_decode_frame(is, &audio_time, player);
            is->audio_last_result = audio_size;
            if (is->audioq.abort_request) {
                // Closing: the rest of this block is silence, never whatever
                // the buffer held before.
                std::memset(stream, 0, static_cast<std::size_t>(len));
                return;
            }
            if (audio_size < 0) {
                is->audio_buf = nullptr;
                is->audio_buf_size = static_cast<unsigned>(SDL_AUDIO_MIN_BUFFER_SIZE / is->audio_tgt.frame_size *
                                                           is->audio_tgt.frame_size);
            } else {
                player->AudioHook(is->audio_buf, audio_size, audio_time);
                if (is->show_mode != smVideo)
                    update_sample_display(is, reinterpret_cast<const std::int16_t*>(is->audio_buf), audio_size);
                is->audio_buf_size = static_cast<unsigned>(audio_size);
            }
            is->audio_buf_index = 0;
        }
        const int len1 = std::min(len, static_cast<int>(is->audio_buf_size) - is->audio_buf_index);
        const bool mute = player->FMute;
        const int volume = player->FAudioVolume;
        if (!mute && is->audio_buf && volume == SDL_MIX_MAXVOLUME) {
            std::memcpy(stream, is->audio_buf + is->audio_buf_index, static_cast<std::size_t>(len1));
        } else {
            std::memset(stream, 0, static_cast<std::size_t>(len1));
            if (!mute && is->audio_buf)
                SDL_MixAudioFormat(stream, is->audio_buf + is->audio_buf_index, AUDIO_S16SYS,
                                   static_cast<Uint32>(len1), volume);
        }
        len -= len1;
        stream += len1;
        is->audio_buf_index += len1;
    }
    is->audio_write_buf_size = static_cast<int>(is->audio_buf_size) - is->audio_buf_index;
    if (!std::isnan(is->audio_clock) && is->audio_last_result != AVERROR_EOF) {
        // What is heard now: the end of the last frame decoded, less what
        // the time-stretcher still holds and what waits in our buffer and
        // the device's, the latter played at the stretched tempo.
        const double buffered =
            static_cast<double>(is->audio_hw_buf_count * is->audio_hw_buf_size + is->audio_write_buf_size) /
                                is->audio_tgt.bytes_per_sec * is->audio_buf_tempo;
        const double time = player->Faudio_callback_time / 1000000.0;
        const double heard = is->audio_clock - is->st_held + is->st_lead - buffered;
        set_clock_at(&is->audclk, heard, is->audio_clock_serial, time);
        sync_clock_to_slave(&is->extclk, &is->audclk);
        // The sound starts later than the first picture (the device and the
        // time-stretcher fill first): once per generation the external
        // clock takes the sound's time, so that the pictures wait for it.
        // Away from 1x it follows the sound all along, as a player whose
        // master is the sound does: the stretched sound comes in bursts and
        // the device keeps its own pace, and a clock left to run on its own
        // would leave the pictures ahead of or behind what is heard.
        if (get_master_sync_type(is) == stExternal &&
            (is->audio_buf_tempo != 1.0 || is->extclk_aligned_serial != is->audio_clock_serial)) {
            if (is->extclk_aligned_serial != is->audio_clock_serial) is->frame_timer_realign = 1;
            is->extclk_aligned_serial = is->audio_clock_serial;
            set_clock_at(&is->extclk, heard, is->extclk.serial, time);
        }
    }
}

}  // namespace orivant::media
