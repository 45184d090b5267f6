#include "FFPlay.h"

#include "FFClock.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFScreen.h"
#include "FFSync.h"
#include "FFVideoCalls.h"
#include "FFVideoState.h"
#include "LibraryUsers.h"
#include "MainThread.h"
#include "SDL2Stubs.h"

#include <QWidget>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace orivant::media {

namespace {

using namespace std::chrono_literals;

// One step of a wait of the main thread inside the player: queued
// hand-overs run meanwhile, user input stays queued.
void WaitStep() {
    if (platform::IsMainThread()) platform::PumpMessages();
    std::this_thread::sleep_for(10ms);
}

const TLibraries FFmpegLibraries = TLibraries::range(avUtil, avDevice);

// The reading position of the input (avio_tell, which calls the library's
// own avio_seek rather than the bound one).
std::int64_t InputPosition(AVIOContext* pb) { return avio_seek(pb, 0, SEEK_CUR); }

}  // namespace

TCustomPlayer::TCustomPlayer() {
    FStopEvent.SetEvent();
    FSeekEvent.SetEvent();
    FPictEvent.SetEvent();
    ResetState();
    // Runs in the libraries and SDL from the start of an open until its
    // play thread is through.
    TLibraryUsers::Get().Add(this, [this] { return FVideoState.load() || FTryOpen || !PlayThreadDone(); });
}

TCustomPlayer::~TCustomPlayer() {
    FClosing = true;
    EndDeferredOpens();
    {
        platform::SyncEventsSuspended suspended;
        for (int i = 0; i < 1000 && FTryOpen; ++i) WaitStep();
    }
    // A handler may have opened the next file (a play list) before it saw
    // the player closing: that playback is stopped too. Nothing opens after.
    Stop(true);
    if (FVideoState || !PlayThreadDone()) Stop(true);
    JoinThreads();
    // A retired fail thread may still be in its handler (handed to this
    // thread, or just through it): the player waits for every one before
    // it goes, as a thread left joinable would end the program.
    for (;;) {
        {
            std::lock_guard guard(FRetiredLock);
            if (FRetiredEventThreads.empty()) break;
        }
        JoinRetiredEventThreads(true);
        if (platform::IsMainThread()) platform::PumpMessages();
        std::this_thread::sleep_for(1ms);
    }
    {
        std::lock_guard guard(FwindowLock);
        DropRetiredScreens();
        FScreen.reset();
    }
    ReleaseLibraryObjects();
    if (auto* sdl = SDLLoaderIfCreated()) sdl->Quit(this);
    TLibraryUsers::Get().Remove(this);
}

void TCustomPlayer::ReleaseOwnWindow() {
    std::lock_guard guard(FwindowLock);
    DropRetiredScreens();
    if (!FScreen) return;
    std::lock_guard updateLock(FScreen->UpdateLock());
    TSDLVideoCalls video(FScreen->NeedsVideoLock());
    FScreen->ReleaseWindow();
}

void TCustomPlayer::ReleaseLibraryObjects() {
    if (!FFLoader().Loaded(RequiredLibraries)) return;
    // A window kept from the last playback goes while SDL can take it.
    ReleaseOwnWindow();
    {
        std::lock_guard guard(FwindowLock);
        if (Fimg_convert_ctx) sws_freeContext(Fimg_convert_ctx);
        Fimg_convert_ctx = nullptr;
        if (Fsub_convert_ctx) sws_freeContext(Fsub_convert_ctx);
        Fsub_convert_ctx = nullptr;
    }
    {
        std::lock_guard guard(FAVFrameLock);
        FCurrentAVFrame.reset();
    }
    FOptions.uninit_parse_context();
}

bool TCustomPlayer::AVLibLoaded() {
    if (!FFLoader().Loaded(RequiredLibraries)) return false;
    FOptions.init_opts();
    return true;
}

bool TCustomPlayer::LoadAVLib(const std::string& APath) {
    if (FFLoader().Loaded(RequiredLibraries)) return true;
    FFLoader().SetLibraryPath(APath);
    if (!FFLoader().Load(RequiredLibraries)) {
        SetError(FFLoader().LastErrMsg());
        return false;
    }
    FOptions.init_opts();
    if (!FFLoader().Load(libSoundTouch)) Log(llWarning, FFLoader().LastErrMsg());
    LogDrivers();
    return true;
}

void TCustomPlayer::LogDrivers() {
    TSDLLoader& sdl = GetSDLLoader();
    // The lists come from the library just bound; while SDL runs for other
    // players they are already the running library's.
    if (sdl.ClientCount() == 0) sdl.RefreshDrivers();
    const auto audio = sdl.AudioDrivers();
    for (std::size_t i = 0; i < audio.size(); ++i)
        Log(llInfo, "Available audio driver [index %d]: %s", static_cast<int>(i), audio[i].c_str());
    // The variant without pictures has no video or render drivers to tell.
    if (FIsFXP) return;
    const auto video = sdl.VideoDrivers();
    for (std::size_t i = 0; i < video.size(); ++i)
        Log(llInfo, "Available video driver [index %d]: %s", static_cast<int>(i), video[i].c_str());
    const int renderers = SDL_GetNumRenderDrivers();
    for (int i = 0; i < renderers; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        Log(llInfo,
            "Available render driver [index %d]: %s, flags: %d, formats num: %d, formats: %d, width: %d, heigth: %d",
            i, info.name ? info.name : "", static_cast<int>(info.flags), static_cast<int>(info.num_texture_formats),
            static_cast<int>(info.texture_formats[0]), info.max_texture_width, info.max_texture_height);
    }
}

