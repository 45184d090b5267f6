/*
 * Gives the play thread one renderer to draw on, whichever of two targets lies behind it. On a
 * panel, Prepare wraps FImage in an SDL surface, drawing changes its pixels directly, and Present
 * posts an event that makes the main thread repaint the panel from FImage. With an own window,
 * PrepareWindow makes window and renderer, Capture takes the finished frame for later use, and
 * PumpEvents passes the window's events to the callbacks. FUpdateLock guards what both threads
 * touch, and it is taken before the video calls.
 */
#include "FFScreen.h"

#include "FFLoad.h"
#include "FFLog.h"
#include "FFVideoCalls.h"
#include "FFWindowEvents.h"
#include "MyUtils.h"
#include "SDL2Stubs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include <cstdlib>
#include <string_view>

namespace orivant::media {

namespace {
// Only the filter is sent this event, so the number has to differ just from other events posted to
// that object.
constexpr QEvent::Type UpdateRequestEvent = QEvent::Type(QEvent::User + 17);
}

// Watches the host's resize, show and paint events, and carries the play
// thread's update requests to the main thread.
class TVideoScreen::THostFilter : public QObject {
public:
    // The screen's FHost must already be set here, because the filter keeps its own QPointer copy
    // of it.
    explicit THostFilter(TVideoScreen& screen) : FScreen(screen), FHost(screen.FHost) {}

    // Each branch returns false, so the panel still handles the event itself. For a paint event
    // this means the picture is drawn first and whatever the panel paints lies on top of it.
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

