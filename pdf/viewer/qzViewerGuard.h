#pragma once
// Commands of the viewer's menus, widgets and keys run inside Qt's event
// loop, which no exception may cross: a command that fails leaves its
// message as the viewer's status text.

#include "qzPDFViewer.h"

#include <QString>

#include <exception>

// Runs ACommand; false when it raised (the message then is AViewer's
// status, when there is a viewer).
template <typename F>
bool GuardedCommand(TqzPDFViewer* AViewer, F&& ACommand) {
    try {
        ACommand();
        return true;
    } catch (const std::exception& e) {
        if (AViewer) AViewer->SetStatus(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