bool TCustomPlayer::SDLWasInit() {
    if (!FFLoader().Loaded(SDL2)) {
        SetLastErrMsg("SDL2 not loaded.");
        return false;
    }
    return GetSDLLoader().WasInit(this);
}

bool TCustomPlayer::InitSDL() {
    // The hints SDL needs (scaling filtered, among others) are set by the
    // loader at each start of SDL.
    TSDLLoader& sdl = GetSDLLoader();
    if (sdl.WasInit(this)) return true;
    if (!sdl.Init(this, FAudioDriver, FVideoDriver)) {
        SetError(sdl.LastErrMsg());
        return false;
    }
    if (!FIsFXP) Log(llInfo, "Current video driver: %s", sdl.CurrentVideoDriver().c_str());
    Log(llInfo, "Current audio driver: %s", sdl.CurrentAudioDriver().c_str());
    const auto devices = sdl.AudioDevices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        Log(llInfo, "Available audio device [index %d]: %s", static_cast<int>(i), devices[i].c_str());
    return true;
}

void TCustomPlayer::RaiseEvent(const std::function<void()>& AEvent) {
    try {
        // The application's handlers touch its widgets: on the main thread,
        // also while it waits inside the player (every such wait runs
        // hand-overs).
        if (FTriggerEventInMainThread)
            platform::RunInMainThreadOnly(AEvent);
        else
            AEvent();
    } catch (const std::exception& e) {
        Log(llError, "Error occurs in event handler: %s", e.what());
    }
}

bool TCustomPlayer::Open(const std::string& AFileName, QWidget* AScreenHandle, bool APaused) {
    return OpenCore(AFileName, AScreenHandle, APaused, true);
}

bool TCustomPlayer::TryOpen(const std::string& AFileName, QWidget* AScreenHandle, bool APaused) {
    return OpenCore(AFileName, AScreenHandle, APaused, false);
}

thread_local TCustomPlayer::TOpenFrame* TCustomPlayer::tOpenFrame = nullptr;

TCustomPlayer::TOpenFrame* TCustomPlayer::OpenBelow() const {
    for (TOpenFrame* frame = tOpenFrame; frame; frame = frame->Outer)
        if (frame->Player == this) return frame;
    return nullptr;
}

unsigned TCustomPlayer::Waiting() const {
    unsigned waiters = OpenBelow() ? unsigned{wOpen} : 0u;
    for (const THandlerFrame* frame = tHandlerFrame; frame; frame = frame->Outer)
        if (frame->Player == this) waiters |= frame->Waiters;
    return waiters;
}

bool TCustomPlayer::MayEndPlaybackHere(const char* ACall, unsigned AAlsoBlocking) {
    // The event thread is left to end on its own after its handler; any
    // other thread that waits for the caller is inside the playback or the
    // open, which cannot end before the caller returns.
    if (!Waiting(wPlayback | wOpen | wFail | AAlsoBlocking)) return true;
    SetError(FormatText("%s cannot be called from a handler the player waits for (the playback's threads, an open "
                        "under way or a failed open): the playback still runs.",
                        ACall));
    return false;
}

void TCustomPlayer::BeforeFindStreamInfo(AVFormatContext* ic, bool AOnReadThread) {
    // The open under way waits for the handler, and so does the read thread
    // when it is the thread that opens the input.
    const unsigned waiters = AOnReadThread ? wOpen | wPlayback : wOpen;
    auto event = [this, ic, waiters] {
        const THandlerMark mark(this, waiters);
        if (FOnBeforeFindStreamInfo) FOnBeforeFindStreamInfo(*this, ic);
    };
    try {
        if (FTriggerEventInMainThread)
            platform::RunInMainThread(event);
        else
            event();
    } catch (const std::exception& e) {
        Log(llError, "Error occurs in event handler: %s", e.what());
    }
}

bool TCustomPlayer::OpenCore(const std::string& AFileName, QWidget* AScreenHandle, bool APaused, bool AWait) {
    if (FClosing) {
        SetError("The player is being freed.");
        return false;
    }
    TOpenRequest request{AFileName, AScreenHandle, AScreenHandle != nullptr, APaused};
    // Inside an open on this thread: that open plays it (below).
    const bool inOpen = OpenBelow() != nullptr;
    // From a handler on one of the playback's own threads the playback
    // cannot be stopped and waited for here (the stop waits for this very
    // thread); while OnFileOpen is raised for an open under way on another
    // thread, that open cannot be waited for (it waits for the handler).
    if (!inOpen && (Waiting(wPlayback | wOpen) || FInFileOpenEvent)) {
        DeferOpen(std::move(request), AWait);
        return true;
    }
    if (!inOpen) SupersedeDeferredOpens(true);
    return RunOpen(std::move(request), AWait);
}

void TCustomPlayer::SupersedeDeferredOpens(bool AWait) {
    {
        std::lock_guard guard(FDeferredOpenLock);
        // The deferred open gives up at its next look, also from where the
        // thread is on its own way (a handler it raises).
        if (FDeferredOpenThread.get_id() == std::this_thread::get_id()) return;
        ++FAskSerial;
        FDeferredOpen.reset();
        if (!FDeferredOpenRunning) return;
    }
    if (!AWait) return;
    // It may be handing one of its events, or a read of its input, to this
    // thread; from inside such a hand-over it cannot give up before this
    // returns: the wait is bounded as the player's other waits for an open.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard guard(FDeferredOpenLock);
            if (!FDeferredOpenRunning) return;
        }
        WaitStep();
    }
}

