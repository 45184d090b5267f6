/*
 * Reads and paints pages on worker threads ahead of their use. Prepare queues a job, Execute draws
 * it outside the lock, and Take or Cancel ends it. One mutex guards the queue, the counters and
 * each job's state, which goes from Queued over Drawing to Done, and to Gone once taken or
 * cancelled. The pixel buffer travels with the job and returns through Take or Cancel, unless the
 * job is cancelled while being drawn.
 */
#include "qzPageAhead.h"

#include "PagePart.h"
#include "qzPDFCacheManager.h"

#include <algorithm>
#include <string>

class TqzPageAhead::TJob {
public:
    explicit TJob(TRequest ARequest) : Request(std::move(ARequest)) {}
    enum class TState { Queued, Drawing, Done, Gone };
    // Set before the job is queued, then read only (its Pixels move to the
    // worker under the lock).
    TRequest Request;
    // Guarded by the owner's FLock.
    TState State = TState::Queued;
    TDrawn Drawn;
};

TqzPageAhead::TqzPageAhead(int AWorkers) : FWorkers(std::max(1, AWorkers)) {}

// Drops what is queued but waits for pages being drawn. The flag is set under the lock, so no
// worker can miss it between its check and its wait.
TqzPageAhead::~TqzPageAhead() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
        FQueue.clear();
    }
    FWake.notify_all();
    for (std::thread& t : FThreads) t.join();
}

int TqzPageAhead::WorkersForThisMachine() {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    // Leaves one core free: 2 cores give 1 worker, 8 give 3. An unknown count is reported as 0 and
    // still gives 1.
    return std::clamp(cores - 1, 1, 3);
}

std::shared_ptr<TqzPageAhead::TJob> TqzPageAhead::Prepare(TRequest ARequest) {
    auto job = std::make_shared<TJob>(std::move(ARequest));
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(job);
    }
    // Threads start with the first job. FThreads is used outside the lock, so Prepare has to be
    // called from one thread at a time.
    if (FThreads.empty())
        for (int i = 0; i < FWorkers; ++i) FThreads.emplace_back([this] { Execute(); });
    FWake.notify_one();
    return job;
}

// A job still queued is withdrawn and its buffer returned unpainted, as the caller can draw sooner
// than wait its turn. One being drawn is waited for. A second call gets nullopt.
std::optional<TqzPageAhead::TDrawn> TqzPageAhead::Take(TJob& AJob) {
    std::unique_lock<std::mutex> lock(FLock);
    if (AJob.State == TJob::TState::Queued) {
        std::erase_if(FQueue, [&AJob](const std::shared_ptr<TJob>& j) { return j.get() == &AJob; });
        AJob.State = TJob::TState::Gone;
        return TDrawn{std::nullopt, std::move(AJob.Request.Pixels), false};
    }
    FDone.wait(lock, [&AJob] { return AJob.State != TJob::TState::Drawing; });
    if (AJob.State != TJob::TState::Done) return std::nullopt;
    AJob.State = TJob::TState::Gone;
    return std::move(AJob.Drawn);
}

QImage TqzPageAhead::Cancel(TJob& AJob) {
    const std::lock_guard<std::mutex> lock(FLock);
    QImage spare;
    if (AJob.State == TJob::TState::Queued) {
        std::erase_if(FQueue, [&AJob](const std::shared_ptr<TJob>& j) { return j.get() == &AJob; });
        spare = std::move(AJob.Request.Pixels);
    } else if (AJob.State == TJob::TState::Done) {
        spare = std::move(AJob.Drawn.Pixels);
        AJob.Drawn = {};
    }
    // One under way is finished by its worker, which then keeps nothing.
    AJob.State = TJob::TState::Gone;
    return spare;
}

int32_t TqzPageAhead::DrawnCount() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FDrawnCount;
}

// A job cancelled while being drawn counts as work until its worker is done.
bool TqzPageAhead::Idle() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FQueue.empty() && FDrawing == 0;
}

void TqzPageAhead::Execute() {
    // The file's bytes, page after page in the same memory.
    std::string bytes;
    for (;;) {
        std::shared_ptr<TJob> job;
        QImage pixels;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
            if (FStop) return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
            job->State = TJob::TState::Drawing;
            ++FDrawing;
            // Moved out under the lock; the rest of the request is not changed after queueing and
            // can be read without it.
            pixels = std::move(job->Request.Pixels);
        }
        const TRequest& r = job->Request;
        TDrawn drawn;
        try {
            drawn.Picture = TqzPDFCacheManager::ReadPageFile(r.File, bytes);
            // A band larger than the buffer is not painted, but the picture read is still handed
            // over.
            if (drawn.Picture && !pixels.isNull() && r.Band.width() <= pixels.width() &&
                r.Band.height() <= pixels.height()) {
                PaintPagePart(pixels, r.Band.topLeft(), QRegion(r.Band), *drawn.Picture, r.Size, r.Rotation);
                drawn.Painted = true;
            }
        } catch (const std::exception&) {
            // A page that cannot be read or drawn is left to its surface.
            drawn.Picture.reset();
            drawn.Painted = false;
        }
        drawn.Pixels = std::move(pixels);
        {
            const std::lock_guard<std::mutex> lock(FLock);
            // A job cancelled meanwhile keeps nothing.
            if (job->State == TJob::TState::Drawing) {
                job->State = TJob::TState::Done;
                job->Drawn = std::move(drawn);
            }
            --FDrawing;
            // Counts failed and cancelled drawings too.
            ++FDrawnCount;
        }
        // Callers waiting for different jobs share this condition, so all are woken and check
        // their own.
        FDone.notify_all();
    }
}
