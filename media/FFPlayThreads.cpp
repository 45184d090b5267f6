// The threads of one playback between the engine and the application: the
// play thread (events and picture refresh), the event thread (position and
// state to the application), the fail thread (a failed open), the start of
// playback and the wait of a stopping player.

#include "FFPlay.h"

#include "FFClock.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFScreen.h"
#include "FFVideoState.h"
#include "MainThread.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace orivant::media {

using namespace std::chrono_literals;

thread_local const TCustomPlayer::THandlerFrame* TCustomPlayer::tHandlerFrame = nullptr;

namespace {

// SDL keeps per-thread state (its error text) that it frees itself only on
// the threads it made; ours give it back before they end.
void ReleaseSDLThreadState() {
    if (SDL_TLSCleanup) SDL_TLSCleanup();
}

}  // namespace

void TCustomPlayer::StartPlayback(TVideoState* is) {
    // A stop that came while the input opened, before the playback was
    // published (from a handler of the decoding thread, which runs as soon
    // as the input is open), found none to end: it could only mark the
    // record abandoned, and the read thread ends on that mark. The playback
    // is ended here as that stop would have ended it; unended, it would
    // never end. Read once the record is published: a stop that comes
    // later finds the playback and ends it itself. The decoder is not lent
    // that file: its read thread ends, and gives it back, on its own.
    if (is->abort_request)
        AskPlaybackToQuit();
    else
        LendDecoderHandle(is->ic);
    // The options served this open; the next one starts from none (the
    // file's graphs keep their own copy of the scaler and resampler ones).
    FOptions.init_opts();
    // The open waits for the handler; so does the read thread when it is
    // the thread that opened the input (an open that does not wait). The
    // opener's own thread runs the open's frame.
    const unsigned waiters = OpenBelow() ? wOpen : wOpen | wPlayback;
    FInFileOpenEvent = true;
    RaiseEvent([this, waiters] {
        const THandlerMark mark(this, waiters);
        DoFileOpen();
    });
    FInFileOpenEvent = false;
    PrepareScreen(is);
    JoinRetiredEventThreads(false);
    TRetiredThread earlier;
    {
        std::lock_guard guard(FThreadsLock);
        if (FEventThread.joinable()) {
            earlier = {std::move(FEventThread), FEventThreadDone, nullptr};
            if (Waiting(wEvents)) {
                // This open runs inside a handler that thread is waiting
                // for: it is retired rather than waited for.
                ++FEventGeneration;
                std::lock_guard retiredGuard(FRetiredLock);
                FRetiredEventThreads.push_back(std::move(earlier));
            } else {
                FPlayEvent.Push({peQuit, FEventThreadGeneration});
            }
        }
    }
    if (earlier.Thread.joinable()) {
        // Left running by a stop from inside one of its own handlers: it
        // ends after its psStop, which it may be handing to this thread.
        while (!*earlier.Done) {
            if (platform::IsMainThread()) platform::PumpMessages();
            std::this_thread::sleep_for(1ms);
        }
        earlier.Thread.join();
    }
    // Playback starts playing, unless the file-open handler already put it
    // in another state (paused it): the state told is the one it is in.
    {
        std::lock_guard guard(FThreadsLock);
        FEventThreadGeneration = ++FEventGeneration;
    }
    if (!FStateSinceFileOpen) StateEvent(psPlay);
    FLooping = false;
    FStopEvent.ResetEvent();
    {
        std::lock_guard guard(FThreadsLock);
        auto eventDone = std::make_shared<std::atomic<bool>>(false);
        FEventThreadDone = eventDone;
        FEventThread = std::thread([this, eventDone, generation = FEventThreadGeneration] {
            EventThreadBody(generation);
            ReleaseSDLThreadState();
            *eventDone = true;
        });
        auto playDone = std::make_shared<std::atomic<bool>>(false);
        FPlayThreadDone = playDone;
        FPlayThread = std::thread([this, playDone] {
            PlayThreadBody();
            ReleaseSDLThreadState();
            *playDone = true;
        });
    }
    while (!FLooping) std::this_thread::sleep_for(1ms);
    FTryOpen = false;
}

