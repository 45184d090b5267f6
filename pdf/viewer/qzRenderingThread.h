#pragma once
// Rendering the pages of a viewer's window on a worker thread, so that
// scrolling never waits for a page to render.
//
// The queue lives on the main thread with the page manager whose window it
// serves. Each time the window is synchronised the queue takes a new
// generation and hands the thread the pages still without a picture, top
// down. The thread renders one page at a time (72 dpi, under the document's
// lock) and hands the picture back, tagged with the generation it was taken
// in, through a list the main thread is woken to read; a picture whose
// window changed meanwhile is thrown away, and the page, if still in the
// window, is rendered again.
// Neither side ever waits for the other to run: the main thread only waits
// for the thread to finish the page it is on when the queue goes.

#include "PagePicture.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QEvent;
class TqzExProPDFDocument;
class TqzPageManager;
class TqzPageSurface;
class TqzRenderingQueue;

class TqzRenderingThread {
public:
    // Starts the thread at once; it waits for pages.
    TqzRenderingThread(TqzExProPDFDocument& APDFDocument, TqzRenderingQueue& AQueue);
    // Stops the thread and waits for it to leave its loop (at most the
    // page under way).
    ~TqzRenderingThread();
    TqzRenderingThread(const TqzRenderingThread&) = delete;
    TqzRenderingThread& operator=(const TqzRenderingThread&) = delete;

    TqzExProPDFDocument& PDFDocument() const { return FPDFDoc; }
    // The pages to render next, in order, for the window of AGeneration;
    // they replace those not yet taken.
    void SetPages(std::vector<int32_t> APages, uint64_t AGeneration);
    void SetStop();
    bool Stop() const;
    // The page being rendered, 0 when none (for tests).
    int32_t CurrentPage() const;

private:
    void Execute();
    // Renders under the document's lock; false when stopped while waiting
    // for it.
    bool RenderPage(int32_t APage, std::string& APicture);

    TqzExProPDFDocument& FPDFDoc;
    TqzRenderingQueue& FQueue;
    // FCriticalSection guards FPending, FGeneration, FStop and FCurrentPage,
    // shared by the main thread (which sets pages and stops) and the
    // thread; FWake tells the thread that one of them changed.
    mutable std::mutex FCriticalSection;
    std::condition_variable FWake;
    std::deque<int32_t> FPending;
    uint64_t FGeneration = 0;
    bool FStop = false;
    int32_t FCurrentPage = 0;
    std::thread FThread;  // last: started once everything above exists
};

class TqzRenderingQueue {
public:
    // The thread works on APDFDocument for APageManager's window; the
    // manager is known before the thread starts.
    TqzRenderingQueue(TqzExProPDFDocument& APDFDocument, TqzPageManager& APageManager);
    // Stops the thread; pictures still on their way are dropped.
    ~TqzRenderingQueue();
    TqzRenderingQueue(const TqzRenderingQueue&) = delete;
    TqzRenderingQueue& operator=(const TqzRenderingQueue&) = delete;

    TqzPageManager& PageManager() const { return FPageManager; }
    // The window changed: a new generation; the surfaces are copied from
    // the last to the first and the thread gets the pages to render.
    void UpdateVisiblePages();
    // The lowest page of the window still waiting for its picture, or null.
    TqzPageSurface* Pop() const;
    uint64_t Generation() const { return FGeneration; }

    // Called by the thread with a page's picture (none when it failed):
    // handed to the main thread, never waited for.
    void Deliver(int32_t APage, uint64_t AGeneration, std::optional<TqzPagePicture> APicture);

    // What happened so far (for tests and the bench): pages whose picture
    // was shown, in order, and pictures thrown away as their window changed.
    const std::vector<int32_t>& Delivered() const { return FDelivered; }
    int32_t Discarded() const { return FDiscarded; }
    int32_t CurrentPage() const { return FRenderingThread->CurrentPage(); }

private:
    struct TRendered {
        int32_t Page;
        uint64_t Generation;
        std::optional<TqzPagePicture> Picture;
    };
    // Runs on the main thread when woken: shows or drops what arrived.
    void ReceiveAll();
    void Receive(TRendered& AResult);

    TqzPageManager& FPageManager;
    // FResultsLock guards FResults, the pictures the thread handed over and
    // the main thread has not taken yet, and FWakeEvent. The pictures travel
    // under this lock and a Qt event only wakes the main thread, so thread
    // checkers see the hand-over (Qt's own event list uses a lock they
    // cannot see). The event is made on the main thread, ready for the
    // thread to post; null while one is on its way (it wakes the main
    // thread for every picture handed over until it is taken), so nothing
    // the main thread reads of an event (its type, in any event filter)
    // was written by the thread.
    std::mutex FResultsLock;
    std::vector<TRendered> FResults;
    // The object the wake-up events go to; once it is gone, events still
    // posted to it are dropped by Qt.
    std::unique_ptr<QObject> FReceiver;
    QEvent* FWakeEvent = nullptr;  // owned until posted
    std::vector<TqzPageSurface*> FVisiblePages;  // descending pages; not owned
    uint64_t FGeneration = 0;
    std::vector<int32_t> FDelivered;
    int32_t FDiscarded = 0;
    std::unique_ptr<TqzRenderingThread> FRenderingThread;  // last: goes first
};
