// Switching the open audio, video or subtitle stream of a playing file to
// another stream of the same kind, without a seek: the old decoder closes,
// the new one starts on the packets the read thread reads from now on.

#include "FFPlay.h"

#include "FFReadThread.h"
#include "FFLog.h"
#include "FFVideoState.h"
#include "MainThread.h"
#include "MyUtils.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace orivant::media {

namespace {

using namespace std::chrono_literals;

// The play thread ends a playback under the data lock, and that end may
// hand work to the main thread (a memory input's close handler): the main
// thread runs hand-overs while it waits for the lock, as in its other waits.
std::unique_lock<std::mutex> LockRunningHandOvers(std::mutex& ALock) {
    if (!platform::IsMainThread()) return std::unique_lock(ALock);
    std::unique_lock lock(ALock, std::try_to_lock);
    while (!lock.owns_lock()) {
        platform::PumpMessages();
        std::this_thread::sleep_for(1ms);
        lock.try_lock();
    }
    return lock;
}

int OpenStreamOf(const TVideoState* is, AVMediaType kind) {
    if (!is) return -1;
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO: return is->video_stream;
        case AVMEDIA_TYPE_AUDIO: return is->audio_stream;
        case AVMEDIA_TYPE_SUBTITLE: return is->subtitle_stream;
        default: return -1;
    }
}

}  // namespace

int TCustomPlayer::OpenStream(AVMediaType AKind) const {
    // A handler of the playback being opened asks of that playback: its
    // decoders run, and raise handlers, before the open publishes it.
    if (InPlaybackHandler()) {
        std::lock_guard guard(FRecordLock);
        return OpenStreamOf(RecordToControl(), AKind);
    }
    return OpenStreamOf(FVideoState.load(), AKind);
}

int TCustomPlayer::AudioStreamIndex() const { return OpenStream(AVMEDIA_TYPE_AUDIO); }
int TCustomPlayer::VideoStreamIndex() const { return OpenStream(AVMEDIA_TYPE_VIDEO); }
int TCustomPlayer::SubtitleStreamIndex() const { return OpenStream(AVMEDIA_TYPE_SUBTITLE); }

bool TCustomPlayer::CheckStreamSwitch(const TVideoState* is, AVMediaType kind, int index) {
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_SUBTITLE) {
        SetError("the stream type is invalid.");
        return false;
    }
    // Subtitles may be off (-1); audio and video streams are always open.
    const int lowest = kind == AVMEDIA_TYPE_SUBTITLE ? -1 : 0;
    const int current = OpenStreamOf(is, kind);
    if (!is || !is->ic || current < lowest) {
        SetError("the current stream is invalid.");
        return false;
    }
    if (index < lowest || index >= static_cast<int>(is->ic->nb_streams)) {
        SetError("the stream index is invalid.");
        return false;
    }
    if (index >= 0 && index != current) {
        const AVCodecParameters* par = is->ic->streams[index]->codecpar;
        if (par->codec_type != kind) {
            SetError("the stream type is not matched.");
            return false;
        }
        if (kind == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)) {
            SetError("the audio stream is invalid.");
            return false;
        }
    }
    return true;
}

bool TCustomPlayer::SwitchStream(TVideoState* is, AVMediaType kind, int index) {
    if (!CheckStreamSwitch(is, kind, index)) return false;
    const int current = OpenStreamOf(is, kind);
    if (index == current) return true;
    Log(llInfo, "Switch %s stream from #%d to #%d",
        kind == AVMEDIA_TYPE_VIDEO ? "video" : kind == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle", current, index);
    if (current >= 0) stream_component_close(this, is, current);
    if (index < 0) return true;
    if (stream_component_open(this, is, index) < 0) {
        SetError(FormatText("Could not open stream #%d", index));
        return false;
    }
    // A new audio device starts paused; the file's pause state is kept by
    // the audio callback, which plays silence while paused.
    if (kind == AVMEDIA_TYPE_AUDIO) TFFBasePlayer::StartAudioOutput(is);
    is->force_refresh = 1;
    return true;
}

bool TCustomPlayer::DeferStreamSwitch(AVMediaType kind, int index) {
    // Also to the stream open now: one asked for before, not yet done, may
    // switch away from it, and the last one asked for is the one that plays.
    // Asked while the handler's playback is being opened, the switch is
    // done by its play thread once it starts.
    TPlayThreadEvent e;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = RecordToControl();
        if (!CheckStreamSwitch(is, kind, index)) return false;
        e.VideoState = is;
    }
    e.Kind = FF_SWITCH_STREAM_EVENT;
    e.Data1 = kind;
    e.Data2 = index;
    FEventQueue.Push(e);
    return true;
}

bool TCustomPlayer::SetVideoStreamIndex(int AIndex) {
    if (InPlaybackHandler()) return DeferStreamSwitch(AVMEDIA_TYPE_VIDEO, AIndex);
    if (AIndex == VideoStreamIndex()) return true;
    // The play thread draws from the picture queue the switch replaces.
    const auto dataLock = LockRunningHandOvers(FDataLock);
    return SwitchStream(FVideoState.load(), AVMEDIA_TYPE_VIDEO, AIndex);
}

bool TCustomPlayer::SetSubtitleStreamIndex(int AIndex) {
    if (InPlaybackHandler()) return DeferStreamSwitch(AVMEDIA_TYPE_SUBTITLE, AIndex);
    if (AIndex == SubtitleStreamIndex()) return true;
    const auto dataLock = LockRunningHandOvers(FDataLock);
    return SwitchStream(FVideoState.load(), AVMEDIA_TYPE_SUBTITLE, AIndex);
}

bool TCustomPlayer::SetAudioStreamIndex(int AIndex) {
    if (InPlaybackHandler()) return DeferStreamSwitch(AVMEDIA_TYPE_AUDIO, AIndex);
    if (AIndex == AudioStreamIndex()) return true;
    // The audio device is closed and opened again on a thread of its own,
    // so that the caller's thread keeps no state of the device's driver.
    // The main thread runs hand-overs while it waits for it (see above).
    bool ok = false;
    std::atomic<bool> done{false};
    std::thread channel([&] {
        {
            std::lock_guard dataLock(FDataLock);
            ok = SwitchStream(FVideoState.load(), AVMEDIA_TYPE_AUDIO, AIndex);
        }
        done = true;
    });
    if (platform::IsMainThread()) {
        while (!done) {
            platform::PumpMessages();
            std::this_thread::sleep_for(1ms);
        }
    }
    channel.join();
    return ok;
}

}  // namespace orivant::media
