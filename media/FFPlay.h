#pragma once
// The player component: opening, stopping, pausing, seeking and the speed
// of one playback at a time, the threads that carry its events to the
// application (position and state, through the main thread when asked),
// and the video output that shows its pictures on a host panel.

#include "FFBasePlay.h"
#include "FFEventQueue.h"
#include "FFFormatConverter.h"
#include "FFReadThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QPointer>

class QImage;
class QWidget;

namespace orivant::media {

class TVideoScreen;
class TCustomPlayer;
class TSDLVideoCalls;

using TFileOpenEvent = std::function<void(TCustomPlayer& Sender, std::int64_t ADuration, int AFrameWidth,
                                          int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer& Sender, std::int64_t APTS)>;
using TPlayStateEvent = std::function<void(TCustomPlayer& Sender, TPlayState APlayState)>;
using TPlayerNotifyEvent = std::function<void(TCustomPlayer& Sender)>;
// Times are microseconds from the file's start.
using TAudioHookEvent = std::function<void(TCustomPlayer& Sender, std::int64_t APTS, const std::uint8_t* ASample,
                                           int ASize, int ASampleRate, int AChannels)>;
using TFrameHookEvent = std::function<void(TCustomPlayer& Sender, const TPicture& APicture, AVPixelFormat APixFmt,
                                           int AWidth, int AHeight, std::int64_t APTS)>;
// What the handler draws into ABitmap is shown, unless it clears AUpdate.
using TVideoHookEvent =
    std::function<void(TCustomPlayer& Sender, QImage& ABitmap, std::int64_t APTS, bool& AUpdate)>;

// A rectangle by its edges; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

class TCustomPlayer : public TFFBasePlayer {
public:
    TCustomPlayer();
    ~TCustomPlayer() override;

    std::string_view ClassName() const override { return "TFFPlayer"; }
    // Switches an open file between its picture, waves, spectrum and nothing.
    void SetShowMode(TShowMode AMode) override;

    // Libraries and SDL.
    bool AVLibLoaded();
    bool LoadAVLib(const std::string& APath);
    bool InitSDL();
    bool SDLWasInit();
    // Ends the shared SDL state for every player, once the playback has
    // stopped. Refused (an error) from a handler that the playback's own
    // threads, an open under way or a failed open's thread wait for, where
    // the stop cannot be waited for.
    void QuitSDL();
    // Unloads the media libraries (SDL among them) and SoundTouch, once the
    // playback has stopped. Refused as QuitSDL is, and from a position or
    // state handler too: the event thread that waits for it still calls
    // into SDL as it ends.
    void UnloadAVLib();
    std::string FAudioDriver, FVideoDriver;
    // The shared SDL state's drivers and output devices; the audio driver
    // in use (the wanted one is FAudioDriver).
    std::vector<std::string> AudioDrivers() const;
    std::vector<std::string> AudioDevices() const;
    std::string AudioDriver() const;
    // The shared SDL state's video drivers and the one in use (the wanted
    // one is FVideoDriver, taken when SDL starts).
    std::vector<std::string> VideoDrivers() const;
    std::string VideoDriver() const;
    void SetVideoDriver(const std::string& ADriver) { FVideoDriver = ADriver; }

    // The own window (no host panel) is made full screen on the desktop.
    // Read when the window is made.
    std::atomic<bool> Fis_full_screen{false};
    bool is_full_screen() const { return Fis_full_screen; }
    void set_is_full_screen(bool AValue) { Fis_full_screen = AValue; }

