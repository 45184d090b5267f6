#pragma once
// Pages drawn ahead from the page cache. While the pages in view are
// painted, the next pages in the direction the view moves are read back
// from the page cache and the part of each that comes into view first is
// drawn over white, on worker threads: a page the cache holds then shows
// without waiting to be read and drawn. Pages the cache does not hold are
// left to their surfaces (the document is read on the main thread only).
//
// Requests are made and results taken on the main thread. Each worker draws
// one page at a time, oldest request first; one picture is only ever drawn
// by one thread. Taking a page a worker is drawing waits for it; taking one
// no worker has started drops it (the main thread draws it sooner than the
// queue would).

#include "PagePicture.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TqzPageAhead {
public:
    // What to draw: the cached page in File, displayed at Size turned by
    // Rotation degrees, its part Band (page pixels) into Pixels (an RGB32
    // image at least Band's size).
    struct TRequest {
        std::filesystem::path File;
        QSize Size;
        int32_t Rotation = 0;
        QRect Band;
        QImage Pixels;
    };
    // What came of it: the picture (none when the file was not a readable
    // picture) and the memory asked with, holding the band when Painted.
    struct TDrawn {
        std::optional<TqzPagePicture> Picture;
        QImage Pixels;
        bool Painted = false;
    };
    class TJob;

    // AWorkers threads (at least one), started with the first request.
    explicit TqzPageAhead(int AWorkers);
    // Stops the workers, waiting at most for the pages they are drawing.
    ~TqzPageAhead();
    TqzPageAhead(const TqzPageAhead&) = delete;
    TqzPageAhead& operator=(const TqzPageAhead&) = delete;

    // The workers a machine gives pages ahead: one core stays with the
    // main thread, and a few workers are as many as the glyph cache they
    // share serves well.
    static int WorkersForThisMachine();
    int Workers() const { return FWorkers; }

    std::shared_ptr<TJob> Prepare(TRequest ARequest);
    // The drawn page, waiting while a worker draws it; nothing when no
    // worker had started it (the request is dropped).
    std::optional<TDrawn> Take(TJob& AJob);
    // The page is no longer wanted: dropped if not started, else let go
    // when its worker is done with it (never waited for). The memory of a
    // request not started comes back.
    QImage Cancel(TJob& AJob);
    // Pages drawn so far, and whether no page waits or is being drawn (for
    // tests).
    int32_t DrawnCount() const;
    bool Idle() const;

private:
    void Execute();

    const int FWorkers;
    // FLock guards FQueue, FStop, FDrawing, FDrawnCount and every job's state and
    // result, shared by the main thread (requests, takes, cancels) and the
    // workers; FWake tells the workers a request or the stop came, FDone
    // the main thread that a page is drawn.
    mutable std::mutex FLock;
    std::condition_variable FWake, FDone;
    std::deque<std::shared_ptr<TJob>> FQueue;
    bool FStop = false;
    int32_t FDrawing = 0;
    int32_t FDrawnCount = 0;
    std::vector<std::thread> FThreads;
};
