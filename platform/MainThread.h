#pragma once
// Handing work to the main thread and waiting for it: how engine threads
// raise the application's events.

#include <atomic>
#include <functional>

namespace orivant::platform {

// Process-wide switch, on by default. While the main thread itself waits for
// engine threads it turns the switch off, so that work those threads hand
// over runs directly on them instead of waiting for a main thread that is
// blocked.
extern std::atomic<bool> SyncEventsToMainThread;

// True on the thread that owns the QCoreApplication. Without an application
// object every thread counts as the main thread.
bool IsMainThread();

// Runs `method` on the main thread and waits for it, when called from another
// thread with the switch on; otherwise runs it directly on the calling
// thread. An exception thrown by `method` reaches the caller.
void RunInMainThread(const std::function<void()>& method);

// Runs `method` on the main thread and waits for it, when called from another
// thread, whatever the switch says: for handlers that may only run there
// (they touch widgets). Every wait of the main thread for the calling thread
// must run hand-overs meanwhile (PumpMessages), as the player's waits do.
// An exception thrown by `method` reaches the caller.
void RunInMainThreadOnly(const std::function<void()>& method);

// Queues `method` for the main thread and returns at once; on the main
// thread, or without an application object, runs it directly. The call and
// everything the posting thread wrote before it travel under one lock, so
// the main thread sees them whole.
void PostToMainThread(std::function<void()> method);

// Handles the calling thread's pending events (queued hand-overs among them),
// then returns. User input is left queued, so no click re-enters the code
// that waits.
void PumpMessages();

// Turns SyncEventsToMainThread off for its lifetime and puts back the value
// it found.
class SyncEventsSuspended {
public:
    SyncEventsSuspended() : previous_(SyncEventsToMainThread.exchange(false)) {}
    ~SyncEventsSuspended() { SyncEventsToMainThread.store(previous_); }
    SyncEventsSuspended(const SyncEventsSuspended&) = delete;
    SyncEventsSuspended& operator=(const SyncEventsSuspended&) = delete;

private:
    bool previous_;
};

}  // namespace orivant::platform