    // Opens AFileName for playback into AScreenHandle (nil: the player's
    // own window). Open waits until the input is open and playback runs;
    // TryOpen returns once the open is under way (OnFileOpen or OnOpenFailed
    // follows). An open asked for on a thread while an open of this player
    // runs below it there (from a message that open lets run, or from a
    // handler it raises) returns true at once: the running open plays the
    // last one so asked for in place of its own. So does one asked for from
    // a handler raised on one of the playback's own threads (the picture,
    // video and audio hooks), which cannot wait there for the playback to
    // stop, or while OnFileOpen is raised for an open under way elsewhere,
    // which waits for that handler: a thread of the player's own runs the
    // last one so asked for once the handler is through.
    bool Open(const std::string& AFileName, QWidget* AScreenHandle, bool APaused = false);
    bool TryOpen(const std::string& AFileName, QWidget* AScreenHandle, bool APaused = false);
    // A stop asked for on a thread while an open of this player runs below
    // it there ends that open (and any kept for it) without waiting for it.
    void Stop(bool AWaitForStop);
    void Pause();
    void Resume();
    void TogglePause();
    void StepToNextFrame();
    void FlushQueue();
    // Shows the next of picture, waves and spectrum.
    void ToggleAudioDisplay();
    // To an absolute position (microseconds from the file's start, bytes
    // with sfByte). A negative one, or a time past a known duration, is
    // refused with the reason in LastErrMsg. From a handler that the
    // playback's own threads or an open under way wait for, the seek is
    // asked for and not waited for.
    void Seek(std::int64_t APTS, TSeekFlags ASeekFlags = {}, bool AWaitForSeekEnd = false);
    // By a relative amount in seconds (bytes with sfByte): NaN, an infinity
    // or an amount past MaxSeekDelta is refused with the reason in LastErrMsg.
    static constexpr double MaxSeekDelta = 1e9;
    void Seek(double ADelta, TSeekFlags ASeekFlags, bool AWaitForSeekEnd);

    // The speed and the pitch SoundTouch can work with: a value outside is
    // refused (the current one stays) with the reason in LastErrMsg.
    static constexpr double MinPlaybackSpeed = 0.001, MaxPlaybackSpeed = 100.0;
    static constexpr float MinAudioPitch = 1.0f / 32, MaxAudioPitch = 32.0f;
    void SetPlaybackSpeed(double ASpeed);
    double PlaybackSpeed() const { return FPlaybackSpeed; }
    void SetSyncType(Tav_sync_type AType);
    void SetAudioPitch(float APitch);
    void SetMute(bool AMute) { FMute = AMute; }
    void SetAudioVolume(int AVolume) { FAudioVolume = std::clamp(AVolume, 0, 128); }
    // The input format the next open uses instead of probing ("" probes);
    // an unknown name raises "Unknown input format: %s".
    void SetForceFormat(const std::string& AName);
    std::string ForceFormat() const;
    // Where playback starts (microseconds from the file's start); setting
    // it while a file plays seeks there.
    void SetStartTime(std::int64_t AValue);
    std::int64_t StartTime() const { return Fstart_time; }
    // Flips the pictures upside down (the video filter is rebuilt).
    void SetVerticalFlip(bool AValue);
    bool VerticalFlip() const { return FVerticalFlip; }
    // 0: the picture's own; negative: the screen's; positive: that ratio,
    // from MinAspectRatio to MaxAspectRatio. NaN, an infinity or a ratio out
    // of that range is refused (the current one stays) with the reason in
    // LastErrMsg.
    static constexpr float MinAspectRatio = 0.001f, MaxAspectRatio = 1000.0f;
    void SetAspectRatio(float AValue);
    float AspectRatio() const { return FAspectRatio; }
    // Colours as R + G * 256 + B * 65536: the back colour, and the wave
    // display's lines between channels and waves.
    void SetBackColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetLineColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { FLineColor = PackColor(r, g, b); }
    void SetWaveColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { FWaveColor = PackColor(r, g, b); }
    std::uint32_t BackColor() const { return FBackColor; }
    std::uint32_t LineColor() const { return FLineColor; }
    std::uint32_t WaveColor() const { return FWaveColor; }
    // Bits per pixel of the video hook's and CurrentFrame's pictures.
    void SetVideoHookBitsPixel(int ABits);
    int VideoHookBitsPixel();

