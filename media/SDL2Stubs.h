#pragma once
// The process-wide SDL state: every player shares one initialisation of
// SDL, which runs exactly while at least one client has joined.

#include <SDL2/SDL_version.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::media {

class TSDLLoader {
public:
    TSDLLoader();
    ~TSDLLoader();
    TSDLLoader(const TSDLLoader&) = delete;
    TSDLLoader& operator=(const TSDLLoader&) = delete;

    // Joins a client. The first client starts SDL (timer, audio, video) with
    // the named drivers (empty: SDL's own choice); later clients only join.
    // Never throws: failures leave their text in LastErrMsg.
    bool Init(const void* client, std::string_view audioDriver, std::string_view videoDriver);
    // True when SDL runs; the client is then added if missing.
    bool WasInit(const void* client);
    // Removes the client (nullptr: every client); the last one stops SDL.
    void Quit(const void* client);
    void QuitAll();
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // Version and driver lists from the bound library (empty when unbound).
    void RefreshDrivers();

    SDL_version SDLVersion() const;
    std::vector<std::string> AudioDrivers() const;
    std::vector<std::string> VideoDrivers() const;
    std::vector<std::string> AudioDevices() const;
    std::string CurrentAudioDriver() const;
    std::string CurrentVideoDriver() const;
    std::string LastErrMsg() const;
    std::size_t ClientCount() const;

private:
    void DoQuit();  // caller holds FLock

    // FLock guards every field below; recursive because Init calls WasInit
    // and Quit while holding it, as callers of Lock() may too.
    mutable std::recursive_mutex FLock;
    SDL_version FSDLVersion{};
    std::vector<std::string> FAudioDrivers, FVideoDrivers, FAudioDevices;
    std::string FCurrentAudioDriver, FCurrentVideoDriver, FLastErrMsg;
    std::vector<const void*> FClients;
};

// The process-wide instance, created on first use.
TSDLLoader& GetSDLLoader();
// The instance when it exists, else nullptr (never creates it).
TSDLLoader* SDLLoaderIfCreated();

}  // namespace orivant::media