void TCustomPlayer::StartAudioOutput(TVideoState* is) {
    // With pictures to show, the sound starts with the first one: started
    // now, its opening would be heard while the application still handles
    // the file-open event and nothing is on the screen yet.
    if (is->audio_st && is->video_st && FAudioDeviceID && !Fdisplay_disable && is->show_mode == smVideo) {
        FAudioHeld = true;
        return;
    }
    FAudioHeld = false;
    TFFBasePlayer::StartAudioOutput(is);
}

void TCustomPlayer::ReleaseAudioHold() {
    if (FAudioHeld.exchange(false)) SDL_PauseAudioDevice(FAudioDeviceID, 0);
}

void TCustomPlayer::ReleaseAudioHoldWithoutPicture(TVideoState* is) {
    if (!FAudioHeld) return;
    // A video stream with no decodable picture, or a start past its last
    // one, would otherwise keep the sound silent and the playback from
    // ever reaching its end. A slow first picture gets a second.
    const bool videoDone = is->viddec.finished == is->videoq.serial && frame_queue_nb_remaining(&is->pictq) == 0;
    const bool noPictureYet =
        is->pictq_total_size == 0 && std::chrono::steady_clock::now() - FPlayThreadStart >= 1s;
    if (videoDone || noPictureYet) ReleaseAudioHold();
}

void TCustomPlayer::DoFileOpen() {
    if (!OnFileOpen) return;
    std::int64_t duration = 0;
    int frameWidth = -1, frameHeight = -1;
    {
        std::lock_guard guard(FRecordLock);
        const TVideoState* is = FVideoState;
        if (!is) return;
        duration = is->IsImage2 ? 0 : is->FileDuration;
        if (const AVStream* vst = is->video_st; vst && vst->codecpar->width) {
            frameWidth = vst->codecpar->width;
            frameHeight = vst->codecpar->height;
        }
    }
    int width = Fscreen_width, height = Fscreen_height;
    OnFileOpen(*this, duration, frameWidth, frameHeight, width, height);
    Fscreen_width = width;
    Fscreen_height = height;
    std::lock_guard guard(FwindowLock);
    if (FScreen && FScreen->Hosted() && (width == 0 || height == 0)) {
        Fscreen_width = FScreen->HostWidth();
        Fscreen_height = FScreen->HostHeight();
    }
}

void TCustomPlayer::PlayThreadBody() {
    FPlayThreadId = std::this_thread::get_id();
    FPlayThreadStart = std::chrono::steady_clock::now();
    try {
        PlayLoop();
    } catch (const std::exception& e) {
        Log(llFatal, "PlayThread Exception: %s", e.what());
        DoExit();
    }
    StateEvent(psStop);
    FStopEvent.SetEvent();
}

void TCustomPlayer::PlayLoop() {
    FLooping = true;
    TPlayThreadEvent event;
    for (;;) {
        if (!RefreshWait(event)) return;
        if (!FVideoState) return;
        bool switchStream = false;
        std::unique_lock lock(FDataLock);
        TVideoState* is = FVideoState;
        if (!is) {
            DoExit();
            return;
        }
        switch (event.Kind) {
            case FF_SDL_QUIT:
            case FF_QUIT_EVENT:
                DoExit();
                return;
            case FF_SDL_WINDOWEVENT:
                if (event.WindowEvent == FF_WINDOWEVENT_RESIZED) {
                    Fscreen_width = event.Data1;
                    Fscreen_height = event.Data2;
                    is->width = event.Data1;
                    is->height = event.Data2;
                    is->force_refresh = 1;
                } else if (event.WindowEvent == FF_WINDOWEVENT_EXPOSED) {
                    is->force_refresh = 1;
                }
                break;
            case FF_ALLOC_EVENT:
                DoAllocEvent(is);
                break;
            case FF_REFRESH_EVENT:
            case FF_REFRESH_EVENT2:
                is->force_refresh = 1;
                break;
            case FF_SWITCH_STREAM_EVENT:
                switchStream = event.VideoState == is;
                break;
            default:
                break;
        }
        lock.unlock();
        // The switch takes the data lock itself.
        if (switchStream) {
            switch (static_cast<AVMediaType>(event.Data1)) {
                case AVMEDIA_TYPE_VIDEO: SetVideoStreamIndex(event.Data2); break;
                case AVMEDIA_TYPE_AUDIO: SetAudioStreamIndex(event.Data2); break;
                case AVMEDIA_TYPE_SUBTITLE: SetSubtitleStreamIndex(event.Data2); break;
                default: break;
            }
        }
        if (!FVideoState) return;
    }
}

