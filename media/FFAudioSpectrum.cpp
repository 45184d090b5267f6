// The spectrum of the sound: each refresh transforms the latest samples of
// up to two channels and paints one column of the panel, low frequencies at
// the bottom, moving right and wrapping, so the panel scrolls like a
// spectrogram. The first channel sets red, the second green.

#include "FFPlay.h"

#include "FFLoad.h"
#include "FFScreen.h"
#include "FFVideoState.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace orivant::media {

void TVideoState::TRDFTEnd::operator()(RDFTContext* c) const { av_rdft_end(c); }

namespace {

// Blanks a freshly made texture so that columns not yet drawn stay black.
void ClearTexture(SDL_Texture* texture, int height) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    auto* rows = static_cast<std::uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) std::memset(rows + std::size_t(y) * pitch, 0, pitch);
    SDL_UnlockTexture(texture);
}

}  // namespace

void TCustomPlayer::DisplaySpectrum(TVideoState* is, SDL_Renderer* renderer, std::span<const std::int16_t> samples,
                                    int channels, int bits) {
    const int width = is->width, height = is->height;
    SDL_Texture*& texture = FScreen->VisTexture;
    int oldW = 0, oldH = 0;
    const bool fresh = !texture || SDL_QueryTexture(texture, nullptr, nullptr, &oldW, &oldH) != 0 || oldW != width ||
                       oldH != height;
    if (!ReallocTexture(texture, SDL_PIXELFORMAT_ARGB8888, width, height, SDL_BLENDMODE_NONE)) return;
    if (fresh) {
        ClearTexture(texture, height);
        is->xpos = 0;
    }
    const int nb_freq = 1 << (bits - 1);
    if (bits != is->rdft_bits) {
        is->rdft.reset(av_rdft_init(bits, DFT_R2C));
        is->rdft_bits = bits;
        // Room to start the blocks on a 64-byte boundary: the transform's
        // vector code reads them aligned.
        is->rdft_data.assign(static_cast<std::size_t>(nb_freq) * 4 + 16, 0.0f);
    }
    if (!is->rdft) {
        Log(llError, "Failed to allocate buffers for RDFT, switching to waves display");
        is->rdft_bits = 0;
        is->show_mode = smWaves;
        return;
    }
    const int shown = std::min(channels, 2);
    float* data[2] = {};
    float* const base = is->rdft_data.data();
    float* const aligned = base + (64 - reinterpret_cast<std::uintptr_t>(base) % 64) % 64 / sizeof(float);
    for (int ch = 0; ch < shown; ++ch) {
        data[ch] = aligned + std::size_t(2) * nb_freq * ch;
        // A (1 - x^2) window over the block keeps its edges from smearing.
        for (int x = 0; x < 2 * nb_freq; ++x) {
            const double w = (x - nb_freq) * (1.0 / nb_freq);
            data[ch][x] = static_cast<float>(samples[std::size_t(x) * channels + ch] * (1.0 - w * w));
        }
        av_rdft_calc(is->rdft.get(), data[ch]);
    }
    if (is->xpos >= width) is->xpos = 0;
    const SDL_Rect column{is->xpos, 0, 1, height};
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, &column, &locked, &pitch) == 0) {
        const double scale = 1 / std::sqrt(double(nb_freq));
        auto level = [&](const float* d, int y) {
            return std::min(static_cast<int>(std::sqrt(scale * std::hypot(d[2 * y], d[2 * y + 1]))), 255);
        };
        for (int y = 0; y < height; ++y) {
            const int a = level(data[0], y);
            const int b = shown == 2 ? level(data[1], y) : a;
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) +
                                                         std::size_t(height - 1 - y) * pitch);
            *row = 0xff000000u | std::uint32_t(a << 16) | std::uint32_t(b << 8) | std::uint32_t((a + b) >> 1);
        }
        SDL_UnlockTexture(texture);
    }
    const SDL_Rect area{is->xleft, is->ytop, width, height};
    SDL_RenderCopy(renderer, texture, nullptr, &area);
    if (!is->paused && ++is->xpos >= width) is->xpos = 0;
}

void TCustomPlayer::SetShowMode(TShowMode AMode) {
    FShowMode = AMode;
    std::lock_guard guard(FRecordLock);
    TVideoState* is = FVideoState;
    if (!is) return;
    // The default shows the picture when there is one, else the waves.
    const TShowMode mode = AMode != smDefault ? AMode : is->video_st ? smVideo : smWaves;
    if (is->show_mode == mode) return;
    is->show_mode = mode;
    is->force_refresh = 1;
}

}  // namespace orivant::media
