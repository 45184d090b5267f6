#pragma once
// What the shell asks of the player component, in one narrow interface:
// loading the media libraries, joining SDL, the audio device, and opening
// and stopping a course URL. The window owns one; tests put a stand-in in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace orivant::app {

// The time the player reports when it has none (FFmpeg's no-time value).
inline constexpr std::int64_t NoPlayTime = INT64_MIN;

// Which clock the player follows: the audio's, or its own external clock
// (needed whenever the speed is not the normal one).
enum class TMasterClock { Audio, External };

class TCoursePlayer {
public:
    virtual ~TCoursePlayer() = default;

    virtual bool AVLibLoaded() const = 0;
    virtual bool LoadAVLib(const std::string& APath) = 0;
    virtual bool InitSDL() = 0;
    virtual std::vector<std::string> AudioDevices() const = 0;
    virtual std::string AudioDevice() const = 0;
    virtual void SetAudioDevice(const std::string& ADevice) = 0;
    // Starts opening AURL for playback into AScreen and returns at once.
    // False when the open could not even start. Once started, exactly one
    // of OnFileOpen (the input is open, playback begins) or OnOpenFailed
    // follows, on the main thread.
    virtual bool TryOpen(const std::string& AURL, QWidget* AScreen) = 0;
    // Stops playback and closes the input.
    virtual void Stop() = 0;
    virtual std::string LastErrMsg() const = 0;

    // Playback controls; each returns at once and is a no-op without open
    // media. Times are microseconds.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // True while paused, also for a pause made while the course opened,
    // and without open media.
    virtual bool Paused() = 0;
    virtual void Seek(std::int64_t APTS) = 0;
    // The time of what plays now; NoPlayTime without open media.
    virtual std::int64_t CurrentPTS() const = 0;
    // The length of the open media; NoPlayTime when unknown.
    virtual std::int64_t Duration() const = 0;
    // 0 (silent) to 128 (full).
    virtual void SetAudioVolume(std::uint8_t AVolume) = 0;
    virtual void SetMute(bool AMute) = 0;
    // 1.0 is the normal speed.
    virtual void SetPlaybackSpeed(double ASpeed) = 0;
    virtual void SetMasterClock(TMasterClock AClock) = 0;

    std::function<void()> OnFileOpen;
    std::function<void()> OnOpenFailed;
    // The playing time moved on (microseconds), on the main thread. A
    // handler may not wait on the player from inside this event.
    std::function<void(std::int64_t)> OnPosition;
    // Playback reached the end of the media, on the main thread; it also
    // comes for media whose length is not known. A handler may not wait on
    // the player from inside this event.
    std::function<void()> OnEnd;
};

// The engine's player for the program.
std::unique_ptr<TCoursePlayer> CreateCoursePlayer();

}  // namespace orivant::app
