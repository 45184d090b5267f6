#pragma once
// SDL's video layer is not built for calls from several threads at once:
// making or destroying a window changes the video device's one list of
// windows, which event pumping, window look-ups and the renderers' event
// watch walk; pumping delivers every window's events (resizing a window's
// surface and its renderer's state) on whichever thread pumps; on X11 all
// windows share one connection to the display. Each player draws on its
// own play thread, so the calls made for the players' own windows are
// serialised by one process-wide lock.
//
// SDLVideoLock guards every call into SDL's video layer made for an own
// window: window and renderer made and destroyed, textures made and
// uploaded, drawing, present, read-back and size queries, title and
// full-screen changes, event pumping (with the window events router's
// state), and SDL's start and end. Our own reads of SDL's hints take it too.
// A host panel's software renderer draws on a surface of ours and touches
// nothing SDL shares, so it needs no lock.
//
// Lock order: a player's FwindowLock, then its screen's UpdateLock, then
// SDLVideoLock (innermost: no other lock is taken while it is held); the
// SDL loader's lock comes before it. Nothing waits while it is held and no
// application code runs under it: TSDLVideoCalls holds back the log lines
// of its thread, and lets the lock go around a call into the application.

#include "FFLog.h"

#include <mutex>

namespace orivant::media {

std::mutex& SDLVideoLock();

// One run of SDL video calls on this thread: holds SDLVideoLock when
// ANeeded (an own window's calls), and the thread's log lines until it ends
// (after the lock is let go).
class TSDLVideoCalls {
public:
    explicit TSDLVideoCalls(bool ANeeded);
    TSDLVideoCalls(const TSDLVideoCalls&) = delete;
    TSDLVideoCalls& operator=(const TSDLVideoCalls&) = delete;

    // Around a call into the application in the middle of a run: the lock
    // goes (the held log lines stay held) and is taken again.
    void Release();
    void Retake();

private:
    // Declared first: ends last, once the lock is let go.
    TLogHold FHold;
    std::unique_lock<std::mutex> FLock;
};

}  // namespace orivant::media
