// A fresh process that starts the main window the way the program does
// (without media libraries) and prints what it read from the options:
//   Right=<seconds> Left=<seconds> AudioDev=<device>
#include "CoursePlayer.h"
#include "MessageBox.h"
#include "U_Main.h"

#include <QApplication>

#include <cstdio>

namespace {

// Stands in for the media player: it lists no devices, opens nothing and has no play time. The one
// thing it remembers is the device name it is given, which is how the probe learns what the window
// read from the options.
class TQuietPlayer : public orivant::app::TCoursePlayer {
public:
    bool AVLibLoaded() const override { return false; }
    bool LoadAVLib(const std::string&) override { return true; }
    bool InitSDL() override { return true; }
    std::vector<std::string> AudioDevices() const override { return {}; }
    std::string AudioDevice() const override { return FDevice; }
    void SetAudioDevice(const std::string& d) override { FDevice = d; }
    bool TryOpen(const std::string&, QWidget*) override { return false; }
    void Stop() override {}
    std::string LastErrMsg() const override { return {}; }
    void Pause() override {}
    void Resume() override {}
    bool Paused() override { return true; }
    void Seek(std::int64_t) override {}
    std::int64_t CurrentPTS() const override { return orivant::app::NoPlayTime; }
    std::int64_t Duration() const override { return orivant::app::NoPlayTime; }
    void SetAudioVolume(std::uint8_t) override {}
    void SetMute(bool) override {}
    void SetPlaybackSpeed(double) override {}
    void SetMasterClock(orivant::app::TMasterClock) override {}

private:
    std::string FDevice;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orivant"));
    // Messages go to stderr, so stdout holds just the line the tests compare. The handler is set
    // before the window is built so that it also covers messages raised during construction.
    orivant::platform::SetMessageBoxHandler([](const orivant::platform::MessageBoxRequest& r) {
        std::fprintf(stderr, "message: %s\n", r.text.c_str());
    });
    auto player = std::make_unique<TQuietPlayer>();
    // The window takes ownership of the player in the next statement, so this plain pointer is
    // taken first. It is valid only as long as the window holds the player.
    TQuietPlayer* seen = player.get();
    orivant::app::TF_MainPlayer window(std::move(player));
    window.show();
    // The event loop is never started, so the options must have been read by the time show()
    // returns.
    std::printf("Right=%d Left=%d AudioDev=%s\n", window.SeekStepRight, window.SeekStepLeft,
                seen->AudioDevice().c_str());
    return 0;
}
