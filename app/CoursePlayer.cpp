#include "CoursePlayer.h"

#include "FFLoad.h"
#include "SDL2Stubs.h"

#include <SDL2/SDL_hints.h>

namespace orivant::app {

namespace {

// Library loading, SDL and the audio device come straight from the engine's
// shared loader and SDL state. Playback itself waits for the player
// component: TryOpen is the one place it plugs in.
class TEngineCoursePlayer : public TCoursePlayer {
public:
    ~TEngineCoursePlayer() override {
        if (FJoinedSDL) media::GetSDLLoader().Quit(this);
    }

    bool AVLibLoaded() const override { return media::FFLoader().Loaded(media::RequiredLibraries); }

    bool LoadAVLib(const std::string& APath) override {
        if (AVLibLoaded()) return true;
        auto& loader = media::FFLoader();
        loader.SetLibraryPath(APath);
        if (!loader.Load(media::RequiredLibraries)) {
            FLastErrMsg = loader.LastErrMsg();
            return false;
        }
        loader.Load(media::libSoundTouch);  // optional: playback works without it
        return true;
    }

    bool InitSDL() override {
        if (FJoinedSDL) return true;
        // The program ends on SIGTERM and SIGINT like any desktop program;
        // SDL would otherwise take them over and turn them into events no
        // one reads.
        if (media::SDL_SetHint) media::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        auto& sdl = media::GetSDLLoader();
        if (!sdl.Init(this, "", "")) {
            FLastErrMsg = sdl.LastErrMsg();
            return false;
        }
        FJoinedSDL = true;
        return true;
    }

    std::vector<std::string> AudioDevices() const override {
        if (auto* sdl = media::SDLLoaderIfCreated()) return sdl->AudioDevices();
        return {};
    }
    std::string AudioDevice() const override { return FAudioDevice; }
    void SetAudioDevice(const std::string& ADevice) override { FAudioDevice = ADevice; }

    bool TryOpen(const std::string& /*AURL*/, QWidget* /*AScreen*/) override {
        FLastErrMsg = "The player component is not available in this build.";
        return false;
    }

    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    void Seek(std::int64_t) override {}
    std::int64_t CurrentPTS() const override { return NoPlayTime; }
    std::int64_t Duration() const override { return NoPlayTime; }
    void SetAudioVolume(std::uint8_t) override {}
    void SetMute(bool) override {}
    void SetPlaybackSpeed(double) override {}
    void SetMasterClock(TMasterClock) override {}

    std::string LastErrMsg() const override { return FLastErrMsg; }

private:
    bool FJoinedSDL = false;
    std::string FAudioDevice;
    std::string FLastErrMsg;
};

}  // namespace

std::unique_ptr<TCoursePlayer> CreateCoursePlayer() { return std::make_unique<TEngineCoursePlayer>(); }

}  // namespace orivant::app
