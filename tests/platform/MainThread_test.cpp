// Hand-over of work from engine threads to the main thread.

#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orivant::platform {
namespace {

// Deliberately not derived from std::exception: a hand-over that caught only that base, or carried
// just the message, would lose this type and its code.
struct CustomFailure {
    int code;
};

// Runs `work` on a new thread while the main thread pumps its events, and
// returns once the thread has finished.
void runOnWorkerPumping(const std::function<void()>& work) {
    // Atomic because the worker sets it while the main thread polls it. An exception escaping work
    // would end the process before it is set, so callers catch inside.
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    // Joining first would deadlock, since a worker inside RunInMainThread waits for this thread to
    // pump.
    while (!done) {
        PumpMessages();
        std::this_thread::yield();
    }
    t.join();
}

TEST(RunInMainThread, FromWorkerRunsOnTheMainThreadAndWaits) {
    ASSERT_TRUE(SyncEventsToMainThread.load());
    QThread* ranOn = nullptr;
    bool finishedBeforeReturn = false;
    runOnWorkerPumping([&] {
        // Read right after the call returns, so it is still false if RunInMainThread comes back
        // before the work has run.
        bool ran = false;
        RunInMainThread([&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
        finishedBeforeReturn = ran;
    });
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(finishedBeforeReturn);
}

TEST(RunInMainThread, ExceptionsReachTheCallerWithTheirType) {
    std::string message;
    int code = 0;
    bool mainStillRuns = false;
    runOnWorkerPumping([&] {
        try {
            RunInMainThread([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        try {
            RunInMainThread([] { throw CustomFailure{42}; });
        } catch (const CustomFailure& f) {
            code = f.code;
        }
        // A third call after two throwing ones shows that the main thread survived both and still
        // serves requests.
        RunInMainThread([&] { mainStillRuns = true; });
    });
    EXPECT_EQ(message, "handler failed");
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(mainStillRuns);
}

// Nothing pumps here, so queuing the work and waiting for it would hang. The exception therefore
// has to come straight out of the call.
TEST(RunInMainThread, OnTheMainThreadRunsDirectly) {
    QThread* ranOn = nullptr;
    RunInMainThread([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_THROW(RunInMainThread([] { throw std::logic_error("direct"); }), std::logic_error);
}

TEST(RunInMainThread, WithTheSwitchOffRunsOnTheCallingThreadWithoutTheMainThread) {
    std::thread::id ranOn, worker;
    std::promise<void> finished;
    auto future = finished.get_future();
    {
        SyncEventsSuspended off;
        EXPECT_FALSE(SyncEventsToMainThread.load());
        std::thread t([&] {
            worker = std::this_thread::get_id();
            RunInMainThread([&] { ranOn = std::this_thread::get_id(); });
            finished.set_value();
        });
        // The main thread does not pump here: a hand-over would wait forever.
        const bool done = future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Reached only when the worker is still stuck after 30 seconds. Pumping until it reports
        // back lets the join return, so the test fails with a message rather than hanging.
        if (!done) {
            SyncEventsToMainThread = true;
            while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) PumpMessages();
        }
        t.join();
        EXPECT_TRUE(done) << "the worker waited for the main thread";
    }
    EXPECT_EQ(ranOn, worker);
    EXPECT_TRUE(SyncEventsToMainThread.load());  // put back
}

TEST(PostToMainThread, ReturnsAtOnceAndRunsInOrderWithWaitedCalls) {
    std::vector<std::string> seen;  // touched only on the main thread
    std::vector<QThread*> ranOn;
    std::promise<void> posted;
    auto postedFuture = posted.get_future();
    std::promise<void> release;
    auto released = release.get_future().share();
    std::thread t([&] {
        for (int i = 0; i < 3; ++i) {
            std::string text = "posted " + std::to_string(i);
            // text is copied because it dies with the loop pass, before the main thread runs the
            // call. The vectors can go by reference, as they outlive the pumping below.
            PostToMainThread([&, text] {
                seen.push_back(text);
                ranOn.push_back(QThread::currentThread());
            });
        }
        posted.set_value();
        // Holds the worker back until the main thread has seen that nothing ran yet.
        released.wait();
        RunInMainThread([&] { seen.push_back("waited"); });
    });
    // The main thread has not pumped, so the worker got here without it.
    ASSERT_EQ(postedFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(seen.empty());
    release.set_value();
    // Three posted calls plus the waited one make four. No lock is needed: the calls that fill
    // seen run on this same thread, inside PumpMessages.
    while (seen.size() < 4) {
        PumpMessages();
        std::this_thread::yield();
    }
    t.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"posted 0", "posted 1", "posted 2", "waited"}));
    for (QThread* thread : ranOn) EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    bool direct = false;
    PostToMainThread([&] { direct = true; });
    EXPECT_TRUE(direct) << "on the main thread the call runs at once";
}

// The plain int works only because the increments all happen on the main thread. Four workers with
// 250 calls each must give 1000; a lost or overlapping call would leave fewer.
TEST(RunInMainThread, ManyThreadsHandOverInTurn) {
    int counter = 0;  // touched only on the main thread
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 250; ++k) RunInMainThread([&] { ++counter; });
            ++finished;
        });
    // A worker counts itself finished after its last call has returned, so at 4 nobody needs
    // pumping any more and the joins cannot block.
    while (finished < 4) {
        PumpMessages();
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 1000);
}

}  // namespace
}  // namespace orivant::platform