bool TCustomPlayer::RefreshWait(TPlayThreadEvent& AEvent) {
    double remaining = 0;
    while (!FEventQueue.Popup(AEvent)) {
        PumpScreenEvents();
        if (remaining > 0) {
            // An event ends the wait at once; the picture's time otherwise.
            const int ms = static_cast<int>(remaining * 1000);
            if (ms > 0)
                FEventQueue.Event().WaitFor(ms);
            else
                av_usleep(static_cast<unsigned>(remaining * 1000000));
        }
        remaining = 0.01;
        TVideoState* is = FVideoState;
        if (!is) return false;
        if (FAudioHeld) {
            std::unique_lock lock(FDataLock);
            is = FVideoState;
            if (!is) return false;
            ReleaseAudioHoldWithoutPicture(is);
        }
        // Paused, a seek's refreshes go on until its picture is decoded:
        // they drop the pictures of the old place, which would otherwise
        // fill the queue so that the decoder never reached the new one.
        if (!is->paused || is->force_refresh || is->seek_paused || is->open_paused || (is->seek_done && is->video_st)) {
            std::unique_lock lock(FDataLock);
            is = FVideoState;
            if (!is) return false;
            VideoRefresh(is, remaining, lock);
        }
    }
    return true;
}

bool TCustomPlayer::PlayThreadDone() {
    std::lock_guard guard(FThreadsLock);
    return *FPlayThreadDone;
}