    bool Paused();
    TPlayState PlayState() const { return FState; }
    // Never past the duration, when that is known.
    std::int64_t CurrentPTS() const { return FCurrentPTS; }
    std::int64_t CurrentPos() const { return FCurrentPos; }
    // The open file's duration in microseconds, -1 when unknown or closed.
    std::int64_t Duration() const;
    int FrameWidth() const { return FFrameWidth; }
    int FrameHeight() const { return FFrameHeight; }
    std::string FileName() const;
    bool Opened() const { return FVideoState.load() != nullptr; }
    bool TryingOpen() const { return FTryOpen; }
    // Bytes waiting in the packet queues (audio and video together, and
    // each kind), -1 without a file.
    int QueueSize() const;
    int AudioQueueSize() const;
    int VideoQueueSize() const;
    int SubtitleQueueuSize() const;
    // Without a host panel the player opens its own window with this title
    // ("" names it after the input, the class and the component).
    void SetWindowTitle(const std::string& ATitle) { Fwindow_title = ATitle; }
    std::string WindowTitle() const { return Fwindow_title; }
    // The own window, else nil: made by the first picture of a playback
    // without a host panel and kept for the next playback (unless it was
    // closed, or SDL_RENDER_DRIVER asks for the software renderer).
    SDL_Window* ScreenWindow();
    // Makes the window's renderer (and an own window) anew at the next
    // picture.
    void RecreateScreen();
    // The host panel the pictures go to (nil: the player's own window).
    // Changing it while a file plays moves the picture to the new host at
    // the next refresh; nil then opens an own window.
    QWidget* ScreenHandle();
    void SetScreenHandle(QWidget* AHandle) override;
    int ScreenWidth() const { return Fscreen_width; }
    int ScreenHeight() const { return Fscreen_height; }
    void SetScreenSize(int AWidth, int AHeight);

    // The picture the host shows, as painted (empty before the first one),
    // and where in it the video was drawn.
    QImage ScreenPicture();
    TDisplayRect DisplayRect();
    // Pictures shown and dropped since the open.
    int FramesShown() const { return FFramesShown; }
    int FramesDropped();
    // At the last picture drawn: its time minus the audio clock's, in
    // seconds (NaN without audio), and its time in microseconds from the
    // file's start.
    double LastAVOffset() const { return FLastAVOffset; }
    std::int64_t LastShownPTS() const { return FLastShownPTS; }

    // The open stream of each kind, -1 without a file. The setters close
    // the current stream of that kind and open the given one in its place
    // (-1 turns subtitles off); false, with the reason in LastErrMsg, when
    // the index cannot be taken. From the picture, video or audio hook's
    // handler the switch is done after the handler.
    int AudioStreamIndex() const;
    int VideoStreamIndex() const;
    int SubtitleStreamIndex() const;
    bool SetAudioStreamIndex(int AIndex);
    bool SetVideoStreamIndex(int AIndex);
    bool SetSubtitleStreamIndex(int AIndex);

    // One option ("name", "value") for the libraries' dictionaries, and a
    // whole "-name value ..." list of them: false when one was refused.
    bool opt_default(const std::string& opt, const std::string& arg);
    bool DefaultOptions(const std::string& AOptions);

    // Events.
    TFileOpenEvent OnFileOpen;
    TPlayerNotifyEvent OnOpenFailed;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;
    TPlayerNotifyEvent OnVideoRender;  // before each picture is drawn

    // Hooks, each raised only while its switch is on: the audio hook on the
    // audio device's thread for every block of samples it is given, the
    // frame and video hooks on the video decoding thread for every picture
    // queued for display (the video hook first).
    std::atomic<bool> FAudioHook{false}, FFrameHook{false}, FVideoHook{false};
    TAudioHookEvent OnAudioHook;
    TFrameHookEvent OnFrameHook;
    TVideoHookEvent OnVideoHook;
    void AudioHook(const std::uint8_t* data, int size, double time) override;

    // The picture on display at its own size (0 x 0 without a video stream,
    // black before the first picture) and its time (-1 when none is shown),
    // in the depth VideoHookBitsPixel gives.
    QImage CurrentFrame(std::int64_t& APTS);

    struct TAVFrameFree {
        void operator()(AVFrame* f) const;
    };
    using TAVFramePtr = std::unique_ptr<AVFrame, TAVFrameFree>;
    // A copy of the frame on display (a new reference to its buffers, so it
    // stays valid whatever the playback does next), taken under its lock;
    // nil when no picture is on display.
    TAVFramePtr CurrentAVFrame();
    // The decoded frame the frame and video hooks are run for: valid on the
    // video decoding thread inside those handlers; nil before the first
    // picture of a playback and after it ends.
    AVFrame* HookingAVFrame() const { return FHookingAVFrame; }
    // A rectangle of the host panel as the part of the picture under it.
    TRect DisplayToActualRect(TRect ADisplayRect);

