#pragma once
// Follows the screen a widget's window is on: reports when the window moves
// to another screen, when that screen's logical DPI changes (with the new
// DPI) and when its geometry changes. The window is looked up whenever the
// widget is shown or moved to another parent, since it only exists once
// the widget's top level is created. Main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QScreen;
class QWidget;
class QWindow;

class TqzScreenWatch : public QObject {
public:
    using TDPIChange = std::function<void(double ADPI)>;
    using TDisplayChange = std::function<void()>;

    TqzScreenWatch(QWidget& AWidget, TDPIChange AOnDPIChange, TDisplayChange AOnDisplayChange);
    ~TqzScreenWatch() override;

    QScreen* Screen() const { return FScreen; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Attach();
    void FollowScreen(QScreen* AScreen);

    QWidget& FWidget;
    TDPIChange FOnDPIChange;
    TDisplayChange FOnDisplayChange;
    QPointer<QWindow> FWindow;
    QPointer<QScreen> FScreen;
    QMetaObject::Connection FWindowScreen, FScreenDPI, FScreenGeometry;
};
