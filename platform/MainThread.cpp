#include "MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>

namespace orivant::platform {

std::atomic<bool> SyncEventsToMainThread{true};

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {

// Calls handed to the main thread, oldest first. Each call travels through
// this queue, under its mutex, and Qt's event only wakes the main thread:
// the order between the posting thread's writes and the call is then kept
// by a lock that thread checkers see, not only by Qt's own event queue.
std::mutex handOverLock;  // guards handOverQueue
std::deque<std::function<void()>> handOverQueue;

void RunHandedOverCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(handOverLock);
            if (handOverQueue.empty()) return;
            call = std::move(handOverQueue.front());
            handOverQueue.pop_front();
        }
        call();
    }
}

// Lives in the main thread; any event it gets there runs the waiting calls.
// It never looks into the event, which the posting thread wrote. (Qt also
// sends it an event on the thread that makes it, while moving it over: that
// one must not run the calls.)
class THandOverReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (IsMainThread()) RunHandedOverCalls();
        return QObject::event(e);
    }
};

QObject* HandOverReceiver(QCoreApplication* app) {
    static THandOverReceiver* receiver = [app] {
        auto* r = new THandOverReceiver;
        r->moveToThread(app->thread());
        return r;
    }();
    return receiver;
}

}  // namespace

void PostToMainThread(std::function<void()> method) {
    if (IsMainThread()) {
        method();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    // Made before the call is queued, so the main thread's taking of the lock
    // orders this allocation before Qt frees the event there.
    auto* wake = new QEvent(QEvent::User);
    QObject* receiver = HandOverReceiver(app);
    std::lock_guard lock(handOverLock);
    handOverQueue.push_back(std::move(method));
    // Posting under the same lock keeps posting threads from meeting inside
    // Qt's event list, whose own lock the checkers cannot see.
    QCoreApplication::postEvent(receiver, wake);
}

namespace {

void HandOverAndWait(const std::function<void()>& method) {
    // The handler runs inside Qt's event dispatch, which must not see an
    // exception: it is caught there and handed back through the promise, whose
    // future throws it again here, in the caller.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    PostToMainThread([&method, done] {
        try {
            method();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

}  // namespace

void RunInMainThread(const std::function<void()>& method) {
    if (!SyncEventsToMainThread.load() || IsMainThread())
        method();
    else
        HandOverAndWait(method);
}

void RunInMainThreadOnly(const std::function<void()>& method) {
    if (IsMainThread())
        method();
    else
        HandOverAndWait(method);
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orivant::platform
