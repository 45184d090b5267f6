#include "MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <exception>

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
    // exception: catch it there and throw it again here, in the caller.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                method();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orivant::platform
