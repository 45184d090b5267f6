/*
 * Takes messages from the engine's Log calls and from the media libraries' log callback and turns
 * them into formatted lines for a file and an event handler. Both routes meet in dispatch, which
 * holds an item back, writes it at once or queues it for a log thread started on first need;
 * writeOut then formats and delivers it. Level, flags, file settings and half-assembled library
 * lines live in one process-wide LogUnit, so they outlast a single TFFLogger. Locks nest in a
 * fixed order: avLock or the queue's write lock first, then loggerLock, then fileLock.
 */
#include "FFLog.h"

#include "FFLoad.h"
#include "Assertions.h"
#include "MainThread.h"
#include "MessageBox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orivant::media {

namespace {

// Indexed by the TLogLevel value, so the order has to match the enum: llError is 3 and gives
// "Error".
constexpr std::array<std::string_view, 9> kLevelNames{"Quiet", "Panic",   "Fatal", "Error", "Warning",
                                                      "Info",  "Verbose", "Debug", "Trace"};
// Limit in bytes for the reporter prefix alone, so a long name shortens the prefix and not the
// message.
constexpr std::size_t kMaxReporterInfo = 255;

// Process-wide state of the logger. Created on first use; its destructor
// (at process end) stops the log thread before anything else goes.
struct LogUnit {
    // Guards instance, autoLogger and every logger's FOnLog; recursive
    // because replacing an auto-created logger destroys it under the lock.
    std::recursive_mutex loggerLock;
    // Not owned through this pointer: autoLogger owns an auto-created logger, and an explicit one
    // belongs to the code that constructed it.
    TFFLogger* instance = nullptr;
    std::unique_ptr<TFFLogger> autoLogger;

    // Guards pending fragments as a whole and lastLine: one library
    // message is assembled and checked for repeats at a time.
    std::mutex avLock;
    // Holds at most one item per thread, because the callback takes the thread's old fragment out
    // before it pushes a new one.
    TLogQueue pending;  // fragments not yet ended by a line feed, per thread
    // Copy of the last library line sent on. Its Repeats counts the equal lines that came after it
    // and were not sent; the content counts only while haveLastLine is true.
    TLogItem lastLine;
    bool haveLastLine = false;

    // On the libraries' scale, not TLogLevel: 32 is llInfo.
    std::atomic<int> avLevel{32};
    std::atomic<int> avFlags{LogFlagSkipRepeated | LogFlagPrintLevel};
    std::atomic<bool> synchronous{false};

    TLogQueue dispatch;  // lines waiting for the log thread

    std::mutex threadLock;  // guards logThread
    std::thread logThread;
    std::atomic<bool> terminated{false};

    std::mutex fileLock;  // guards logFile, logToFile and fd
    std::string logFile;
    bool logToFile = false;
    // Is -1 while no file is open. The next line to be written opens the file, so the setters only
    // have to close it.
    int fd = -1;

    ~LogUnit() {
        {
            std::lock_guard guard(threadLock);
            terminated.store(true);
            dispatch.Wake();
            if (logThread.joinable()) logThread.join();
        }
        // ~TFFLogger locks loggerLock again on this thread, which the recursive mutex allows. It
        // also closes fd and sets it to -1, so the test below does not close the descriptor twice.
        std::lock_guard guard(loggerLock);
        autoLogger.reset();
        if (fd >= 0) ::close(fd);
    }
};

// A function-local static is constructed on the first call, and the language guarantees a single
// construction even when several threads race for it.
LogUnit& unit() {
    static LogUnit u;
    return u;
}

// Prints into a stack buffer first and allocates only when the text does not fit: 511 characters
// fit beside the terminator, 512 need the second pass. vsnprintf uses up its va_list, so the first
// pass works on a copy and args stays usable for the second. A formatting error gives an empty
// string.
std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    // The extra 1 leaves room for the terminator, which lands on the string's own final null;
    // without it the last character would be cut.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

// On Linux the first thread's id equals the process id, so the main thread is recognised without
// storing its id at start.
bool isMainThreadID(int threadID) { return threadID == static_cast<int>(::getpid()); }

// Control characters other than BS, TAB, LF, VT, FF and CR would garble a
// text line: they are shown as "?".
void maskControlCharacters(std::string& text) {
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 8 || (b >= 14 && b < 32)) c = '?';
    }
}

