#include "AppControl.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

namespace orivant::app {

namespace {
// Main thread only, like the windows that use them.
bool gTerminationRequested = false;
std::function<void(int)> gEndHandler;
}  // namespace

void RequestTermination() {
    gTerminationRequested = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        // A request forgotten meanwhile ends nothing: once run, the exit
        // would end every event loop started later too, even modal ones.
        QMetaObject::invokeMethod(app, [] { if (gTerminationRequested) QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool TerminationRequested() { return gTerminationRequested; }
void ClearTerminationRequest() { gTerminationRequested = false; }

void TerminateProcessNow(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void SetProcessEndHandler(std::function<void(int)> handler) { gEndHandler = std::move(handler); }

void EndProcess(int exitCode) {
    if (gEndHandler) {
        gEndHandler(exitCode);
        return;
    }
    TerminateProcessNow(exitCode);
}

}  // namespace orivant::app
