#include "MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <future>
#include <memory>

namespace orivant::platform {

std::atomic<bool> SyncEventsToMainThread{true};

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& method) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !SyncEventsToMainThread.load() || QThread::currentThread() == app->thread()) {
        method();
        return;
    }
    // The handler runs inside Qt's event dispatch, which must not see an
    // exception: it is caught there and handed back through the promise, whose
    // future throws it again here, in the caller. The wait is on the future
    // rather than on Qt's blocking connection, so the hand-over is ordered by
    // primitives the thread checkers see. Should the queued call be dropped
    // unrun (the application going away), the promise dies with it and the
    // caller gets an error instead of waiting for ever.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        app,
        [&method, done] {
            try {
                method();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    finished.get();
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orivant::platform
