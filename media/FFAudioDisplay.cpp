// Showing the sound when there is no picture to show: the waveform of each
// channel in its own band, redrawn a few dozen times a second and started
// where the wave rises through zero, so that a steady tone stands still (the
// spectrum, drawn from the same samples, is in FFAudioSpectrum.cpp).

#include "FFPlay.h"

#include "FFLoad.h"
#include "FFScreen.h"
#include "FFVideoState.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace orivant::media {

namespace {

int compute_mod(int a, int b) { return a < 0 ? a % b + b : a % b; }

}  // namespace

bool TCustomPlayer::RefreshAudioDisplay(TVideoState* is, double& remaining, std::unique_lock<std::mutex>& ADataLock) {
    const double time = av_gettime_relative() / 1000000.0;
    const double speed = Frdftspeed > 0 ? Frdftspeed : 0.02;
    if (is->force_refresh || is->last_vis_time + speed < time) {
        if (!DisplayVideo(is, ADataLock)) return false;
        is->last_vis_time = time;
    }
    remaining = std::min(remaining, is->last_vis_time + speed - time);
    return true;
}

void TCustomPlayer::DisplayAudio(TVideoState* is, SDL_Renderer* renderer) {
    const int channels = std::clamp(is->audio_tgt.channels, 1, 8);
    const int width = is->width, height = is->height;
    const TShowMode mode = is->show_mode;
    if (width <= 0 || height < 5 || mode == smNone) return;
    // The spectrum analyses 2^bits samples, at least twice the rows shown.
    int bits = 1;
    while ((1 << bits) < 2 * height) ++bits;
    const int shown = mode == smWaves ? width : 1 << bits;
    // The samples to draw, copied out while the audio callback is held off.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(shown) * channels);
    {
        std::lock_guard sampleLock(is->sample_lock);
        int i_start = is->last_i_start;
        if (!is->paused) {
            // Back from the newest sample by what the device has not played
            // yet (what waits in our buffer and the block it was last given,
            // less what it played since), then look for a rising zero
            // crossing near there, so that the waves line up with the sound.
            const int frameBytes = channels * static_cast<int>(sizeof(std::int16_t));
            int delay = (is->audio_write_buf_size + is->audio_hw_buf_size) / frameBytes;
            const std::int64_t callback = Faudio_callback_time;
            if (callback) delay -= static_cast<int>((av_gettime_relative() - callback) * is->audio_tgt.freq / 1000000);
            delay += 2 * shown;
            if (delay < shown) delay = shown;
            int x = compute_mod(is->sample_array_index - delay * channels, SAMPLE_ARRAY_SIZE);
            i_start = x;
            int best = INT_MIN;
            for (int i = 0; mode == smWaves && i < 1000; i += channels) {
                const int idx = (SAMPLE_ARRAY_SIZE + x - i) % SAMPLE_ARRAY_SIZE;
                const int a = is->sample_array[idx];
                const int b = is->sample_array[(idx + 4 * channels) % SAMPLE_ARRAY_SIZE];
                const int c = is->sample_array[(idx + 5 * channels) % SAMPLE_ARRAY_SIZE];
                const int d = is->sample_array[(idx + 9 * channels) % SAMPLE_ARRAY_SIZE];
                const int score = a - d;
                if (best < score && (b ^ c) < 0) {
                    best = score;
                    i_start = idx;
                }
            }
            is->last_i_start = i_start;
        }
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = is->sample_array[(static_cast<std::size_t>(i_start) + k) % SAMPLE_ARRAY_SIZE];
    }
    if (mode == smRDFT) {
        DisplaySpectrum(is, renderer, samples, channels, bits);
        return;
    }
    SetDrawColor(renderer, FWaveColor);
    const int h = height / channels;
    const int h2 = h * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
        const int y1 = is->ytop + ch * h + h / 2;
        for (int x = 0; x < width; ++x) {
            int y = samples[static_cast<std::size_t>(x) * channels + ch] * h2 >> 15;
            int ys = y1;
            if (y < 0) {
                y = -y;
                ys = y1 - y;
            }
            const SDL_Rect r{is->xleft + x, ys, 1, y};
            if (y > 0) SDL_RenderFillRect(renderer, &r);
        }
    }
    // Lines between the channels' bands.
    SetDrawColor(renderer, FLineColor);
    for (int ch = 1; ch < channels; ++ch) {
        const SDL_Rect r{is->xleft, is->ytop + ch * h, width, 1};
        SDL_RenderFillRect(renderer, &r);
    }
}

}  // namespace orivant::media