    // Commands to the running video or audio filter graph: sent at once, or
    // queued to run when the graph reaches time APTS (seconds). False, with
    // LastErrMsg, without a graph or when the graph refuses the command.
    bool SendVideoFilterCommand(const std::string& ATarget, const std::string& ACmd, const std::string& AArg,
                                int AFlags);
    bool SendAudioFilterCommand(const std::string& ATarget, const std::string& ACmd, const std::string& AArg,
                                int AFlags);
    bool QueueVideoFilterCommand(const std::string& ATarget, const std::string& ACmd, const std::string& AArg,
                                 int AFlags, double APTS);
    bool QueueAudioFilterCommand(const std::string& ATarget, const std::string& ACmd, const std::string& AArg,
                                 int AFlags, double APTS);

    std::atomic<std::int64_t> FPositionInterval{30000};
    std::atomic<bool> FUseAudioPosition{false};
    std::int64_t FPlayTime = AV_NOPTS_VALUE;
    // -1: clear the picture at stop unless an open replaces the playback;
    // positive: always; 0: never.
    int FClearScreenAfterStop = -1;
    double Frdftspeed = 0.02;

    // Overrides of the playback core.
    int QueuePicture(TVideoState* is, AVFrame* src_frame, double pts, double duration, std::int64_t pos,
                     int serial) override;
    void UpdatePosition(TVideoState* is) override;
    void ReportPlayState(TPlayState state) override;
    void PostQuitEvent(TVideoState* is) override;
    void StartPlayback(TVideoState* is) override;
    void StartAudioOutput(TVideoState* is) override;
    void OpenFailed(TVideoState* is, int wait_for_stream_opened) override;
    void DoRepeat(TVideoState* is) override;
    void SubtitleThread(TVideoState* is) override;
    void BeforeFindStreamInfo(AVFormatContext* ic, bool AOnReadThread) override;

