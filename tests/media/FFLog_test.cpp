// The process-wide logger: library messages assembled from fragments,
// masked and collapsed; engine lines; the line format in the log file; the
// bounded queue; and delivery of every line under load.

#include "FFLog.h"
#include "FFLoad.h"

#include "Assertions.h"
#include "MainThread.h"
#include "MessageBox.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

namespace fs = std::filesystem;
using orivant::test::TempDir;

// One whole line as the logger formats it: time, thread (with "*" for the
// main thread), reporter prefixes, level name, text.
const std::regex kLineFormat(
    R"(^(\d\d):([0-5]\d):([0-5]\d)\.\d{3} \[([0-9a-f]{8})\](\*?) ((?:\[[^\]]*\] )*)\[(Quiet|Panic|Fatal|Error|Warning|Info|Verbose|Debug|Trace)\] ([\s\S]*)$)");

// threadID is the thread the logger names as the line's origin, while handlerThread is the one the
// handler ran on. The two differ when lines are handed over to another thread.
struct Captured {
    const TFFBaseComponent* sender;
    int threadID;
    TLogLevel level;
    std::string line;
    int handlerThread;
};

// The text of a line after its level name.
std::string textOf(const std::string& line) {
    std::smatch m;
    // A malformed line comes back inside a marker text instead of failing here, so the caller's
    // comparison prints the whole line.
    if (!std::regex_match(line, m, kLineFormat)) return "<malformed: " + line + ">";
    return m[8].str();
}

// The sixth group holds all reporter prefixes together, with the space after each one, and is
// empty for a line without a reporter.
std::string prefixOf(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, kLineFormat)) return "<malformed>";
    return m[6].str();
}

// Collects lines from whatever thread the logger calls on, while the test reads them from its own.
// The handler keeps a pointer to this object, so the logger must let go of it before the object is
// destroyed.
class Capture {
public:
    TLogEvent handler() {
        return [this](const TFFBaseComponent* s, int tid, TLogLevel l, const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back({s, tid, l, line, CurrentThreadID()});
        };
    }
    std::vector<Captured> take() {
        std::lock_guard guard(lock_);
        // Hands the lines over and leaves an empty list, so each case of a table sees only its own
        // lines.
        return std::exchange(lines_, {});
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // take() does the locking. This method must not hold lock_ around the call, because the
        // mutex is not recursive.
        for (const Captured& c : take()) out.push_back(textOf(c.line));
        return out;
    }
    // Leaves the lines in place, so a wait can poll it and the test can still take them
    // afterwards.
    std::size_t count() {
        std::lock_guard guard(lock_);
        return lines_.size();
    }

private:
    std::mutex lock_;  // guards lines_
    std::vector<Captured> lines_;
};

// The smallest component that can be a sender; its class name and its own name form the prefix, as
// in "[TTestComponent.Comp1] ".
class TTestComponent : public TFFBaseComponent {
public:
    std::string_view ClassName() const override { return "TTestComponent"; }
};

// A context the media libraries accept for av_log: a struct whose first
// field is its class.
const char* testItemName(void* ctx);
struct TestContext {
    const AVClass* cls;
    // Returned by testItemName, so it becomes the name in front of the address in the line's
    // prefix.
    const char* name;
};
// Built in a lambda so that the fields are set by name and the ones not mentioned stay zero.
const AVClass kTestClass = [] {
    AVClass c{};
    c.class_name = "TestContext";
    c.item_name = testItemName;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}();
const char* testItemName(void* ctx) { return static_cast<TestContext*>(ctx)->name; }

// Runs work on one long-lived thread, one call at a time.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    // The empty job makes the loop return. It has to be sent before the join, which would
    // otherwise wait for a thread that is itself waiting for work.
    ~Worker() {
        run(nullptr);
        thread_.join();
    }
    // Runs f on the worker and waits for it; nullptr ends the worker.
    void run(std::function<void()> f) {
        // The wait below releases the mutex, which lets the loop take the job. A job must not call
        // run on its own worker, as the loop holds this mutex while the job runs.
        std::unique_lock guard(lock_);
        job_ = std::move(f);
        hasJob_ = true;
        cv_.notify_all();
        cv_.wait(guard, [&] { return !hasJob_; });
    }