bool TCustomPlayer::RunOpen(TOpenRequest ARequest, bool AWait, std::optional<std::uint64_t> ADeferredAt) {
    // Run inside an open of this player on this thread (a message it lets
    // run, a handler it raises): running here would stop and free what the
    // open below has begun while it still counts on it, or wait for it for
    // ever. The open below plays this request instead.
    if (TOpenFrame* below = OpenBelow()) {
        below->Pending = std::move(ARequest);
        below->Stopped = false;
        return true;
    }
    TOpenFrame frame{this, tOpenFrame, std::nullopt, false, ADeferredAt};
    tOpenFrame = &frame;
    struct TLeave {
        TOpenFrame& Frame;
        ~TLeave() { tOpenFrame = Frame.Outer; }
    } leave{frame};
    bool result = OpenOnce(std::move(ARequest), AWait, frame);
    // One asked for after the open was under way replaces it: the playback
    // just started is stopped, as any open stops the last one.
    while (frame.Pending) {
        TOpenRequest next = std::move(*frame.Pending);
        frame.Pending.reset();
        result = OpenOnce(std::move(next), AWait, frame);
    }
    return result;
}

void TCustomPlayer::DeferOpen(TOpenRequest ARequest, bool AWait) {
    std::lock_guard guard(FDeferredOpenLock);
    if (FDeferredOpensEnded) return;
    FDeferredOpen = TDeferredOpen{std::move(ARequest), AWait, FAskSerial};
    if (FDeferredOpenRunning) return;  // the running thread takes it next
    // A thread that found nothing left to open has only its end to run.
    if (FDeferredOpenThread.joinable()) FDeferredOpenThread.join();
    FDeferredOpenRunning = true;
    FDeferredOpenThread = std::thread([this] {
        DeferredOpenThreadBody();
        // SDL keeps per-thread state that it frees itself only on its own threads.
        if (SDL_TLSCleanup) SDL_TLSCleanup();
    });
}

void TCustomPlayer::DeferredOpenThreadBody() {
    for (;;) {
        TDeferredOpen next;
        {
            std::lock_guard guard(FDeferredOpenLock);
            if (!FDeferredOpen) {
                FDeferredOpenRunning = false;
                return;
            }
            next = std::move(*FDeferredOpen);
            FDeferredOpen.reset();
        }
        try {
            RunOpen(std::move(next.Request), next.Wait, next.AskedAt);
        } catch (const std::exception& e) {
            Log(llError, "Error occurs in open: %s", e.what());
        }
    }
}

void TCustomPlayer::EndDeferredOpens() {
    std::thread thread;
    {
        std::lock_guard guard(FDeferredOpenLock);
        FDeferredOpensEnded = true;
        FDeferredOpen.reset();
        thread = std::move(FDeferredOpenThread);
    }
    if (!thread.joinable()) return;
    // The open it runs may be handing one of its events to this thread.
    for (;;) {
        {
            std::lock_guard guard(FDeferredOpenLock);
            if (!FDeferredOpenRunning) break;
        }
        WaitStep();
    }
    thread.join();
}

bool TCustomPlayer::OpenOnce(TOpenRequest ARequest, bool AWait, TOpenFrame& AFrame) {
    {
        platform::SyncEventsSuspended suspended;
        for (int i = 0; i < 1000 && FTryOpen; ++i) WaitStep();
    }
    if (FTryOpen) {
        SetError("Current trying open is not completed.");
        return false;
    }
    // Replaced before it began: what plays is left alone.
    if (Superseded(AFrame)) return false;
    auto refuse = [this] {
        if (OnOpenFailed) RaiseEvent([this] {
                const THandlerMark mark(this, wOpen);
                if (OnOpenFailed) OnOpenFailed(*this);
            });
        return false;
    };
    if (!FFLoader().Loaded(FFmpegLibraries)) {
        SetError("FFmpeg libraries not loaded.");
        return false;
    }
    if (!FFLoader().Loaded(SDL2)) {
        SetError("SDL2 not loaded.");
        return false;
    }
    if (!InitSDL()) return refuse();
    if (Faudio_disable && (Fvideo_disable || Fdisplay_disable)) {
        SetError("Cannot disable audio and video/display at the same time.");
        return refuse();
    }

    FLoading = true;
    StopCore(true, true);
    FLoading = false;
    JoinThreads();
    {
        std::lock_guard guard(FDisplayRectLock);
        FDisplayRect = {};
    }
    FPlayEvent.Clear();
    FLastPTS = AV_NOPTS_VALUE;
    if (platform::IsMainThread()) platform::PumpMessages();
    FEventQueue.Reset();
    if (Fdisplay_disable) Fvideo_disable = true;
    FFramesShown = 0;
    FFramesDroppedAtExit = 0;

    // The last open asked for while this one let messages run is the one
    // to play; nothing from here to the open under way lets them run.
    if (AFrame.Pending) {
        ARequest = std::move(*AFrame.Pending);
        AFrame.Pending.reset();
    } else if (AFrame.Stopped || Superseded(AFrame)) {
        return false;  // stopped or replaced before it was under way
    }
    if (ARequest.HasScreen && !ARequest.Screen) {
        SetError("The panel to show the picture in has gone.");
        return refuse();
    }
    const std::string& fileName = ARequest.FileName;

    FTryOpen = true;
    try {
        SetScreenHandle(ARequest.Screen);
        {
            std::lock_guard guard(FwindowLock);
            ConfigureScreen(fileName);
        }
        // Named before the read thread starts: what that thread leads to (a
        // failed open's handler, on the fail thread, opening the next input)
        // comes after, and its name stays.
        std::string previousName;
        {
            std::lock_guard guard(FInputFileNameLock);
            previousName = std::exchange(FInputFileName, fileName);
        }
        // From here the playback's own threads may tell a state (a pause
        // from a picture handler, the pause of an open paused) before the
        // open tells that it plays, which it then does not.
        FStateSinceFileOpen = false;
        bool started;
        TVideoState* openedHere = nullptr;
        if (AWait) {
            started = stream_open(this, fileName, Ffile_iformat, ARequest.Paused, true);
        } else {
            // A failed open's fail thread frees the record under this lock:
            // not before the record knows its read thread.
            std::lock_guard guard(FRecordLock);
            started = stream_open(this, fileName, Ffile_iformat, ARequest.Paused, false);
            // Replaced once it was under way, before the record was there
            // for the stop to end: it gives up as for that stop.
            if (TVideoState* is = FRecord.get(); started && is && Superseded(AFrame)) is->abort_request = 1;
            // Opened on this thread: playback starts here, below, without
            // the lock.
            if (TVideoState* is = FRecord.get(); started && is && is->open_in_caller_thread && is->FileOpened == 1) {
                FVideoState = is;
                openedHere = is;
            }
        }
        // Stopped while the input opened here: the open gives up before
        // playback starts.
        if (started && (AFrame.Stopped || Superseded(AFrame)) && (AWait || openedHere)) {
            DoExit();
            started = false;
        }
        if (!started) {
            {
                std::lock_guard guard(FInputFileNameLock);
                if (FInputFileName == fileName) FInputFileName = std::move(previousName);
            }
            DoExit();
            FTryOpen = false;
            return false;
        }
        if (AWait)
            StartPlayback(FVideoState);
        else if (openedHere)
            StartPlayback(openedHere);
    } catch (...) {
        FTryOpen = false;
        throw;
    }
    return true;
}

