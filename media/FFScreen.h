#pragma once
// Where the player draws: SDL's software renderer on a surface that shares
// its pixels with a QImage, which the host panel paints. Works headless,
// on X11 and on Wayland alike, and needs no SDL window or event thread: the
// panel's own resize and paint events drive it.
//
// The play thread draws (under UpdateLock) and the main thread paints the
// picture (under the same lock), so the panel never shows half a frame.

#include "FFHeaders.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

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

    QWidget* Host() const { return FHost; }
    // The host's size as last seen on the main thread (0 x 0 without host).
    int HostWidth() const { return FHostWidth; }
    int HostHeight() const { return FHostHeight; }

    // Main thread: the host was resized or needs repainting by the player.
    std::function<void(int, int)> OnResize;
    std::function<void()> OnExpose;

    // Guards the picture, the surface, the renderer and the textures.
    std::mutex& UpdateLock() { return FUpdateLock; }

    // Caller holds UpdateLock. Gives the renderer for a picture of w x h,
    // remaking picture, surface and renderer (and dropping the textures)
    // when the size changed; nil on failure (SDL's error in LastError).
    SDL_Renderer* Prepare(int w, int h);
    SDL_Renderer* Renderer() const { return FRenderer; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    // Caller holds UpdateLock. Destroys textures, renderer and surface;
    // the picture stays as it is.
    void ReleaseRenderer();
    // Caller holds UpdateLock. Fills the whole picture with one colour.
    void Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // Any thread: the host repaints itself soon.
    void Present();
    // A copy of the picture; any thread.
    QImage Picture();

    SDL_Texture* VidTexture = nullptr;  // textures of the renderer, under UpdateLock
    SDL_Texture* SubTexture = nullptr;
    SDL_Texture* VisTexture = nullptr;

private:
    class THostFilter;
    friend class THostFilter;
    void Paint();

    QWidget* FHost;
    std::unique_ptr<THostFilter> FFilter;  // lives on the main thread
    std::atomic<int> FHostWidth{0};
    std::atomic<int> FHostHeight{0};
    std::atomic<bool> FUpdatePending{false};

    std::mutex FUpdateLock;  // guards FImage, FSurface, FRenderer and the textures
    QImage FImage;
    SDL_Surface* FSurface = nullptr;
    SDL_Renderer* FRenderer = nullptr;
};

}  // namespace orivant::media
