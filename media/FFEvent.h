#pragma once
// A manual-reset event: set, reset and a wait with a time-out.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orivant::media {

class TFFEvent {
public:
    void SetEvent() {
        std::lock_guard guard(FLock);
        FSignalled = true;
        FCond.notify_all();
    }
    void ResetEvent() {
        std::lock_guard guard(FLock);
        FSignalled = false;
    }
    // True when the event was or became signalled within the time.
    bool WaitFor(int milliseconds) {
        std::unique_lock guard(FLock);
        return FCond.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return FSignalled; });
    }

private:
    std::mutex FLock;  // guards FSignalled
    std::condition_variable FCond;
    bool FSignalled = false;
};

}  // namespace orivant::media
