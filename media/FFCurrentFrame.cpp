// The picture on display for the application: a snapshot at its own size,
// and where a rectangle of the host panel falls inside the picture.

#include "FFPlay.h"

#include "FFConvertedPicture.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFVideoState.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orivant::media {

void TCustomPlayer::TAVFrameFree::operator()(AVFrame* f) const {
    // Without the library nothing can free it any more (the player gives
    // its frame back before the libraries go).
    if (f && av_frame_free) av_frame_free(&f);
}

void TCustomPlayer::KeepCurrentFrame(TVideoState* is, const AVFrame* frame, double pts) {
    std::lock_guard guard(FAVFrameLock);
    if (!FCurrentAVFrame) FCurrentAVFrame.reset(av_frame_alloc());
    if (!FCurrentAVFrame) return;
    if (FCurrentAVFrame->buf[0] == frame->buf[0] && FCurrentAVFrame->data[0] == frame->data[0]) return;
    av_frame_unref(FCurrentAVFrame.get());
    // A reference, not a copy: the frame's buffers stay alive while it is
    // the picture on display here.
    if (av_frame_ref(FCurrentAVFrame.get(), frame) < 0) {
        FCurrentFramePTS = -1;
        return;
    }
    const std::int64_t start = is->StartTime != AV_NOPTS_VALUE ? is->StartTime : 0;
    FCurrentFramePTS = std::isnan(pts) ? -1 : std::llround(pts * 1000000.0) - start;
}

TCustomPlayer::TAVFramePtr TCustomPlayer::CurrentAVFrame() {
    std::lock_guard guard(FAVFrameLock);
    const AVFrame* f = FCurrentAVFrame.get();
    if (!f || !f->buf[0]) return nullptr;
    return TAVFramePtr(av_frame_clone(f));
}

void TCustomPlayer::ClearCurrentFrame() {
    std::lock_guard guard(FAVFrameLock);
    if (FCurrentAVFrame) av_frame_unref(FCurrentAVFrame.get());
    FCurrentFramePTS = -1;
}

QImage TCustomPlayer::CurrentFrame(std::int64_t& APTS) {
    APTS = -1;
    TVideoState* is = FVideoState;
    if (!is || !is->video_st) return {};
    const int w = FFrameWidth, h = FFrameHeight;
    std::lock_guard guard(FAVFrameLock);
    const AVFrame* f = FCurrentAVFrame.get();
    if (!f || !f->buf[0]) {
        QImage black(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    APTS = FCurrentFramePTS;
    if (!FRGBConverter.PictureToRGB(f->data, f->linesize, false, f->height, f->width,
                                    static_cast<AVPixelFormat>(f->format))) {
        Log(llError, FRGBConverter.LastErrMsg());
        return {};
    }
    return ConvertedPicture(FRGBConverter, f->width, f->height);
}

TRect TCustomPlayer::DisplayToActualRect(TRect r) {
    if (!Opened()) return {};
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    TDisplayRect d;
    {
        std::lock_guard guard(FDisplayRectLock);
        d = FDisplayRect;
    }
    // Clip to the picture's place on the panel, relative to its corner.
    r.Left = std::clamp(r.Left, d.x, d.x + d.w) - d.x;
    r.Right = std::clamp(r.Right, d.x, d.x + d.w) - d.x;
    r.Top = std::clamp(r.Top, d.y, d.y + d.h) - d.y;
    r.Bottom = std::clamp(r.Bottom, d.y, d.y + d.h) - d.y;
    const int fw = FFrameWidth, fh = FFrameHeight;
    if (d.w > 0 && fw > 0) {
        r.Left = static_cast<int>(static_cast<std::int64_t>(r.Left) * fw / d.w);
        r.Right = static_cast<int>(static_cast<std::int64_t>(r.Right) * fw / d.w);
    }
    if (d.h > 0 && fh > 0) {
        r.Top = static_cast<int>(static_cast<std::int64_t>(r.Top) * fh / d.h);
        r.Bottom = static_cast<int>(static_cast<std::int64_t>(r.Bottom) * fh / d.h);
    }
    return r;
}

}  // namespace orivant::media
