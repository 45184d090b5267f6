#pragma once
// Commands of the viewer's menus, widgets and keys run inside Qt's event
// loop, which no exception may cross: a command that fails leaves its
// message as the viewer's status text.

#include "qzPDFViewer.h"

#include <QPointer>
#include <QString>

#include <exception>

// Runs ACommand; false when it raised (the message then is AViewer's
// status, when there is a viewer).
// A command may raise the host's events, whose handler may delete the
// viewer: the status then goes nowhere.
template <typename F>
bool GuardedCommand(TqzPDFViewer* AViewer, F&& ACommand) {
    const QPointer<TqzPDFViewer> viewer(AViewer);
    try {
        ACommand();
        return true;
    } catch (const std::exception& e) {
        if (viewer) viewer->SetStatus(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