private:
    void loop() {
        for (;;) {
            std::unique_lock guard(lock_);
            cv_.wait(guard, [&] { return hasJob_; });
            // What a moved-from std::function holds is unspecified, so hasJob_, not job_, says
            // whether work is waiting.
            auto job = std::move(job_);
            // Runs under lock_, so the caller in run() cannot wake up and read the job's results
            // before the job has finished.
            if (job) job();
            hasJob_ = false;
            cv_.notify_all();
            // Tested after the notification, so the run(nullptr) in the destructor gets its answer
            // before the thread ends.
            if (!job) return;
        }
    }
    std::mutex lock_;  // guards job_ and hasJob_
    std::condition_variable cv_;
    std::function<void()> job_;
    bool hasJob_ = false;
    // Declared last because members are initialised in this order: the loop starts at once and
    // needs the mutex, the condition and the flag to exist.
    std::thread thread_;
};

// Waits (pumping the main thread's events) until pred holds; false after a
// generous limit so a fault fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& pred) {
    // The steady clock is not moved by changes to the system time, so the limit is a true 60
    // seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Calls handed over to the main thread run in here. Without the pumping, a wait for such a
        // call would last until the limit.
        platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The logger is shared by the whole process, so settings are put back both before and after a
// test. Tests run in synchronous mode, where a line has reached the handler by the time the log
// call returns; those that are about the log thread switch it off.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().Load(avUtil)) << FFLoader().LastErrMsg();
        // Has to come before the handler is set, because reset() removes any handler.
        reset();
        logger().SetOnLog(capture.handler());
        logger().SetTriggerEventInMainThread(false);
        TFFLogger::SetSynchronous(true);
        // Message boxes are recorded instead of shown. The list has its own lock, since the
        // request may come from a thread other than the test's.
        previousBox = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            std::lock_guard guard(boxLock);
            boxes.push_back(r);
        });
        // Ends any fragment or repeat left over from earlier tests.
        static int started = 0;
        // The counter makes the text different for each test, so it cannot itself be collapsed as
        // a repeat, and the line feed completes any leftover fragment. What comes out is thrown
        // away on the next line.
        av_log(nullptr, AV_LOG_INFO, "test start %d\n", ++started);
        capture.take();
    }
    void TearDown() override {
        // Removes the handler that points into this fixture before the fixture's members are
        // destroyed.
        reset();
        platform::SetMessageBoxHandler(previousBox);
    }
    static void reset() {
        TFFLogger& l = GetFFLogger();
        l.SetOnLog(nullptr);
        l.SetActive(true);
        l.SetLogToFile(false);
        l.SetLogFile("");
        l.SetLogLevel(llInfo);
        l.SetLogFlags(LogFlagSkipRepeated | LogFlagPrintLevel);
        l.SetTriggerEventInMainThread(true);
        TFFLogger::SetSynchronous(false);
    }
    static TFFLogger& logger() { return GetFFLogger(); }
    std::vector<platform::MessageBoxRequest> takeBoxes() {
        // Empties the list, so that a later call returns only boxes requested since.
        std::lock_guard guard(boxLock);
        return std::exchange(boxes, {});
    }

    Capture capture;
    std::mutex boxLock;  // guards boxes
    std::vector<platform::MessageBoxRequest> boxes;
    platform::MessageBoxHandler previousBox;
};

TEST(LogLevels, ConvertBetweenEngineAndLibraryLevels) {
    // Library levels are eight apart, and values in between fall to the level below: 7 is still
    // Panic and 39 still Info. Anything below 0 is Quiet, and anything above 56 stays Trace.
    const struct {
        int av;
        TLogLevel level;
    } cases[] = {{-100, llQuiet}, {-9, llQuiet},    {-8, llQuiet},    {-1, llQuiet}, {0, llPanic},
                 {7, llPanic},    {8, llFatal},     {16, llError},    {24, llWarning}, {32, llInfo},
                 {39, llInfo},    {40, llVerbose},  {48, llDebug},    {56, llTrace}, {64, llTrace}};
    for (const auto& c : cases) EXPECT_EQ(AVLevelToLogLevel(c.av), c.level) << c.av;
    for (int l = llQuiet; l <= llTrace; ++l) {
        const auto level = static_cast<TLogLevel>(l);
        // Quiet is 0 and gives -8, Info is 5 and gives 32, Trace is 8 and gives 56.
        EXPECT_EQ(LogLevelToAV(level), l * 8 - 8);
        EXPECT_EQ(AVLevelToLogLevel(LogLevelToAV(level)), level);
    }
    EXPECT_EQ(LogLevelName(llWarning), "Warning");
    EXPECT_EQ(LogLevelName(llTrace), "Trace");
}

