#include "FFScreen.h"

#include "FFLoad.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

namespace orivant::media {

namespace {
constexpr QEvent::Type UpdateRequestEvent = QEvent::Type(QEvent::User + 17);
}

// Watches the host's resize, show and paint events, and carries the play
// thread's update requests to the main thread.
class TVideoScreen::THostFilter : public QObject {
public:
    explicit THostFilter(TVideoScreen& screen) : FScreen(screen), FHost(screen.FHost) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != FHost) return false;
        switch (e->type()) {
            case QEvent::Resize: {
                const QSize size = static_cast<QResizeEvent*>(e)->size();
                FScreen.FHostWidth = size.width();
                FScreen.FHostHeight = size.height();
                if (FScreen.OnResize) FScreen.OnResize(size.width(), size.height());
                return false;
            }
            case QEvent::Show:
                if (FScreen.OnExpose) FScreen.OnExpose();
                return false;
            case QEvent::Paint:
                FScreen.Paint();
                return false;
            default:
                return false;
        }
    }

    bool event(QEvent* e) override {
        if (e->type() != UpdateRequestEvent) return QObject::event(e);
        FScreen.FUpdatePending = false;
        if (FHost) FHost->update();
        return true;
    }

private:
    TVideoScreen& FScreen;
    QPointer<QWidget> FHost;
};

TVideoScreen::TVideoScreen(QWidget* AHost) : FHost(AHost) {
    if (!FHost) return;
    FHostWidth = FHost->width();
    FHostHeight = FHost->height();
    FFilter = std::make_unique<THostFilter>(*this);
    FHost->installEventFilter(FFilter.get());
}

TVideoScreen::~TVideoScreen() {
    if (FFilter) {
        QPointer<QWidget> host(FHost);
        if (host) host->removeEventFilter(FFilter.get());
        // An update request still queued for the filter dies with it.
        QCoreApplication::removePostedEvents(FFilter.get());
    }
    std::lock_guard guard(FUpdateLock);
    ReleaseRenderer();
}

SDL_Renderer* TVideoScreen::Prepare(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (FRenderer && FImage.width() == w && FImage.height() == h) return FRenderer;
    ReleaseRenderer();
    if (FImage.width() != w || FImage.height() != h) {
        FImage = QImage(w, h, QImage::Format_RGB32);
        if (FImage.isNull()) return nullptr;
        FImage.fill(Qt::black);
    }
    // QImage's RGB32 is 0xffRRGGBB in native words: SDL's ARGB8888.
    FSurface = SDL_CreateRGBSurfaceWithFormatFrom(FImage.bits(), w, h, 32, static_cast<int>(FImage.bytesPerLine()),
                                                  SDL_PIXELFORMAT_ARGB8888);
    if (!FSurface) return nullptr;
    FRenderer = SDL_CreateSoftwareRenderer(FSurface);
    if (!FRenderer) {
        SDL_FreeSurface(FSurface);
        FSurface = nullptr;
    }
    return FRenderer;
}

void TVideoScreen::ReleaseRenderer() {
    for (SDL_Texture** t : {&VidTexture, &SubTexture, &VisTexture}) {
        if (*t) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    if (FRenderer) SDL_DestroyRenderer(FRenderer);
    FRenderer = nullptr;
    if (FSurface) SDL_FreeSurface(FSurface);
    FSurface = nullptr;
}

void TVideoScreen::Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (!FImage.isNull()) FImage.fill(QColor(r, g, b));
}

void TVideoScreen::Present() {
    if (!FFilter || FUpdatePending.exchange(true)) return;
    QCoreApplication::postEvent(FFilter.get(), new QEvent(UpdateRequestEvent));
}

QImage TVideoScreen::Picture() {
    std::lock_guard guard(FUpdateLock);
    return FImage.copy();
}

void TVideoScreen::Paint() {
    std::lock_guard guard(FUpdateLock);
    if (FImage.isNull() || !FHost) return;
    QPainter painter(FHost);
    painter.drawImage(0, 0, FImage);
}

}  // namespace orivant::media
