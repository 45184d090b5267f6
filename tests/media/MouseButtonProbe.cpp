// A GUI application of its own for the mouse-button state: presses and
// releases the buttons on a window through Qt's test input, which goes the
// way the window system's own events go, and prints what
// IsLeftButtonDown says after each step as "step=0|1" lines.

#include "MyUtils.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(100, 100);
    window.show();
    auto say = [](const char* step) {
        std::printf("%s=%d\n", step, orivant::media::IsLeftButtonDown() ? 1 : 0);
    };
    const QPoint inside(50, 50);
    say("start");
    QTest::mousePress(&window, Qt::LeftButton, {}, inside);
    say("left-pressed");
    QTest::mouseRelease(&window, Qt::LeftButton, {}, inside);
    say("left-released");
    QTest::mousePress(&window, Qt::RightButton, {}, inside);
    say("right-pressed");
    QTest::mouseRelease(&window, Qt::RightButton, {}, inside);
    say("right-released");
    return 0;
}
