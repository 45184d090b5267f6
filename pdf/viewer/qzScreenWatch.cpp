/*
 * An event filter on the widget leads to Attach, which finds the top level's QWindow and listens
 * for its screen changes; FollowScreen then moves the DPI and geometry connections over to the new
 * screen. Stored connections are dropped before they are replaced, so one change is not reported
 * twice.
 */
#include "qzScreenWatch.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

TqzScreenWatch::TqzScreenWatch(QWidget& AWidget, TDPIChange AOnDPIChange, TDisplayChange AOnDisplayChange)
    : FWidget(AWidget), FOnDPIChange(std::move(AOnDPIChange)), FOnDisplayChange(std::move(AOnDisplayChange)) {
    FWidget.installEventFilter(this);
}

TqzScreenWatch::~TqzScreenWatch() {
    disconnect(FWindowScreen);
    disconnect(FScreenDPI);
    disconnect(FScreenGeometry);
}

bool TqzScreenWatch::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == &FWidget) {
        switch (AEvent->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::WinIdChange: Attach(); break;
        default: break;
        }
    }
    // False lets the widget still handle the event itself.
    return false;
}

void TqzScreenWatch::Attach() {
    QWindow* window = FWidget.window()->windowHandle();
    if (window == FWindow) return;
    disconnect(FWindowScreen);
    FWindow = window;
    if (!window) return;
    FWindowScreen =
        connect(window, &QWindow::screenChanged, this, [this](QScreen* AScreen) { FollowScreen(AScreen); });
    // screenChanged only tells of later moves, so the current screen is taken here, which also
    // reports its DPI for the first time.
    FollowScreen(window->screen());
}

void TqzScreenWatch::FollowScreen(QScreen* AScreen) {
    if (AScreen == FScreen) return;
    disconnect(FScreenDPI);
    disconnect(FScreenGeometry);
    FScreen = AScreen;
    if (!AScreen) return;
    FScreenDPI = connect(AScreen, &QScreen::logicalDotsPerInchChanged, this, [this](qreal ADPI) {
        if (FOnDPIChange) FOnDPIChange(ADPI);
    });
    FScreenGeometry = connect(AScreen, &QScreen::geometryChanged, this, [this] {
        if (FOnDisplayChange) FOnDisplayChange();
    });
    // A window on another screen works at that screen's DPI.
    if (FOnDPIChange) FOnDPIChange(AScreen->logicalDotsPerInch());
}
