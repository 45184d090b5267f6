#include "qzRenderingThread.h"

#include "PagePictureFile.h"
#include "qzExProPDFDoc.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

namespace {
// Lives on the main thread; any event it gets runs the queue's receiving.
// It never looks into the event, which the thread wrote.
class TReceiver : public QObject {
public:
    explicit TReceiver(std::function<void()> AReceive) : FReceive(std::move(AReceive)) {}
    bool event(QEvent* AEvent) override {
        FReceive();
        return QObject::event(AEvent);
    }

private:
    std::function<void()> FReceive;
};

// The resolution of the pictures: they are vectors, stretched when played.
constexpr double kPictureDPI = 72;
// How often the thread looks at the stop flag while the main thread holds
// the document.
constexpr auto kLockRetry = std::chrono::milliseconds(2);
}  // namespace

TqzRenderingThread::TqzRenderingThread(TqzExProPDFDocument& APDFDocument, TqzRenderingQueue& AQueue)
    : FPDFDoc(APDFDocument), FQueue(AQueue), FThread([this] { Execute(); }) {}

TqzRenderingThread::~TqzRenderingThread() {
    SetStop();
    if (FThread.joinable()) FThread.join();
}

void TqzRenderingThread::SetPages(std::vector<int32_t> APages, uint64_t AGeneration) {
    {
        const std::lock_guard<std::mutex> lock(FCriticalSection);
        FPending.assign(APages.begin(), APages.end());
        FGeneration = AGeneration;
    }
    FWake.notify_one();
}

void TqzRenderingThread::SetStop() {
    {
        const std::lock_guard<std::mutex> lock(FCriticalSection);
        FStop = true;
    }
    FWake.notify_one();
}

bool TqzRenderingThread::Stop() const {
    const std::lock_guard<std::mutex> lock(FCriticalSection);
    return FStop;
}

int32_t TqzRenderingThread::CurrentPage() const {
    const std::lock_guard<std::mutex> lock(FCriticalSection);
    return FCurrentPage;
}

void TqzRenderingThread::Execute() {
    for (;;) {
        int32_t page = 0;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(FCriticalSection);
            FCurrentPage = 0;
            FWake.wait(lock, [this] { return FStop || !FPending.empty(); });
            if (FStop) return;
            page = FPending.front();
            FPending.pop_front();
            generation = FGeneration;
            FCurrentPage = page;
        }
        std::string bytes;
        if (!RenderPage(page, bytes)) return;
        // Read here, outside the document's lock: the main thread only
        // takes the finished picture.
        FQueue.Deliver(page, generation, bytes.empty() ? std::nullopt : TqzPagePictureFile::Read(bytes));
    }
}

bool TqzRenderingThread::RenderPage(int32_t APage, std::string& APicture) {
    // The main thread may hold the document for a while (a load, a save, a
    // page it renders itself) and may be the one stopping this thread
    // meanwhile: waiting for the lock must not outlast the stop flag.
    std::unique_lock<std::recursive_mutex> document(FPDFDoc.DocumentLock(), std::defer_lock);
    while (!document.try_lock()) {
        std::unique_lock<std::mutex> lock(FCriticalSection);
        if (FWake.wait_for(lock, kLockRetry, [this] { return FStop; })) return false;
    }
    try {
        APicture = FPDFDoc.GetMetaFile(APage, kPictureDPI, kPictureDPI, 0);
    } catch (const std::exception&) {
        // The page stays blank; the others go on.
        APicture.clear();
    }
    return true;
}

TqzRenderingQueue::TqzRenderingQueue(TqzExProPDFDocument& APDFDocument, TqzPageManager& APageManager)
    : FPageManager(APageManager),
      FReceiver(std::make_unique<TReceiver>([this] { ReceiveAll(); })),
      FWakeEvent(new QEvent(QEvent::User)),
      FRenderingThread(std::make_unique<TqzRenderingThread>(APDFDocument, *this)) {}

TqzRenderingQueue::~TqzRenderingQueue() {
    // The thread ends before the receiver goes: nothing is posted to a
    // receiver being deleted.
    FRenderingThread.reset();
    FReceiver.reset();
    delete FWakeEvent;
}

void TqzRenderingQueue::UpdateVisiblePages() {
    FVisiblePages.clear();
    const auto& surfaces = FPageManager.VisiblePages();
    for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) FVisiblePages.push_back(it->get());
    ++FGeneration;
    // Top down: the lowest page first, as Pop takes them.
    std::vector<int32_t> pages;
    for (auto it = FVisiblePages.rbegin(); it != FVisiblePages.rend(); ++it)
        if ((*it)->WaitsForPicture()) pages.push_back((*it)->ConnectedPage());
    FRenderingThread->SetPages(std::move(pages), FGeneration);
}

TqzPageSurface* TqzRenderingQueue::Pop() const {
    for (auto it = FVisiblePages.rbegin(); it != FVisiblePages.rend(); ++it)
        if ((*it)->WaitsForPicture()) return *it;
    return nullptr;
}

void TqzRenderingQueue::Deliver(int32_t APage, uint64_t AGeneration, std::optional<TqzPagePicture> APicture) {
    const std::lock_guard<std::mutex> lock(FResultsLock);
    FResults.push_back({APage, AGeneration, std::move(APicture)});
    // Posting under the lock keeps the event from being taken back by the
    // main thread meanwhile.
    if (QEvent* wake = std::exchange(FWakeEvent, nullptr)) QCoreApplication::postEvent(FReceiver.get(), wake);
}

void TqzRenderingQueue::ReceiveAll() {
    std::vector<TRendered> results;
    {
        const std::lock_guard<std::mutex> lock(FResultsLock);
        results.swap(FResults);
        if (!FWakeEvent) FWakeEvent = new QEvent(QEvent::User);
    }
    for (TRendered& result : results) Receive(result);
}

void TqzRenderingQueue::Receive(TRendered& AResult) {
    if (AResult.Generation != FGeneration) {
        // The window changed while the page rendered: the surface it was
        // for may be gone. The page is in the newer list if still wanted.
        ++FDiscarded;
        return;
    }
    TqzPageSurface* surface = FPageManager.SurfaceOf(AResult.Page);
    if (!surface || !surface->WaitsForPicture()) return;
    surface->TakePicture(std::move(AResult.Picture));
    FDelivered.push_back(AResult.Page);
}
