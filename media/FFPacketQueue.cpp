/*
 * Passes packets from one thread to another through a mutex-guarded list, stamping each with the
 * generation it was queued in. A queue goes through init, start, puts and gets, abort and destroy;
 * puts and gets are refused until start and again after abort. Payloads are moved, not copied,
 * into a packet the node owns and out again on a get. The counters change together with the list,
 * so each get must subtract exactly what the put added.
 */
#include "FFPacketQueue.h"

#include "FFBasePlay.h"
#include "FFLoad.h"

#include <new>

namespace orivant::media {

namespace {

// Only its address matters: it stands for the flush packet.
char gFlushTag;

void freeNode(TMyAVPacketList& node) {
    if (node.pkt) av_packet_free(&node.pkt);
}

}  // namespace

AVPacket* flush_pkt() { return reinterpret_cast<AVPacket*>(&gFlushTag); }

TPacketQueue::~TPacketQueue() { packet_queue_destroy(this); }

int packet_queue_init(TPacketQueue* q, TFFBasePlayer* player) {
    // Releases whatever an earlier init left, so a queue can be initialised again.
    packet_queue_destroy(q);
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    q->serial = 0;
    q->eof = 0;
    q->mutex = SDL_CreateMutex();
    if (!q->mutex) {
        if (player) player->SetError(std::string("SDL_CreateMutex(): ") + SDL_GetError());
        return AVERROR(ENOMEM);
    }
    q->cond = SDL_CreateCond();
    if (!q->cond) {
        if (player) player->SetError(std::string("SDL_CreateCond(): ") + SDL_GetError());
        return AVERROR(ENOMEM);
    }
    q->abort_request = 1;
    return 0;
}

void packet_queue_start(TPacketQueue* q) {
    SDL_LockMutex(q->mutex);
    q->abort_request = 0;
    // Queues the first flush packet, which raises the serial from 0 to 1 after a fresh init.
    packet_queue_put_private(q, flush_pkt());
    SDL_UnlockMutex(q->mutex);
}

int packet_queue_put_private(TPacketQueue* q, AVPacket* pkt) {
    if (q->abort_request) return -1;
    TMyAVPacketList node;
    node.flush = pkt == flush_pkt();
    if (!node.flush) {
        node.pkt = av_packet_alloc();
        if (!node.pkt) return -1;
        av_packet_move_ref(node.pkt, pkt);
    }
    try {
        q->nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        // The move above emptied the caller's packet, so its data goes back before the node's
        // packet is freed.
        if (node.pkt) av_packet_move_ref(pkt, node.pkt);  // the caller unreferences it
        freeNode(node);
        return -1;
    }
    // Raised before the stamp below, so the flush packet already carries the new serial.
    if (node.flush) q->serial.fetch_add(1);
    q->nodes.back().serial = q->serial;
    q->nb_packets.fetch_add(1);
    // A 1000-byte packet counts as 1080, a flush packet as 80.
    q->size.fetch_add((node.pkt ? node.pkt->size : 0) + PacketNodeSize);
    q->duration.fetch_add(node.pkt ? node.pkt->duration : 0);
    q->eof = 0;
    SDL_CondSignal(q->cond);
    return 0;
}

int packet_queue_put(TPacketQueue* q, AVPacket* pkt) {
    SDL_LockMutex(q->mutex);
    const int ret = packet_queue_put_private(q, pkt);
    SDL_UnlockMutex(q->mutex);
    if (ret < 0 && pkt != flush_pkt()) av_packet_unref(pkt);
    return ret;
}

int packet_queue_put_nullpacket(TPacketQueue* q, int stream_index) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVERROR(ENOMEM);
    pkt->data = nullptr;
    pkt->size = 0;
    pkt->stream_index = stream_index;
    const int ret = packet_queue_put(q, pkt);
    // Frees only the shell: the put has already moved or unreferenced the contents.
    av_packet_free(&pkt);
    return ret;
}

int packet_queue_get(TPacketQueue* q, AVPacket* pkt, int block, int* serial, bool* flush) {
    int ret;
    SDL_LockMutex(q->mutex);
    for (;;) {
        // Checked before the list, so an abort wins even while packets are still queued.
        if (q->abort_request) {
            ret = -1;
            break;
        }
        if (!q->nodes.empty()) {
            TMyAVPacketList node = q->nodes.front();
            q->nodes.pop_front();
            q->nb_packets.fetch_sub(1);
            // Must come before the move below, which resets the node's packet and its size.
            q->size.fetch_sub((node.pkt ? node.pkt->size : 0) + PacketNodeSize);
            q->duration.fetch_sub(node.pkt ? node.pkt->duration : 0);
            if (node.pkt) av_packet_move_ref(pkt, node.pkt);
            freeNode(node);
            if (serial) *serial = node.serial;
            if (flush) *flush = node.flush;
            ret = 1;
            break;
        }
        if (!block) {
            ret = 0;
            break;
        }
        // Releases the mutex while asleep; the loop then rechecks the abort and the list, since a
        // wakeup alone proves neither.
        SDL_CondWait(q->cond, q->mutex);
    }
    SDL_UnlockMutex(q->mutex);
    return ret;
}

// Drops the nodes but keeps the serial; only a queued flush packet starts a new generation.
void packet_queue_flush(TPacketQueue* q) {
    // Without SDL bound any more (the process is ending) there is nothing
    // safe left to call: the nodes are left to the process's end.
    if (!q->mutex || !SDL_LockMutex || !av_packet_free) return;
    SDL_LockMutex(q->mutex);
    for (TMyAVPacketList& node : q->nodes) freeNode(node);
    q->nodes.clear();
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_abort(TPacketQueue* q) {
    SDL_LockMutex(q->mutex);
    q->abort_request = 1;
    SDL_CondBroadcast(q->cond);
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_destroy(TPacketQueue* q) {
    // Needs the mutex, so it runs before that is destroyed; the pointers cleared below make a
    // second destroy harmless.
    packet_queue_flush(q);
    if (!SDL_DestroyMutex) return;
    if (q->mutex) SDL_DestroyMutex(q->mutex);
    if (q->cond) SDL_DestroyCond(q->cond);
    q->mutex = nullptr;
    q->cond = nullptr;
}

}  // namespace orivant::media
