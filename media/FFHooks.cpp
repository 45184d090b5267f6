// The application's hooks into playback: the sound as the device gets it,
// and every decoded picture before it is queued for display, either as the
// decoder made it (frame hook) or as an RGB picture the application may
// draw on (video hook).

#include "FFPlay.h"

#include "FFConvertedPicture.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFVideoState.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <exception>

namespace orivant::media {

namespace {

std::int64_t HookTime(const TVideoState* is, double pts) {
    const std::int64_t start = is && is->StartTime != AV_NOPTS_VALUE ? is->StartTime : 0;
    return std::isnan(pts) ? AV_NOPTS_VALUE : std::llround(pts * 1000000.0) - start;
}

}  // namespace

void TCustomPlayer::AudioHook(const std::uint8_t* data, int size, double time) {
    if (!FAudioHook || !OnAudioHook) return;
    TVideoState* is = FVideoState;
    if (!is) return;
    THandlerMark mark(this, wPlayback);
    OnAudioHook(*this, HookTime(is, time), data, size, is->audio_tgt.freq, is->audio_tgt.channels);
}

void TCustomPlayer::RunPictureHooks(TVideoState* is, AVFrame* frame, double pts) {
    DoVideoHook(is, frame, pts);
    DoFrameHook(is, frame, pts);
}

void TCustomPlayer::DoFrameHook(TVideoState* is, AVFrame* frame, double pts) {
    if (!FFrameHook || !OnFrameHook) return;
    TPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.data[i] = frame->data[i];
        picture.linesize[i] = frame->linesize[i];
    }
    try {
        THandlerMark mark(this, wPlayback);
        OnFrameHook(*this, picture, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                    HookTime(is, pts));
    } catch (const std::exception& e) {
        Log(llError, "Error occurs OnFrameHook: %s", e.what());
    }
}

void TCustomPlayer::DoVideoHook(TVideoState* is, AVFrame* frame, double pts) {
    if (!FVideoHook || !OnVideoHook) return;
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0) return;
    // The converter is this thread's own: its buffer and depth stay the
    // picture's until it is back in the frame, whatever the handler calls.
    FHookConverter.SetBitsPixel(FHookBitsPixel);
    if (!FHookConverter.PictureToRGB(frame->data, frame->linesize, false, h, w,
                                     static_cast<AVPixelFormat>(frame->format))) {
        Log(llError, FHookConverter.LastErrMsg());
        return;
    }
    // The picture at the depth VideoHookBitsPixel chose; the handler may
    // draw on it or hand back another one. At 32 bits it draws straight into
    // the converter's buffer, with no copy either way on every frame.
    std::uint8_t* const rgb = FHookConverter.RGBPicture()->data[0];
    QImage bitmap = FHookConverter.AVPixFmt() == AV_PIX_FMT_BGRA
                        ? QImage(rgb, w, h, FHookConverter.RGBPicture()->linesize[0], QImage::Format_RGB32)
                        : ConvertedPicture(FHookConverter, w, h);
    if (bitmap.isNull()) return;
    bool update = true;
    try {
        THandlerMark mark(this, wPlayback);
        OnVideoHook(*this, bitmap, HookTime(is, pts), update);
    } catch (const std::exception& e) {
        Log(llError, "Error occurs OnVideoHook: %s", e.what());
        return;
    }
    if (!update) return;
    const bool inPlace = bitmap.constBits() == rgb;
    if (!inPlace && !StoreConvertedPicture(bitmap, FHookConverter, w, h)) return;
    // The decoder may still hold the frame's buffers: write into our own.
    if (av_frame_make_writable(frame) < 0) {
        Log(llError, "Cannot make the picture writable for the video hook");
        return;
    }
    if (!FHookConverter.RGBToPicture(frame->data, frame->linesize, h, w, static_cast<AVPixelFormat>(frame->format)))
        Log(llError, FHookConverter.LastErrMsg());
}

}  // namespace orivant::media
