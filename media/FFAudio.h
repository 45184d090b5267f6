#pragma once
// The audio side of a playing file: the SDL audio device, turning decoded
// frames into device samples (resampling, synchronising to a non-audio
// master, tempo and pitch through SoundTouch) and the device callback.

#include "FFHeaders.h"

#include <cstdint>

namespace orivant::media {

class TFFBasePlayer;
struct TAudioParams;
struct TVideoState;

// Opens the player's audio device, falling back over channel counts and
// sample rates. The device buffer size in bytes, or -1.
int audio_open(TFFBasePlayer* player, TVideoState* is, std::int64_t wanted_channel_layout, int wanted_nb_channels,
               int wanted_sample_rate, TAudioParams* audio_hw_params);
// The next block of device samples in is->audio_buf: its size in bytes, or
// negative when there is none now.
int audio_decode_frame(TVideoState* is, double* audio_time, TFFBasePlayer* player);
// SDL's audio callback; the user data is the file's TVideoState.
void sdl_audio_callback(void* opaque, Uint8* stream, int len);
// SoundTouch may change tempo and pitch for this device.
bool SoundTouchUsable(const TFFBasePlayer* player, const TVideoState* is);

}  // namespace orivant::media
