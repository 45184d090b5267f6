/*
 * Implements two mutex-guarded rings whose events tell a waiting thread when to read. Head equal
 * to tail means empty, so one slot stays free. Pushes and removals change the signal while still
 * holding the ring's lock; otherwise a removal's reset could land after another thread's push and
 * hide the new entry.
 */
#include "FFEventQueue.h"

namespace orivant::media {

void TEventQueue::Push(const TPlayThreadEvent& AItem) {
    std::lock_guard guard(FLock);
    FList[FTailer] = AItem;
    FTailer = next(FTailer);
    // Tail meeting head means overflow: with head 0 and tail 127, the push fills slot 127, then
    // clears slot 0 and moves the head to 1.
    if (FTailer == FHeader) {
        FList[FHeader] = {};
        FHeader = next(FHeader);
    }
    FEvent.SetEvent();
}

bool TEventQueue::Popup(TPlayThreadEvent& AItem) {
    std::lock_guard guard(FLock);
    bool found = false;
    if (FHeader != FTailer) {
        AItem = FList[FHeader];
        FList[FHeader] = {};
        FHeader = next(FHeader);
        found = true;
    }
    if (FHeader == FTailer) FEvent.ResetEvent();
    return found;
}

bool TEventQueue::Get(TPlayThreadEvent& AItem, std::uint32_t AType) {
    std::lock_guard guard(FLock);
    for (int i = FHeader; i != FTailer; i = next(i)) {
        if (FList[i].Kind != AType) continue;
        AItem = FList[i];
        // Close the gap: every later event moves one slot towards the head.
        for (int j = i, k = next(i); k != FTailer; j = k, k = next(k)) FList[j] = FList[k];
        FTailer = (FTailer + Capacity - 1) % Capacity;
        FList[FTailer] = {};
        if (FHeader == FTailer) FEvent.ResetEvent();
        return true;
    }
    return false;
}

void TEventQueue::Reset() {
    std::lock_guard guard(FLock);
    FHeader = FTailer = 0;
    FList.fill({});
    // Signalled although empty: a waiter wakes, and the next Popup returns false and resets the
    // signal.
    FEvent.SetEvent();
}

int TEventQueue::Count() const {
    std::lock_guard guard(FLock);
    return (FTailer - FHeader + Capacity) % Capacity;
}

void TPlayEventRing::Push(const TPlayEventEntry& AEntry) {
    std::lock_guard guard(FLock);
    const int newest = (FTailer + Capacity - 1) % Capacity;
    // Only a different kind, or an empty ring, takes a new slot; positions 5 and 6 in a row leave
    // just 6.
    if (FHeader == FTailer || FEvents[newest].Kind != AEntry.Kind) {
        FTailer = next(FTailer);
        if (FTailer == FHeader) FHeader = next(FHeader);
    }
    FEvents[(FTailer + Capacity - 1) % Capacity] = AEntry;
    FEvent.SetEvent();
}

TPlayEventEntry TPlayEventRing::Pop() {
    std::lock_guard guard(FLock);
    TPlayEventEntry entry;
    if (FHeader != FTailer) {
        entry = FEvents[FHeader];
        FEvents[FHeader] = {};
        FHeader = next(FHeader);
    }
    if (FHeader == FTailer) FEvent.ResetEvent();
    return entry;
}

void TPlayEventRing::Clear() {
    std::lock_guard guard(FLock);
    FHeader = FTailer = 0;
    FEvents.fill({});
    FEvent.SetEvent();
}

}  // namespace orivant::media