TEST_F(LoggerTest, OptLogLevelTakesNamesAndNumbers) {
    // Names are taken in any letter case. A number between two levels is brought down before the
    // library hears of it: "33" sets Info and passes on 32.
    const struct {
        const char* text;
        TLogLevel level;
        int avLevel;  // what the library itself was told
    } cases[] = {{"QUIET", llQuiet, -8}, {"Warning", llWarning, 24}, {"trace", llTrace, 56},
                 {"debug", llDebug, 48},  {"24", llWarning, 24},      {"33", llInfo, 32},
                 {"-8", llQuiet, -8},     {"info", llInfo, 32}};
    for (const auto& c : cases) {
        logger().OptLogLevel(c.text);
        EXPECT_EQ(logger().LogLevel(), c.level) << c.text;
        EXPECT_EQ(av_log_get_level(), c.avLevel) << c.text;
    }
    // Unknown text is refused with an exception; the empty string counts as unknown too and does
    // not mean a default.
    EXPECT_THROW(logger().OptLogLevel("loud"), std::invalid_argument);
    EXPECT_THROW(logger().OptLogLevel(""), std::invalid_argument);
}

// av_log with a format and no arguments beyond it.
void avLog(TestContext& ctx, int level, const char* text) { av_log(&ctx, level, "%s", text); }

TEST_F(LoggerTest, LibraryFragmentsBecomeWholeMaskedCollapsedLines) {
    TestContext ctx{&kTestClass, "ctx"};
    // A repeat is held back until a different line arrives, which is why the repeat cases end with
    // another text. One held repeat comes out as the plain line; two or more come out as one line
    // with the count, so three equal lines give "(repeated 2 times)".
    const struct {
        const char* name;
        std::vector<const char*> fragments;  // logged in order at info level
        std::vector<std::string> lines;      // texts that come out
    } cases[] = {
        {"two fragments make one line", {"abc", "def\n"}, {"abcdef"}},
        {"the rest after a line feed stays pending", {"x1\ny1", "z1\n"}, {"x1", "y1z1"}},
        {"several lines in one fragment stay one item", {"p\nq\n"}, {"p\r\nq"}},
        {"three repeats collapse with a count",
         {"same3\n", "same3\n", "same3\n", "other3\n"},
         {"same3", "same3 (repeated 2 times)", "other3"}},
        {"two repeats give the line twice without a count",
         {"same2\n", "same2\n", "other2\n"},
         {"same2", "same2", "other2"}},
        {"repeats split into fragments still collapse",
         {"rep", "eat\n", "repeat\n", "re", "peat\n", "end4\n"},
         {"repeat", "repeat (repeated 2 times)", "end4"}},
        {"bell and other control bytes are masked, tab stays",
         {"a\x07" "b\tc\x1b" "d\x0e" "e\n"},
         {"a?b\tc?d?e"}},
        {"an empty line is a line", {"\n", "end6\n"}, {"", "end6"}},
    };
    for (const auto& c : cases) {
        for (const char* f : c.fragments) avLog(ctx, AV_LOG_INFO, f);
        // texts() also empties the capture, so the next case starts with none of these lines.
        EXPECT_EQ(capture.texts(), c.lines) << c.name;
    }
}

TEST_F(LoggerTest, LibraryLinesCarryReporterThreadAndLevel) {
    TestContext ctx{&kTestClass, "probe"};
    // Same class and same name, but another address, which is what makes its line a different one.
    TestContext other{&kTestClass, "probe"};
    avLog(ctx, AV_LOG_WARNING, "watch out\n");
    avLog(ctx, AV_LOG_DEBUG, "below the level\n");
    // The same text from another context is not a repeat.
    avLog(other, AV_LOG_WARNING, "watch out\n");
    av_log(nullptr, AV_LOG_ERROR, "no context %d\n", 42);
    const auto lines = capture.take();
    // Four calls and three lines: the debug one lies below the Info level set by the fixture.
    ASSERT_EQ(lines.size(), 3u);
    std::ostringstream ctxPrefix, otherPrefix;
    // Streaming a void pointer gives the 0x form that the logger puts in its prefix.
    ctxPrefix << "[probe @ " << static_cast<const void*>(&ctx) << "] ";
    otherPrefix << "[probe @ " << static_cast<const void*>(&other) << "] ";
    EXPECT_EQ(prefixOf(lines[0].line), ctxPrefix.str());
    EXPECT_EQ(prefixOf(lines[1].line), otherPrefix.str());
    EXPECT_EQ(prefixOf(lines[2].line), "");
    EXPECT_EQ(textOf(lines[2].line), "no context 42");
    EXPECT_EQ(lines[0].level, llWarning);
    EXPECT_EQ(lines[2].level, llError);
    for (const auto& l : lines) {
        EXPECT_EQ(l.sender, &logger());
        // On Linux the main thread's id equals the process id.
        EXPECT_EQ(l.threadID, static_cast<int>(getpid()));
        EXPECT_NE(l.line.find("]* "), std::string::npos) << "main-thread marker: " << l.line;
    }
}