    // The play thread's event queue (window events come in here).
    TEventQueue& EventQueue() { return FEventQueue; }

private:
    // The record a pause or resume acts on (FRecordLock held): the
    // playback's, or while an open is under way the one it opens, whose
    // decoders may already run the picture handlers that ask it.
    TVideoState* RecordToControl() const;
    bool OpenCore(const std::string& AFileName, QWidget* AScreenHandle, bool APaused, bool AWait);
    struct TOpenRequest {
        std::string FileName;
        // Watched: a panel deleted before the open starts is not taken for
        // another at its address, nor for the own window.
        QPointer<QWidget> Screen;
        bool HasScreen = false;
        bool Paused = false;
    };
    // The open of ARequest on this thread, with those asked for inside it;
    // ADeferredAt: for an open run by FDeferredOpenThread, the value of
    // FAskSerial when it was asked for.
    bool RunOpen(TOpenRequest ARequest, bool AWait, std::optional<std::uint64_t> ADeferredAt = std::nullopt);
    // Stop, or (AForOpen) an open's stop of the playback it replaces.
    void StopCore(bool AWaitForStop, bool AForOpen);
    // Tells the playback, if there is one, to quit (unpaused, so that it
    // gets there); false when there is none.
    bool AskPlaybackToQuit();
    // One open of a player running on this thread. An open of the same
    // player asked for above it cannot wait there for the open below it to
    // end: it is kept in Pending (the latest wins) and played by that open.
    // Nor can a stop: it drops what is pending and sets Stopped, and the
    // open below gives up, unless an open asked for after the stop is
    // pending.
    struct TOpenFrame {
        const TCustomPlayer* Player;
        TOpenFrame* Outer;
        std::optional<TOpenRequest> Pending;
        bool Stopped = false;
        std::optional<std::uint64_t> DeferredAt;  // see RunOpen
    };
    // A deferred open that a stop or an open asked for after it has
    // replaced: it gives up wherever it is.
    bool Superseded(const TOpenFrame& AFrame) const { return AFrame.DeferredAt && *AFrame.DeferredAt != FAskSerial; }
    // A stop or an open asked for, not deferred, on a thread other than
    // FDeferredOpenThread: the deferred opens asked for before it give up.
    // AWait: it then waits (a bounded while, running hand-overs) for the
    // deferred open under way to give up, which would otherwise stop and
    // open alongside it.
    void SupersedeDeferredOpens(bool AWait);
    // The innermost open of this player running on this thread, or nil.
    TOpenFrame* OpenBelow() const;
    static thread_local TOpenFrame* tOpenFrame;
    // Opens that can neither run nor wait where they are asked for (see
    // Open): the latest is kept and run in turn by FDeferredOpenThread.
    struct TDeferredOpen {
        TOpenRequest Request;
        bool Wait = false;
        std::uint64_t AskedAt = 0;  // FAskSerial then
    };
    void DeferOpen(TOpenRequest ARequest, bool AWait);
    void DeferredOpenThreadBody();
    // Lets no more opens be deferred, drops the one kept and waits for the
    // thread to finish the open it runs.
    void EndDeferredOpens();
    std::mutex FDeferredOpenLock;  // guards the four below
    std::optional<TDeferredOpen> FDeferredOpen;
    std::thread FDeferredOpenThread;
    bool FDeferredOpenRunning = false;  // the thread takes the next kept open
    bool FDeferredOpensEnded = false;
    // Counts the stops and the opens (not deferred) asked for.
    std::atomic<std::uint64_t> FAskSerial{0};
    // One open of ARequest. Just before the open is under way it takes the
    // request pending in AFrame in place of ARequest: from there on nothing
    // lets messages run until the input is opening.
    bool OpenOnce(TOpenRequest ARequest, bool AWait, TOpenFrame& AFrame);
    // Logs the audio, video and render drivers SDL offers.
    void LogDrivers();
    void ResetState();
    // Frees the scaler contexts and option dictionaries while the libraries
    // that made them are still bound.
    void ReleaseLibraryObjects();
    void DoExit();
    void StateEvent(TPlayState AState);
    void PushPlayEvent(const TPlayEventEntry& AEntry) { FPlayEvent.Push(AEntry); }
    void PostRefreshEvent();
    void JoinThreads(bool AFailThread = true);
    void RaiseEvent(const std::function<void()>& AEvent);
    // Caller holds FwindowLock: the title and full-screen switch of an own
    // window, for input AFileName.
    void ConfigureScreen(const std::string& AFileName);
    // Caller holds FwindowLock. A screen replaced while its own window's
    // renderer may be current on the play thread goes to that thread to be
    // released; any other goes at once.
    void RetireScreen(std::unique_ptr<TVideoScreen> AScreen);
    void DropRetiredScreens();
    // The own window kept from the last playback (and any retired screen)
    // goes, while SDL is still there to take it.
    void ReleaseOwnWindow();
    // Caller holds FwindowLock: replaces the screen by one on AHandle
    // (none while display is disabled); true when one was made.
    bool MakeScreen(QWidget* AHandle);
    void DoFileOpen();

    // Threads.
    void PlayThreadBody();
    void PlayLoop();
    bool RefreshWait(TPlayThreadEvent& AEvent);
    // Play thread: the own window's events into the event queue.
    void PumpScreenEvents();
    void EventThreadBody(int AGeneration);
    void FailThreadBody(TVideoState* is, int wait_for_stream_opened, std::atomic<bool>& AInHandler);
    // False, with the reason, when the stream of that kind cannot be
    // switched to index.
    bool CheckStreamSwitch(const TVideoState* is, AVMediaType kind, int index);
    bool SwitchStream(TVideoState* is, AVMediaType kind, int index);
    // From a handler on one of the playback's own threads, whose thread the
    // switch may close (the video decoding thread, the audio device's): the
    // index is checked here and the play thread switches after the handler.
    bool DeferStreamSwitch(AVMediaType kind, int index);
    // The stream of that kind open in the playback a caller acts on.
    int OpenStream(AVMediaType AKind) const;
    void StopWait();