void TCustomPlayer::JoinRetiredEventThreads(bool AWait) {
    std::vector<TRetiredThread> through;
    {
        std::lock_guard guard(FRetiredLock);
        for (auto it = FRetiredEventThreads.begin(); it != FRetiredEventThreads.end();) {
            // A fail thread in its handler ends after it: the handler may
            // be what waits here.
            const bool busy = it->InHandler && *it->InHandler && !*it->Done;
            if ((AWait && !busy) || *it->Done) {
                through.push_back(std::move(*it));
                it = FRetiredEventThreads.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A retired thread may still be handing its last event to the main
    // thread: hand-overs run here meanwhile.
    for (auto& t : through) {
        while (!*t.Done) {
            if (platform::IsMainThread()) platform::PumpMessages();
            std::this_thread::sleep_for(1ms);
        }
        t.Thread.join();
    }
}

void TCustomPlayer::EventThreadBody(int AGeneration) {
    // Replaced by an open from inside one of this thread's handlers: the
    // new thread delivers from here on.
    auto retired = [this, AGeneration] { return FEventGeneration.load() != AGeneration; };
    bool stopDelivered = false;
    // The handler may run here or on the main thread: the mark goes with it.
    auto deliver = [this](const std::function<void()>& event) {
        RaiseEvent([this, &event] {
            const THandlerMark mark(this, wEvents);
            event();
        });
    };
    for (;;) {
        if (retired()) return;
        const TPlayEventEntry entry = FPlayEvent.Pop();
        if (entry.Kind == pePosition) {
            if (OnPosition) deliver([this, pts = entry.Value] {
                    if (OnPosition) OnPosition(*this, pts);
                });
        } else if (entry.Kind == peState) {
            const auto state = static_cast<TPlayState>(entry.Value);
            if (OnState) deliver([this, state] {
                    if (OnState) OnState(*this, state);
                });
            if (state == psStop) {
                stopDelivered = true;
                break;
            }
        } else if (entry.Kind == peQuit) {
            // A quit asked of an earlier thread is not this one's.
            if (entry.Value == AGeneration) break;
        } else {
            FPlayEvent.Event().WaitFor(10);
        }
    }
    // The application always sees psStop last.
    if (!stopDelivered && !retired() && OnState) deliver([this] {
            if (OnState) OnState(*this, psStop);
        });
}

void TCustomPlayer::OpenFailed(TVideoState* is, int wait_for_stream_opened) {
    // The read thread reports here and must end before the record can be
    // closed: the rest runs on a thread of its own. The last failed open's
    // thread may be in its handler, which may wait for this read thread.
    JoinOrRetireFailThread();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto inHandler = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, is, wait_for_stream_opened, done, inHandler] {
        FailThreadBody(is, wait_for_stream_opened, *inHandler);
        ReleaseSDLThreadState();
        *done = true;
    });
    TRetiredThread earlier;
    {
        std::lock_guard guard(FFailLock);
        // Another read thread's fail thread came in between: it is retired.
        if (FFailThread.joinable()) earlier = {std::move(FFailThread), FFailThreadDone, FFailInHandler};
        FFailThread = std::move(thread);
        FFailThreadDone = std::move(done);
        FFailInHandler = std::move(inHandler);
    }
    if (earlier.Thread.joinable()) {
        std::lock_guard guard(FRetiredLock);
        FRetiredEventThreads.push_back(std::move(earlier));
    }
}

void TCustomPlayer::JoinOrRetireFailThread() {
    TRetiredThread fail;
    {
        std::lock_guard guard(FFailLock);
        if (!FFailThread.joinable()) return;
        fail = {std::move(FFailThread), FFailThreadDone, FFailInHandler};
    }
    // Only the end of the thread's own work is waited for: once its handler
    // runs, the thread ends after it and is joined later (the handler may
    // be what called here, and wait for whatever waits here).
    while (!*fail.Done) {
        if (*fail.InHandler) {
            std::lock_guard guard(FRetiredLock);
            FRetiredEventThreads.push_back(std::move(fail));
            return;
        }
        if (platform::IsMainThread()) platform::PumpMessages();
        std::this_thread::sleep_for(1ms);
    }
    fail.Thread.join();
}

void TCustomPlayer::FailThreadBody(TVideoState* is, int wait_for_stream_opened, std::atomic<bool>& AInHandler) {
    if (!wait_for_stream_opened) {
        std::unique_ptr<TVideoState> record;
        {
            std::lock_guard guard(FRecordLock);
            if (FRecord.get() == is) record = std::move(FRecord);
            if (record) ++FPlaybackSerial;
            FVideoState = nullptr;
            FVideoStateCB = nullptr;
        }
        // Ended as any playback ends: a state told for it while it opened
        // (a pause from a handler) does not outlive it.
        if (record) {
            stream_close(this, record.get());
            record.reset();
            ResetState();
        }
    }
    // Without a waiting opener the open ends here, before the handler, so
    // that the handler may open or stop. A waiting opener still closes the
    // record and ends the open itself: an open or a stop from the handler
    // (on this thread, alongside the opener) waits for that; had it gone
    // first, it would have freed the record under the opener's close.
    if (!wait_for_stream_opened) FTryOpen = false;
    AInHandler = true;
    if (OnOpenFailed) RaiseEvent([this] {
            const THandlerMark mark(this, wFail);
            if (OnOpenFailed) OnOpenFailed(*this);
        });
    AInHandler = false;
}

namespace {

// Tries to take the lock for up to the given span, polling: the lock is
// taken and later released on this same thread.
bool TryLockFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    for (;;) {
        if (lock.try_lock()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void TCustomPlayer::StopWait() {
    int count = 1;
    while (!FStopEvent.WaitFor(10)) {
        if (platform::IsMainThread()) platform::PumpMessages();
        if (!FVideoState) break;
        std::unique_lock lock(FDataLock, std::defer_lock);
        if (!TryLockFor(lock, 10ms)) {
            if (FVideoState) continue;
            break;
        }
        ++count;
        TVideoState* is = FVideoState;
        if (!is) break;
        if ((count > 10 && is->Reading) || count > 20) {
            DoExit();
            break;
        }
        PostQuitEvent(is);
    }
    while (!FStopEvent.WaitFor(100))
        if (platform::IsMainThread()) platform::PumpMessages();
}

}  // namespace orivant::media
