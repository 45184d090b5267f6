#pragma once
// SDL keeps one event queue for the whole process, while the own window of
// each player is pumped by that player's play thread. Whichever thread pumps
// takes every event off SDL's queue and keeps, for each registered own
// window, what the player needs of that window's events. So no player drops
// another player's events, and nothing piles up in SDL's queue (which holds
// at most 65,535 events).

#include "FFHeaders.h"

namespace orivant::media {

// What came for one window since it was last asked. Repeated events fold
// into one: the latest size, whether it was exposed, whether it was closed.
struct TWindowEvents {
    bool Resized = false;
    int Width = 0, Height = 0;
    bool Exposed = false;
    bool Closed = false;
};

// Each caller holds SDLVideoLock, which guards what is kept as it guards
// the pumping of SDL's queue.
// The window's events are kept from now on (the thread that made it).
void RegisterWindowEvents(Uint32 AWindowID);
// Forgets the window and what was kept for it (before it is destroyed).
void UnregisterWindowEvents(Uint32 AWindowID);
// Pumps SDL, sorts every queued event, and hands over what was kept for the
// window since the last call.
TWindowEvents TakeWindowEvents(Uint32 AWindowID);

}  // namespace orivant::media
