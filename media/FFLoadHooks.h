#pragma once
// What the loader tells the rest of the engine when libraries come and go.

namespace orivant::media::hooks {

// avutil was bound and the loader installs loggers: the process-wide
// logger takes over the libraries' log callback.
void AVUtilBound();
// SDL2 was bound: the shared SDL state refreshes its version and drivers.
void SDLBound();
// SDL2 is about to be unbound: the shared SDL state shuts SDL down.
void SDLUnbinding();
// SDL2 was unbound: the shared SDL state empties its lists.
void SDLUnbound();

}  // namespace orivant::media::hooks