TEST_F(LoggerTest, FragmentsOfTwoThreadsNeverMix) {
    TestContext ctx{&kTestClass, "mix"};
    // Both of the worker's fragments must come from the same thread, since unfinished text is kept
    // per thread. Two short-lived threads would not do.
    Worker worker;
    int workerID = 0;
    avLog(ctx, AV_LOG_INFO, "main-");
    worker.run([&] {
        // A plain variable is enough: run() returns only after the job is done, and the mutex
        // orders the write before the test's read.
        workerID = CurrentThreadID();
        avLog(ctx, AV_LOG_INFO, "worker-");
    });
    avLog(ctx, AV_LOG_INFO, "done\n");
    worker.run([&] { avLog(ctx, AV_LOG_INFO, "finished\n"); });
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(textOf(lines[0].line), "main-done");
    EXPECT_EQ(lines[0].threadID, static_cast<int>(getpid()));
    EXPECT_EQ(textOf(lines[1].line), "worker-finished");
    EXPECT_EQ(lines[1].threadID, workerID);
    EXPECT_NE(workerID, static_cast<int>(getpid()));
    // Other threads carry no main-thread marker.
    char tid[16];
    // Ids are printed as eight hex digits. The space straight after the bracket is the check, as
    // the main thread would have "*" there.
    std::snprintf(tid, sizeof tid, "[%.8x] ", static_cast<unsigned>(workerID));
    EXPECT_NE(lines[1].line.find(tid), std::string::npos) << lines[1].line;
}

TEST_F(LoggerTest, EngineLinesKeepTheirTextWholeAndAreNeverCollapsed) {
    TTestComponent comp;
    comp.SetName("Comp1");
    std::string big;
    while (big.size() < 5000) big += "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 ";  // Persian, 2-byte UTF-8
    // Nine bytes a round bring the text to 5004, and the cut at 5000 falls inside a two-byte
    // letter. The logger has to return it byte for byte, the half letter included.
    big.resize(5000);
    logger().Log(&comp, llInfo, big);
    logger().Log(&comp, llWarning, "twice");
    logger().Log(&comp, llWarning, "twice");
    // This call goes through the formatting overload; the ones with a finished string pass their
    // text as it is.
    logger().Log(&comp, llError, "%s #%d", "formatted", 7);
    logger().Log(&comp, llDebug, std::string("above the level"));
    // A reporter name given here takes the place of the component's class and name in the prefix.
    logger().Log("TReadThread", &comp, llInfo, "first line\nsecond line");
    const auto lines = capture.take();
    // Six calls and five lines: the debug line is above the fixture's Info level, and the second
    // "twice" is kept.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(textOf(lines[0].line), big);
    EXPECT_EQ(textOf(lines[1].line), "twice");
    EXPECT_EQ(textOf(lines[2].line), "twice");
    EXPECT_EQ(textOf(lines[3].line), "formatted #7");
    EXPECT_EQ(lines[3].level, llError);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(prefixOf(lines[i].line), "[TTestComponent.Comp1] ");
        EXPECT_EQ(lines[i].sender, &comp);
    }
    EXPECT_EQ(prefixOf(lines[4].line), "[TReadThread] ");
    EXPECT_EQ(textOf(lines[4].line), "first line\r\nsecond line");
}

TEST_F(LoggerTest, WithoutLevelFlagTheLevelNameIsLeftOut) {
    logger().SetLogFlags(LogFlagSkipRepeated);
    logger().Log(nullptr, llInfo, std::string("plain"));
    const auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    // kLineFormat demands a level name, so this line needs a pattern of its own.
    EXPECT_TRUE(std::regex_match(lines[0].line, std::regex(R"(^\d\d:\d\d:\d\d\.\d{3} \[[0-9a-f]{8}\]\* plain$)")))
        << lines[0].line;
}

