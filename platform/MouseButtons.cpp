/*
 * Reads the button state Qt keeps, after a cast that also rejects a console-only application.
 */
#include "MouseButtons.h"

#include <QGuiApplication>

namespace orivant::platform {

bool IsPrimaryButtonDown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

}  // namespace orivant::platform
