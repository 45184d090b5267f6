/*
 * One process-wide map holds a pending record for each registered window, and the three functions
 * at the end are the way into it. A take first drains SDL's queue into these records, which may
 * fill those of other windows too, then hands over its own window's record and leaves a blank one.
 * A window has to be registered before its events are drained, since events for an unknown id are
 * discarded.
 */
#include "FFWindowEvents.h"

#include "FFLoad.h"
#include "SDL2Stubs.h"

#include <map>
#include <utility>

namespace orivant::media {

namespace {

class TWindowEventRouter {
public:
    // Registering an id again wipes what was pending for it.
    void Register(Uint32 AWindowID) { FPending[AWindowID] = {}; }

    void Unregister(Uint32 AWindowID) { FPending.erase(AWindowID); }

    TWindowEvents Take(Uint32 AWindowID) {
        Sort();
        // An id that is not registered gets a blank result, and no entry is created for it.
        const auto it = FPending.find(AWindowID);
        if (it == FPending.end()) return {};
        return std::exchange(it->second, TWindowEvents{});
    }

private:
    void Sort() {
        SDL_PumpEvents();
        SDL_Event events[64];
        int n;
        // A full batch may mean that more events wait: 70 queued events come as 64 and then 6, and
        // the short batch ends the loop. An error gives a negative count, which ends it too.
        while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            for (int i = 0; i < n; ++i) {
                if (events[i].type != SDL_WINDOWEVENT) continue;  // input, quit and the rest: no one asks
                const SDL_WindowEvent& e = events[i].window;
                const auto it = FPending.find(e.windowID);
                if (it == FPending.end()) continue;  // a window no player draws on (any more)
                TWindowEvents& pending = it->second;
                switch (e.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        pending.Resized = true;
                        pending.Width = e.data1;
                        pending.Height = e.data2;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        pending.Exposed = true;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        pending.Closed = true;
                        break;
                    default:
                        break;
                }
            }
            if (n < 64) break;
        }
    }

    std::map<Uint32, TWindowEvents> FPending;  // guarded by SDLVideoLock
};

TWindowEventRouter& Router() {
    static TWindowEventRouter* router = new TWindowEventRouter;  // threads may pump while the program ends
    return *router;
}

}  // namespace

void RegisterWindowEvents(Uint32 AWindowID) { Router().Register(AWindowID); }

void UnregisterWindowEvents(Uint32 AWindowID) { Router().Unregister(AWindowID); }

TWindowEvents TakeWindowEvents(Uint32 AWindowID) { return Router().Take(AWindowID); }

}  // namespace orivant::media
