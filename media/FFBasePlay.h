#pragma once
// The playback core of the player: the settings its decoding, filtering,
// clock and audio code read, the operations of those threads, and the
// virtual hooks through which the video output and the player's events are
// reached.

#include "FFBaseComponent.h"
#include "FFEvent.h"
#include "FFLogQueue.h"
#include "FFOptions.h"
#include "FFVideoState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace orivant::media {

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

class TFFBasePlayer : public TFFBaseComponent {
public:
    TFFBasePlayer();
    ~TFFBasePlayer() override;

    std::string_view ClassName() const override { return "TFFBasePlayer"; }

    // Logs with this player as the reporter.
    void Log(TLogLevel level, const std::string& text);
    void Log(TLogLevel level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // Logs at llError and keeps the text as LastErrMsg.
    void SetError(const std::string& text);
    std::string LastErrMsg() const;

    // Decode loops of the video and audio threads.
    void VideoThread(TVideoState* is);
    int AudioThread(TVideoState* is);
    // Pause or resume the file's clocks.
    void StreamTogglePause(TVideoState* is);

    // Hands a decoded picture to the video output: 0, or negative when the
    // picture queue was aborted. The base puts the frame into pictq as it is.
    virtual int QueuePicture(TVideoState* is, AVFrame* src_frame, double pts, double duration, std::int64_t pos,
                             int serial);
    // Runs for every block of device samples before it is played.
    virtual void AudioHook(const std::uint8_t* /*data*/, int /*size*/, double /*time*/) {}
    // A stream reached its end-of-stream marker while playback runs.
    virtual void UpdatePosition(TVideoState* /*is*/) {}
    virtual void ReportPlayState(TPlayState /*state*/) {}
    // The file must be stopped (a filter graph could not be built).
    virtual void PostQuitEvent(TVideoState* /*is*/) {}
    virtual void SubtitleThread(TVideoState* /*is*/) {}
    virtual void SetScreenHandle(void* /*handle*/) {}

    // Decoding and filtering settings.
    int Fdecoder_reorder_pts = -1;
    int Fframedrop = -1;
    bool Fautorotate = true;
    bool FVerticalFlip = false;
    std::string Fvfilters;
    std::string Fafilters;
    bool FDisableVideoFilter = false;
    bool FDisableAudioFilter = false;
    std::atomic<bool> FReconfigureVideoFilters{false};
    bool FResetFilterAfterSeeking = false;
    std::atomic<int> FFrameTgtFmt{0};
    std::array<int, 20> FFrameTgtFmts{};
    TFFOptions FOptions;

    // Audio settings and state.
    std::string FAudioDevice;  // empty: the default device
    SDL_AudioDeviceID FAudioDeviceID = 0;
    std::atomic<bool> FMute{false};
    std::atomic<int> FAudioVolume{128};
    bool FUseSoundTouch = true;
    std::atomic<std::int64_t> Faudio_callback_time{0};

    // Shared with the read thread and the video output.
    std::atomic<bool> FSeeking{false};
    TFFEvent FSeekEvent;
    TFFEvent FPictEvent;
    bool FCheckReadPause = true;

private:
    mutable std::mutex FErrLock;  // guards FLastErrMsg
    std::string FLastErrMsg;
};

}  // namespace orivant::media
