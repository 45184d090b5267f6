#pragma once
// What the shell asks of the player component, in one narrow interface:
// loading the media libraries, joining SDL, the audio device, and opening
// and stopping a course URL. The window owns one; tests put a stand-in in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace orivant::app {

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

    std::function<void()> OnFileOpen;
    std::function<void()> OnOpenFailed;
};

// The engine's player for the program.
std::unique_ptr<TCoursePlayer> CreateCoursePlayer();

}  // namespace orivant::app