TEST_F(LoggerTest, NothingIsQueuedWhenLinesAreSkipped) {
    TempDir dir;
    const fs::path file = dir / "skip.log";
    // A line is skipped when the logger is inactive or has nowhere to send it. A file counts as
    // somewhere only with both its name set and its switch on; a handler counts by itself.
    const struct {
        const char* name;
        bool active, onLog, toFile, fileName;
        bool skip;
    } cases[] = {
        {"inactive with a handler", false, true, false, false, true},
        {"inactive with a file", false, false, true, true, true},
        {"no handler and no file", true, false, false, false, true},
        {"file switch without a file name", true, false, true, false, true},
        {"file name without the switch", true, false, false, true, true},
        {"handler only", true, true, false, false, false},
        {"file only", true, false, true, true, false},
    };
    TestContext ctx{&kTestClass, "skip"};
    for (const auto& c : cases) {
        logger().SetLogFile(c.fileName ? file.string() : "");
        logger().SetLogToFile(c.toFile);
        logger().SetOnLog(c.onLog ? capture.handler() : nullptr);
        logger().SetActive(c.active);
        EXPECT_EQ(logger().Skip(), c.skip) << c.name;
        logger().Log(nullptr, llError, std::string(c.name));
        avLog(ctx, AV_LOG_ERROR, "library line\n");
        // Has no line feed, so it stays unfinished. Logged while lines are skipped, it must be
        // forgotten, not kept for later.
        avLog(ctx, AV_LOG_ERROR, "pending fragment");
        // Switching back on must not bring back anything from before.
        logger().SetLogToFile(false);
        logger().SetActive(true);
        logger().SetOnLog(capture.handler());
        // Ends whatever fragment is pending.
        av_log(&ctx, AV_LOG_ERROR, "end %s\n", c.name);
        const auto texts = capture.texts();
        if (c.skip) {
            // The line that ends the case stands alone, so neither the earlier lines nor the
            // pending fragment were kept.
            EXPECT_EQ(texts, std::vector<std::string>{std::string("end ") + c.name}) << c.name;
            EXPECT_FALSE(fs::exists(file)) << c.name;
        } else {
            ASSERT_FALSE(texts.empty()) << c.name;
            // Here the fragment was accepted, so the closing call completes it: "pending fragment"
            // and "end ..." form one line. It is looked for at the back because the handler case
            // has caught the earlier lines too.
            EXPECT_EQ(texts.back(), std::string("pending fragmentend ") + c.name) << c.name;
        }
        std::error_code ec;
        // Clears the way for the next case's check that no file exists. The form with an error
        // code does not throw.
        fs::remove(file, ec);
    }
}

TEST_F(LoggerTest, LogFileLinesFollowTheFormatWithCrLf) {
    TempDir dir;
    const fs::path file = dir / "engine.log";
    // Ten bytes that are already in the file, to show that the logger adds to it instead of
    // starting it anew.
    orivant::test::writeFile(file, "old line\r\n");
    logger().SetLogFile(file.string());
    logger().SetLogToFile(true);
    TTestComponent comp;
    comp.SetName("P");
    TestContext ctx{&kTestClass, "demuxer"};
    logger().Log(&comp, llInfo, std::string("two\nlines"));
    avLog(ctx, AV_LOG_ERROR, "broken\n");
    avLog(ctx, AV_LOG_ERROR, "broken\n");
    avLog(ctx, AV_LOG_ERROR, "broken\n");
    avLog(ctx, AV_LOG_WARNING, "done\n");
    Worker worker;
    worker.run([&] { logger().Log(&comp, llWarning, std::string("from a worker")); });

    const std::string content = orivant::test::readFile(file);
    ASSERT_EQ(content.substr(0, 10), "old line\r\n") << "the file is appended to";
    // Every record ends in CR LF; lone LFs never appear.
    ASSERT_GE(content.size(), 2u);
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    std::vector<std::string> lines;
    // Starts after the old ten bytes and cuts at each CR LF; a record without one would end the
    // test at the assertion.
    for (std::size_t pos = 10; pos < content.size();) {
        const std::size_t end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 2;
    }
    for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    // The engine line's own line break became CR LF, so it reads as two records.
    ASSERT_EQ(lines.size(), 6u) << content;
    // The second half of the engine line has no time or prefix of its own, so it is checked here
    // and removed before the format is matched.
    EXPECT_EQ(lines[1], "lines");
    lines.erase(lines.begin() + 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[TTestComponent.P] [Info] ", "two"},   {"[demuxer @ ] [Error] ", "broken"},
        {"[demuxer @ ] [Error] ", "broken (repeated 2 times)"}, {"[demuxer @ ] [Warning] ", "done"},
        {"[TTestComponent.P] [Warning] ", "from a worker"}};
    // The context's address differs from run to run, so it is cut out: "[demuxer @ 0x...]" becomes
    // "[demuxer @ ]".
    const std::regex address(R"( @ 0x[0-9a-f]+\])");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kLineFormat)) << lines[i];
        // The pattern accepts any two digits for the hour, so its range is checked separately.
        EXPECT_LT(std::stoi(m[1].str()), 24);
        const bool main = m[5].str() == "*";
        // Only the last record came from the worker; those before it carry the main thread's star.
        EXPECT_EQ(main, i + 1 < lines.size()) << lines[i];
        std::string prefix = std::regex_replace(m[6].str(), address, " @ ]");
        EXPECT_EQ(prefix + "[" + m[7].str() + "] ", expected[i].first);
        EXPECT_EQ(m[8].str(), expected[i].second);
    }
}

