#include "SDL2Stubs.h"

#include "FFLoad.h"
#include "FFLoadHooks.h"
#include "FFVideoCalls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <strings.h>

namespace orivant::media {

namespace {

std::atomic<TSDLLoader*> gLoader{nullptr};
std::mutex gCreateLock;  // guards the creation of gLoader

// The listed spelling of a driver name given in any letter case (SDL
// itself compares some names case-sensitively); nullptr when not listed.
const std::string* listed(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return &n;
    return nullptr;
}

std::string orEmpty(const char* s) { return s ? s : ""; }

// Passes the wanted driver to SDL as an overriding hint. SDL reads the hint
// exactly where it would read the environment variable of the same name, so
// the process environment is never written while other threads run; an
// empty name drops our override and SDL's own choice (which honours the
// user's environment) applies.
void chooseDriver(const char* hint, std::string_view name) {
    if (name.empty())
        SDL_ResetHint(hint);
    else
        SDL_SetHintWithPriority(hint, std::string(name).c_str(), SDL_HINT_OVERRIDE);
}

// The hints every start of SDL needs, set before any player runs: SDL
// reads its list of hints unguarded on every thread (each thread it makes,
// each audio device it opens), so the list must not change while players
// run. SDL_Quit empties it; each start sets them again.
void SetStartHints() {
    SDL_SetHint("SDL_WINDOWS_DISABLE_THREAD_NAMING", "1");
    // Pictures SDL scales are filtered, not picked pixel by pixel.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // SDL's software renderer for a window sets this hint for a moment and
    // sets it back to empty, adding it to the list the first time. Put in
    // the list here (empty, as SDL leaves it), it is not added later by a
    // play thread making its own window while other threads walk the list;
    // its value alone changes then, which only the making of a renderer
    // reads, under SDLVideoLock. A value set in the environment wins, and
    // SDL then writes nothing.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "");
}

}  // namespace

TSDLLoader& GetSDLLoader() {
    if (TSDLLoader* l = gLoader.load()) return *l;
    std::lock_guard guard(gCreateLock);
    if (!gLoader.load()) gLoader.store(new TSDLLoader());  // lives for the process
    return *gLoader.load();
}

TSDLLoader* SDLLoaderIfCreated() { return gLoader.load(); }

TSDLLoader::TSDLLoader() { RefreshDrivers(); }

TSDLLoader::~TSDLLoader() { QuitAll(); }

bool TSDLLoader::Init(const void* client, std::string_view audioDriver, std::string_view videoDriver) {
    std::unique_lock guard(FLock);
    if (!SDL_Init) {
        FLastErrMsg = "SDL2 not loaded.";
        return false;
    }
    if (WasInit(client)) return true;
    if (!audioDriver.empty() && !listed(FAudioDrivers, audioDriver)) {
        FLastErrMsg = "Audio driver \"" + std::string(audioDriver) + "\" not available";
        return false;
    }
    if (!videoDriver.empty() && !listed(FVideoDrivers, videoDriver)) {
        FLastErrMsg = "Video driver \"" + std::string(videoDriver) + "\" not available";
        return false;
    }
    int started;
    {
        std::lock_guard video(SDLVideoLock());
        chooseDriver(SDL_HINT_AUDIODRIVER, audioDriver.empty() ? "" : *listed(FAudioDrivers, audioDriver));
        chooseDriver(SDL_HINT_VIDEODRIVER, videoDriver.empty() ? "" : *listed(FVideoDrivers, videoDriver));
        SetStartHints();
        started = SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO);
    }
    if (started != 0) {
        FLastErrMsg = "Could not initialize SDL2: " + orEmpty(SDL_GetError());
        guard.unlock();
        Quit(client);
        return false;
    }
    FClients.push_back(client);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    FCurrentAudioDriver = orEmpty(SDL_GetCurrentAudioDriver());
    FCurrentVideoDriver = orEmpty(SDL_GetCurrentVideoDriver());
    FAudioDevices.clear();
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) FAudioDevices.push_back(orEmpty(SDL_GetAudioDeviceName(i, 0)));
    return true;
}

bool TSDLLoader::WasInit(const void* client) {
    std::lock_guard guard(FLock);
    if (FClients.empty()) return false;
    if (std::find(FClients.begin(), FClients.end(), client) == FClients.end()) FClients.push_back(client);
    return true;
}

void TSDLLoader::Quit(const void* client) {
    std::lock_guard guard(FLock);
    if (client)
        FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
    else
        FClients.clear();
    if (FClients.empty()) DoQuit();
}

void TSDLLoader::QuitAll() {
    std::lock_guard guard(FLock);
    DoQuit();
}

void TSDLLoader::DoQuit() {
    FClients.clear();
    FCurrentAudioDriver.clear();
    FCurrentVideoDriver.clear();
    FAudioDevices.clear();
    // SDL_Quit forgets every hint too: the next start sets them again.
    std::lock_guard video(SDLVideoLock());
    if (SDL_Quit) SDL_Quit();
}

void TSDLLoader::RefreshDrivers() {
    std::lock_guard guard(FLock);
    FCurrentAudioDriver.clear();
    FCurrentVideoDriver.clear();
    FAudioDevices.clear();
    FAudioDrivers.clear();
    FVideoDrivers.clear();
    FSDLVersion = SDL_version{};
    if (SDL_GetVersion) SDL_GetVersion(&FSDLVersion);
    if (SDL_GetNumAudioDrivers && SDL_GetAudioDriver) {
        const int n = SDL_GetNumAudioDrivers();
        for (int i = 0; i < n; ++i) FAudioDrivers.push_back(orEmpty(SDL_GetAudioDriver(i)));
    }
    if (SDL_GetNumVideoDrivers && SDL_GetVideoDriver) {
        const int n = SDL_GetNumVideoDrivers();
        for (int i = 0; i < n; ++i) FVideoDrivers.push_back(orEmpty(SDL_GetVideoDriver(i)));
    }
}

SDL_version TSDLLoader::SDLVersion() const {
    std::lock_guard guard(FLock);
    return FSDLVersion;
}
std::vector<std::string> TSDLLoader::AudioDrivers() const {
    std::lock_guard guard(FLock);
    return FAudioDrivers;
}
std::vector<std::string> TSDLLoader::VideoDrivers() const {
    std::lock_guard guard(FLock);
    return FVideoDrivers;
}
std::vector<std::string> TSDLLoader::AudioDevices() const {
    std::lock_guard guard(FLock);
    return FAudioDevices;
}
std::string TSDLLoader::CurrentAudioDriver() const {
    std::lock_guard guard(FLock);
    return FCurrentAudioDriver;
}
std::string TSDLLoader::CurrentVideoDriver() const {
    std::lock_guard guard(FLock);
    return FCurrentVideoDriver;
}
std::string TSDLLoader::LastErrMsg() const {
    std::lock_guard guard(FLock);
    return FLastErrMsg;
}
std::size_t TSDLLoader::ClientCount() const {
    std::lock_guard guard(FLock);
    return FClients.size();
}

namespace hooks {

void SDLBound() {
    if (TSDLLoader* l = SDLLoaderIfCreated())
        l->RefreshDrivers();
    else
        GetSDLLoader();  // creating it reads the version and drivers
}

void SDLUnbinding() {
    if (TSDLLoader* l = SDLLoaderIfCreated()) l->QuitAll();
}

void SDLUnbound() {
    if (TSDLLoader* l = SDLLoaderIfCreated()) l->RefreshDrivers();
}

}  // namespace hooks

}  // namespace orivant::media
