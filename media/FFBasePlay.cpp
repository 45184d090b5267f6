/*
 * Holds the parts of the player that its threads share: logging and the last error, the decoder's
 * loan of the demuxer context, queueing of decoded pictures, and pausing. Pictures go from a
 * decoder's frame into pictq without copying the pixels. Pausing and seek waits meet on FSeekEvent
 * and FPictEvent, while FPlaybackSerial tells a waiter that its playback is over.
 */
#include "FFBasePlay.h"

#include "FFClock.h"
#include "FFFrameDecoder.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "MainThread.h"

#include <cstdarg>
#include <cstdio>

namespace orivant::media {

TFFBasePlayer::TFFBasePlayer() : FDecoder(std::make_unique<TFFDecoder>()) {
    // -1 is AV_PIX_FMT_NONE, so at first only slot 0 names a format.
    FFrameTgtFmts.fill(-1);
    FFrameTgtFmts[0] = AV_PIX_FMT_YUV420P;
}

void TFFBasePlayer::LendDecoderHandle(AVFormatContext* ic) {
    try {
        FDecoder->SetFileHandle(ic);
    } catch (const std::exception& e) {
        Log(llError, e.what());
    }
}

void TFFBasePlayer::ReturnDecoderHandle(AVFormatContext* ic) {
    // A file the application has since loaded into the decoder stays.
    if (!ic || FDecoder->FileHandle() != ic) return;
    try {
        FDecoder->SetFileHandle(nullptr);
    } catch (const std::exception& e) {
        Log(llError, e.what());
    }
}

// The record is freed while FDecoder and the events still exist. A derived player is already
// destroyed here, so virtual hooks reached from this call run in their base versions.
TFFBasePlayer::~TFFBasePlayer() { FreeVideoState(); }

void TFFBasePlayer::Log(TLogLevel level, const std::string& text) { GetFFLogger().Log(this, level, text); }

void TFFBasePlayer::Log(TLogLevel level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its va_list, so it works on a copy and the second pass reads the
    // original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    Log(level, text);
}

void TFFBasePlayer::SetError(const std::string& text) {
    {
        // The lock ends before Log is called, so a log handler may call LastErrMsg without
        // deadlocking on this non-recursive mutex.
        std::lock_guard guard(FErrLock);
        FLastErrMsg = text;
    }
    Log(llError, text);
}

void TFFBasePlayer::SetLastErrMsg(const std::string& text) {
    std::lock_guard guard(FErrLock);
    FLastErrMsg = text;
}

std::string TFFBasePlayer::LastErrMsg() const {
    std::lock_guard guard(FErrLock);
    return FLastErrMsg;
}

int TFFBasePlayer::QueuePicture(TVideoState* is, AVFrame* src_frame, double pts, double duration, std::int64_t pos,
                                int serial) {
    TFFFrame* vp = frame_queue_peek_writable(&is->pictq);
    if (!vp) return -1;
    vp->sar = src_frame->sample_aspect_ratio;
    vp->uploaded = 0;
    vp->width = src_frame->width;
    vp->height = src_frame->height;
    vp->format = src_frame->format;
    vp->pts = pts;
    vp->duration = duration;
    vp->pos = pos;
    vp->serial = serial;
    // Moves the references and leaves src_frame empty, so its fields must be read before this. The
    // push comes last, once the slot is complete.
    av_frame_move_ref(vp->frame, src_frame);
    frame_queue_push(&is->pictq);
    return 0;
}

void TFFBasePlayer::WaitForSeekEnd(unsigned APlayback, bool APicture) {
    // The end of the playback signals both events too; the serial covers a
    // new playback that reset them before this wait saw them.
    auto waitFor = [this, APlayback](TFFEvent& event) {
        // Waits in slices of 100 ms so that an ended playback is noticed and the main thread can
        // run hand-overs that other threads may be blocked on.
        while (!event.WaitFor(100)) {
            if (FPlaybackSerial != APlayback) return false;
            if (platform::IsMainThread()) platform::PumpMessages();
        }
        return FPlaybackSerial == APlayback;
    };
    if (waitFor(FSeekEvent) && APicture) waitFor(FPictEvent);
}

void TFFBasePlayer::BeforeFindStreamInfo(AVFormatContext* ic, bool /*AOnReadThread*/) {
    auto event = [this, ic] {
        if (FOnBeforeFindStreamInfo) FOnBeforeFindStreamInfo(*this, ic);
    };
    if (FTriggerEventInMainThread)
        platform::RunInMainThread(event);
    else
        event();
}

void TFFBasePlayer::StartAudioOutput(TVideoState* is) {
    if (is->audio_st && FAudioDeviceID) SDL_PauseAudioDevice(FAudioDeviceID, 0);
}

void TFFBasePlayer::StreamTogglePause(TVideoState* is) {
    if (!FSeekEvent.WaitFor(250)) FSeekEvent.SetEvent();
    if (!is) return;
    if (is->paused) {
        // Moves the frame timer on by the time since the video clock's last update: with an update
        // at 100.0 and a resume at 107.0, a timer of 99.9 becomes 106.9, so the pause does not
        // count as lateness.
        is->frame_timer = is->frame_timer + clock_now() - is->vidclk.last_updated;
        // Read the clock while it still stands: once running again it would
        // count the whole pause as played time.
        const double vidclk = get_clock(&is->vidclk);
        if (FCheckReadPause && is->read_pause_return != AVERROR(ENOSYS)) is->vidclk.paused = 0;
        set_clock(&is->vidclk, vidclk, is->vidclk.serial);
        is->paused = 0;
    } else {
        if (is->video_st && !FPictEvent.WaitFor(250)) {
            FPictEvent.SetEvent();
            if (is->abort_request) return;
        }
        is->paused = 1;
    }
    // Rebased before the paused flags below change, so the external clock is still read in its old
    // state.
    set_clock(&is->extclk, get_clock(&is->extclk), is->extclk.serial);
    is->audclk.paused = is->paused.load();
    is->vidclk.paused = is->paused.load();
    is->extclk.paused = is->paused.load();
}

}  // namespace orivant::media
