// The video output: when each decoded picture is shown (the refresh), and
// drawing it into the host's picture through SDL's software renderer.

#include "FFPlay.h"

#include "FFClock.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFScreen.h"
#include "FFSync.h"
#include "FFVideoCalls.h"
#include "FFVideoState.h"

#include <cmath>
#include <cstring>

namespace orivant::media {

namespace {

struct TTextureFormatEntry {
    AVPixelFormat format;
    Uint32 texture_fmt;
};

// The library's pixel formats SDL can take as they are. The library's
// 32-bit names depend on the byte order (AV_PIX_FMT_RGB32 is BGRA in memory
// on little-endian machines), SDL's packed names do too, so the pairs hold
// on both.
const TTextureFormatEntry sdl_texture_format_map[] = {
    {AV_PIX_FMT_RGB8, SDL_PIXELFORMAT_RGB332},
    {AV_PIX_FMT_RGB444, SDL_PIXELFORMAT_RGB444},
    {AV_PIX_FMT_RGB555, SDL_PIXELFORMAT_RGB555},
    {AV_PIX_FMT_BGR555, SDL_PIXELFORMAT_BGR555},
    {AV_PIX_FMT_RGB565, SDL_PIXELFORMAT_RGB565},
    {AV_PIX_FMT_BGR565, SDL_PIXELFORMAT_BGR565},
    {AV_PIX_FMT_RGB24, SDL_PIXELFORMAT_RGB24},
    {AV_PIX_FMT_BGR24, SDL_PIXELFORMAT_BGR24},
    {AV_PIX_FMT_0RGB32, SDL_PIXELFORMAT_RGB888},
    {AV_PIX_FMT_0BGR32, SDL_PIXELFORMAT_BGR888},
    {AV_PIX_FMT_NE(RGB0, 0BGR), SDL_PIXELFORMAT_RGBX8888},
    {AV_PIX_FMT_NE(BGR0, 0RGB), SDL_PIXELFORMAT_BGRX8888},
    {AV_PIX_FMT_RGB32, SDL_PIXELFORMAT_ARGB8888},
    {AV_PIX_FMT_RGB32_1, SDL_PIXELFORMAT_RGBA8888},
    {AV_PIX_FMT_BGR32, SDL_PIXELFORMAT_ABGR8888},
    {AV_PIX_FMT_BGR32_1, SDL_PIXELFORMAT_BGRA8888},
    {AV_PIX_FMT_YUV420P, SDL_PIXELFORMAT_IYUV},
    {AV_PIX_FMT_YUYV422, SDL_PIXELFORMAT_YUY2},
    {AV_PIX_FMT_UYVY422, SDL_PIXELFORMAT_UYVY},
};

Uint32 TextureFormatOf(int format) {
    for (const auto& e : sdl_texture_format_map)
        if (e.format == format) return e.texture_fmt;
    return SDL_PIXELFORMAT_UNKNOWN;
}

// The four 32-bit formats with alpha are blended; all others are copied.
SDL_BlendMode BlendModeOf(int format) {
    if (format == AV_PIX_FMT_RGB32 || format == AV_PIX_FMT_RGB32_1 || format == AV_PIX_FMT_BGR32 ||
        format == AV_PIX_FMT_BGR32_1)
        return SDL_BLENDMODE_BLEND;
    return SDL_BLENDMODE_NONE;
}

}  // namespace

void TCustomPlayer::SetDrawColor(SDL_Renderer* ARenderer, std::uint32_t AColor) {
    SDL_SetRenderDrawColor(ARenderer, static_cast<Uint8>(AColor), static_cast<Uint8>(AColor >> 8),
                           static_cast<Uint8>(AColor >> 16), 255);
}

bool TCustomPlayer::ReallocTexture(SDL_Texture*& texture, Uint32 format, int w, int h, SDL_BlendMode mode) {
    Uint32 oldFormat = 0;
    int access = 0, oldW = 0, oldH = 0;
    if (texture && SDL_QueryTexture(texture, &oldFormat, &access, &oldW, &oldH) == 0 && oldFormat == format &&
        oldW == w && oldH == h)
        return true;
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(FScreen->Renderer(), format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) return false;
    if (SDL_SetTextureBlendMode(texture, mode) < 0) return false;
    Log(llVerbose, "Created %dx%d texture with %s.", w, h, SDL_GetPixelFormatName(format));
    return true;
}

bool TCustomPlayer::UploadTexture(SDL_Texture*& tex, AVFrame* frame) {
    Uint32 format = TextureFormatOf(frame->format);
    const bool convert = format == SDL_PIXELFORMAT_UNKNOWN;
    if (convert) format = SDL_PIXELFORMAT_ARGB8888;
    if (!ReallocTexture(tex, format, frame->width, frame->height, BlendModeOf(convert ? AV_PIX_FMT_RGB32 : frame->format)))
        return false;
    if (convert) {
        return ScaleIntoTexture(tex, frame, frame->width, frame->height);
    }
    if (format == SDL_PIXELFORMAT_IYUV) {
        const int* ls = frame->linesize;
        if (ls[0] > 0 && ls[1] > 0 && ls[2] > 0)
            return SDL_UpdateYUVTexture(tex, nullptr, frame->data[0], ls[0], frame->data[1], ls[1], frame->data[2],
                                        ls[2]) == 0;
        if (ls[0] < 0 && ls[1] < 0 && ls[2] < 0) {
            const int ch = AV_CEIL_RSHIFT(frame->height, 1);
            return SDL_UpdateYUVTexture(tex, nullptr, frame->data[0] + ls[0] * (frame->height - 1), -ls[0],
                                        frame->data[1] + ls[1] * (ch - 1), -ls[1], frame->data[2] + ls[2] * (ch - 1),
                                        -ls[2]) == 0;
        }
        Log(llError, "Mixed negative and positive linesizes are not supported.");
        return false;
    }
    if (frame->linesize[0] < 0)
        return SDL_UpdateTexture(tex, nullptr, frame->data[0] + frame->linesize[0] * (frame->height - 1),
                                 -frame->linesize[0]) == 0;
    return SDL_UpdateTexture(tex, nullptr, frame->data[0], frame->linesize[0]) == 0;
}

bool TCustomPlayer::UploadScaled(SDL_Texture*& tex, AVFrame* frame, int w, int h) {
    if (!ReallocTexture(tex, SDL_PIXELFORMAT_ARGB8888, w, h, SDL_BLENDMODE_NONE)) return false;
    return ScaleIntoTexture(tex, frame, w, h);
}

bool TCustomPlayer::ScaleIntoTexture(SDL_Texture* tex, AVFrame* frame, int w, int h) {
    Fimg_convert_ctx = sws_getCachedContext(Fimg_convert_ctx, frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                            static_cast<int>(FOptions.sws_flags()), nullptr, nullptr, nullptr);
    if (!Fimg_convert_ctx) {
        Log(llFatal, "Cannot initialize the conversion context");
        return false;
    }
    std::uint8_t* pixels[4] = {};
    int pitch[4] = {};
    if (SDL_LockTexture(tex, nullptr, reinterpret_cast<void**>(pixels), pitch) != 0) return false;
    sws_scale(Fimg_convert_ctx, frame->data, frame->linesize, 0, frame->height, pixels, pitch);
    SDL_UnlockTexture(tex);
    return true;
}

bool TCustomPlayer::DisplayImage(TVideoState* is, TImageDraw& ADraw) {
    TFFFrame* vp = frame_queue_peek_last(&is->pictq);
    float aspect = FAspectRatio;
    if (aspect < 0) aspect = is->width > 0 && is->height > 0 ? static_cast<float>(is->width) / is->height : 0;
    const TDisplayRect rect =
        calculate_display_rect(is->xleft, is->ytop, is->width, is->height, vp->width, vp->height, vp->sar, aspect);
    // A picture that must change size goes through the library's scaler
    // (the way ffmpeg scales), straight to the panel's pixel format; one
    // shown at its own size goes to SDL as it is.
    const bool scaled = rect.w != vp->width || rect.h != vp->height;
    const bool firstShow = !vp->uploaded;
    if (vp->uploaded) {
        Uint32 format = 0;
        int access = 0, w = 0, h = 0;
        if (!FScreen->VidTexture || SDL_QueryTexture(FScreen->VidTexture, &format, &access, &w, &h) != 0 ||
            FUploadScaled != scaled || w != (scaled ? rect.w : vp->width) || h != (scaled ? rect.h : vp->height))
            vp->uploaded = 0;  // the panel changed size since: upload again
    }
    if (!vp->uploaded) {
        if (!(scaled ? UploadScaled(FScreen->VidTexture, vp->frame, rect.w, rect.h)
                     : UploadTexture(FScreen->VidTexture, vp->frame)))
            return false;
        vp->uploaded = 1;
        vp->flip_v = !scaled && vp->frame->linesize[0] < 0;
        FUploadScaled = scaled;
    }
    {
        std::lock_guard guard(FDisplayRectLock);
        FDisplayRect = rect;
    }
    KeepCurrentFrame(is, vp->frame, vp->pts);
    if (!std::isnan(vp->pts)) {
        const std::int64_t start = is->StartTime != AV_NOPTS_VALUE ? is->StartTime : 0;
        FLastShownPTS = std::llround(vp->pts * 1000000.0) - start;
        FLastAVOffset = is->audio_st ? vp->pts - get_clock(&is->audclk) : NAN;
    }
    // Counted only once the snapshot and its time are kept, so whoever waits
    // for a shown picture finds it there.
    if (firstShow) FFramesShown.fetch_add(1);
    ADraw.Dest = {rect.x, rect.y, rect.w, rect.h};
    ADraw.FlipV = vp->flip_v;
    ADraw.Subtitle = PrepareSubtitle(is, vp) != nullptr;
    return true;
}

void TCustomPlayer::DrawImage(SDL_Renderer* renderer, const TImageDraw& ADraw) {
    SDL_RenderCopyEx(renderer, FScreen->VidTexture, nullptr, &ADraw.Dest, 0, nullptr,
                     ADraw.FlipV ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    if (ADraw.Subtitle && FScreen->SubTexture) SDL_RenderCopy(renderer, FScreen->SubTexture, nullptr, &ADraw.Dest);
}

void TCustomPlayer::OpenVideo(TVideoState* is) {
    if (is->width > 0 && is->height > 0) return;
    // The host's size, else the video's own.
    const int sw = Fscreen_width, sh = Fscreen_height;
    is->width = sw > 0 && sh > 0 ? sw : Fdefault_width.load();
    is->height = sw > 0 && sh > 0 ? sh : Fdefault_height.load();
}

void TCustomPlayer::PrepareScreen(TVideoState* is) {
    std::lock_guard windowLock(FwindowLock);
    // An own window is made by the thread that draws on it.
    if (!FScreen || Fdisplay_disable || !FScreen->Hosted()) return;
    OpenVideo(is);
    std::lock_guard updateLock(FScreen->UpdateLock());
    if (!FScreen->Prepare(is->width, is->height) || !is->video_st) return;
    const AVCodecParameters* par = is->video_st.load()->codecpar;
    const int format = FFrameTgtFmts[0] >= 0 ? FFrameTgtFmts[0] : par->format;
    const Uint32 texture = TextureFormatOf(format);
    if (par->width > 0 && par->height > 0 && texture != SDL_PIXELFORMAT_UNKNOWN)
        ReallocTexture(FScreen->VidTexture, texture, par->width, par->height, BlendModeOf(format));
}

bool TCustomPlayer::DisplayVideo(TVideoState* is, std::unique_lock<std::mutex>& ADataLock) {
    TImageDraw draw;
    unsigned screen = 0;
    TPlayerNotifyEvent render;  // the handler as it was when the picture was made ready
    bool releaseSound = false;
    {
        std::unique_lock windowLock(FwindowLock, std::try_to_lock);
        if (!windowLock.owns_lock()) return true;
        DropRetiredScreens();
        if (!FScreen) return true;
        OpenVideo(is);
        std::lock_guard updateLock(FScreen->UpdateLock());
        TSDLVideoCalls video(FScreen->NeedsVideoLock());
        SDL_Renderer* renderer = FScreen->Prepare(is->width, is->height);
        if (!renderer) {
            SetError(FScreen->LastError());
            PostQuitEvent(is);
            return true;
        }
        SetDrawColor(renderer, FBackColor);
        SDL_RenderClear(renderer);
        if (is->video_st && (!is->audio_st || is->show_mode == smVideo)) {
            if (DisplayImage(is, draw)) {
                // The sound held for the first picture starts with it, once
                // it is counted: a sound block never comes before the count
                // of pictures shown.
                releaseSound = true;
                render = OnVideoRender;
                if (!render) DrawImage(renderer, draw);
            }
        } else {
            if (is->audio_st && (is->show_mode == smWaves || is->show_mode == smRDFT)) DisplayAudio(is, renderer);
            releaseSound = true;  // no picture to wait for
        }
        if (!render) {
            FScreen->Capture();
            SDL_RenderPresent(renderer);
            FScreen->Present();
        }
        screen = FScreenSerial;
    }
    // Outside the screen's lock: starting the device takes the lock its
    // callback runs under, and the audio hook may look at the screen.
    if (releaseSound) ReleaseAudioHold();
    if (!render) return true;
    // The application's handler runs with nothing of the player held, so
    // that it may make any of the player's calls; the picture is drawn after
    // it, unless the playback or the screen changed meanwhile.
    const unsigned playback = FPlaybackSerial;
    ADataLock.unlock();
    {
        THandlerMark mark(this, wPlayback);
        render(*this);
    }
    ADataLock.lock();
    if (FVideoState != is || FPlaybackSerial != playback) return false;
    std::unique_lock windowLock(FwindowLock, std::try_to_lock);
    if (!windowLock.owns_lock() || !FScreen || FScreenSerial != screen) {
        // Drawn again at the next refresh, on whichever screen is there.
        PostRefreshEvent();
        return true;
    }
    std::lock_guard updateLock(FScreen->UpdateLock());
    TSDLVideoCalls video(FScreen->NeedsVideoLock());
    SDL_Renderer* renderer = FScreen->Renderer();
    if (!renderer) return true;
    DrawImage(renderer, draw);
    FScreen->Capture();
    SDL_RenderPresent(renderer);
    FScreen->Present();
    return true;
}

void TCustomPlayer::CloseScreen() {
    std::lock_guard windowLock(FwindowLock);
    if (!FScreen) {
        DropRetiredScreens();
        return;
    }
    {
        std::lock_guard updateLock(FScreen->UpdateLock());
        TSDLVideoCalls video(FScreen->NeedsVideoLock());
        // The last picture of the player's own window stays for
        // ScreenPicture, as a host's does.
        if (!FScreen->Hosted()) FScreen->KeepPicture();
        if (FScreen->Renderer() && (FClearScreenAfterStop > 0 || (FClearScreenAfterStop < 0 && !FLoading))) {
            const std::uint32_t back = FBackColor;
            FScreen->Fill(static_cast<std::uint8_t>(back), static_cast<std::uint8_t>(back >> 8),
                          static_cast<std::uint8_t>(back >> 16));
        }
        FScreen->ReleaseAtStop();
    }
    DropRetiredScreens();
    FScreen->Present();
}

int TCustomPlayer::QueuePicture(TVideoState* is, AVFrame* src_frame, double pts, double duration, std::int64_t pos,
                                int serial) {
    FFrameWidth = src_frame->width & ~1;
    FFrameHeight = src_frame->height & ~1;
    // The picture as the filters made it (turned by autorotate): the
    // stream's coded size may be the other way round.
    SetDefaultWindowSize(FFrameWidth, FFrameHeight, src_frame->sample_aspect_ratio);
    FHookingAVFrame = src_frame;
    RunPictureHooks(is, src_frame, pts);
    const int ret = TFFBasePlayer::QueuePicture(is, src_frame, pts, duration, pos, serial);
    if (ret == 0) is->pictq_total_size.fetch_add(1);
    return ret;
}

void TCustomPlayer::VideoRefresh(TVideoState* is, double& remaining_time, std::unique_lock<std::mutex>& ADataLock) {
    bool seekDone = is->seek_done != 0;
    if (!is->paused && get_master_sync_type(is) == stExternal && is->realtime) check_external_clock_speed(is);
    if (!Fdisplay_disable && is->show_mode != smVideo && is->audio_st &&
        !RefreshAudioDisplay(is, remaining_time, ADataLock))
        return;

    if (is->video_st) {
        // The decoder may mark a paused seek's picture decoded (2) while
        // this refresh runs without it; the end of the display step below
        // clears only what this refresh saw.
        int seekPaused = is->seek_paused;
        if (!is->paused || seekPaused == 1) FPausedPictureShown = false;
        for (;;) {
            if (is->seek_done) seekDone = true;
            if (frame_queue_nb_remaining(&is->pictq) == 0) break;  // nothing to do, no picture to show

            TFFFrame* lastvp = frame_queue_peek_last(&is->pictq);
            TFFFrame* vp = frame_queue_peek(&is->pictq);
            if (is->seek_paused == 1 || vp->serial != is->videoq.serial) {
                frame_queue_next(&is->pictq);
                continue;
            }
            if (lastvp->serial != vp->serial) is->frame_timer = clock_now();
            // Paused, a picture is shown only once after an open or a seek.
            if (is->paused && (!(is->open_paused || is->seek_paused) || FPausedPictureShown)) {
                SDL_LockMutex(is->pictq.mutex);
                if (!std::isnan(vp->pts)) update_video_pts(is, vp->pts, vp->pos, vp->serial);
                SDL_UnlockMutex(is->pictq.mutex);
                break;
            }

            align_frame_timer(is);
            const double last_duration = vp_duration(is, lastvp, vp);
            const double delay = steer_target_delay(last_duration, is);
            const double time = clock_now();
            if (time < is->frame_timer + delay) {
                remaining_time = std::min(is->frame_timer + delay - time, remaining_time);
                break;
            }
            is->frame_timer = is->frame_timer + delay;
            if (delay > 0 && time - is->frame_timer > AV_SYNC_THRESHOLD_MAX) is->frame_timer = time;

            SDL_LockMutex(is->pictq.mutex);
            if (!std::isnan(vp->pts)) update_video_pts(is, vp->pts, vp->pos, vp->serial);
            SDL_UnlockMutex(is->pictq.mutex);

            if (frame_queue_nb_remaining(&is->pictq) > 1 && !is->step) {
                TFFFrame* nextvp = frame_queue_peek_next(&is->pictq);
                const double duration = vp_duration(is, vp, nextvp);
                const bool mayDrop = Fframedrop > 0 || (Fframedrop && get_master_sync_type(is) != stVideo);
                if (seekDone || (mayDrop && time > is->frame_timer + duration && !is->IsDevice)) {
                    is->frame_drops_late.fetch_add(1);
                    frame_queue_next(&is->pictq);
                    continue;
                }
            }
            ExpireSubtitles(is);
            frame_queue_next(&is->pictq);
            if (is->paused) FPausedPictureShown = true;
            is->force_refresh = 1;
            if (is->step && !is->paused) StreamTogglePause(is);
            break;
        }
        // Display step.
        if (is->pictq.rindex_shown) {
            is->seek_paused.compare_exchange_strong(seekPaused, 0);
            if (is->open_paused > 1) is->open_paused = 0;
        }
        // The record may have gone while the picture's handler ran.
        if (!Fdisplay_disable && is->force_refresh && is->show_mode == smVideo && is->pictq.rindex_shown &&
            !DisplayVideo(is, ADataLock))
            return;
    }
    UpdatePosition(is);
    is->force_refresh = 0;
}

}  // namespace orivant::media
