#pragma once
// Shared by the shell's tests: message boxes captured instead of shown,
// questions answered by the test, addresses recorded instead of opened, the
// program's end recorded instead of happening, and a stand-in player.

#include "CoursePlayer.h"
#include "MessageBox.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::app::test {

// Boxes asked for since the last Clear (text only).
std::vector<std::string>& Messages();
// The exit codes EndProcess was asked for since the last Clear.
std::vector<int>& EndRequests();
// Questions asked since the last Clear (text only), and the answer the
// next ones get (No after a Clear).
std::vector<std::string>& Questions();
platform::MessageBoxAnswer& QuestionAnswer();
// Web addresses handed to the desktop to open since the last Clear.
std::vector<std::string>& OpenedAddresses();
void ClearRecords();

// The per-run home folders (XDG data, config, runtime) set for this program.
std::filesystem::path TestHome();

// A course file: body followed by a trailer with the kind digit and identifier.
std::string CourseBytes(std::string_view body, char kind, std::string_view identifier);

// A player that records what the shell asks of it. TryOpen answers with
// TryOpenResult and, when OpenAction is set, runs it (a test reads through
// the memory URL there, as the engine's read thread would). Playback is
// driven by the test's clock: Advance moves the media time on by wall time
// times the speed and reports the position, as the engine would.
class TStandInPlayer : public TCoursePlayer {
public:
    bool Loaded = true;
    bool LoadResult = true;
    bool SDLResult = true;
    bool TryOpenResult = true;
    std::vector<std::string> Devices;
    std::string Device;
    std::vector<std::string> OpenedURLs;
    QWidget* Screen = nullptr;
    int StopCount = 0;
    std::function<void(const std::string&)> OpenAction;
    // Runs inside every stop, as the engine's stop runs the reads and the
    // close its threads hand over while it waits for them.
    std::function<void()> StopAction;

    // The engine's player stops when it goes.
    ~TStandInPlayer() override { Stop(); }

    bool AVLibLoaded() const override { return Loaded; }
    bool LoadAVLib(const std::string&) override { return Loaded = LoadResult; }
    bool InitSDL() override { return SDLResult; }
    std::vector<std::string> AudioDevices() const override { return Devices; }
    std::string AudioDevice() const override { return Device; }
    void SetAudioDevice(const std::string& d) override { Device = d; }
    bool TryOpen(const std::string& url, QWidget* screen) override {
        OpenedURLs.push_back(url);
        Screen = screen;
        PauseAsked = false;  // a new playback starts playing
        if (TryOpenResult && OpenAction) OpenAction(url);
        return TryOpenResult;
    }
    void Stop() override {
        ++StopCount;
        if (InPositionEvent) ++StopsInsidePositionEvent;
        Playing = false;
        PTS = NoPlayTime;
        if (StopAction) StopAction();
    }
    std::string LastErrMsg() const override { return {}; }

    // Playback state.
    std::int64_t MediaDuration = 60'000'000;
    std::int64_t PTS = NoPlayTime;
    bool Playing = false;
    int PauseCount = 0;
    int ResumeCount = 0;
    std::vector<std::int64_t> Seeks;
    int Volume = 128;
    bool Muted = false;
    double Speed = 1.0;
    TMasterClock Clock = TMasterClock::Audio;
    bool InPositionEvent = false;
    int StopsInsidePositionEvent = 0;
    bool PauseAsked = false;

    void Pause() override {
        ++PauseCount;
        Playing = false;
        PauseAsked = true;
    }
    void Resume() override {
        ++ResumeCount;
        if (PTS != NoPlayTime) Playing = true;
        PauseAsked = false;
    }
    // As the engine: a pause or resume asked for while the course opens
    // holds once it plays.
    bool Paused() override { return PauseAsked; }
    void Seek(std::int64_t pts) override {
        Seeks.push_back(pts);
        if (PTS != NoPlayTime) PTS = pts;
    }
    std::int64_t CurrentPTS() const override { return PTS; }
    std::int64_t Duration() const override { return MediaDuration; }
    void SetAudioVolume(std::uint8_t v) override { Volume = v; }
    void SetMute(bool m) override { Muted = m; }
    void SetPlaybackSpeed(double s) override { Speed = s; }
    void SetMasterClock(TMasterClock c) override { Clock = c; }

    // The open succeeded: playback starts at zero.
    void ReportOpen() {
        PTS = 0;
        Playing = !PauseAsked;
        if (OnFileOpen) OnFileOpen();
    }
    // Reports one position, as the engine's hand-over does.
    void ReportPosition(std::int64_t pts) {
        PTS = pts;
        InPositionEvent = true;
        if (OnPosition) OnPosition(pts);
        InPositionEvent = false;
    }
    // Wall time passes: the media time moves on at the playing speed, to the
    // end at most, with a position every AStep of wall time.
    void Advance(std::int64_t wallMicroseconds, std::int64_t stepMicroseconds = 40'000) {
        for (std::int64_t t = 0; t < wallMicroseconds && Playing; t += stepMicroseconds) {
            const auto next = PTS + std::int64_t(double(stepMicroseconds) * Speed);
            ReportPosition(std::min(next, MediaDuration));
            if (PTS >= MediaDuration) Playing = false;
        }
    }
};

}  // namespace orivant::app::test
