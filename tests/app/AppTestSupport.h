#pragma once
// Shared by the shell's tests: message boxes captured instead of shown, the
// program's end recorded instead of happening, and a stand-in player.

#include "CoursePlayer.h"
#include "MessageBox.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::app::test {

// Boxes asked for since the last Clear (text only).
std::vector<std::string>& Messages();
// The exit codes EndProcess was asked for since the last Clear.
std::vector<int>& EndRequests();
void ClearRecords();

// The per-run home folders (XDG data, config, runtime) set for this program.
std::filesystem::path TestHome();

// A course file: body followed by a trailer with the kind digit and identifier.
std::string CourseBytes(std::string_view body, char kind, std::string_view identifier);

// A player that records what the shell asks of it. TryOpen answers with
// TryOpenResult and, when OpenAction is set, runs it (a test reads through
// the memory URL there, as the engine's read thread would).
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

    bool AVLibLoaded() const override { return Loaded; }
    bool LoadAVLib(const std::string&) override { return Loaded = LoadResult; }
    bool InitSDL() override { return SDLResult; }
    std::vector<std::string> AudioDevices() const override { return Devices; }
    std::string AudioDevice() const override { return Device; }
    void SetAudioDevice(const std::string& d) override { Device = d; }
    bool TryOpen(const std::string& url, QWidget* screen) override {
        OpenedURLs.push_back(url);
        Screen = screen;
        if (TryOpenResult && OpenAction) OpenAction(url);
        return TryOpenResult;
    }
    void Stop() override { ++StopCount; }
    std::string LastErrMsg() const override { return {}; }
};

}  // namespace orivant::app::test
