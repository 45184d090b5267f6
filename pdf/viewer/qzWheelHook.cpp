#include "qzWheelHook.h"

#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace {
class TqzWheelHook : public QObject {
public:
    explicit TqzWheelHook(QObject* AParent) : QObject(AParent) {}

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};

// The one hook of the process; a child of the application, so it goes with it.
QPointer<TqzWheelHook> GWheelHook;
// Set while the hook itself delivers a wheel: that event and its way up
// the parents pass through.
bool GDelivering = false;

bool TqzWheelHook::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::Wheel || GDelivering || !AWatched->isWidgetType()) return false;
    auto* receiver = static_cast<QWidget*>(AWatched);
    const auto* wheel = static_cast<QWheelEvent*>(AEvent);
    QWidget* under = QApplication::widgetAt(wheel->globalPosition().toPoint());
    // Already on its way to the control under the pointer (or up from it).
    if (!under || under == receiver || receiver->isAncestorOf(under)) return false;
    // A modal window keeps the wheel from the windows it blocks.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal != under->window() && !modal->isAncestorOf(under))
        return false;
    return CallDoMouseWheel(*under, *wheel);
}
}  // namespace

bool CallDoMouseWheel(QWidget& AControl, const QWheelEvent& AEvent) {
    // Qt hands a wheel it did not make itself to the receiver only: the way
    // up the parents, while none takes it, is walked here.
    const QPointF global = AEvent.globalPosition();
    GDelivering = true;
    bool accepted = false;
    for (QWidget* w = &AControl; w && !accepted; w = w->parentWidget()) {
        QWheelEvent event(w->mapFromGlobal(global), global, AEvent.pixelDelta(), AEvent.angleDelta(),
                          AEvent.buttons(), AEvent.modifiers(), AEvent.phase(), AEvent.inverted(), AEvent.source());
        event.setAccepted(false);
        QApplication::sendEvent(w, &event);
        accepted = event.isAccepted();
        if (w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) break;
    }
    GDelivering = false;
    return accepted;
}

void InstallWheelHook() {
    RemoveWheelHook();
    if (!qApp) return;
    GWheelHook = new TqzWheelHook(qApp);
    qApp->installEventFilter(GWheelHook);
}

void RemoveWheelHook() {
    if (!GWheelHook) return;
    if (qApp) qApp->removeEventFilter(GWheelHook);
    delete GWheelHook.data();
}

bool WheelHookInstalled() { return !GWheelHook.isNull(); }