void TCustomPlayer::JoinThreads(bool AFailThread) {
    // A thread may be waiting for the main thread to run its event: while
    // the main thread waits here, events run where they are raised, and one
    // already handed over runs from the pump.
    platform::SyncEventsSuspended suspended;
    // The thread is taken out under FThreadsLock, so that what a handler
    // starts meanwhile (the next file of a play list) is not waited for
    // here; a second caller that finds it taken waits for the same flag.
    auto join = [this](std::thread& AThread, std::shared_ptr<std::atomic<bool>>& ADone, bool AAskToQuit) {
        std::thread t;
        std::shared_ptr<std::atomic<bool>> done;
        {
            std::lock_guard guard(FThreadsLock);
            done = ADone;
            if (AThread.joinable()) {
                t = std::move(AThread);
                if (AAskToQuit) FPlayEvent.Push({peQuit, FEventThreadGeneration});
            }
        }
        while (!*done) WaitStep();
        if (t.joinable()) t.join();
    };
    if (AFailThread) JoinOrRetireFailThread();
    join(FPlayThread, FPlayThreadDone, false);
    // A handler the event thread is running may itself be what stops: that
    // thread is then left to end on its own and joined later.
    if (Waiting(wEvents)) return;
    join(FEventThread, FEventThreadDone, true);
    JoinRetiredEventThreads(true);
}

QWidget* TCustomPlayer::ScreenHandle() { return FScreenHandle; }

void TCustomPlayer::ConfigureScreen(const std::string& AFileName) {
    if (!FScreen || FScreen->Hosted()) return;
    FScreen->SetTitle(!Fwindow_title.empty() ? Fwindow_title
                                             : FormatText("%s @ %s.%s", AFileName.c_str(),
                                                          std::string(ClassName()).c_str(), Name().c_str()));
    FScreen->SetFullScreen(Fis_full_screen);
}

void TCustomPlayer::RetireScreen(std::unique_ptr<TVideoScreen> AScreen) {
    bool drawing;
    {
        std::lock_guard updateLock(AScreen->UpdateLock());
        drawing = !AScreen->Hosted() && AScreen->Renderer();
    }
    if (drawing && !PlayThreadDone())
        FRetiredScreens.push_back(std::move(AScreen));
    else
        AScreen.reset();
}

void TCustomPlayer::DropRetiredScreens() {
    for (auto& screen : FRetiredScreens) {
        std::lock_guard updateLock(screen->UpdateLock());
        TSDLVideoCalls video(screen->NeedsVideoLock());
        screen->ReleaseWindow();
    }
    FRetiredScreens.clear();
}

void TCustomPlayer::SetScreenHandle(QWidget* AHandle) {
    bool moved = false;
    {
        std::lock_guard guard(FwindowLock);
        // A screen on a panel that has gone is no screen on AHandle, even
        // when AHandle is nil or a new panel at the old one's address.
        const bool same = FScreen ? (FScreen->Hosted() ? FScreen->Host() && FScreen->Host() == AHandle : !AHandle)
                                  : Fdisplay_disable && FScreenHandle == AHandle;
        if (same) return;
        FScreenHandle = AHandle;
        moved = MakeScreen(AHandle);
    }
    if (!moved || !Opened()) return;
    // The picture moves: the new place's size, then a full refresh.
    if (AHandle) SetScreenSize(Fscreen_width, Fscreen_height);
    PostRefreshEvent();
}