    // Video output.
    // Play thread, holding FDataLock (ADataLock). The picture's OnVideoRender
    // runs with that lock let go: false when the record is no longer the
    // playback's after it (is must not be touched).
    void VideoRefresh(TVideoState* is, double& remaining, std::unique_lock<std::mutex>& ADataLock);
    bool DisplayVideo(TVideoState* is, std::unique_lock<std::mutex>& ADataLock);
    // Where and how the picture ready in the video texture is drawn.
    struct TImageDraw {
        SDL_Rect Dest{};
        bool FlipV = false;
        bool Subtitle = false;  // the subtitle texture goes over it
    };
    // Caller holds FwindowLock and the screen's UpdateLock: the picture on
    // display into the video texture, its place and the subtitle over it;
    // false when it could not be uploaded.
    bool DisplayImage(TVideoState* is, TImageDraw& ADraw);
    void DrawImage(SDL_Renderer* renderer, const TImageDraw& ADraw);
    void CloseScreen();
    void OpenVideo(TVideoState* is);
    // Makes picture, renderer and video texture before the first picture
    // arrives, so that showing it costs no more than any other.
    void PrepareScreen(TVideoState* is);
    bool UploadTexture(SDL_Texture*& tex, AVFrame* frame);
    bool UploadScaled(SDL_Texture*& tex, AVFrame* frame, int w, int h);
    // Converts the frame to BGRA at w x h straight into the (streaming) texture.
    bool ScaleIntoTexture(SDL_Texture* tex, AVFrame* frame, int w, int h);
    bool ReallocTexture(SDL_Texture*& texture, Uint32 format, int w, int h, SDL_BlendMode mode);
    // Subtitles: the one to draw over picture vp (its texture ready), or
    // nil; and dropping those whose time is over.
    SDL_Texture* PrepareSubtitle(TVideoState* is, TFFFrame* vp);
    void ExpireSubtitles(TVideoState* is);

    // FDataLock guards the video state against the play thread (its refresh
    // and event handling) while another thread switches streams or stops. A
    // plain mutex, always locked and unlocked on the same thread; StopWait
    // polls it with try_lock rather than a timed lock.
    std::mutex FDataLock;
    TEventQueue FEventQueue;
    TPlayEventRing FPlayEvent;
    TFFEvent FStopEvent;
    std::atomic<bool> FLooping{false};
    std::atomic<bool> FTryOpen{false};
    std::atomic<bool> FLoading{false};
    // OnFileOpen is being raised: a Stop from its handler must not wait
    // for the open that raises it.
    std::atomic<bool> FInFileOpenEvent{false};
    // A state event came since this playback's input began to open.
    std::atomic<bool> FStateSinceFileOpen{false};
    // What of this player waits for one of its handlers to return. A call
    // made from that handler can neither wait for what waits for it nor take
    // away what it runs in (the libraries, SDL).
    enum TWaiter : unsigned {
        // One of the playback's own threads: the read thread (the file-open
        // handler of an open it runs, the stream probe's handler), the play
        // thread, the decoding threads, the audio device's thread.
        wPlayback = 1,
        // An open under way: its file-open and stream-probe handlers, a
        // refused open's failure handler, and anything an open of this
        // player on the calling thread lets run.
        wOpen = 2,
        wEvents = 4,  // the event thread (position and state)
        wFail = 8,    // the fail thread (a failed open's handler)
    };
    // One handler of a player running on this thread, and what waits for it.
    struct THandlerFrame {
        const TCustomPlayer* Player;
        unsigned Waiters;
        const THandlerFrame* Outer;
    };
    static thread_local const THandlerFrame* tHandlerFrame;
    // Marks the calling thread, for a scope, as inside a handler of APlayer
    // that AWaiters wait for; the mark goes with the scope, also when the
    // handler throws. Every handler of the player is raised inside one.
    class THandlerMark {
    public:
        THandlerMark(const TCustomPlayer* APlayer, unsigned AWaiters)
            : FFrame{APlayer, AWaiters, tHandlerFrame} {
            tHandlerFrame = &FFrame;
        }
        ~THandlerMark() { tHandlerFrame = FFrame.Outer; }
        THandlerMark(const THandlerMark&) = delete;
        THandlerMark& operator=(const THandlerMark&) = delete;

