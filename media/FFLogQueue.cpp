/*
 * Implements the bounded queue under one mutex, with a condition variable that wakes the thread
 * waiting for items. Push appends, Pop takes from the front, and TakeThreadItem lifts one thread's
 * item out while the others keep their order.
 */
#include "FFLogQueue.h"

#include <algorithm>

namespace orivant::media {

bool TLogQueue::Push(TLogItem item) {
    bool dropped = false;
    {
        std::lock_guard guard(FLock);
        if (FList.size() >= Capacity) {
            FList.pop_front();
            dropped = true;
        }
        FList.push_back(std::move(item));
    }
    // Notified after unlocking, so the woken thread does not run straight into a held FLock.
    FEvent.notify_one();
    return dropped;
}

std::optional<TLogItem> TLogQueue::Pop() {
    std::lock_guard guard(FLock);
    if (FList.empty()) return std::nullopt;
    TLogItem item = std::move(FList.front());
    FList.pop_front();
    return item;
}

std::optional<TLogItem> TLogQueue::TakeThreadItem(int threadID) {
    std::lock_guard guard(FLock);
    auto it = std::find_if(FList.begin(), FList.end(), [&](const TLogItem& i) { return i.ThreadID == threadID; });
    if (it == FList.end()) return std::nullopt;
    TLogItem item = std::move(*it);
    FList.erase(it);
    return item;
}

std::size_t TLogQueue::Count() const {
    std::lock_guard guard(FLock);
    return FList.size();
}

void TLogQueue::Clear() {
    std::lock_guard guard(FLock);
    FList.clear();
}

bool TLogQueue::WaitForItems(std::chrono::milliseconds timeout) {
    std::unique_lock guard(FLock);
    FEvent.wait_for(guard, timeout, [&] { return !FList.empty() || FWoken; });
    // Cleared after the wait, so one Wake ends one wait. A Wake that comes before the wait is
    // remembered until then.
    FWoken = false;
    return !FList.empty();
}

void TLogQueue::Wake() {
    {
        std::lock_guard guard(FLock);
        FWoken = true;
    }
    FEvent.notify_all();
}

}  // namespace orivant::media