bool TCustomPlayer::MakeScreen(QWidget* AHandle) {
    std::unique_ptr<TVideoScreen> old = std::move(FScreen);
    if (old) RetireScreen(std::move(old));
    if (Fdisplay_disable) return false;
    FScreen = std::make_unique<TVideoScreen>(AHandle);
    ++FScreenSerial;
    FScreen->OnResize = [this](int w, int h) {
        TPlayThreadEvent e;
        e.Kind = FF_SDL_WINDOWEVENT;
        e.WindowEvent = FF_WINDOWEVENT_RESIZED;
        e.Data1 = w;
        e.Data2 = h;
        FEventQueue.Push(e);
    };
    FScreen->OnExpose = [this] {
        TPlayThreadEvent e;
        e.Kind = FF_SDL_WINDOWEVENT;
        e.WindowEvent = FF_WINDOWEVENT_EXPOSED;
        FEventQueue.Push(e);
    };
    FScreen->OnClose = [this] { PostQuitEvent(FVideoState); };
    FScreen->OnLog = [this](int ALevel, const std::string& AText) { Log(static_cast<TLogLevel>(ALevel), AText); };
    if (AHandle) {
        Fscreen_width = FScreen->HostWidth();
        Fscreen_height = FScreen->HostHeight();
    }
    ConfigureScreen(FileName());
    return true;
}

void TCustomPlayer::SetScreenSize(int AWidth, int AHeight) {
    Fscreen_width = AWidth;
    Fscreen_height = AHeight;
    TPlayThreadEvent e;
    e.Kind = FF_SDL_WINDOWEVENT;
    e.WindowEvent = FF_WINDOWEVENT_RESIZED;
    e.Data1 = AWidth;
    e.Data2 = AHeight;
    if (Opened()) FEventQueue.Push(e);
}

void TCustomPlayer::ResetState() {
    FState = psStop;
    FLastPTS = AV_NOPTS_VALUE;
    FCurrentPTS = -1;
    FCurrentPos = -1;
    Fseek_by_bytes = -1;
    FFrameWidth = 0;
    FFrameHeight = 0;
    FHookingAVFrame = nullptr;
    ClearCurrentFrame();
    if (!FLoading) {
        for (auto& spec : Fwanted_stream_spec) spec.clear();
        Fis_custom_format = false;
        Ffile_iformat = nullptr;
        Fstart_time = AV_NOPTS_VALUE;
        FPlayTime = AV_NOPTS_VALUE;
        FRepeatType = rtNone;
        FVerticalFlip = false;
        Faudio_codec_name.clear();
        Fvideo_codec_name.clear();
        Fsubtitle_codec_name.clear();
        if (FFLoader().Loaded(RequiredLibraries)) FOptions.init_opts();
    }
    // Waits for a seek end with the playback.
    FSeekEvent.SetEvent();
    FPictEvent.SetEvent();
    FSeeking = false;
}

void TCustomPlayer::DoExit() {
    std::unique_ptr<TVideoState> record;
    {
        std::lock_guard guard(FRecordLock);
        if (TVideoState* is = FRecord.get())
            FFramesDroppedAtExit = is->frame_drops_early + is->frame_drops_late;
        FVideoState = nullptr;
        FVideoStateCB = nullptr;
        record = std::move(FRecord);
        if (record) ++FPlaybackSerial;
    }
    if (record) stream_close(this, record.get());
    record.reset();
    CloseScreen();
    ResetState();
}

void TCustomPlayer::StateEvent(TPlayState AState) {
    FStateSinceFileOpen = true;
    FState = AState;
    if (OnState)
        PushPlayEvent({peState, AState});
    else if (AState == psStop)
        PushPlayEvent({peQuit, FEventGeneration.load()});
}

void TCustomPlayer::ReportPlayState(TPlayState state) {
    if (state == psEnd) {
        // The end of playback is at the file's full length, whatever the
        // clocks last said: the application's last position is the duration.
        std::int64_t duration = -1;
        {
            std::lock_guard guard(FRecordLock);
            if (const TVideoState* is = FRecord.get()) duration = is->IsImage2 ? -1 : is->FileDuration;
        }
        std::lock_guard endGuard(FEndLock);
        if (duration > 0 && FLastPTS != duration) {
            FLastPTS = duration;
            FCurrentPTS = duration;
            if (OnPosition) PushPlayEvent({pePosition, duration});
        }
        StateEvent(state);
        return;
    }
    StateEvent(state);
}

void TCustomPlayer::PostQuitEvent(TVideoState* is) {
    TPlayThreadEvent e;
    e.Kind = FF_QUIT_EVENT;
    e.VideoState = is;
    FEventQueue.Push(e);
}

void TCustomPlayer::PostRefreshEvent() {
    TPlayThreadEvent e;
    e.Kind = FF_REFRESH_EVENT;
    e.VideoState = FVideoState;
    FEventQueue.Push(e);
}

void TCustomPlayer::Stop(bool AWaitForStop) { StopCore(AWaitForStop, false); }

bool TCustomPlayer::AskPlaybackToQuit() {
    std::lock_guard guard(FRecordLock);
    TVideoState* is = FVideoState;
    if (!is) return false;
    if (is->paused) StreamTogglePause(is);
    is->step = 0;
    PostQuitEvent(is);
    return true;
}