TEST_F(LoggerTest, ClearLogFileEmptiesTheOpenFileOrDeletesIt) {
    TempDir dir;
    const fs::path file = dir / "clear.log";
    logger().SetLogFile(file.string());
    logger().SetLogToFile(true);
    logger().Log(nullptr, llInfo, std::string("before"));
    ASSERT_GT(fs::file_size(file), 0u);
    logger().ClearLogFile();
    // With the stream open, clearing keeps the file and empties it.
    EXPECT_EQ(fs::file_size(file), 0u);
    logger().Log(nullptr, llInfo, std::string("after"));
    const std::string content = orivant::test::readFile(file);
    // The text group would take in the final CR LF as well, so the two bytes are cut off first.
    // The match also shows that writing resumed at the start of the emptied file.
    EXPECT_EQ(textOf(content.substr(0, content.size() - 2)), "after");
    // Naming another file closes the stream; clearing then deletes the file.
    logger().SetLogFile((dir / "other.log").string());
    logger().SetLogFile(file.string());
    logger().ClearLogFile();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(LoggerTest, UnwritableLogFileShowsOneMessageAndLinesStillReachOnLog) {
    TempDir dir;
    logger().SetLogFile((dir / "missing-folder" / "x.log").string());
    logger().SetLogToFile(true);
    // Three lines meet the same missing folder, but the first failure switches file logging off,
    // so the other two do not try the file and no second box appears.
    for (int i = 0; i < 3; ++i) logger().Log(nullptr, llInfo, "line %d", i);
    const auto shown = takeBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Information");
    EXPECT_NE(shown[0].text.find("missing-folder"), std::string::npos) << shown[0].text;
    EXPECT_FALSE(logger().LogToFile());
    // The failure concerns the file alone; the handler still gets every line, the first included.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"line 0", "line 1", "line 2"}));
}

TEST_F(LoggerTest, LogThreadPostsItsMessageBoxWithoutWaiting) {
    // In synchronous mode the caller would write the file itself; this test needs the log thread
    // to be the one that fails.
    TFFLogger::SetSynchronous(false);
    TempDir dir;
    logger().SetLogFile((dir / "missing-folder" / "x.log").string());
    logger().SetLogToFile(true);
    logger().Log(nullptr, llInfo, std::string("to the log thread"));
    // The log thread carries on to OnLog without waiting for the box...
    ASSERT_TRUE(waitFor([&] { return capture.count() == 1; }));
    // ...which the main thread shows when it handles its events.
    ASSERT_TRUE(waitFor([&] {
        // The box may be added from outside the test's own code, so the list is read under its
        // lock.
        std::lock_guard guard(boxLock);
        return !boxes.empty();
    }));
    EXPECT_EQ(takeBoxes().size(), 1u);
}

TEST_F(LoggerTest, OnLogRunsOnTheMainThreadWhenAsked) {
    TFFLogger::SetSynchronous(false);
    logger().SetTriggerEventInMainThread(true);
    Worker worker;
    int workerID = 0;
    worker.run([&] {
        workerID = CurrentThreadID();
        logger().Log(nullptr, llInfo, std::string("hand me over"));
    });
    ASSERT_TRUE(waitFor([&] { return capture.count() == 1; }));
    const auto lines = capture.take();
    // The handler ran on the main thread, yet the line keeps the id of the worker that logged it.
    // The wait above pumps messages, which is what lets the handed-over call run.
    EXPECT_EQ(lines[0].handlerThread, static_cast<int>(getpid()));
    EXPECT_EQ(lines[0].threadID, workerID);
}

TEST_F(LoggerTest, ExceptionFromOnLogBecomesAMessageBox) {
    // The exception must not reach the code that logged the line. Its text is shown in the box
    // instead.
    logger().SetOnLog([](const TFFBaseComponent*, int, TLogLevel, const std::string&) {
        throw std::runtime_error("handler failed");
    });
    logger().Log(nullptr, llInfo, std::string("x"));
    const auto shown = takeBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "handler failed");
    EXPECT_EQ(shown[0].title, "Information");
}