    // Runs on the main thread, where update() is allowed. The flag is cleared first, so a Present
    // from here on posts a new event; update() merges repeated requests into one paint.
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

// The size is read once here because the filter only learns of later resizes.
TVideoScreen::TVideoScreen(QWidget* AHost) : FHosted(AHost != nullptr), FHost(AHost) {
    if (!FHost) return;
    FHostWidth = FHost->width();
    FHostHeight = FHost->height();
    FFilter = std::make_unique<THostFilter>(*this);
    FHost->installEventFilter(FFilter.get());
}

// The filter is cut off first, so no event reaches a screen that is being taken down. Then the
// locks are taken in the usual order, UpdateLock before the video calls, and let go before the
// members are destroyed.
TVideoScreen::~TVideoScreen() {
    if (FFilter) {
        if (FHost) FHost->removeEventFilter(FFilter.get());
        // An update request still queued for the filter dies with it.
        QCoreApplication::removePostedEvents(FFilter.get());
    }
    std::lock_guard guard(FUpdateLock);
    TSDLVideoCalls video(!FHosted);
    ReleaseWindow();
}

QWidget* TVideoScreen::Host() const { return FHost.data(); }

void TVideoScreen::Log(int ALevel, const std::string& AText) {
    if (OnLog) OnLog(ALevel, AText);
}

// Takes UpdateLock itself, so the caller must not hold it. An unchanged title leaves the flag
// alone and costs no SDL call later.
void TVideoScreen::SetTitle(const std::string& ATitle) {
    std::lock_guard guard(FUpdateLock);
    if (FTitle == ATitle) return;
    FTitle = ATitle;
    FTitleChanged = true;
}

// w and h count only when a window is made. After ReleaseAtStop a window may exist without a
// renderer; then just the renderer is made again, on the window that was kept.
SDL_Renderer* TVideoScreen::PrepareWindow(int w, int h) {
    if (FWindow && FTitleChanged) SDL_SetWindowTitle(FWindow, FTitle.c_str());
    FTitleChanged = false;
    // The flag is cleared before FFullScreen is read, so a change arriving in between is set again
    // and applied at the next picture. Without a window the flag is left untouched.
    if (FWindow && FFullScreenChanged.exchange(false))
        SDL_SetWindowFullscreen(FWindow, FFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (FRenderer) return FRenderer;  // its size follows the window's own events
    if (!FWindow) {
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_ALLOW_HIGHDPI;
        if (FFullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        FFullScreenChanged = false;
        FClosed = false;
        FWindow = SDL_CreateWindow(FTitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
        if (!FWindow) {
            FLastError = FormatText("Could not create SDL window: %s", SDL_GetError());
            return nullptr;
        }
        RegisterWindowEvents(SDL_GetWindowID(FWindow));
    }
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    FSoftwareRenderDriver = driver && std::string_view(driver) == "software";
    FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!FRenderer) {
        Log(llWarning, FormatText("Failed to initialize a hardware accelerated renderer: %s", SDL_GetError()));
        // With no flags SDL may pick whichever driver works, its software one included.
        FRenderer = SDL_CreateRenderer(FWindow, -1, 0);
    }
    if (!FRenderer) {
        FLastError = FormatText("Could not create SDL renderer: %s", SDL_GetError());
        // The window must still exist here, as its ID is the key to the registration.
        UnregisterWindowEvents(SDL_GetWindowID(FWindow));
        SDL_DestroyWindow(FWindow);
        FWindow = nullptr;
        return nullptr;
    }
    SDL_RendererInfo info{};
    // Taken from the renderer SDL really gave, not from what was asked for; Capture, KeepPicture
    // and Picture choose their source by it.
    if (SDL_GetRendererInfo(FRenderer, &info) == 0) FSoftwareWindow = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    LogRenderer();
    return FRenderer;
}

void TVideoScreen::LogRenderer() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(FRenderer, &info) != 0) return;
    Log(llInfo, FormatText("Current render driver: %s, flags: %d, formats num: %d, formats: %d, width: %d, "
                           "heigth: %d",
                           info.name, static_cast<int>(info.flags), static_cast<int>(info.num_texture_formats),
                           static_cast<int>(info.texture_formats[0]), info.max_texture_width,
                           info.max_texture_height));
}

// The events are taken out under the video calls, but the callbacks run after those end.
// UpdateLock is still held then and is not recursive, so a handler must not call SetTitle, Picture
// or anything else that takes it.
void TVideoScreen::PumpEvents() {
    if (FHosted) return;
    std::lock_guard guard(FUpdateLock);
    if (!FWindow) return;
    TWindowEvents events;
    {
        TSDLVideoCalls video(true);
        events = TakeWindowEvents(SDL_GetWindowID(FWindow));
    }
    if (events.Resized) {
        // The software renderer's surface is made anew.
        FWindowSurface = nullptr;
        if (OnResize) OnResize(events.Width, events.Height);
    }
    if (events.Exposed && OnExpose) OnExpose();
    if (events.Closed) {
        FClosed = true;
        if (OnClose) OnClose();
    }
}

// Has to run before the frame is presented, since the renderer's pixels are not dependable
// afterwards. The output size is in pixels and can exceed the window's: 800 x 450 at a scale of 2
// gives a 1600 x 900 image.
void TVideoScreen::Capture() {
    if (FHosted || !FWindow || !FRenderer) return;
    if (FSoftwareWindow) {
        FWindowSurface = SDL_GetWindowSurface(FWindow);
        return;
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(FRenderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    if (FImage.width() != w || FImage.height() != h) FImage = QImage(w, h, QImage::Format_RGB32);
    if (FImage.isNull()) return;
    SDL_RenderReadPixels(FRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, FImage.bits(),
                         static_cast<int>(FImage.bytesPerLine()));
}

void TVideoScreen::ReleaseWindow() {
    ReleaseRenderer();
    FWindowSurface = nullptr;
    // Without the library the window went with it.
    if (FWindow && SDL_DestroyWindow) {
        UnregisterWindowEvents(SDL_GetWindowID(FWindow));
        SDL_DestroyWindow(FWindow);
    }
    FWindow = nullptr;
    FTitleChanged = false;
}

void TVideoScreen::ReleaseAtStop() {
    if (FHosted || FClosed || FSoftwareRenderDriver) {
        ReleaseWindow();
        return;
    }
    ReleaseRenderer();
    FWindowSurface = nullptr;
}

// A requested recreation is carried out here, so that it happens on the drawing thread. Sizes
// below 1 are raised to 1.
SDL_Renderer* TVideoScreen::Prepare(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (FRecreate.exchange(false)) ReleaseWindow();
    if (!FHosted) return PrepareWindow(w, h);
    FLastError.clear();
    if (FRenderer && FImage.width() == w && FImage.height() == h) return FRenderer;
    // Must come before FImage is replaced, because the old surface points into its pixels. If only
    // the renderer was missing, the image and its contents are kept.
    ReleaseRenderer();
    if (FImage.width() != w || FImage.height() != h) {
        FImage = QImage(w, h, QImage::Format_RGB32);
        if (FImage.isNull()) return nullptr;
        FImage.fill(Qt::black);
    }
    // QImage's RGB32 is 0xffRRGGBB in native words: SDL's ARGB8888.
    FSurface = SDL_CreateRGBSurfaceWithFormatFrom(FImage.bits(), w, h, 32, static_cast<int>(FImage.bytesPerLine()),
                                                  SDL_PIXELFORMAT_ARGB8888);
    if (!FSurface) {
        FLastError = FormatText("Could not create SDL renderer: %s", SDL_GetError());
        return nullptr;
    }
    FRenderer = SDL_CreateSoftwareRenderer(FSurface);
    if (!FRenderer) {
        FLastError = FormatText("Could not create SDL renderer: %s", SDL_GetError());
        SDL_FreeSurface(FSurface);
        FSurface = nullptr;
        return nullptr;
    }
    LogRenderer();
    return FRenderer;
}

// Textures go before the renderer that owns them, and the renderer before the surface it draws on.
// When the library is no longer bound, the pointers are only forgotten.
void TVideoScreen::ReleaseRenderer() {
    const bool bound = SDL_DestroyRenderer != nullptr;
    for (SDL_Texture** t : {&VidTexture, &SubTexture, &VisTexture}) {
        if (*t && bound) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    if (FRenderer && bound) SDL_DestroyRenderer(FRenderer);
    FRenderer = nullptr;
    if (FSurface && bound) SDL_FreeSurface(FSurface);
    FSurface = nullptr;
}

// A newly made image holds undefined pixels until the fill at the end. On a panel the colour shows
// only after a Present.
void TVideoScreen::Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (!FHosted && FWindow && FRenderer) {
        SDL_SetRenderDrawColor(FRenderer, r, g, b, 255);
        SDL_RenderClear(FRenderer);
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(FRenderer, &w, &h) == 0 && w > 0 && h > 0 &&
            (FImage.width() != w || FImage.height() != h))
            FImage = QImage(w, h, QImage::Format_RGB32);
        SDL_RenderPresent(FRenderer);
    }
    if (!FImage.isNull()) FImage.fill(QColor(r, g, b));
}

// At most one request is queued at a time, however fast frames come. An own window has no filter,
// so this does nothing there.
void TVideoScreen::Present() {
    if (!FFilter || FUpdatePending.exchange(true)) return;
    QCoreApplication::postEvent(FFilter.get(), new QEvent(UpdateRequestEvent));
}

namespace {

// A surface's pixels in the picture's 0xffRRGGBB words.
QImage SurfacePicture(const SDL_Surface* surface) {
    if (!surface) return {};
    QImage image(surface->w, surface->h, QImage::Format_RGB32);
    if (image.isNull() ||
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, image.bits(), static_cast<int>(image.bytesPerLine())) != 0)
        return {};
    return image;
}

}  // namespace

// Call it before ReleaseWindow or ReleaseAtStop, which forget FWindowSurface. An accelerated
// window needs nothing here, as Capture has already filled FImage.
void TVideoScreen::KeepPicture() {
    if (FWindow && FSoftwareWindow && FWindowSurface) FImage = SurfacePicture(FWindowSurface);
}

// The copy is deep because SDL writes straight into FImage's pixels; a shared image would change
// under its holder.
QImage TVideoScreen::Picture() {
    std::lock_guard guard(FUpdateLock);
    if (FWindow && FSoftwareWindow && FRenderer && FWindowSurface) return SurfacePicture(FWindowSurface);
    return FImage.copy();
}

// Draws unscaled from the top left corner, so until the next Prepare follows a resize the picture
// may be cut off or leave part of the panel uncovered.
void TVideoScreen::Paint() {
    std::lock_guard guard(FUpdateLock);
    if (FImage.isNull() || !FHost) return;
    QPainter painter(FHost);
    painter.drawImage(0, 0, FImage);
}

}  // namespace orivant::media
