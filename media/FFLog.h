#pragma once
// The process-wide logger of the media engine.
//
// Two kinds of lines reach it: the engine's own messages (Log, from any
// thread) and the media libraries' messages, which arrive in fragments
// through the log callback installed when avutil is bound. Library
// fragments are assembled into whole lines per thread, control characters
// are masked and repeated lines collapsed; every line then goes through a
// bounded queue to the log thread (or, in synchronous mode, is written out
// by the thread that logs), which formats it with time, thread and reporter,
// appends it to the optional log file and raises OnLog.

#include "FFBaseComponent.h"
#include "FFLogQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orivant::media {

// "Quiet", "Panic", ... "Trace".
std::string_view LogLevelName(TLogLevel level);
// The media libraries' level of a TLogLevel: -8, 0, 8, ... 56.
int LogLevelToAV(TLogLevel level);
// The TLogLevel of a library level: below -8 quiet, then one step per 8,
// at most llTrace (-8 quiet, 0 panic, 16 error, 32 info, 56 and above trace).
TLogLevel AVLevelToLogLevel(int level);

// Sender is the reporting engine component for engine lines (nil for other
// reporters) and the logger itself for library lines; the message is the
// whole formatted line.
using TLogEvent = std::function<void(const TFFBaseComponent* Sender, int AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

// Library log flags: skip repeated lines, print the level name.
inline constexpr int LogFlagSkipRepeated = 1;
inline constexpr int LogFlagPrintLevel = 2;

class TFFLogger : public TFFBaseComponent {
public:
    // Registers the new logger as the process-wide one. An auto-created
    // logger is freed and replaced; a second explicit one fails the
    // assertion "Allow creating only one instance of TFFLogger.".
    TFFLogger();
    ~TFFLogger() override;

    std::string_view ClassName() const override { return "TFFLogger"; }

    // Makes the libraries log through this logger, with its flags and level.
    void InstallAVLogCallback();

    // Queues one engine line (never collapsed as a repeat). Nothing happens
    // when lines are skipped or the level is above LogLevel.
    void Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const std::string& ALogMsg);
    void Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const char* AFormat, ...)
        __attribute__((format(printf, 4, 5)));
    // A line reported by an object that is not a component: the prefix names
    // its class only.
    void Log(std::string_view AReporterClass, const void* AReporter, TLogLevel ALogLevel,
             const std::string& ALogMsg);

    bool Active() const { return FActive.load(); }
    void SetActive(bool value);
    TLogLevel LogLevel() const { return FLogLevel.load(); }
    void SetLogLevel(TLogLevel value);
    int LogFlags() const;
    void SetLogFlags(int value);
    bool TriggerEventInMainThread() const { return FTriggerEventInMainThread.load(); }
    void SetTriggerEventInMainThread(bool value) { FTriggerEventInMainThread.store(value); }
    TLogEvent OnLog() const;
    void SetOnLog(TLogEvent handler);

    // The log file and the switch for writing to it are process-wide.
    std::string LogFile() const;
    void SetLogFile(const std::string& value);
    bool LogToFile() const;
    void SetLogToFile(bool value);
    // Empties the open log file, or deletes the file when none is open.
    void ClearLogFile();

    // Process-wide: write lines out on the thread that logs them.
    static bool Synchronous();
    static void SetSynchronous(bool value);

    // "quiet", "panic", ... "trace" (any case) or a library level number.
    void OptLogLevel(std::string_view text);

    bool AutoCreated() const { return FAutoCreated; }
    // True when every line is skipped: not active, or neither OnLog nor a
    // log file to write to.
    bool Skip() const { return FSkip.load(); }

private:
    friend TFFLogger& GetFFLogger();
    struct AutoCreate {};
    explicit TFFLogger(AutoCreate);
    void Register();
    void UpdateSkip();  // caller holds the logger lock
    void Queue(TLogItem item);

    bool FAutoCreated = false;
    std::atomic<bool> FSkip{true};
    std::atomic<bool> FActive{true};
    std::atomic<bool> FTriggerEventInMainThread{true};
    std::atomic<TLogLevel> FLogLevel{llInfo};
    TLogEvent FOnLog;  // guarded by the process-wide logger lock
};

// The registered logger; creates one (auto-created) when there is none.
TFFLogger& GetFFLogger();

// The thread id the logger records: the Linux thread id.
int CurrentThreadID();

// While one lives on a thread, the lines that thread logs (the engine's and
// the libraries') are held back, and they go out in order when the
// outermost one ends. For runs of work under a lock that no log handler may
// run under: in synchronous mode a line raises OnLog on the logging thread,
// or hands it to the main thread and waits for it.
class TLogHold {
public:
    TLogHold();
    ~TLogHold();
    TLogHold(const TLogHold&) = delete;
    TLogHold& operator=(const TLogHold&) = delete;
};

}  // namespace orivant::media