TEST(LogQueue, FullRingDropsTheOldestItem) {
    const struct {
        int pushed;
        // The ring holds 127 items, so 128 pushes lose item 0 and 1000 pushes lose the first 873.
        int firstKept;  // items are numbered from 0
    } cases[] = {{1, 0}, {127, 0}, {128, 1}, {130, 3}, {1000, 873}};
    for (const auto& c : cases) {
        TLogQueue q;
        int dropped = 0;
        for (int i = 0; i < c.pushed; ++i) {
            TLogItem item;
            // Repeats is used here only as a place for the item's number.
            item.Repeats = i;
            // Push reports whether it had to drop an item, so the sum is the number lost.
            dropped += q.Push(std::move(item));
        }
        EXPECT_EQ(dropped, c.firstKept) << c.pushed;
        EXPECT_EQ(q.Count(), static_cast<std::size_t>(c.pushed - c.firstKept));
        for (int i = c.firstKept; i < c.pushed; ++i) {
            auto item = q.Pop();
            ASSERT_TRUE(item);
            EXPECT_EQ(item->Repeats, i);
        }
        EXPECT_FALSE(q.Pop());
    }
}

TEST(LogQueue, TakeThreadItemTakesThatThreadsFirstItem) {
    TLogQueue q;
    for (int i = 0; i < 5; ++i) {
        TLogItem item;
        // Odd items belong to thread 7 and even ones to thread 9, so thread 7 has items 1 and 3.
        item.ThreadID = i % 2 ? 7 : 9;
        item.LogMsg = std::to_string(i);
        q.Push(std::move(item));
    }
    EXPECT_EQ(q.TakeThreadItem(7)->LogMsg, "1");
    EXPECT_EQ(q.TakeThreadItem(7)->LogMsg, "3");
    EXPECT_FALSE(q.TakeThreadItem(7));
    // Items 0, 2 and 4 of the other thread are left, still in their order.
    EXPECT_EQ(q.Count(), 3u);
    EXPECT_EQ(q.Pop()->LogMsg, "0");
}

TEST_F(LoggerTest, SlowHandlerLosesTheOldestQueuedLinesOnly) {
    TFFLogger::SetSynchronous(false);
    std::mutex gate;  // held by the test while the handler must wait
    std::atomic<bool> entered{false};
    std::vector<std::string> seen;  // written by the log thread only
    // Taken before the handler is set, so the very first line is already held up in it.
    gate.lock();
    logger().SetOnLog([&](const TFFBaseComponent*, int, TLogLevel, const std::string& line) {
        // Set before the handler waits at the gate. Once the test sees it, line "0" has left the
        // queue and takes up no place there.
        entered.store(true);
        std::lock_guard wait(gate);
        seen.push_back(textOf(line));
    });
    logger().Log(nullptr, llInfo, std::string("0"));
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    // 199 more lines go to a queue of 127, so 1 to 72 are lost and 73 to 199 stay.
    for (int i = 1; i < 200; ++i) logger().Log(nullptr, llInfo, "%d", i);
    gate.unlock();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard wait(gate);
        // Line "0", which was already with the handler, plus a full queue: 128 lines.
        return seen.size() == 1 + TLogQueue::Capacity;
    }));
    std::lock_guard wait(gate);
    EXPECT_EQ(seen.front(), "0");
    EXPECT_EQ(seen[1], std::to_string(200 - TLogQueue::Capacity));
    EXPECT_EQ(seen.back(), "199");
}

