#pragma once
// The logger's items and the bounded queue that carries them from the
// threads that log to the thread that writes them out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace orivant::media {

class TFFBaseComponent;

enum TLogLevel : int { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug, llTrace };

enum TLogType { ltAVLog, ltLogger };

struct TLogItem {
    std::chrono::system_clock::time_point LogTime;
    TLogType LogType = ltLogger;
    // Who reports: the library context (ltAVLog) or the engine object
    // (ltLogger). Only compared and handed on, never dereferenced here.
    const void* Reporter = nullptr;
    // The engine component behind an ltLogger line, when it is one.
    const TFFBaseComponent* Sender = nullptr;
    int ThreadID = 0;
    TLogLevel LogLevel = llInfo;
    int Repeats = 0;
    std::string LogMsg;        // UTF-8, any length
    std::string ReporterInfo;  // the reporter prefix, e.g. "[TFFPlayer.Player1] "
};

// A ring of at most Capacity items: pushing onto a full ring drops the
// oldest item, so a logger that cannot keep up loses old lines rather than
// blocking the threads that log.
class TLogQueue {
public:
    static constexpr std::size_t Capacity = 127;

    // Appends the item; returns true when the oldest one was dropped for it.
    bool Push(TLogItem item);
    std::optional<TLogItem> Pop();
    // The first queued item of the thread, taken out of the queue.
    std::optional<TLogItem> TakeThreadItem(int threadID);
    std::size_t Count() const;
    void Clear();
    // Waits at most `timeout` for an item to be queued or for Wake; true
    // when items are queued.
    bool WaitForItems(std::chrono::milliseconds timeout);
    void Wake();

    // Serialises writing items out, so lines leave in queue order even when
    // several threads write synchronously.
    std::mutex& WriteLock() { return FWriteLock; }

private:
    mutable std::mutex FLock;     // guards FList and FWoken
    std::condition_variable FEvent;  // signalled on Push and Wake
    std::deque<TLogItem> FList;
    bool FWoken = false;
    std::mutex FWriteLock;  // held while one item is written out
};

}  // namespace orivant::media
