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
//   - answers whether the control still stands afterwards;
//   - inside a call of Qt's into one of our controls (TqzControlCall),
//     which Qt goes on with after the handler, runs the handler once that
//     call is over instead, from the event loop, and only while the control
//     still stands; it answers true then. Handlers that answer through an
//     argument (a reference the caller reads) run at once all the same.
// The answer may not be ignored: on false the caller returns at once, and
// so does every caller above it up to the event or call that started the
// chain, touching nothing of the control (its members, its page manager,
// its surfaces, its widgets) on the way.
//
// Main thread only.

#include "qzViewerWidget.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace host_event_detail {

// An argument that is an object of ours (the viewer, the panel) goes by
// reference; the queued call runs only while the control stands, and so
// do they (the control is one of them or lies inside them).
template <class T>
inline constexpr bool ObjectRef =
    std::is_lvalue_reference_v<T> && std::is_base_of_v<QObject, std::remove_cvref_t<T>>;

// An argument the handler may write for its caller to read.
template <class T>
inline constexpr bool OutArg =
    std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>> && !ObjectRef<T>;

template <class T>
using Kept = std::conditional_t<ObjectRef<T>, std::reference_wrapper<std::remove_reference_t<T>>, std::decay_t<T>>;

}  // namespace host_event_detail

template <class TControl, class THandler, class... TArgs>
[[nodiscard]] bool RaiseHostEvent(TControl& AControl, const THandler& AHandler, TArgs&&... AArgs) {
    if (!AHandler) return true;
    if constexpr (!(host_event_detail::OutArg<TArgs> || ...)) {
        if (TqzControlCall::Running()) {
            // The context is the control: the call is dropped should it go first.
            QMetaObject::invokeMethod(
                &AControl,
                [handler = AHandler,
                 args = std::tuple<host_event_detail::Kept<TArgs>...>(std::forward<TArgs>(AArgs)...)] {
                    const TqzHostCall call;
                    std::apply(handler, args);
                },
                Qt::QueuedConnection);
            return true;
        }
    }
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
