#pragma once
// How the viewer, its scrolling panel, its page surfaces and its widgets
// call a handler of the host. A handler may do whatever the interface
// allows, deleting the control that raised the event among it, or loading,
// resetting or closing the document under it. So every event goes through
// RaiseHostEvent, which
//   - copies the handler before the call (a handler may replace itself, or
//     go with the control that holds it);
//   - runs it as a host call: surfaces and widgets let go meanwhile are
//     hidden and freed from the event loop, not under their own handlers
//     (see TqzHostCall);
//   - answers whether the control still stands afterwards.
// The answer may not be ignored: on false the caller returns at once, and
// so does every caller above it up to the event or call that started the
// chain, touching nothing of the control (its members, its page manager,
// its surfaces, its widgets) on the way.
//
// Main thread only.

#include "qzViewerWidget.h"

#include <QPointer>

#include <utility>

template <class TControl, class THandler, class... TArgs>
[[nodiscard]] bool RaiseHostEvent(TControl& AControl, const THandler& AHandler, TArgs&&... AArgs) {
    if (!AHandler) return true;
    const QPointer<TControl> control(&AControl);
    const THandler handler = AHandler;
    {
        const TqzHostCall call;
        handler(std::forward<TArgs>(AArgs)...);
    }
    return !control.isNull();
}

// Marks the last step of a call that may raise an event: nothing follows
// it, so whether the control still stands needs no answer.
inline void LastStep(bool) {}