    private:
        THandlerFrame FFrame;
    };
    // What waits for the caller of a public call: the one place every such
    // call asks where it is made from (the handlers of this player it runs
    // inside, on this thread, and an open of this player below it here).
    unsigned Waiting() const;
    bool Waiting(unsigned AWaiters) const { return (Waiting() & AWaiters) != 0; }
    bool InPlaybackHandler() const { return Waiting(wPlayback); }
    // False, with the player's error, when the playback cannot be ended
    // and waited for from where ACall is made: SDL or the libraries would
    // go under a thread still in them. AAlsoBlocking: further waiters that
    // still run in what ACall ends once the handler returns.
    bool MayEndPlaybackHere(const char* ACall, unsigned AAlsoBlocking = 0);
    // A handler of the event thread may open the next file (a play list)
    // while another thread waits for the playback's threads to end: the
    // threads are taken out under the lock by the one that joins them, and
    // a new playback's threads are put in under it.
    std::mutex FThreadsLock;  // guards FPlayThread, FEventThread, their done flags, FEventThreadGeneration
    std::thread FPlayThread, FEventThread;
    std::atomic<std::thread::id> FPlayThreadId{};
    // Set by each thread as the last thing it does, so that a join from the
    // main thread can run queued hand-overs until the thread is through.
    // One flag per thread: a waiter keeps the flag of the thread it waits
    // for, whatever starts after it.
    std::shared_ptr<std::atomic<bool>> FPlayThreadDone = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> FEventThreadDone = std::make_shared<std::atomic<bool>>(true);
    // The generation FEventThread was started with: a quit asked of it names
    // it, and a thread started later does not take it for its own.
    int FEventThreadGeneration = 0;
    bool PlayThreadDone();
    // Set when the player is being freed: nothing opens any more.
    std::atomic<bool> FClosing{false};
    // The event thread that delivers is the one started with the current
    // generation. An open from inside one of its handlers cannot wait for it
    // (it waits for that handler): the open starts the next generation, and
    // the old thread ends after its handler without delivering more. It is
    // joined later, from FRetiredEventThreads.
    std::atomic<int> FEventGeneration{0};
    struct TRetiredThread {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
        // A fail thread's: set while its OnOpenFailed handler runs (none for
        // an event thread).
        std::shared_ptr<std::atomic<bool>> InHandler;
    };
    std::mutex FRetiredLock;  // guards FRetiredEventThreads
    std::vector<TRetiredThread> FRetiredEventThreads;
    // Joins the retired event threads (all, or only those already through);
    // a fail thread whose handler runs is left for later: the handler may be
    // what waits here.
    void JoinRetiredEventThreads(bool AWait);
    // The fail thread of the last failed open, started by a read thread and
    // joined by the main thread or the next read thread. While its
    // OnOpenFailed handler runs, an open from that handler cannot wait for
    // it: it is retired instead, and ends after the handler.
    std::mutex FFailLock;  // guards FFailThread, FFailThreadDone, FFailInHandler
    std::thread FFailThread;
    std::shared_ptr<std::atomic<bool>> FFailThreadDone = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> FFailInHandler = std::make_shared<std::atomic<bool>>(false);
    // Joins the fail thread, or retires it while its handler runs.
    void JoinOrRetireFailThread();
    // Guards the record's lifetime between the fail thread, which frees a
    // record whose open failed, and Stop aborting an open in progress.
    mutable std::mutex FRecordLock;

    std::atomic<TPlayState> FState{psStop};
    std::atomic<std::int64_t> FLastPTS{AV_NOPTS_VALUE};
    // Orders position events against the end report (read thread): once
    // psEnd is queued, the duration it brings stays the last position.
    // Also guards FLastPTSSerial.
    std::mutex FEndLock;
    // Seek generation (clock serial) of the last position reported: within
    // one generation the reported positions only rise, whichever clock they
    // are read from.
    int FLastPTSSerial = -1;
    std::atomic<std::int64_t> FCurrentPTS{-1};
    std::atomic<std::int64_t> FCurrentPos{-1};
    std::atomic<int> FFrameWidth{0}, FFrameHeight{0};
    std::atomic<int> FFramesShown{0};
    std::atomic<int> FFramesDroppedAtExit{0};
    std::atomic<double> FLastAVOffset{0};
    std::atomic<std::int64_t> FLastShownPTS{AV_NOPTS_VALUE};
    // The input opened last. An open may run on any thread (a handler's on
    // the fail or event thread, while the main thread's last open returns).
    mutable std::mutex FInputFileNameLock;  // guards FInputFileName
    std::string FInputFileName;
    std::string Fwindow_title;   // main thread
    std::atomic<int> Fscreen_width{0}, Fscreen_height{0};
    std::atomic<float> FAspectRatio{0};
    static constexpr std::uint32_t PackColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
    }
    std::atomic<std::uint32_t> FBackColor{0};  // R + G * 256 + B * 65536
    std::atomic<std::uint32_t> FLineColor{PackColor(0, 0, 255)};
    std::atomic<std::uint32_t> FWaveColor{PackColor(255, 255, 255)};
    static void SetDrawColor(SDL_Renderer* ARenderer, std::uint32_t AColor);
    // The packet queue of a kind, its size in bytes or -1 without a file.
    int PacketQueueSize(TPacketQueue TVideoState::*AQueue) const;

