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
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QWidget;

namespace orivant::media {

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TRepeatType { rtNone, rtStop, rtLoop, rtPause, rtRewind, rtEnd };

class TFFBasePlayer;
class TFFDecoder;
using TBeforeFindStreamInfoEvent = std::function<void(TFFBasePlayer& Sender, AVFormatContext* AFormatContext)>;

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
    // Keeps the text as LastErrMsg without logging it.
    void SetLastErrMsg(const std::string& text);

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
    // The panel the picture is drawn into (nullptr: the player's own window).
    virtual void SetScreenHandle(QWidget* /*AHandle*/) {}
    virtual void SetShowMode(TShowMode /*mode*/) {}
    // Every stream of the file is open: the audio device may start playing.
    // The base starts it at once.
    virtual void StartAudioOutput(TVideoState* is);
    // The file is open and its streams run (without a waiting opener): the
    // player's threads start here.
    virtual void StartPlayback(TVideoState* /*is*/) {}
    // An open failed: reports it (and, without a waiting opener, frees the
    // record). Runs on the thread that saw the failure.
    virtual void OpenFailed(TVideoState* /*is*/, int /*wait_for_stream_opened*/) {}
    // The play length was reached and FRepeatType is not rtEnd.
    virtual void DoRepeat(TVideoState* /*is*/) {}
    // Raises FOnBeforeFindStreamInfo for the input being opened, on the
    // read thread (AOnReadThread) or on the opener's thread, and on the
    // main thread when FTriggerEventInMainThread asks for it.
    virtual void BeforeFindStreamInfo(AVFormatContext* ic, bool AOnReadThread);
    // A user event (kind 0x8000) reached the play thread, which holds the
    // data lock. Nothing by default.
    virtual void DoAllocEvent(TVideoState* /*is*/) {}

    // The frame decoder component. While a file plays it is lent the
    // player's demuxer context, as a view on the file's information (it
    // decodes only files it loads itself); the read thread's end takes the
    // context back.
    TFFDecoder& Decoder() { return *FDecoder; }
    void LendDecoderHandle(AVFormatContext* ic);
    void ReturnDecoderHandle(AVFormatContext* ic);

    // The demuxer's I/O interrupt: 1 aborts the blocking call.
    int DecodeInterruptCB();
    // Default window size from the first video stream's picture.
    void SetDefaultWindowSize(int width, int height, AVRational sar);
    // The read loop of the file's read thread.
    void ReadThread(TVideoState* is);

    // The open file's record: owned from stream_open until freed; FVideoState
    // is set once the file is open, FVideoStateCB while it is being opened.
    std::unique_ptr<TVideoState> FRecord;
    std::atomic<TVideoState*> FVideoState{nullptr};
    std::atomic<TVideoState*> FVideoStateCB{nullptr};
    std::atomic<AVFormatContext*> FAVFormatContext{nullptr};
    // Closes and frees a record left in FRecord.
    void FreeVideoState();

    // Opening and reading settings, read by the read thread.
    bool Fvideo_disable = false;
    bool Faudio_disable = false;
    bool Fsubtitle_disable = false;
    bool Fdisplay_disable = false;
    bool Fgenpts = false;
    bool Ffind_stream_info = true;
    int Fseek_by_bytes = -1;  // -1: decided per input
    std::atomic<std::int64_t> Fstart_time{AV_NOPTS_VALUE};
    int Finfinite_buffer = -1;  // -1: decided per input
    int Flowres = 0;
    bool Ffast = false;
    std::string Faudio_codec_name, Fvideo_codec_name, Fsubtitle_codec_name;
    std::array<std::string, AVMEDIA_TYPE_NB> Fwanted_stream_spec;
    TShowMode FShowMode = smDefault;
    bool FIsFXP = false;
    bool FCheckIOEOF = true;
    bool FCheckIOERR = true;
    bool FNegativeOneAsEOF = true;
    TRepeatType FRepeatType = rtNone;
    double FPlaybackSpeed = 1.0;
    float FAudioPitch = 1.0f;
    Tav_sync_type Fav_sync_type = stAudio;
    bool FOpenInCallerThread = false;
    bool Fis_custom_format = false;
    const AVInputFormat* Ffile_iformat = nullptr;  // forced input format, nil: probed
    bool FTriggerEventInMainThread = true;
    TBeforeFindStreamInfoEvent FOnBeforeFindStreamInfo;
    // The size an own window opens at: the picture's, once one is known.
    std::atomic<int> Fdefault_width{640};
    std::atomic<int> Fdefault_height{480};
    // Wall time (microseconds) at which the pending demuxer call started;
    // INT64_MAX when none is pending, 0 to cancel the pending one.
    std::atomic<std::int64_t> FLastRead{INT64_MAX};

    // Decoding and filtering settings.
    int Fdecoder_reorder_pts = -1;
    int Fframedrop = -1;
    bool Fautorotate = true;
    std::atomic<bool> FVerticalFlip{false};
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
    // Guards the steps of a seek against the decoder's check of which
    // picture ends it: FSeeking set with the record's seek_req, the read
    // thread's flush of the queues (their serial) with the clearing of
    // seek_req, and the decoder's end of FSeeking and FPictEvent.
    std::mutex FSeekStateLock;
    bool FCheckReadPause = false;
    // Counts the playbacks that ended (stopped, window closed, failed): a
    // wait that belongs to a playback ends with it.
    std::atomic<unsigned> FPlaybackSerial{0};
    // Waits until the seek asked of playback APlayback (the value of
    // FPlaybackSerial when it was asked) has been done and, with APicture,
    // the first picture at the new place is decoded, or until that playback
    // has ended. The main thread runs its queued hand-overs meanwhile.
    void WaitForSeekEnd(unsigned APlayback, bool APicture);

private:
    std::unique_ptr<TFFDecoder> FDecoder;
    mutable std::mutex FErrLock;  // guards FLastErrMsg
    std::string FLastErrMsg;
};

}  // namespace orivant::media