TEST_F(LoggerTest, EightThreadsLoseNoLineInSynchronousMode) {
    TempDir dir;
    logger().SetLogFile((dir / "load.log").string());
    logger().SetLogToFile(true);
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    std::mutex lock;  // guards perThread
    std::vector<std::vector<int>> perThread(kThreads);
    std::map<int, int> threadIndex;
    logger().SetOnLog([&](const TFFBaseComponent*, int tid, TLogLevel, const std::string& line) {
        const std::string text = textOf(line);
        const auto space = text.find(' ');
        std::lock_guard guard(lock);
        perThread[std::stoi(text.substr(1, space - 1))].push_back(std::stoi(text.substr(space + 1)));
        // The map is used as a set: its keys are the thread ids seen, and their number is compared
        // with the number of threads below.
        threadIndex[tid] = 0;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            TestContext ctx{&kTestClass, "load"};
            for (int i = 0; i < kLines; ++i) {
                // Half the lines through the libraries, in two fragments.
                if (i % 2) {
                    // Other threads log between these two calls, so the line comes out whole only
                    // if unfinished text is kept apart for each thread. The line numbers differ,
                    // so repeat collapsing has nothing to collapse.
                    av_log(&ctx, AV_LOG_INFO, "T%d ", t);
                    av_log(&ctx, AV_LOG_INFO, "%d\n", i);
                } else {
                    GetFFLogger().Log(nullptr, llInfo, "T%d %d", t, i);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(perThread[t].size(), static_cast<std::size_t>(kLines)) << t;
        // Value i at place i rules out loss, doubling and reordering within a thread. The order
        // between threads is left open.
        for (int i = 0; i < kLines; ++i) ASSERT_EQ(perThread[t][i], i) << "thread " << t;
    }
    EXPECT_EQ(threadIndex.size(), static_cast<std::size_t>(kThreads));
    const std::string content = orivant::test::readFile(dir / "load.log");
    std::size_t records = 0;
    // None of the texts contains a line break of its own, so the CR LF pairs count the records:
    // 80000.
    for (std::size_t pos = 0; (pos = content.find("\r\n", pos)) != std::string::npos; pos += 2) ++records;
    EXPECT_EQ(records, static_cast<std::size_t>(kThreads * kLines));
}

TEST(LoggerInstance, ExplicitLoggerReplacesTheAutoCreatedOneOnlyOnce) {
    // The flag is read before the explicit logger exists. Afterwards the test asks GetFFLogger()
    // again instead of using this reference.
    TFFLogger& autoLogger = GetFFLogger();
    EXPECT_TRUE(autoLogger.AutoCreated());
    {
        TFFLogger explicitLogger;
        EXPECT_EQ(&GetFFLogger(), &explicitLogger);
        EXPECT_FALSE(explicitLogger.AutoCreated());
        try {
            // The constructor throws, so no second object comes into being and the first explicit
            // logger stays the current one.
            TFFLogger second;
            FAIL() << "a second explicit logger was allowed";
        } catch (const platform::EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find("Allow creating only one instance of TFFLogger."),
                      std::string::npos);
        }
        EXPECT_EQ(&GetFFLogger(), &explicitLogger);
    }
    // The explicit logger has gone with its block, so asking again yields an automatically created
    // one.
    EXPECT_TRUE(GetFFLogger().AutoCreated());
}

// Real library lines: a truncated mp4 opened, probed, dumped and read to its
// end. The dump arrives in many fragments per line; the logger must hand on
// the same lines ffprobe prints for the same file.
TEST_F(LoggerTest, RealLibraryLinesMatchFfprobe) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ffprobe");
    ASSERT_TRUE(FFLoader().Load(TLibraries{avUtil, avCodec, avFormat})) << FFLoader().LastErrMsg();
    TempDir dir;
    const std::string full = (dir / "full.mp4").string();
    // faststart moves the index to the front of the file. Cutting off the end then removes media
    // data only, and the file can still be opened and probed.
    auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                    "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-movflags",
                                    "+faststart", full});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string bytes = orivant::test::readFile(full);
    const std::string truncated = (dir / "truncated.mp4").string();
    orivant::test::writeFile(truncated, std::string_view(bytes).substr(0, bytes.size() * 3 / 5));

    // Showing the packets makes ffprobe read the file to its end, as the loop below does, so it
    // meets the same errors. Its log lines go to stderr, apart from the packets on stdout.
    auto probe = orivant::test::run({"ffprobe", "-hide_banner", "-show_packets", truncated});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    const std::regex context(R"(^\[([^\]]+) @ 0x[0-9a-f]+\] )");
    std::vector<std::string> expected;
    std::istringstream in(probe.err);
    // The contexts lie at other addresses in the other process, so only their names are kept for
    // the comparison.
    for (std::string l; std::getline(in, l);) expected.push_back(std::regex_replace(l, context, "[$1] "));

    AVFormatContext* fc = nullptr;
    // From here the calls follow ffprobe's order of work: open, probe, dump, read. The lines are
    // compared in sequence, so the order matters.
    ASSERT_EQ(avformat_open_input(&fc, truncated.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fc, nullptr), 0);
    av_dump_format(fc, 0, truncated.c_str(), 0);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fc, pkt) >= 0) av_packet_unref(pkt);
    av_packet_free(&pkt);
    avformat_close_input(&fc);

    std::vector<std::string> got;
    for (const Captured& c : capture.take()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(c.line, m, kLineFormat)) << c.line;
        // Time, thread and level are left out, since ffprobe does not print them.
        got.push_back(std::regex_replace(m[6].str() + m[8].str(), context, "[$1] "));
    }
    // Keeps the comparison below from passing on two empty lists.
    EXPECT_GT(got.size(), 10u) << "the dump is missing";
    EXPECT_EQ(got, expected);
    // The errors of the truncated data came from the demuxer's context.
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& l) {
        // Position 0 in rfind makes this a test for the line's start, which is the demuxer's name
        // with its address removed.
        return l.rfind("[mov,mp4,m4a,3gp,3g2,mj2] ", 0) == 0 && l.find("partial file") != std::string::npos;
    }));
}

}  // namespace
}  // namespace orivant::media::test