    // Guards FScreen and FRetiredScreens (made and replaced on the main
    // thread, drawn on by the play thread) and SDL's scaler cache below.
    std::mutex FwindowLock;
    std::unique_ptr<TVideoScreen> FScreen;
    // Counts the screens made: a picture whose drawing waited for its
    // handler goes only to the screen it was prepared on.
    unsigned FScreenSerial = 0;
    // Main thread. Watched: a panel deleted by the application is no longer
    // taken for one made later at the same address.
    QPointer<QWidget> FScreenHandle;
    std::vector<std::unique_ptr<TVideoScreen>> FRetiredScreens;
    SwsContext* Fimg_convert_ctx = nullptr;
    SwsContext* Fsub_convert_ctx = nullptr;
    bool FUploadScaled = false;  // the video texture holds a scaled picture
    bool FPausedPictureShown = false;  // play thread: the paused picture is up
    // The sound waits for the first picture, so that a slow video start does
    // not leave the picture behind the sound from its first frame on.
    std::atomic<bool> FAudioHeld{false};
    // Starts a held audio device (the first picture is up, or none comes).
    void ReleaseAudioHold();
    // Play thread: lets the held sound go when the video has no picture to
    // give it (its decoder finished with nothing queued, or no picture came
    // within a short wait from FPlayThreadStart).
    void ReleaseAudioHoldWithoutPicture(TVideoState* is);
    std::chrono::steady_clock::time_point FPlayThreadStart;  // play thread
    std::mutex FDisplayRectLock;  // guards FDisplayRect
    TDisplayRect FDisplayRect;

    // Hooks and the picture on display.
    void RunPictureHooks(TVideoState* is, AVFrame* frame, double pts);
    void DoVideoHook(TVideoState* is, AVFrame* frame, double pts);
    void DoFrameHook(TVideoState* is, AVFrame* frame, double pts);
    void KeepCurrentFrame(TVideoState* is, const AVFrame* frame, double pts);
    void ClearCurrentFrame();
    // The wave or spectrum display of the sound, redrawn every Frdftspeed seconds.
    // False as VideoRefresh says.
    bool RefreshAudioDisplay(TVideoState* is, double& remaining, std::unique_lock<std::mutex>& ADataLock);
    void DisplayAudio(TVideoState* is, SDL_Renderer* renderer);
    void DisplaySpectrum(TVideoState* is, SDL_Renderer* renderer, std::span<const std::int16_t> samples, int channels,
                         int bits);
    bool FilterCommand(bool AVideo, const std::string& ATarget, const std::string& ACmd, const std::string& AArg,
                       int AFlags, const double* AQueuePTS);
    std::atomic<AVFrame*> FHookingAVFrame{nullptr};
    // The depth asked for the video hook's pictures: set by any thread,
    // taken up by the video decoding thread before each picture, so that
    // nothing of the hook is locked while its handler runs.
    std::atomic<int> FHookBitsPixel{32};
    TFormatConverter FHookConverter;  // video decoding thread
    TFormatConverter FRGBConverter;   // CurrentFrame's caller
    std::mutex FAVFrameLock;  // guards FCurrentAVFrame and FCurrentFramePTS
    std::unique_ptr<AVFrame, TAVFrameFree> FCurrentAVFrame;
    std::int64_t FCurrentFramePTS = -1;
};

// The player as the application places it.
class TFFPlayer : public TCustomPlayer {};

}  // namespace orivant::media
