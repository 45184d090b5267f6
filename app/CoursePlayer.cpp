/*
 * Adapts the engine's player component to the TCoursePlayer interface. Calls go down to FPlayer
 * almost unchanged, and its events come back through lambdas set once in the constructor. The
 * libraries and SDL belong to shared loaders, and this object only joins SDL and leaves it again.
 * TryOpen does neither step itself: LoadAVLib and InitSDL are separate calls.
 */
#include "CoursePlayer.h"

#include "FFLoad.h"
#include "FFPlay.h"
#include "SDL2Stubs.h"

#include <QCoreApplication>
#include <QThread>

#include <SDL2/SDL_hints.h>

namespace orivant::app {

namespace {

// Without an application object there is no main thread to compare with, and any thread passes.
bool OnMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Library loading, SDL and the audio device come straight from the engine's
// shared loader and SDL state; playback is the engine's player component.
class TEngineCoursePlayer : public TCoursePlayer {
public:
    // An event raised on another thread is dropped, not queued. The lambdas hold this object's
    // address and look at the shell's handlers at each event, so a handler may be set or replaced
    // later.
    TEngineCoursePlayer() {
        // The shell's handlers touch its windows: they run on the main
        // thread only.
        FPlayer.OnFileOpen = [this](media::TCustomPlayer&, std::int64_t, int, int, int&, int&) {
            if (OnFileOpen && OnMainThread()) OnFileOpen();
        };
        FPlayer.OnOpenFailed = [this](media::TCustomPlayer&) {
            if (OnOpenFailed && OnMainThread()) OnOpenFailed();
        };
        FPlayer.OnPosition = [this](media::TCustomPlayer&, std::int64_t pts) {
            if (OnPosition && OnMainThread()) OnPosition(pts);
        };
        FPlayer.OnState = [this](media::TCustomPlayer&, media::TPlayState state) {
            if (state == media::psEnd && OnEnd && OnMainThread()) OnEnd();
        };
    }

    // Playback stops before SDL is left. Quit gets the same pointer as Init, and only after an
    // Init that succeeded.
    ~TEngineCoursePlayer() override {
        FPlayer.Stop(true);
        if (FJoinedSDL) media::GetSDLLoader().Quit(this);
    }

    bool AVLibLoaded() const override { return media::FFLoader().Loaded(media::RequiredLibraries); }

    bool LoadAVLib(const std::string& APath) override {
        // Once the libraries are loaded, a different path has no effect.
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
        // A second call does not join again, so the single Quit in the destructor is enough.
        if (FJoinedSDL) return true;
        // The program ends on SIGTERM and SIGINT like any desktop program;
        // SDL would otherwise take them over and turn them into events no
        // one reads.
        if (media::SDL_SetHint) media::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The hint has to be set before this, since SDL reads it while starting up.
        auto& sdl = media::GetSDLLoader();
        if (!sdl.Init(this, "", "")) {
            FLastErrMsg = sdl.LastErrMsg();
            return false;
        }
        FJoinedSDL = true;
        return true;
    }

    std::vector<std::string> AudioDevices() const override {
        // Asking for the list does not create the loader; until something else has, the list is
        // empty.
        if (auto* sdl = media::SDLLoaderIfCreated()) return sdl->AudioDevices();
        return {};
    }
    std::string AudioDevice() const override { return FAudioDevice; }
    // Only remembered here; the next TryOpen hands it to the player.
    void SetAudioDevice(const std::string& ADevice) override { FAudioDevice = ADevice; }

    bool TryOpen(const std::string& AURL, QWidget* AScreen) override {
        // An old loading or SDL message would otherwise hide the player's own in LastErrMsg.
        FLastErrMsg.clear();
        FPlayer.FAudioDevice = FAudioDevice;
        if (FPlayer.TryOpen(AURL, AScreen)) return true;
        FLastErrMsg = FPlayer.LastErrMsg();
        return false;
    }

    void Stop() override { FPlayer.Stop(true); }
    void Pause() override { FPlayer.Pause(); }
    void Resume() override { FPlayer.Resume(); }
    bool Paused() override { return FPlayer.Paused(); }
    void Seek(std::int64_t APTS) override { FPlayer.Seek(APTS, {}, false); }
    std::int64_t CurrentPTS() const override {
        // NoPlayTime is kept for closed media. With open media, any negative time, even the
        // player's own no-time value, shows as 0.
        if (!FPlayer.Opened()) return NoPlayTime;
        const std::int64_t pts = FPlayer.CurrentPTS();
        return pts < 0 ? 0 : pts;
    }
    std::int64_t Duration() const override {
        // Zero passes through unchanged; HasKnownDuration counts it as unknown as well.
        const std::int64_t d = FPlayer.Duration();
        return d < 0 ? NoPlayTime : d;
    }
    void SetAudioVolume(std::uint8_t AVolume) override { FPlayer.SetAudioVolume(AVolume); }
    void SetMute(bool AMute) override { FPlayer.SetMute(AMute); }
    void SetPlaybackSpeed(double ASpeed) override { FPlayer.SetPlaybackSpeed(ASpeed); }
    void SetMasterClock(TMasterClock AClock) override {
        FPlayer.SetSyncType(AClock == TMasterClock::External ? media::stExternal : media::stAudio);
    }

    // When an open starts but fails later, FLastErrMsg is still empty and the text comes straight
    // from the player.
    std::string LastErrMsg() const override { return FLastErrMsg.empty() ? FPlayer.LastErrMsg() : FLastErrMsg; }

private:
    media::TFFPlayer FPlayer;
    bool FJoinedSDL = false;
    std::string FAudioDevice;
    std::string FLastErrMsg;
};

}  // namespace

std::unique_ptr<TCoursePlayer> CreateCoursePlayer() { return std::make_unique<TEngineCoursePlayer>(); }

}  // namespace orivant::app
