/*
 * Moves decoded frames from one writer thread to one reader through a ring of preallocated slots.
 * The writer gets a slot from frame_queue_peek_writable, fills it and publishes it with
 * frame_queue_push; the reader looks at slots through the peek functions and gives them back with
 * frame_queue_next. Both sides wait on one mutex and condition, and the packet queue's
 * abort_request ends either wait.
 */
#include "FFFrameQueue.h"

#include "FFBasePlay.h"
#include "FFFormatConverter.h"
#include "FFLoad.h"

#include <algorithm>

namespace orivant::media {

TFF_Overlay::TFF_Overlay() = default;

TFF_Overlay::~TFF_Overlay() {
    // The SDL and av_ names are pointers bound at run time and null once their library is
    // unloaded, hence the tests before the calls.
    if (mutex && SDL_DestroyMutex) SDL_DestroyMutex(mutex);
    if (buf && av_free) av_free(buf);
}

TFrameQueue::~TFrameQueue() { frame_queue_destroy(this); }

void frame_queue_unref_item(TFFFrame* vp) {
    for (AVSubtitleRect* r : vp->subrects) {
        if (!r) continue;
        av_freep(&r->data[0]);
        av_freep(&r);
    }
    // av_freep(&r) nulled only the loop's copy, so the vector still holds freed addresses until
    // this clear.
    vp->subrects.clear();
    if (vp->frame) av_frame_unref(vp->frame);
    avsubtitle_free(&vp->sub);
}

int frame_queue_init(TFrameQueue* f, TPacketQueue* pktq, int max_size, int keep_last, TFFBasePlayer* player) {
    frame_queue_destroy(f);
    f->rindex = 0;
    f->windex = 0;
    f->size = 0;
    f->rindex_shown = 0;
    f->mutex = SDL_CreateMutex();  // see TFrameQueue::mutex
    if (!f->mutex) {
        if (player) player->SetError(std::string("SDL_CreateMutex(): ") + SDL_GetError());
        return AVERROR(ENOMEM);
    }
    f->cond = SDL_CreateCond();
    if (!f->cond) {
        if (player) player->SetError(std::string("SDL_CreateCond(): ") + SDL_GetError());
        return AVERROR(ENOMEM);
    }
    f->pktq = pktq;
    f->max_size = std::min(max_size, FRAME_QUEUE_SIZE);
    f->keep_last = keep_last != 0 ? 1 : 0;
    // On failure max_size stays set, so a later frame_queue_destroy frees the frames already
    // allocated; slots not reached hold null.
    for (int i = 0; i < f->max_size; i++)
        if (!(f->queue[i].frame = av_frame_alloc())) return AVERROR(ENOMEM);
    return 0;
}

void frame_queue_destroy(TFrameQueue* f) {
    if (f->max_size && (!av_frame_free || !SDL_DestroyMutex)) return;  // libraries gone: left to the process's end
    for (int i = 0; i < f->max_size; i++) {
        TFFFrame* vp = &f->queue[i];
        frame_queue_unref_item(vp);
        av_frame_free(&vp->frame);
        FreeFrameOverlay(vp);
    }
    // With max_size at 0 a second destroy, such as the destructor's, skips the slots.
    f->max_size = 0;
    if (f->mutex) SDL_DestroyMutex(f->mutex);
    if (f->cond) SDL_DestroyCond(f->cond);
    f->mutex = nullptr;
    f->cond = nullptr;
}

void frame_queue_signal(TFrameQueue* f) {
    SDL_LockMutex(f->mutex);
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

// With rindex 2, rindex_shown 1 and max_size 3 this is slot 0: the kept frame in slot 2 is
// skipped.
TFFFrame* frame_queue_peek(TFrameQueue* f) { return &f->queue[(f->rindex + f->rindex_shown) % f->max_size]; }

TFFFrame* frame_queue_peek_next(TFrameQueue* f) {
    return &f->queue[(f->rindex + f->rindex_shown + 1) % f->max_size];
}

TFFFrame* frame_queue_peek_last(TFrameQueue* f) { return &f->queue[f->rindex]; }

// Blocks while the ring is full. The slot isn't reserved: windex moves only in frame_queue_push,
// so a repeated call returns the same one.
TFFFrame* frame_queue_peek_writable(TFrameQueue* f) {
    SDL_LockMutex(f->mutex);
    while (f->size >= f->max_size && !f->pktq->abort_request) SDL_CondWait(f->cond, f->mutex);
    SDL_UnlockMutex(f->mutex);
    if (f->pktq->abort_request) return nullptr;
    return &f->queue[f->windex];
}

TFFFrame* frame_queue_peek_readable(TFrameQueue* f) {
    SDL_LockMutex(f->mutex);
    while (f->size - f->rindex_shown <= 0 && !f->pktq->abort_request && !f->pktq->eof)
        SDL_CondWait(f->cond, f->mutex);
    SDL_UnlockMutex(f->mutex);
    if (f->pktq->abort_request) return nullptr;
    if (f->size - f->rindex_shown <= 0) return nullptr;  // at end of file with nothing left
    return frame_queue_peek(f);
}

void frame_queue_push(TFrameQueue* f) {
    if (f->windex + 1 == f->max_size)
        f->windex = 0;
    else
        f->windex.fetch_add(1);
    SDL_LockMutex(f->mutex);
    // Raised only after the slot is filled, since size is what lets the reader in.
    f->size.fetch_add(1);
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

void frame_queue_next(TFrameQueue* f) {
    // The read side moves under the queue's mutex, so that another thread
    // asking for the last shown frame's position (frame_queue_last_pos)
    // never reads a slot the writer has been given back.
    if (f->keep_last && !f->rindex_shown) {
        SDL_LockMutex(f->mutex);
        f->rindex_shown = 1;
        SDL_UnlockMutex(f->mutex);
        return;
    }
    // Done before size drops: until then the slot still counts as occupied and the writer cannot
    // be given it.
    frame_queue_unref_item(&f->queue[f->rindex]);
    SDL_LockMutex(f->mutex);
    if (f->rindex + 1 == f->max_size)
        f->rindex = 0;
    else
        f->rindex.fetch_add(1);
    f->size.fetch_sub(1);
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

int frame_queue_nb_remaining(TFrameQueue* f) { return f->size - f->rindex_shown; }

std::int64_t frame_queue_last_pos(TFrameQueue* f) {
    // Called from threads other than the reader: under the mutex the slot at
    // rindex, once shown, is counted in size and so is not the writer's.
    std::int64_t pos = -1;
    SDL_LockMutex(f->mutex);
    const TFFFrame* fp = &f->queue[f->rindex];
    // A frame whose serial differs from the packet queue's current one gives -1.
    if (f->rindex_shown && fp->serial == f->pktq->serial) pos = fp->pos;
    SDL_UnlockMutex(f->mutex);
    return pos;
}

void FreeFrameOverlay(TFFFrame* vp) { vp->bmpx.reset(); }

}  // namespace orivant::media
