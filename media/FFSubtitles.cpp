// Bitmap subtitles: the decoder thread that queues them, their upload into
// a transparent texture the size of the subtitle's canvas, drawn over the
// picture's rectangle, and dropping them once their time is over.

#include "FFPlay.h"

#include "FFDecoder.h"
#include "FFFrameQueue.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFScreen.h"
#include "FFVideoState.h"

#include <algorithm>
#include <cstring>

namespace orivant::media {

namespace {

// A subtitle canvas larger than this is not believed: the picture's size is
// taken instead, so that a hostile stream cannot ask for a huge texture.
constexpr int kMaxSubtitleCanvas = 4096;

double StartOf(const TFFFrame* sp) { return sp->pts + sp->sub.start_display_time / 1000.0; }
double EndOf(const TFFFrame* sp) { return sp->pts + sp->sub.end_display_time / 1000.0; }

}  // namespace

void TCustomPlayer::SubtitleThread(TVideoState* is) {
    for (;;) {
        TFFFrame* sp = frame_queue_peek_writable(&is->subpq);
        if (!sp) return;  // the queue was aborted
        const int got = decoder_decode_frame(&is->subdec, nullptr, &sp->sub, is, this);
        if (got < 0) return;
        if (got == 0) continue;
        if (sp->sub.format != 0) {
            // Text subtitles are not drawn.
            avsubtitle_free(&sp->sub);
            continue;
        }
        sp->pts = sp->sub.pts != AV_NOPTS_VALUE ? sp->sub.pts / static_cast<double>(AV_TIME_BASE) : 0;
        sp->serial = is->subdec.pkt_serial;
        sp->width = is->subdec.avctx->width;
        sp->height = is->subdec.avctx->height;
        sp->uploaded = 0;
        frame_queue_push(&is->subpq);
    }
}

SDL_Texture* TCustomPlayer::PrepareSubtitle(TVideoState* is, TFFFrame* vp) {
    if (!is->subtitle_st || frame_queue_nb_remaining(&is->subpq) == 0) return nullptr;
    TFFFrame* sp = frame_queue_peek(&is->subpq);
    if (!(vp->pts >= StartOf(sp))) return nullptr;  // also without a picture time
    // A renderer made again (the panel changed size) took the texture along.
    if (sp->uploaded && FScreen->SubTexture) return FScreen->SubTexture;

    if (sp->width <= 0 || sp->height <= 0 || sp->width > kMaxSubtitleCanvas || sp->height > kMaxSubtitleCanvas) {
        sp->width = vp->width;
        sp->height = vp->height;
    }
    if (!ReallocTexture(FScreen->SubTexture, SDL_PIXELFORMAT_ARGB8888, sp->width, sp->height, SDL_BLENDMODE_BLEND))
        return nullptr;
    // Only this subtitle shows: whatever the texture held before goes.
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(FScreen->SubTexture, nullptr, reinterpret_cast<void**>(&pixels), &pitch) != 0) return nullptr;
    for (int y = 0; y < sp->height; ++y) std::memset(pixels + static_cast<std::ptrdiff_t>(y) * pitch, 0, 4 * sp->width);
    SDL_UnlockTexture(FScreen->SubTexture);

    for (unsigned i = 0; i < sp->sub.num_rects; ++i) {
        AVSubtitleRect* r = sp->sub.rects[i];
        if (!r || r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1] || r->linesize[0] <= 0) continue;
        // Keep the rectangle inside the canvas; the bitmap's top-left part
        // is what stays.
        r->x = std::clamp(r->x, 0, sp->width);
        r->y = std::clamp(r->y, 0, sp->height);
        r->w = std::clamp(r->w, 0, std::min(sp->width - r->x, r->linesize[0]));
        r->h = std::clamp(r->h, 0, sp->height - r->y);
        if (r->w == 0 || r->h == 0) continue;
        Fsub_convert_ctx = sws_getCachedContext(Fsub_convert_ctx, r->w, r->h, AV_PIX_FMT_PAL8, r->w, r->h,
                                                AV_PIX_FMT_BGRA, 0, nullptr, nullptr, nullptr);
        if (!Fsub_convert_ctx) {
            Log(llFatal, "Cannot initialize the conversion context");
            return nullptr;
        }
        const SDL_Rect area{r->x, r->y, r->w, r->h};
        std::uint8_t* dst[4] = {};
        int dstPitch[4] = {};
        if (SDL_LockTexture(FScreen->SubTexture, &area, reinterpret_cast<void**>(dst), dstPitch) != 0) continue;
        sws_scale(Fsub_convert_ctx, r->data, r->linesize, 0, r->h, dst, dstPitch);
        SDL_UnlockTexture(FScreen->SubTexture);
    }
    sp->uploaded = 1;
    return FScreen->SubTexture;
}

void TCustomPlayer::ExpireSubtitles(TVideoState* is) {
    if (!is->subtitle_st) return;
    while (frame_queue_nb_remaining(&is->subpq) > 0) {
        TFFFrame* sp = frame_queue_peek(&is->subpq);
        TFFFrame* next = frame_queue_nb_remaining(&is->subpq) > 1 ? frame_queue_peek_next(&is->subpq) : nullptr;
        const double now = is->vidclk.pts;
        if (sp->serial != is->subtitleq.serial || now > EndOf(sp) || (next && now > StartOf(next)))
            frame_queue_next(&is->subpq);
        else
            break;
    }
}

}  // namespace orivant::media
