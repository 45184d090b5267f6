#pragma once
// Where the player draws. On a host panel: SDL's software renderer on a
// surface that shares its pixels with a QImage, which the panel paints.
// Works headless, on X11 and on Wayland alike, and needs no SDL window or
// event thread: the panel's own resize and paint events drive it.
// Without a host: the player's own SDL window, drawn by SDL's accelerated
// renderer where the machine has one (else its software renderer); the
// play thread makes it, draws on it and pumps its events.
//
// The play thread draws (under UpdateLock) and the main thread paints the
// picture (under the same lock), so the panel never shows half a frame.
// An own window's calls into SDL's video layer are made under SDLVideoLock
// besides (FFVideoCalls.h): the members below that call SDL say "Caller
// holds the video calls", meaning UpdateLock and a TSDLVideoCalls made
// with NeedsVideoLock(), in that order.

#include "FFHeaders.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;
class QWidget;

namespace orivant::media {

class TVideoScreen {
public:
    // Made and destroyed on the main thread. Without a host the picture is
    // kept for Picture() only.
    explicit TVideoScreen(QWidget* AHost);
    ~TVideoScreen();
    TVideoScreen(const TVideoScreen&) = delete;
    TVideoScreen& operator=(const TVideoScreen&) = delete;

    // Whether the screen was made on a host panel (it stays a host's screen
    // after the panel is gone), and the panel while it exists.
    bool Hosted() const { return FHosted; }
    QWidget* Host() const;
    // An own window's SDL calls need SDLVideoLock; a host's do not.
    bool NeedsVideoLock() const { return !FHosted; }
    // The host's size as last seen on the main thread (0 x 0 without host).
    int HostWidth() const { return FHostWidth; }
    int HostHeight() const { return FHostHeight; }

    // Main thread (the play thread for an own window): the host was
    // resized or needs repainting by the player; the own window was closed.
    std::function<void(int, int)> OnResize;
    std::function<void()> OnExpose;
    std::function<void()> OnClose;
    // Lines for the player's log (own window: renderer choice and failures).
    std::function<void(int ALevel, const std::string& AText)> OnLog;

    // The title an own window gets (and takes at the next Prepare).
    void SetTitle(const std::string& ATitle);
    // Whether an own window is made full screen on the desktop; read when
    // the window is made.
    // A window kept from an earlier playback takes the new mode at the next
    // picture; a new window is made in it.
    void SetFullScreen(bool AValue) {
        if (FFullScreen.exchange(AValue) != AValue) FFullScreenChanged = true;
    }
    // The own window, nil before the first Prepare or with a host.
    SDL_Window* Window() const { return FWindow; }
    // Play thread: hands the own window's events to OnResize, OnExpose and
    // OnClose (after SDLVideoLock is let go). Nothing with a host.
    void PumpEvents();
    // Caller holds the video calls: the picture drawn is about to be presented
    // (an accelerated own window keeps a copy for Picture()).
    void Capture();
    // Caller holds UpdateLock. Keeps what the own window shows as the
    // picture for after the window is gone.
    void KeepPicture();
    // Caller holds the video calls. Releases the renderer and the own window;
    // the next Prepare makes them again.
    void ReleaseWindow();
    // Caller holds the video calls. The end of a playback: the renderer goes,
    // and the own window too when it was closed by the user or made while
    // SDL_RENDER_DRIVER asked for the software renderer (which draws on
    // the window's own surface); otherwise the window stays for the next
    // playback.
    void ReleaseAtStop();
    // Any thread: the next Prepare releases and makes them anew (on the
    // thread that draws, which an accelerated renderer's context is tied to).
    void RequestRecreate() { FRecreate = true; }

    // Guards the picture, the surface, the renderer and the textures.
    std::mutex& UpdateLock() { return FUpdateLock; }

    // Caller holds the video calls. Gives the renderer for a picture of w x h,
    // remaking picture, surface and renderer (and dropping the textures)
    // when the size changed; nil on failure (SDL's error in LastError).
    SDL_Renderer* Prepare(int w, int h);
    // The SDL error behind the last failed Prepare, as the log words it.
    const std::string& LastError() const { return FLastError; }
    SDL_Renderer* Renderer() const { return FRenderer; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    // Caller holds the video calls. Destroys textures, renderer and surface;
    // the picture stays as it is.
    void ReleaseRenderer();
    // Caller holds the video calls. Fills the whole picture with one colour (an
    // own window's too, presented at once).
    void Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // Any thread: the host repaints itself soon.
    void Present();
    // A copy of the picture; any thread.
    QImage Picture();

    // Textures of the renderer, under UpdateLock; SDL calls on them are
    // video calls.
    SDL_Texture* VidTexture = nullptr;
    SDL_Texture* SubTexture = nullptr;
    SDL_Texture* VisTexture = nullptr;

private:
    class THostFilter;
    friend class THostFilter;
    void Paint();
    SDL_Renderer* PrepareWindow(int w, int h);
    void Log(int ALevel, const std::string& AText);
    void LogRenderer();

    // The application may delete its panel at any time: the screen watches
    // it from the start and never touches a panel that has gone.
    const bool FHosted;
    QPointer<QWidget> FHost;
    std::unique_ptr<THostFilter> FFilter;  // lives on the main thread
    std::atomic<int> FHostWidth{0};
    std::atomic<int> FHostHeight{0};
    std::atomic<bool> FUpdatePending{false};

    std::mutex FUpdateLock;  // guards FImage, FSurface, FRenderer and the textures
    QImage FImage;
    SDL_Surface* FSurface = nullptr;
    SDL_Renderer* FRenderer = nullptr;
    std::string FLastError;
    // The own window (no host): made, drawn and pumped on the play thread.
    std::string FTitle;
    SDL_Window* FWindow = nullptr;
    bool FTitleChanged = false;
    std::atomic<bool> FFullScreen{false};
    std::atomic<bool> FFullScreenChanged{false};
    // SDL_RENDER_DRIVER when the renderer was made is "software".
    bool FSoftwareRenderDriver = false;
    // The user closed the own window.
    std::atomic<bool> FClosed{false};
    // A software renderer draws into the window's surface, which keeps the
    // picture; an accelerated one's picture is copied into FImage.
    bool FSoftwareWindow = false;
    std::atomic<bool> FRecreate{false};
    SDL_Surface* FWindowSurface = nullptr;
};

}  // namespace orivant::media