void TCustomPlayer::StopCore(bool AWaitForStop, bool AForOpen) {
    // From a handler on one of the playback's own threads the stop cannot
    // be waited for there: the thread stops the playback after the handler.
    const unsigned waiting = Waiting();
    if (waiting & wPlayback) AWaitForStop = false;
    // From a message or handler an open of this player lets run on this
    // thread: that open cannot end before this stop returns, so the stop
    // does not wait for it; it gives up instead, with what it kept. Nor
    // does a stop from a handler an open under way elsewhere waits for.
    TOpenFrame* openBelow = AForOpen ? nullptr : OpenBelow();
    const bool openWaits = !AForOpen && (waiting & wOpen);
    if (openBelow) {
        openBelow->Pending.reset();
        openBelow->Stopped = true;
    }
    // A stop wins over the deferred opens asked for before it; a waiting
    // stop also waits for the one under way to give up, which would
    // otherwise end the playback alongside it.
    if (!AForOpen)
        SupersedeDeferredOpens(AWaitForStop && !openWaits);
    if (FTryOpen && !FVideoState) {
        // An open under way: it gives up at its next check.
        std::lock_guard guard(FRecordLock);
        if (TVideoState* is = FVideoStateCB) is->abort_request = 1;
        FLastRead = 0;
    }
    if (AWaitForStop && !openWaits) {
        platform::SyncEventsSuspended suspended;
        for (int i = 0; i < 1000 && FTryOpen; ++i) WaitStep();
    }
    if (!AskPlaybackToQuit()) {
        FLastRead = 0;
        // A playback already on its way out (its record gone, its play
        // thread still closing it) is waited for all the same: stopped means
        // it has ended and told its psStop.
        if (!AWaitForStop || PlayThreadDone()) return;
    }
    if (AWaitForStop) {
        platform::SyncEventsSuspended suspended;
        StopWait();
        // Stopped means the application has had its last event (psStop).
        // The fail thread is left alone: its handler may be what stops.
        JoinThreads(false);
    }
}

bool TCustomPlayer::Paused() {
    std::lock_guard guard(FRecordLock);
    const TVideoState* is = FVideoState;
    return !is || is->paused;
}

TVideoState* TCustomPlayer::RecordToControl() const {
    if (TVideoState* is = FVideoState) return is;
    if (!FTryOpen) return nullptr;
    TVideoState* opening = FVideoStateCB;
    return opening && opening == FRecord.get() && !opening->abort_request ? opening : nullptr;
}

void TCustomPlayer::Pause() {
    bool changed = false;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = RecordToControl();
        if (!is || is->paused) return;
        StreamTogglePause(is);
        is->step = 0;
        changed = true;
    }
    if (changed) StateEvent(psPause);
}

void TCustomPlayer::Resume() {
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = RecordToControl();
        if (!is || !is->paused) return;
        StreamTogglePause(is);
        is->step = 0;
    }
    StateEvent(psResume);
}

void TCustomPlayer::TogglePause() {
    bool paused;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = RecordToControl();
        if (!is) return;
        StreamTogglePause(is);
        is->step = 0;
        paused = is->paused;
    }
    StateEvent(paused ? psPause : psResume);
}

void TCustomPlayer::StepToNextFrame() {
    bool wasStepping;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = FVideoState;
        if (!is) return;
        is->open_paused = 0;
        is->seek_paused = 0;
        if (is->paused) StreamTogglePause(is);
        wasStepping = is->step.exchange(1) != 0;
    }
    if (!wasStepping) StateEvent(psStep);
}

void TCustomPlayer::FlushQueue() {
    std::lock_guard guard(FRecordLock);
    if (TVideoState* is = FVideoState) is->flush_req = 1;
}

void TCustomPlayer::Seek(std::int64_t APTS, TSeekFlags ASeekFlags, bool AWaitForSeekEnd) {
    if (APTS == AV_NOPTS_VALUE) return;
    if (APTS < 0) {
        SetError(FormatText("Invalid seek position %lld: it must not be negative.", static_cast<long long>(APTS)));
        return;
    }
    bool hasVideo;
    unsigned playback;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = FVideoState;
        if (!is) return;
        // A time past the end is no place in the file (and the start time
        // added to a huge one would overflow).
        const std::int64_t duration = is->IsImage2 ? -1 : is->FileDuration;
        const std::int64_t last = ASeekFlags.contains(sfByte) || duration <= 0 ? INT64_MAX / 4 : duration;
        if (APTS > last) {
            SetError(FormatText("Invalid seek position %lld: it must be from 0 to %lld.",
                                static_cast<long long>(APTS), static_cast<long long>(last)));
            return;
        }
        if (!ASeekFlags.contains(sfByte) && is->StartTime != AV_NOPTS_VALUE) APTS += is->StartTime;
        playback = FPlaybackSerial;
        stream_seek(this, is, ASeekFlags, false, APTS, 0);
        hasVideo = is->video_st != nullptr;
    }
    // The seek's end may wait for the very thread whose handler seeks, or
    // for a play thread that an open waiting for the handler has yet to start.
    if (AWaitForSeekEnd && !Waiting(wPlayback | wOpen)) WaitForSeekEnd(playback, hasVideo);
}