// CR, LF and CR LF all become CR LF.
std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise come out as two line breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A library context begins with a pointer to its AVClass, hence the cast. The item_name function
// is optional, and class_name stands in for it.
const char* avItemName(void* context) {
    const AVClass* cls = *static_cast<const AVClass* const*>(context);
    const char* name = cls->item_name ? cls->item_name(context) : cls->class_name;
    return name ? name : "NULL";
}

// "[parent @ 0x...] [context @ 0x...] " for a library context.
std::string avReporterInfo(void* context) {
    if (!context) return {};
    const AVClass* cls = *static_cast<const AVClass* const*>(context);
    if (!cls) return {};
    std::string out;
    // An offset of 0 means that the class has no parent to name. Otherwise the parent pointer lies
    // that many bytes into the context. A parent whose own class pointer is null is left out,
    // since avItemName would dereference it.
    if (cls->parent_log_context_offset) {
        void* parent = *reinterpret_cast<void* const*>(static_cast<char*>(context) + cls->parent_log_context_offset);
        if (parent && *static_cast<const AVClass* const*>(parent))
            out += format("[%s @ %p] ", avItemName(parent), parent);
    }
    out += format("[%s @ %p] ", avItemName(context), context);
    if (out.size() > kMaxReporterInfo) out.resize(kMaxReporterInfo);
    return out;
}

