// The player's settings that act on the playback they are given to: the
// forced input format, the start position, the picture flip, the wave
// display's colours and the hook pictures' depth; and what the player tells
// about its libraries, SDL and queues.

#include "FFPlay.h"

#include "FFLoad.h"
#include "FFVideoState.h"
#include "LibraryUsers.h"
#include "MyUtils.h"
#include "SDL2Stubs.h"

#include <stdexcept>

namespace orivant::media {

void TCustomPlayer::UnloadAVLib() {
    // The libraries would go under the threads still in them.
    if (!MayEndPlaybackHere("UnloadAVLib", wEvents)) return;
    // The libraries are the process's: another player may still play in them.
    if (TLibraryUsers::Get().OthersRun(this)) {
        SetError("UnloadAVLib cannot be called while another player still plays: the libraries are in use.");
        return;
    }
    // Nothing may run in the libraries while they go.
    Stop(true);
    // The stop's waits are bounded: an open still under way (its handler
    // runs long), or a playback not yet through, keeps the libraries.
    if (FVideoState.load() || FTryOpen || !PlayThreadDone()) {
        SetError("UnloadAVLib cannot be done while the playback has not stopped: the libraries are in use.");
        return;
    }
    // What the libraries allocated for the player goes back to them first:
    // once they are gone nothing could free it, and the destructor would
    // call into them.
    ReleaseLibraryObjects();
    FFLoader().Unload(libSoundTouch);
    FFLoader().Unload(RequiredLibraries);
}

void TCustomPlayer::QuitSDL() {
    // SDL would end under the play thread's drawing and the audio device.
    if (!MayEndPlaybackHere("QuitSDL")) return;
    // SDL is the process's: another player may still draw and play in it.
    if (TLibraryUsers::Get().OthersRun(this)) {
        SetError("QuitSDL cannot be called while another player still plays: SDL is in use.");
        return;
    }
    // The play thread draws and the audio device plays through SDL until
    // the playback ends: it ends before SDL does.
    Stop(true);
    if (FVideoState.load() || FTryOpen || !PlayThreadDone()) {
        SetError("QuitSDL cannot be done while the playback has not stopped: SDL is in use.");
        return;
    }
    // SDL's end takes its windows with it: a kept one goes first.
    if (FFLoader().Loaded(SDL2)) ReleaseOwnWindow();
    if (auto* sdl = SDLLoaderIfCreated()) sdl->QuitAll();
}

std::vector<std::string> TCustomPlayer::AudioDrivers() const { return GetSDLLoader().AudioDrivers(); }

std::vector<std::string> TCustomPlayer::AudioDevices() const { return GetSDLLoader().AudioDevices(); }

std::string TCustomPlayer::AudioDriver() const { return GetSDLLoader().CurrentAudioDriver(); }

std::vector<std::string> TCustomPlayer::VideoDrivers() const { return GetSDLLoader().VideoDrivers(); }

std::string TCustomPlayer::VideoDriver() const { return GetSDLLoader().CurrentVideoDriver(); }

void TCustomPlayer::ToggleAudioDisplay() {
    TShowMode next;
    {
        std::lock_guard guard(FRecordLock);
        const TVideoState* is = FVideoState;
        if (!is) return;
        // Picture, waves, spectrum, and round again.
        next = static_cast<TShowMode>(static_cast<int>(is->show_mode.load()) % 3 + 1);
    }
    SetShowMode(next);
}

void TCustomPlayer::SetForceFormat(const std::string& AName) {
    if (AName.empty()) {
        Ffile_iformat = nullptr;
        Fis_custom_format = false;
        return;
    }
    if (!FFLoader().Loaded(RequiredLibraries)) {
        SetError("FFmpeg libraries not loaded.");
        return;
    }
    // The engine has no input formats of its own: the library's by name.
    const AVInputFormat* format = av_find_input_format(AName.c_str());
    if (!format) throw std::invalid_argument(FormatText("Unknown input format: %s", AName.c_str()));
    Ffile_iformat = format;
    Fis_custom_format = false;
}

std::string TCustomPlayer::ForceFormat() const { return Ffile_iformat ? Ffile_iformat->name : ""; }

void TCustomPlayer::SetStartTime(std::int64_t AValue) {
    if (Fstart_time == AValue) return;
    Fstart_time = AValue;
    if (AValue != AV_NOPTS_VALUE) Seek(AValue, {}, false);
}

void TCustomPlayer::SetVerticalFlip(bool AValue) {
    if (FVerticalFlip.exchange(AValue) != AValue) FReconfigureVideoFilters = true;
}

void TCustomPlayer::SetVideoHookBitsPixel(int ABits) {
    {
        // Refuses a depth it has no format for, before anything changes.
        std::lock_guard guard(FAVFrameLock);
        FRGBConverter.SetBitsPixel(ABits);
    }
    FHookBitsPixel = ABits;
}

int TCustomPlayer::VideoHookBitsPixel() {
    // Both converters have the depth; this one tells it as it reports it
    // (15 bits as 16).
    std::lock_guard guard(FAVFrameLock);
    return FRGBConverter.BitsPixel();
}

int TCustomPlayer::PacketQueueSize(TPacketQueue TVideoState::*AQueue) const {
    std::lock_guard guard(FRecordLock);
    const TVideoState* is = FVideoState;
    return is ? (is->*AQueue).size.load() : -1;
}

int TCustomPlayer::QueueSize() const {
    std::lock_guard guard(FRecordLock);
    const TVideoState* is = FVideoState;
    return is ? is->audioq.size + is->videoq.size : -1;
}

int TCustomPlayer::AudioQueueSize() const { return PacketQueueSize(&TVideoState::audioq); }

int TCustomPlayer::VideoQueueSize() const { return PacketQueueSize(&TVideoState::videoq); }

int TCustomPlayer::SubtitleQueueuSize() const { return PacketQueueSize(&TVideoState::subtitleq); }

}  // namespace orivant::media