void TCustomPlayer::Seek(double ADelta, TSeekFlags ASeekFlags, bool AWaitForSeekEnd) {
    // Rounded into 64 bits below: NaN or a huge amount has no place there.
    if (!(std::fabs(ADelta) <= MaxSeekDelta)) {
        SetError(FormatText("Invalid seek amount %g: it must be from %g to %g.", ADelta, -MaxSeekDelta, MaxSeekDelta));
        return;
    }
    std::int64_t target, rel;
    unsigned playback;
    bool hasVideo;
    {
        std::lock_guard guard(FRecordLock);
        TVideoState* is = FVideoState;
        if (!is) return;
        if (ASeekFlags.contains(sfByte)) {
            std::int64_t pos = -1;
            if (is->video_stream >= 0) pos = frame_queue_last_pos(&is->pictq);
            if (pos < 0 && is->audio_stream >= 0) pos = frame_queue_last_pos(&is->sampq);
            if (pos < 0 && is->ic && is->ic->pb) pos = InputPosition(is->ic->pb);
            const double amount =
                is->ic && is->ic->bit_rate ? ADelta * (static_cast<double>(is->ic->bit_rate) / 8.0) : ADelta * 180000.0;
            target = std::llround(static_cast<double>(pos) + amount);
            rel = std::llround(amount);
        } else {
            double current = is->video_st ? get_clock(&is->vidclk) : get_master_clock(is);
            if (std::isnan(current)) current = static_cast<double>(is->seek_pos / 1000000);
            target = std::llround(1000000.0 * (ADelta + current));
            rel = std::llround(1000000.0 * ADelta);
        }
        playback = FPlaybackSerial;
        stream_seek(this, is, ASeekFlags, false, target, rel);
        hasVideo = is->video_st != nullptr;
    }
    // The seek's end may wait for the very thread whose handler seeks, or
    // for a play thread that an open waiting for the handler has yet to start.
    if (AWaitForSeekEnd && !Waiting(wPlayback | wOpen)) WaitForSeekEnd(playback, hasVideo);
}

namespace {
// The tempo SoundTouch works at: the speed, slowed or sped by the pitch.
bool TempoInRange(double ASpeed, float APitch) {
    const double tempo = ASpeed / static_cast<double>(APitch);
    return tempo >= TCustomPlayer::MinPlaybackSpeed && tempo <= TCustomPlayer::MaxPlaybackSpeed;
}
}  // namespace

void TCustomPlayer::SetPlaybackSpeed(double ASpeed) {
    // The speed becomes SoundTouch's tempo with the external clock: below
    // the lower bound each block of sound asks it for so many samples that
    // the audio callback never comes back.
    if (!(ASpeed >= MinPlaybackSpeed && ASpeed <= MaxPlaybackSpeed)) {
        SetError(FormatText("Invalid playback speed %g: it must be from %g to %g.", ASpeed, MinPlaybackSpeed,
                            MaxPlaybackSpeed));
        return;
    }
    // SoundTouch stretches by the speed over the pitch: two values that
    // each pass can still make a stretch it cannot do in time.
    if (!TempoInRange(ASpeed, FAudioPitch)) {
        SetError(FormatText("Invalid playback speed %g with audio pitch %g: the speed over the pitch must be from "
                            "%g to %g.",
                            ASpeed, static_cast<double>(FAudioPitch), MinPlaybackSpeed, MaxPlaybackSpeed));
        return;
    }
    FPlaybackSpeed = ASpeed;
    std::lock_guard guard(FRecordLock);
    if (TVideoState* is = FVideoState) {
        set_clock_speed(&is->extclk, ASpeed);
        set_clock_speed(&is->vidclk, ASpeed);
        set_clock_speed(&is->audclk, ASpeed);
    }
}

void TCustomPlayer::SetSyncType(Tav_sync_type AType) {
    Fav_sync_type = AType;
    std::lock_guard guard(FRecordLock);
    if (TVideoState* is = FVideoState) {
        is->av_sync_type = AType;
        is->av_sync_type_ok = false;
    }
}

void TCustomPlayer::SetAudioPitch(float APitch) {
    // SoundTouch divides by the pitch and shifts by it: 0 or a negative one
    // crashes it, and one far out of its range keeps the audio callback
    // inside it.
    if (!(APitch >= MinAudioPitch && APitch <= MaxAudioPitch)) {
        SetError(FormatText("Invalid audio pitch %g: it must be from %g to %g.", static_cast<double>(APitch),
                            static_cast<double>(MinAudioPitch), static_cast<double>(MaxAudioPitch)));
        return;
    }
    if (!TempoInRange(FPlaybackSpeed, APitch)) {
        SetError(FormatText("Invalid audio pitch %g with playback speed %g: the speed over the pitch must be from "
                            "%g to %g.",
                            static_cast<double>(APitch), FPlaybackSpeed, MinPlaybackSpeed, MaxPlaybackSpeed));
        return;
    }
    FAudioPitch = APitch;
    std::lock_guard guard(FRecordLock);
    if (TVideoState* is = FVideoState) is->audio_pitch = APitch;
}

void TCustomPlayer::SetAspectRatio(float AValue) {
    // The ratio sizes the picture's rectangle: NaN or an extreme one makes
    // sizes with no meaning (or none that fit in an integer).
    if (!std::isfinite(AValue) || (AValue > 0 && (AValue < MinAspectRatio || AValue > MaxAspectRatio))) {
        SetError(FormatText("Invalid aspect ratio %g: it must be 0 (the picture's own), negative (the screen's) or "
                            "from %g to %g.",
                            static_cast<double>(AValue), static_cast<double>(MinAspectRatio),
                            static_cast<double>(MaxAspectRatio)));
        return;
    }
    if (FAspectRatio == AValue) return;
    FAspectRatio = AValue;
    if (Opened()) PostRefreshEvent();
}

void TCustomPlayer::SetBackColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    FBackColor = PackColor(r, g, b);
    if (Opened()) PostRefreshEvent();
}

std::int64_t TCustomPlayer::Duration() const {
    std::lock_guard guard(FRecordLock);
    const TVideoState* is = FVideoState;
    if (!is) return -1;
    return is->IsImage2 ? 0 : is->FileDuration;
}

std::string TCustomPlayer::FileName() const {
    std::lock_guard guard(FInputFileNameLock);
    return FInputFileName;
}