// Gives local time with milliseconds and a separating space, for example "09:05:07.042 ".
std::string formatTime(std::chrono::system_clock::time_point t) {
    const auto sinceEpoch = t.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return format("%.2d:%.2d:%.2d.%.3d ", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
}

// Builds for example "14:03:22.015 [00000a1c]* [Info] text" for thread 2588, which is a1c in
// hexadecimal. The star marks the main thread, and the reporter prefix, when there is one, stands
// before the level.
std::string formatLine(const TLogItem& item) {
    std::string line = formatTime(item.LogTime);
    line += format(isMainThreadID(item.ThreadID) ? "[%.8x]* " : "[%.8x] ", static_cast<unsigned>(item.ThreadID));
    line += item.ReporterInfo;
    if (unit().avFlags.load() & LogFlagPrintLevel) {
        line += '[';
        line += LogLevelName(item.LogLevel);
        line += "] ";
    }
    line += normaliseLineBreaks(item.LogMsg);
    // Engine lines keep Repeats at 0, and a library line that was repeated once is printed
    // plainly, so the suffix starts at 2.
    if (item.Repeats > 1) line += format(" (repeated %d times)", item.Repeats);
    return line;
}

// Brings the Skip switch up to date after writeToFile has turned file logging off. Call it only
// with fileLock released, because UpdateSkip locks that non-recursive mutex itself.
void recomputeSkip() {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    if (u.instance) {
        // SetActive stores the same value and recomputes the switch.
        u.instance->SetActive(u.instance->Active());
    }
}

// Appends the line to the log file when file logging is on. A failure turns
// file logging off and tells the user once.
void writeToFile(const std::string& line) {
    LogUnit& u = unit();
    std::string failure;
    {
        std::lock_guard guard(u.fileLock);
        if (!u.logToFile || u.logFile.empty()) return;
        if (u.fd < 0) {
            const int fd = ::open(u.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0) {
                failure = format("Cannot open log file \"%s\". %s", u.logFile.c_str(), std::strerror(errno));
            } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                // Another process writes to it: keep out, as a writer that
                // denies others writing would.
                failure = format("Cannot open log file \"%s\". %s", u.logFile.c_str(), std::strerror(errno));
                ::close(fd);
            } else {
                // The flock lasts as long as the open descriptor, so closing fd anywhere also
                // frees the file for other processes.
                u.fd = fd;
            }
        }
        if (failure.empty()) {
            const std::string bytes = line + "\r\n";
            std::size_t done = 0;
            // A write may accept only part of the bytes, or be interrupted by a signal before it
            // accepts any (EINTR). The loop advances by what was taken and sends the rest.
            while (done < bytes.size()) {
                const ssize_t n = ::write(u.fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    failure = format("Cannot write log file \"%s\". %s", u.logFile.c_str(), std::strerror(errno));
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
        }
        if (!failure.empty()) {
            // Cleared while fileLock is held, so a thread that comes next returns early instead of
            // failing and showing the same message again.
            u.logToFile = false;
            if (u.fd >= 0) ::close(u.fd);
            u.fd = -1;
        }
    }
    if (!failure.empty()) {
        recomputeSkip();
        platform::ShowMessageBox(failure, "Information", platform::MessageBoxIcon::Information);
    }
}

// Formats one item and hands the line to the file and to OnLog. The file
// write is serialised so lines keep their order; OnLog runs outside every
// logger lock, since it may wait for the main thread, which may be logging.
void writeOut(const TLogItem& item) {
    LogUnit& u = unit();
    const std::string line = formatLine(item);
    {
        std::lock_guard guard(u.dispatch.WriteLock());
        writeToFile(line);
    }
    TLogEvent handler;
    bool inMainThread = true;
    const TFFBaseComponent* sender = item.Sender;
    {
        // Handler and flag are copied under the lock and used after it, so a change of OnLog in
        // the meantime does not disturb this call.
        std::lock_guard guard(u.loggerLock);
        // Without a registered logger there is no event to raise, but the file has already
        // received the line above.
        if (!u.instance) return;
        handler = u.instance->OnLog();
        inMainThread = u.instance->TriggerEventInMainThread();
        if (item.LogType == ltAVLog) sender = u.instance;
    }
    if (!handler) return;
    // Captures by reference, so the main-thread route relies on RunInMainThread returning only
    // after the call has run.
    auto call = [&] { handler(sender, item.ThreadID, item.LogLevel, line); };
    if (inMainThread)
        platform::RunInMainThread(call);
    else
        call();
}

// Stops exceptions at this point: one that left the log thread's function would end the process
// through std::terminate, and on the synchronous route one could unwind into library code that was
// only logging.
void writeOutGuarded(const TLogItem& item) {
    try {
        writeOut(item);
    } catch (const std::exception& e) {
        platform::ShowMessageBox(e.what(), "Information", platform::MessageBoxIcon::Information);
    } catch (...) {
        platform::ShowMessageBox("Unknown exception while logging", "Information",
                                 platform::MessageBoxIcon::Information);
    }
}

void logThreadRun() {
    LogUnit& u = unit();
    while (!u.terminated.load()) {
        if (auto item = u.dispatch.Pop()) writeOutGuarded(*item);
        // Sleeps while the queue is empty. A wait ends on a push, on Wake or after 10 ms, and then
        // both conditions are tested again, so the end of the process is noticed even without a
        // new line.
        while (u.dispatch.Count() == 0 && !u.terminated.load())
            u.dispatch.WaitForItems(std::chrono::milliseconds(10));
    }
}

// Lines of this thread held back by live TLogHolds, and how many live.
thread_local int tHolds = 0;
thread_local std::vector<TLogItem> tHeld;

// Decides where a finished item goes: kept for this thread, written by the caller, or queued. The
// hold is tested first because it has to work in synchronous mode too, where writing would raise
// OnLog at once.
void dispatch(TLogItem item) {
    if (tHolds > 0) {
        tHeld.push_back(std::move(item));
        return;
    }
    LogUnit& u = unit();
    if (u.synchronous.load()) {
        writeOutGuarded(item);
        return;
    }
    {
        // The lock keeps two threads from both starting the log thread. Testing terminated under
        // the same lock keeps a new one from starting after ~LogUnit has joined the old one.
        std::lock_guard guard(u.threadLock);
        if (u.terminated.load()) return;  // the process is ending
        if (!u.logThread.joinable()) u.logThread = std::thread(logThreadRun);
    }
    u.dispatch.Push(std::move(item));
}

// The reporter prefix is turned into text here, on the logging thread, because the library may
// have freed the context by the time the line is written.
TLogItem newAVItem(void* context, int level, int threadID) {
    TLogItem item;
    item.LogTime = std::chrono::system_clock::now();
    item.LogType = ltAVLog;
    item.Reporter = context;
    item.ThreadID = threadID;
    item.LogLevel = AVLevelToLogLevel(level);
    item.ReporterInfo = avReporterInfo(context);
    return item;
}

// The libraries' log callback.
void avLogCallback(void* context, int level, const char* fmt, va_list args) {
    // Negative levels are left alone, since masking would turn -8 into 248 and make a quiet
    // message look like the least important one.
    if (level >= 0) level &= 0xff;  // higher bits carry a colour hint
    LogUnit& u = unit();
    // FFmpeg hands a custom callback messages of every level, so the level has to be filtered
    // here. The test comes before the lock to keep rejected messages cheap.
    if (level > u.avLevel.load()) return;
    std::vector<TLogItem> ready;
    {
        std::lock_guard guard(u.avLock);
        // GetFFLogger takes loggerLock while avLock is held, so code that holds loggerLock must
        // not log through the libraries.
        if (GetFFLogger().Skip()) return;
        const int threadID = CurrentThreadID();
        // A continued line keeps the time, level and reporter of its first fragment; this call's
        // context and level count only when a new item begins.
        std::optional<TLogItem> pending = u.pending.TakeThreadItem(threadID);
        TLogItem item = pending ? std::move(*pending) : newAVItem(context, level, threadID);
        item.LogMsg += vformat(fmt, args);
        maskControlCharacters(item.LogMsg);
        // Splits at the last line feed: "ab\ncd\nef" sends "ab\ncd" as one item and keeps "ef" for
        // the thread's next call. Inner line feeds stay in the message and become CR LF in
        // formatLine.
        const std::size_t lf = item.LogMsg.rfind('\n');
        if (lf == std::string::npos) {
            u.pending.Push(std::move(item));
            return;
        }
        if (lf + 1 < item.LogMsg.size()) {
            TLogItem rest = newAVItem(context, level, threadID);
            rest.LogMsg = item.LogMsg.substr(lf + 1);
            u.pending.Push(std::move(rest));
        }
        item.LogMsg.resize(lf);

        const bool skipRepeated = (u.avFlags.load() & LogFlagSkipRepeated) != 0;
        if (skipRepeated && u.haveLastLine && item.ThreadID == u.lastLine.ThreadID &&
            item.Reporter == u.lastLine.Reporter && item.LogMsg == u.lastLine.LogMsg) {
            // The first arrival has already gone out, and later ones are only counted. Three equal
            // lines followed by a different one give the line, a copy marked "(repeated 2 times)"
            // and then the new line.
            ++u.lastLine.Repeats;
            u.lastLine.LogTime = std::chrono::system_clock::now();
            return;
        }
        if (u.haveLastLine && u.lastLine.Repeats > 0) {
            // Goes into the list ahead of the new line, so the repeat count appears before the
            // line that ended the run.
            ready.push_back(u.lastLine);
            u.haveLastLine = false;
        }
        if (skipRepeated) {
            // Copied before the move below takes the item's strings away.
            u.lastLine = item;
            u.haveLastLine = true;
        }
        ready.push_back(std::move(item));
    }
    // Runs after avLock is released. In synchronous mode dispatch can raise OnLog on this thread,
    // and a handler that causes a library message would otherwise lock the non-recursive avLock
    // twice.
    for (TLogItem& item : ready) dispatch(std::move(item));
}

}  // namespace

int CurrentThreadID() { return static_cast<int>(::gettid()); }

std::string_view LogLevelName(TLogLevel level) {
    // A number outside the enum is clamped, so it cannot index past the table.
    const int i = std::clamp(static_cast<int>(level), 0, 8);
    return kLevelNames[static_cast<std::size_t>(i)];
}

// llInfo is 5 and gives 5 * 8 - 8 = 32.
int LogLevelToAV(TLogLevel level) { return static_cast<int>(level) * 8 - 8; }

// Levels between two steps round down: 20 gives (20 >> 3) + 1 = 3, llError. -1 gives 0, llQuiet,
// and 100 gives 13, which is clamped to llTrace.
TLogLevel AVLevelToLogLevel(int level) {
    if (level < -8) return llQuiet;
    // Floor division, so that every level below panic (0) is quiet.
    const int step = (level >> 3) + 1;
    return static_cast<TLogLevel>(std::clamp(step, 0, static_cast<int>(llTrace)));
}

TFFLogger::TFFLogger() {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    if (u.instance) {
        platform::Assert(u.instance->FAutoCreated, "Allow creating only one instance of TFFLogger.", "FFLog");
        // Destroys the auto-created logger, which clears instance and closes the log file.
        // References to it from earlier GetFFLogger calls must not be used after this.
        u.autoLogger.reset();
    }
    Register();
}

// Takes no lock, because GetFFLogger calls it with loggerLock held.
TFFLogger::TFFLogger(AutoCreate) : FAutoCreated(true) { Register(); }

// The caller holds loggerLock. Reading the level back from avLevel makes a new logger start with
// the level last set, not with the field's default.
void TFFLogger::Register() {
    LogUnit& u = unit();
    FLogLevel.store(AVLevelToLogLevel(u.avLevel.load()));
    u.instance = this;
}

// Closes the file but leaves its path and switch in LogUnit, so a later line can open it again.
TFFLogger::~TFFLogger() {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    FOnLog = nullptr;
    if (u.instance == this) u.instance = nullptr;
    std::lock_guard fileGuard(u.fileLock);
    if (u.fd >= 0) ::close(u.fd);
    u.fd = -1;
}

// The reference is used after the lock is released, so an explicit logger has to outlive the calls
// made through it.
TFFLogger& GetFFLogger() {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    if (!u.instance) u.autoLogger.reset(new TFFLogger(TFFLogger::AutoCreate{}));
    return *u.instance;
}

// The library functions are pointers bound at run time, hence the tests. Only av_log_set_flags may
// be absent.
void TFFLogger::InstallAVLogCallback() {
    platform::Assert(av_log_set_callback != nullptr && av_log_set_level != nullptr,
                     "av_log_set_callback and av_log_set_level must be loaded", "FFLog");
    LogUnit& u = unit();
    av_log_set_callback(avLogCallback);
    if (av_log_set_flags) av_log_set_flags(u.avFlags.load());
    const int level = LogLevelToAV(FLogLevel.load());
    av_log_set_level(level);
    u.avLevel.store(level);
}

// Caches the answer so that a log call can be turned away with one atomic read. A change to
// FActive, FOnLog or the file settings has to be followed by this call, or Skip keeps giving the
// old answer.
void TFFLogger::UpdateSkip() {
    LogUnit& u = unit();
    bool toFile = false;
    {
        std::lock_guard guard(u.fileLock);
        toFile = u.logToFile && !u.logFile.empty();
    }
    FSkip.store(!(FActive.load() && (FOnLog || toFile)));
}

void TFFLogger::SetActive(bool value) {
    std::lock_guard guard(unit().loggerLock);
    FActive.store(value);
    UpdateSkip();
}

TLogEvent TFFLogger::OnLog() const {
    std::lock_guard guard(unit().loggerLock);
    return FOnLog;
}

void TFFLogger::SetOnLog(TLogEvent handler) {
    std::lock_guard guard(unit().loggerLock);
    FOnLog = std::move(handler);
    UpdateSkip();
}

// The level is kept twice: FLogLevel filters the engine's lines and avLevel the libraries' lines.
void TFFLogger::SetLogLevel(TLogLevel value) {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    if (FLogLevel.load() == value) return;
    FLogLevel.store(value);
    u.avLevel.store(LogLevelToAV(value));
    if (av_log_set_level) av_log_set_level(LogLevelToAV(value));
}

int TFFLogger::LogFlags() const { return unit().avFlags.load(); }

void TFFLogger::SetLogFlags(int value) {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    if (u.avFlags.load() == value) return;
    u.avFlags.store(value);
    if (av_log_set_flags) av_log_set_flags(value);
}

std::string TFFLogger::LogFile() const {
    LogUnit& u = unit();
    std::lock_guard guard(u.fileLock);
    return u.logFile;
}

// An unchanged path returns early and leaves the open file alone. A new path closes it, and the
// next line opens the new file. UpdateSkip comes after the inner block because it locks fileLock
// again.
void TFFLogger::SetLogFile(const std::string& value) {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    {
        std::lock_guard fileGuard(u.fileLock);
        if (u.logFile == value) return;
        u.logFile = value;
        if (u.fd >= 0) ::close(u.fd);
        u.fd = -1;
    }
    UpdateSkip();
}

bool TFFLogger::LogToFile() const {
    LogUnit& u = unit();
    std::lock_guard guard(u.fileLock);
    return u.logToFile;
}

// Turning the switch off closes the file and so releases its lock; turning it on opens nothing
// until a line is written.
void TFFLogger::SetLogToFile(bool value) {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    {
        std::lock_guard fileGuard(u.fileLock);
        if (u.logToFile == value) return;
        u.logToFile = value;
        if (u.fd >= 0) ::close(u.fd);
        u.fd = -1;
    }
    UpdateSkip();
}

void TFFLogger::ClearLogFile() {
    LogUnit& u = unit();
    std::lock_guard guard(u.loggerLock);
    std::lock_guard fileGuard(u.fileLock);
    if (u.fd >= 0) {
        // The file is open with O_APPEND, so the next write starts at offset 0 and leaves no gap
        // of zero bytes.
        if (::ftruncate(u.fd, 0) != 0) {
            // Nothing sensible to report to: the next write shows any lasting fault.
        }
    } else if (!u.logFile.empty()) {
        ::unlink(u.logFile.c_str());
    }
}

bool TFFLogger::Synchronous() { return unit().synchronous.load(); }
// Applies from the next dispatched line on; lines already queued still go out through the log
// thread.
void TFFLogger::SetSynchronous(bool value) { unit().synchronous.store(value); }

// Tries the names first and then a number that must fill the whole text: "32" sets llInfo, while
// "32x", " 32" and an empty text throw and leave the level unchanged.
void TFFLogger::OptLogLevel(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, int>, 9> kNames{{{"quiet", -8},
                                                                             {"panic", 0},
                                                                             {"fatal", 8},
                                                                             {"error", 16},
                                                                             {"warning", 24},
                                                                             {"info", 32},
                                                                             {"verbose", 40},
                                                                             {"debug", 48},
                                                                             {"trace", 56}}};
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [name, level] : kNames) {
        if (lower == name) {
            SetLogLevel(AVLevelToLogLevel(level));
            return;
        }
    }
    int level = 0;
    const char* end = lower.data() + lower.size();
    auto [ptr, ec] = std::from_chars(lower.data(), end, level);
    if (lower.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    SetLogLevel(AVLevelToLogLevel(level));
}

void TFFLogger::Queue(TLogItem item) { dispatch(std::move(item)); }

TLogHold::TLogHold() { ++tHolds; }

TLogHold::~TLogHold() {
    if (--tHolds > 0) return;
    // The list is moved out before sending, because dispatch can raise OnLog, and a handler that
    // logs under a hold of its own would change tHeld during the loop.
    std::vector<TLogItem> held = std::move(tHeld);
    tHeld.clear();
    for (TLogItem& item : held) dispatch(std::move(item));
}

// Lower values are more urgent: at llInfo (5) a llWarning line (4) passes and a llDebug line (7)
// is dropped.
void TFFLogger::Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const std::string& ALogMsg) {
    if (Skip() || ALogLevel > LogLevel()) return;
    TLogItem item;
    item.LogTime = std::chrono::system_clock::now();
    item.LogType = ltLogger;
    item.Reporter = Sender;
    item.Sender = Sender;
    item.ThreadID = CurrentThreadID();
    item.LogLevel = ALogLevel;
    item.LogMsg = ALogMsg;
    if (Sender) {
        // Built now, so that writing the line later needs only this text; the Sender pointer
        // itself is merely handed on to OnLog.
        item.ReporterInfo = "[" + std::string(Sender->ClassName()) + "." + Sender->Name() + "] ";
        if (item.ReporterInfo.size() > kMaxReporterInfo) item.ReporterInfo.resize(kMaxReporterInfo);
    }
    Queue(std::move(item));
}

void TFFLogger::Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const char* AFormat, ...) {
    // Tested before formatting, so a filtered call does not pay for building the text.
    if (Skip() || ALogLevel > LogLevel()) return;
    va_list args;
    va_start(args, AFormat);
    std::string text = vformat(AFormat, args);
    va_end(args);
    // Passing a std::string selects the overload without a format, so a percent sign in the text
    // is not interpreted again.
    Log(Sender, ALogLevel, text);
}

// Sender stays null, so OnLog gets no component for these lines.
void TFFLogger::Log(std::string_view AReporterClass, const void* AReporter, TLogLevel ALogLevel,
                    const std::string& ALogMsg) {
    if (Skip() || ALogLevel > LogLevel()) return;
    TLogItem item;
    item.LogTime = std::chrono::system_clock::now();
    item.LogType = ltLogger;
    item.Reporter = AReporter;
    item.ThreadID = CurrentThreadID();
    item.LogLevel = ALogLevel;
    item.LogMsg = ALogMsg;
    item.ReporterInfo = "[" + std::string(AReporterClass) + "] ";
    if (item.ReporterInfo.size() > kMaxReporterInfo) item.ReporterInfo.resize(kMaxReporterInfo);
    Queue(std::move(item));
}

}  // namespace orivant::media
