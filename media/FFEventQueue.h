#pragma once
// The two queues between a playback's threads: the play thread's event queue
// (quit, refresh, window events) and the play-event ring that carries
// position and state events to the event thread.

#include "FFEvent.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace orivant::media {

// Kinds of the play thread's events.
inline constexpr std::uint32_t FF_SDL_QUIT = 0x100;
inline constexpr std::uint32_t FF_SDL_WINDOWEVENT = 0x200;
inline constexpr std::uint32_t FF_ALLOC_EVENT = 0x8000;
inline constexpr std::uint32_t FF_QUIT_EVENT = 0x8002;
inline constexpr std::uint32_t FF_REFRESH_EVENT = 0x8003;
inline constexpr std::uint32_t FF_REFRESH_EVENT2 = 0x8004;
// A switch of the open stream of a kind (Data1, an AVMediaType) to another
// (Data2), asked for where it could not be done.
inline constexpr std::uint32_t FF_SWITCH_STREAM_EVENT = 0x8005;
// Window event codes that reach the play thread.
inline constexpr int FF_WINDOWEVENT_EXPOSED = 3;
inline constexpr int FF_WINDOWEVENT_RESIZED = 5;

struct TPlayThreadEvent {
    std::uint32_t Kind = 0;
    int WindowEvent = 0;  // window events: the code
    int Data1 = 0;        // resized: the new width; stream switch: the kind
    int Data2 = 0;        // resized: the new height; stream switch: the index
    void* VideoState = nullptr;
};

// A ring of 128 events; it holds at most 127, and a push into a full ring
// drops the oldest.
class TEventQueue {
public:
    static constexpr int Capacity = 128;

    void Push(const TPlayThreadEvent& AItem);
    // The oldest event, removed; false when the queue is empty.
    bool Popup(TPlayThreadEvent& AItem);
    // The oldest event of the kind, removed; false when there is none.
    bool Get(TPlayThreadEvent& AItem, std::uint32_t AType);
    void Reset();
    int Count() const;
    // Signalled while the queue may hold events.
    TFFEvent& Event() { return FEvent; }

private:
    static int next(int i) { return (i + 1) % Capacity; }

    mutable std::mutex FLock;  // guards FList, FHeader and FTailer
    std::array<TPlayThreadEvent, Capacity> FList{};
    int FHeader = 0;  // next to read
    int FTailer = 0;  // next to write
    TFFEvent FEvent;
};

enum TPlayEventKind : std::int32_t { peNone = 0, pePosition = 1, peState = 2, peQuit = 3 };

struct TPlayEventEntry {
    TPlayEventKind Kind = peNone;
    std::int64_t Value = 0;
};

// Ten entries of position and state events. Consecutive events of one kind
// collapse into the latest, so a receiver that lags never sees a backlog.
class TPlayEventRing {
public:
    static constexpr int Capacity = 10;

    void Push(const TPlayEventEntry& AEntry);
    // The oldest entry, removed; kind peNone when the ring is empty.
    TPlayEventEntry Pop();
    void Clear();
    TFFEvent& Event() { return FEvent; }

private:
    static int next(int i) { return (i + 1) % Capacity; }

    std::mutex FLock;  // guards FEvents, FHeader and FTailer
    std::array<TPlayEventEntry, Capacity> FEvents{};
    int FHeader = 0;
    int FTailer = 0;
    TFFEvent FEvent;
};

}  // namespace orivant::media