int TCustomPlayer::FramesDropped() {
    std::lock_guard guard(FRecordLock);
    if (const TVideoState* is = FVideoState) return is->frame_drops_early + is->frame_drops_late;
    return FFramesDroppedAtExit;
}

void TCustomPlayer::UpdatePosition(TVideoState* is) {
    if (!is || is->IsImage2) return;
    const bool useVideo = is->video_st &&
                          (!is->audio_st || (is->pictq_total_size >= 2 &&
                                             (!FUseAudioPosition || (get_master_sync_type(is) == stExternal &&
                                                                     is->extclk.speed != 1.0))));
    if (!useVideo && (!is->audio_st || is->audio_frame_available != 1)) return;
    TClock* clock = useVideo ? &is->vidclk : &is->audclk;
    const double checked = get_clock(clock);
    TClock unchecked;
    unchecked.pts = clock->pts.load();
    unchecked.pts_drift = clock->pts_drift.load();
    unchecked.last_updated = clock->last_updated.load();
    unchecked.speed = clock->speed.load();
    unchecked.paused = clock->paused.load();
    unchecked.serial = clock->serial.load();
    const double value = get_clock(&unchecked);
    const std::int64_t start = is->StartTime != AV_NOPTS_VALUE ? is->StartTime : 0;
    // Audio still in the device before the first sample of the file makes
    // the audio clock start below zero: no position before the start.
    std::int64_t position = std::isnan(value) ? 0 : std::max<std::int64_t>(0, std::llround(value * 1000000.0) - start);

    if (!useVideo && is->AudioDuration > 0 && position >= is->AudioDuration && is->FileDuration > position)
        position = is->FileDuration;

    // The frame queues' shown entries belong to their readers: the byte
    // position is taken on the play thread only (decoder threads report
    // here too, at the end of their stream).
    if (std::this_thread::get_id() == FPlayThreadId.load()) {
        std::int64_t pos = useVideo ? frame_queue_last_pos(&is->pictq) : frame_queue_last_pos(&is->sampq);
        if (pos < 0) pos = useVideo ? frame_queue_last_pos(&is->sampq) : frame_queue_last_pos(&is->pictq);
        FCurrentPos = pos;
    }
    const std::int64_t duration = is->FileDuration;
    // The clocks run on past the last picture: the position stays at the end.
    FCurrentPTS = duration > 0 ? std::min(position, duration) : position;

    if (duration > 0 && position >= duration) {
        position = duration;
        if (FLastPTS != duration) FLastPTS = 0;
    }
    const std::int64_t last = FLastPTS;
    if (last == AV_NOPTS_VALUE || std::llabs(position - last) > FPositionInterval) {
        // The read thread may report the end while this refresh shows the
        // last picture; the position taken before would then follow psEnd.
        std::lock_guard endGuard(FEndLock);
        // At the start the audio clock may run ahead of the first pictures
        // (a busy machine decodes them late); when the video clock takes
        // over, it reads less. Within one seek generation the position
        // never goes back, and a clock that has not been set yet has
        // nothing to say once a position was reported.
        const int serial = clock->serial;
        const bool reported = last != AV_NOPTS_VALUE;
        const bool backwards = reported && position < last && serial == FLastPTSSerial;
        const bool unset = reported && std::isnan(value);
        if (!is->EndEventDone && !backwards && !unset) {
            FLastPTS = position;
            FLastPTSSerial = serial;
            if (OnPosition) PushPlayEvent({pePosition, position});
        }
    }

    if (FPlayTime != AV_NOPTS_VALUE && !std::isnan(checked)) {
        const std::int64_t end = Fstart_time != AV_NOPTS_VALUE ? Fstart_time + FPlayTime : FPlayTime;
        if (position >= end) DoRepeat(is);
    }
}

void TCustomPlayer::DoRepeat(TVideoState* /*is*/) {
    auto toStart = [this] {
        if (Fstart_time != AV_NOPTS_VALUE)
            Seek(Fstart_time, {}, false);
        else
            Seek(std::int64_t{0}, {sfAny}, false);
    };
    switch (FRepeatType) {
        case rtStop:
            Stop(false);
            break;
        case rtLoop:
            toStart();
            break;
        case rtPause:
            Pause();
            break;
        case rtRewind:
            Pause();
            toStart();
            break;
        case rtEnd:
            StateEvent(psEnd);
            break;
        case rtNone:
            break;
    }
}

SDL_Window* TCustomPlayer::ScreenWindow() {
    std::lock_guard guard(FwindowLock);
    if (!FScreen) return nullptr;
    std::lock_guard updateLock(FScreen->UpdateLock());
    return FScreen->Window();
}

void TCustomPlayer::RecreateScreen() {
    {
        std::lock_guard guard(FwindowLock);
        if (!FScreen) return;
        // Released and made again by the next Prepare, on the thread that
        // draws (an accelerated renderer's context is tied to it).
        FScreen->RequestRecreate();
    }
    if (Opened()) PostRefreshEvent();
}

void TCustomPlayer::PumpScreenEvents() {
    std::unique_lock guard(FwindowLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    DropRetiredScreens();
    if (FScreen) FScreen->PumpEvents();
}

QImage TCustomPlayer::ScreenPicture() {
    std::lock_guard guard(FwindowLock);
    return FScreen ? FScreen->Picture() : QImage();
}

TDisplayRect TCustomPlayer::DisplayRect() {
    std::lock_guard guard(FDisplayRectLock);
    return FDisplayRect;
}

}  // namespace orivant::media
